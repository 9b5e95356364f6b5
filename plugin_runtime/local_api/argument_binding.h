// Turns a request into one binding value per declared argument of the route's function, from
// five sources in a fixed order: headers, path captures and query parameters (as text), the
// host's pre-bound values, then the body (body_decoding.h). Text values may be flags without a
// value, dotted paths into nested structures and collections, or, for structured arguments,
// MessagePack, JSON or YAML recognised by their first bytes. Every failure becomes the call
// result's failure text; after the first one nothing more is bound but the body.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "binding/binding_property.h"
#include "plugin_runtime/host_records.h"
#include "plugin_runtime/local_api/route.h"
#include "plugin_runtime/local_api/route_entry.h"

namespace vek {

class HandlerResult;
struct BindingFunctionInfo;

// The failure texts; %1 and %2 name the key or argument and the function.
inline constexpr char kUnknownArgumentText[] = "Unknown argument '%1' for '%2'.";
inline constexpr char kInvalidLocationText[] =
    "Argument '%1' for '%2' was specified in an invalid location.";
inline constexpr char kExpectedValueText[] = "Expected value for argument '%1'.";
inline constexpr char kIndexFormatText[] = "Index %1 is in an incorrect format";
inline constexpr char kIndexRangeText[] = "Index %1 is out of range";
inline constexpr char kNestedKeyTooDeepText[] =
    "Argument '%1' for '%2' is nested deeper than 1000 levels.";
inline constexpr char kMessagePackValueText[] =
    "Couldn't deserialize MessagePack value for parameter '%1' of '%2': %3";
inline constexpr char kJsonValueText[] =
    "Couldn't deserialize JSON value for parameter '%1' of '%2': %3";
inline constexpr char kYamlValueText[] =
    "Couldn't deserialize YAML value for parameter '%1' of '%2': %3";

// An index of a dotted key must be below this, so that one key cannot grow a collection
// without bound.
inline constexpr uint32_t kMaxArgumentIndex = 10000;
// Empty elements that the dotted keys of one request may add in all, so that keys nested many
// levels deep cannot each grow a collection at every level.
inline constexpr uint32_t kMaxGrownElements = 100000;

// One value per declared argument, in declaration order; all start empty.
struct BoundArguments {
  std::vector<BindingProperty> values;
  // Elements that dotted keys have added so far (bounded by kMaxGrownElements).
  uint32_t grownElements = 0;
};

// Header name to value; a later pair with the same name replaces an earlier one.
using HeaderMap = std::map<std::string, std::string>;
// Argument name (as declared) to header value.
using HeaderArguments = std::map<std::string, std::string>;
// Parameter name to value, both percent-decoded.
using QueryParameters = std::map<std::string, std::string>;
// Argument name to position, exact and case-sensitive; of two arguments with one name the
// later counts. Routes have a handful of arguments, so the index reads the function's own
// list instead of copying the names.
class ArgumentIndex {
 public:
  explicit ArgumentIndex(const BindingFunctionInfo& function) : function_(&function) {}
  // The position, or -1 when no argument has the name.
  int64_t Find(std::string_view name) const;

 private:
  const BindingFunctionInfo* function_;
};

// The request's header pairs as a map (a pair without a name is skipped, a value without text
// is empty).
HeaderMap MakeHeaderMap(const HostHeader* headers, uint32_t count);

// For each argument that may come from a header (location any or header), the value of the
// header named by the argument's name in lower case (exact bytes).
HeaderArguments CollectHeaderArguments(const HeaderMap& headers,
                                       const BindingFunctionInfo& function,
                                       const RouteEntry* entry);

// Splits at every "&" (empty pieces stay); "name=value" or a bare name with an empty value.
QueryParameters ParseQueryString(std::string_view query);

// The text after the first '?' of the path, or "".
std::string_view QueryOf(std::string_view path);

// Sizes arguments to the function's arguments, sets required flags to false, then binds the
// header arguments, the path captures and the query parameters, in that order, while result
// is ok.
void BindArguments(HandlerResult& result, BoundArguments& arguments,
                   const BindingFunctionInfo& function, const RouteEntry* entry,
                   const QueryParameters& query, const RouteCaptureMap& captures,
                   const HeaderArguments& headers);

// One key and value from the source at location: "name" or "name.path.0".
void BindArgument(HandlerResult& result, BoundArguments& arguments, const ArgumentIndex& index,
                  const BindingFunctionInfo& function, const RouteEntry* entry,
                  std::string_view key, std::string_view value, std::string_view contentType,
                  ArgumentLocation location);

// Follows the dotted path from target: numeric segments index collections, others name
// structure members; the value goes into the last one as plain text.
void BindNestedArgument(HandlerResult& result, BoundArguments& arguments, BindingProperty& target,
                        const BindingFunctionInfo& function, std::string_view name,
                        std::string_view path, std::string_view value,
                        std::string_view contentType);

// Stores one value into target: MessagePack, JSON or YAML by content type or (with sniffing
// and no content type) by its first bytes, a blob for "application/octet-stream", else text.
void ParseArgumentValue(HandlerResult& result, BindingProperty& target,
                        const BindingFunctionInfo& function, const std::string& name,
                        std::string_view value, std::string_view contentType, bool sniff);

// The pre-bound host values: named ones by exact name, positional ones at their position plus
// captureCount. Locations do not apply to them.
void BindHostArguments(HandlerResult& result, BoundArguments& arguments,
                       const BindingFunctionInfo& function, const HostArgument* hostArguments,
                       uint32_t count, size_t captureCount);

// After leading blanks, a '{' or '['.
bool LooksLikeJson(const char* text);
// After leading blanks, "---".
bool LooksLikeYaml(const char* text);

}  // namespace vek
