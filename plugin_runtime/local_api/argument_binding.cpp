/*
 * Fills one slot per declared argument from text and from host values. BindArguments hands each
 * header, capture and query pair to BindArgument, which finds the argument, checks its location
 * and passes the text to ParseArgumentValue, by way of BindNestedArgument when the key has a dot.
 * BindHostArguments converts the host's values straight into the same slots. BindArguments must
 * run first, because it sizes the slots and the others reject positions beyond them. Failures are
 * set on the shared HandlerResult, which the binding loops test before each value.
 */
#include "plugin_runtime/local_api/argument_binding.h"

#include <cerrno>
#include <cstdlib>

#include "binding/binding_registry.h"
#include "binding/binding_result.h"
#include "binding/formats/binding_reader.h"
#include "binding/formats/message_pack_reader.h"
#include "format_log/format.h"
#include "format_log/string_utils.h"
#include "plugin_runtime/host_conversion_result.h"
#include "plugin_runtime/host_value_conversion.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "plugin_runtime/local_api/route_pattern.h"

namespace vek {
namespace {

constexpr std::string_view kMessagePackType = "application/x-msgpack";
constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kYamlTextType = "text/x-yaml";
constexpr std::string_view kOctetStreamType = "application/octet-stream";

ArgumentLocation LocationOf(const RouteEntry* entry, uint32_t position) {
  // Without an entry, or with fewer locations than arguments, the argument is unrestricted.
  if (entry == nullptr || position >= entry->argumentLocations.size()) {
    return ArgumentLocation::Any;
  }
  return entry->argumentLocations[position];
}

// The text after its leading blanks, read as a zero-terminated text would be.
std::string_view AfterBlanks(std::string_view text) {
  // Only the space character is skipped, so a text that begins with a tab or line break before its
  // '{' is not recognised as JSON.
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  const std::string_view rest = text.substr(at);
  return rest.substr(0, rest.find('\0'));
}

bool StartsAsJson(std::string_view text) {
  const std::string_view rest = AfterBlanks(text);
  return !rest.empty() && (rest[0] == '{' || rest[0] == '[');
}

bool StartsAsYaml(std::string_view text) {
  return AfterBlanks(text).substr(0, 3) == "---";
}

// A decoded value replaces the target; a reader's failure becomes the call's failure.
void StoreDecoded(HandlerResult& result, BindingProperty& target, BindingResult& decoded,
                  const char* failureTemplate, const std::string& name,
                  const BindingFunctionInfo& function) {
  // On failure the target keeps what it held; only a complete value is moved into it.
  if (!decoded.Ok()) {
    result.SetFailure(Format(failureTemplate, name, function.name, decoded.ErrorText()));
    return;
  }
  target.MoveFrom(decoded);
}

}  // namespace

bool LooksLikeJson(const char* text) {
  // The null test must come first, since a string_view cannot be made from a null pointer.
  return text != nullptr && StartsAsJson(text);
}

bool LooksLikeYaml(const char* text) {
  return text != nullptr && StartsAsYaml(text);
}

HeaderMap MakeHeaderMap(const HostHeader* headers, uint32_t count) {
  HeaderMap map;
  if (headers == nullptr) return map;
  for (uint32_t i = 0; i < count; ++i) {
    const HostHeader header = headers[i];
    if (header.name == nullptr) continue;
    map[header.name] = header.value != nullptr ? header.value : "";
  }
  return map;
}

HeaderArguments CollectHeaderArguments(const HeaderMap& headers,
                                       const BindingFunctionInfo& function,
                                       const RouteEntry* entry) {
  HeaderArguments found;
  if (headers.empty()) return found;
  for (uint32_t i = 0; i < function.arguments.size(); ++i) {
    const ArgumentLocation location = LocationOf(entry, i);
    if (location != ArgumentLocation::Any && location != ArgumentLocation::Header) continue;
    const std::string& name = function.arguments[i].name;
    const auto header = headers.find(ToLowerCopy(name));
    // Stored under the declared name, not the lower-case one, because BindArgument later matches
    // names with exact case.
    if (header != headers.end()) found[name] = header->second;
  }
  return found;
}

std::string_view QueryOf(std::string_view path) {
  const size_t mark = path.find('?');
  return mark == std::string_view::npos ? std::string_view() : path.substr(mark + 1);
}

QueryParameters ParseQueryString(std::string_view query) {
  QueryParameters parameters;
  if (query.empty()) return parameters;
  size_t start = 0;
  for (;;) {
    const size_t end = query.find('&', start);
    // The split comes before any decoding, so an encoded "%26" or "%3D" stays part of its name or
    // value. For "a=1&b" the first piece is "a=1" (start 0, end 3) and the second "b" (start 4, no
    // end). A trailing "&" leaves start at the end of the text, which gives one more, empty piece.
    const std::string_view piece =
        query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      parameters[UrlDecode(piece)] = std::string();
    } else {
      // Only the first '=' separates, so "a=b=c" gives "a" the value "b=c".
      parameters[UrlDecode(piece.substr(0, equals))] = UrlDecode(piece.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parameters;
}

int64_t ArgumentIndex::Find(std::string_view name) const {
  const std::vector<BindingArgumentInfo>& arguments = function_->arguments;
  for (size_t i = arguments.size(); i-- > 0;) {
    if (arguments[i].name == name) return static_cast<int64_t>(i);
  }
  return -1;
}

void BindArguments(HandlerResult& result, BoundArguments& arguments,
                   const BindingFunctionInfo& function, const RouteEntry* entry,
                   const QueryParameters& query, const RouteCaptureMap& captures,
                   const HeaderArguments& headers) {
  // Values kept from an earlier call keep their arenas, but start empty all the same.
  for (BindingProperty& value : arguments.values) value.Reset();
  arguments.values.resize(function.arguments.size());
  const ArgumentIndex index(function);
  // A required flag that the request does not mention is false.
  for (size_t i = 0; i < function.arguments.size(); ++i) {
    const BindingArgumentInfo& argument = function.arguments[i];
    if (argument.type.kind == BindingTypeKind::Bool && argument.optional == 0) {
      // Sources bound later overwrite this default; an optional flag that is not mentioned stays
      // empty instead.
      arguments.values[i].SetBool(false);
    }
  }
  struct Source {
    const std::map<std::string, std::string>& entries;
    ArgumentLocation location;
  };
  // The order decides which source wins: a plain value replaces one bound earlier, so a query
  // parameter overrides a header or capture for the same argument.
  const Source sources[] = {
      {headers, ArgumentLocation::Header},
      {captures, ArgumentLocation::Path},
      {query, ArgumentLocation::Query},
  };
  for (const Source& source : sources) {
    // The map yields its keys sorted, so "filter" comes before "filter.x": the whole value is
    // stored first and the dotted key then adds to it. In the other order the whole value would
    // wipe out the member.
    for (const auto& [key, value] : source.entries) {
      if (!result.Ok()) return;
      BindArgument(result, arguments, index, function, entry, key, value, {}, source.location);
    }
  }
}

void BindArgument(HandlerResult& result, BoundArguments& arguments, const ArgumentIndex& index,
                  const BindingFunctionInfo& function, const RouteEntry* entry,
                  std::string_view key, std::string_view value, std::string_view contentType,
                  ArgumentLocation location) {
  const size_t dot = key.find('.');
  // Without a dot the count is npos and head is the whole key. As head never contains a dot, an
  // argument declared with a dot in its name cannot be reached from here.
  const std::string_view head = key.substr(0, dot);
  const int64_t found = index.Find(head);
  if (found < 0 || static_cast<size_t>(found) >= arguments.values.size()) {
    result.SetFailure(Format(kUnknownArgumentText, std::string(head), function.name));
    return;
  }
  const uint32_t position = static_cast<uint32_t>(found);
  const ArgumentLocation allowed = LocationOf(entry, position);
  // A value from the wrong place fails the call rather than being ignored: an argument declared
  // for the body cannot be given in the query.
  if (allowed != ArgumentLocation::Any && allowed != location) {
    result.SetFailure(Format(kInvalidLocationText, std::string(head), function.name));
    return;
  }
  BindingProperty& target = arguments.values[position];
  if (dot != std::string_view::npos) {
    BindNestedArgument(result, arguments, target, function, head, key.substr(dot + 1), value,
                       contentType);
    return;
  }
  const BindingTypeKind kind = function.arguments[position].type.kind;
  // "name" and "name=" both arrive here as an empty value. That means true for a flag and an empty
  // structure or collection for structured types; the other kinds, texts included, need a value.
  if (value.empty()) {
    switch (kind) {
      case BindingTypeKind::Bool:
        target.SetBool(true);
        return;
      case BindingTypeKind::Object:
      case BindingTypeKind::Struct:
        target.Reset();
        target.MakeStructure();
        return;
      case BindingTypeKind::Vector:
        target.Reset();
        target.MakeCollection();
        return;
      default:
        result.SetFailure(Format(kExpectedValueText, function.arguments[position].name));
        return;
    }
  }
  // Only structured arguments are sniffed, so a text argument given "[x]" keeps those three
  // characters.
  const bool sniff = kind == BindingTypeKind::Object || kind == BindingTypeKind::Vector ||
                     kind == BindingTypeKind::Struct;
  ParseArgumentValue(result, target, function, function.arguments[position].name, value,
                     contentType, sniff);
}

void BindNestedArgument(HandlerResult& result, BoundArguments& arguments, BindingProperty& target,
                        const BindingFunctionInfo& function, std::string_view name,
                        std::string_view path, std::string_view value,
                        std::string_view contentType) {
  // Iterative, and bounded in depth like every reader, so a key of many segments can neither
  // exhaust the stack here nor in the destructors of the tree it would build.
  BindingProperty* current = &target;
  for (uint32_t depth = 1;; ++depth) {
    // Depth counts the segments after the argument's name, starting at 1, so a key may have at
    // most kMaxNestingDepth - 1 of them.
    if (depth >= kMaxNestingDepth) {
      result.SetFailure(Format(kNestedKeyTooDeepText, std::string(name), function.name));
      return;
    }
    const size_t dot = path.find('.');
    const std::string segment(path.substr(0, dot));
    // A leading digit alone marks an index, so a member whose name starts with a digit cannot be
    // addressed: "3d" fails as a malformed index.
    if (!segment.empty() && segment[0] >= '0' && segment[0] <= '9') {
      errno = 0;
      char* end = nullptr;
      // Base 0 honours prefixes: "10" is 10, "0x10" is 16 and "010" is 8, while "08" stops at the
      // 8 and fails the test below.
      const unsigned long long number = strtoull(segment.c_str(), &end, 0);
      if (end != segment.c_str() + segment.size()) {
        result.SetFailure(Format(kIndexFormatText, segment));
        return;
      }
      // Tested on the wide type, before the cast to 32 bits could cut a large number down to a
      // valid one.
      if (errno == ERANGE || number >= kMaxArgumentIndex) {
        result.SetFailure(Format(kIndexRangeText, segment));
        return;
      }
      const uint32_t elementIndex = static_cast<uint32_t>(number);
      if (current->Kind() != BindingPropertyKind::Collection) current->MakeCollection();
      const uint32_t size = current->Size();
      if (elementIndex >= size) {
        // Index 5 in a collection of 2 elements adds 5 + 1 - 2 = 4. The growth is charged before
        // the element is accessed, and grownElements never passes the limit here, so the
        // subtraction in the test cannot wrap.
        const uint32_t growth = elementIndex + 1 - size;
        if (growth > kMaxGrownElements - arguments.grownElements) {
          result.SetFailure(Format(kIndexRangeText, segment));
          return;
        }
        arguments.grownElements += growth;
      }
      current = &(*current)[elementIndex];
    } else {
      // A value of another kind on the way is turned into a structure, so "a.0=x" followed by
      // "a.b=y" changes "a" from a collection to a structure.
      if (current->Kind() != BindingPropertyKind::Structure) current->MakeStructure();
      current = &(*current)[segment];
    }
    if (dot == std::string_view::npos) {
      // Sniffing is off, so a nested value such as "{}" stays text unless a content type says
      // otherwise.
      ParseArgumentValue(result, *current, function, std::string(name), value, contentType, false);
      return;
    }
    path = path.substr(dot + 1);
  }
}

void ParseArgumentValue(HandlerResult& result, BindingProperty& target,
                        const BindingFunctionInfo& function, const std::string& name,
                        std::string_view value, std::string_view contentType, bool sniff) {
  // A given content type is decisive and turns sniffing off, even when it matches none of the
  // types below; the value is then stored as text. The types are compared as prefixes, so
  // "application/json; charset=utf-8" counts as JSON.
  const bool sniffing = sniff && contentType.empty();
  const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
  const uint32_t size = static_cast<uint32_t>(value.size());
  if (StartsWithIgnoringCase(contentType, kMessagePackType) ||
      (sniffing && IsMessagePackContainerStart(bytes, size))) {
    // Bytes after the first complete value are ignored.
    BindingResult decoded = ReadBindingValue(BindingFormat::kMessagePack, value);
    StoreDecoded(result, target, decoded, kMessagePackValueText, name, function);
    return;
  }
  if (StartsWithIgnoringCase(contentType, kJsonType) || (sniffing && StartsAsJson(value))) {
    BindingResult decoded = ReadBindingValue(BindingFormat::kJson, value);
    StoreDecoded(result, target, decoded, kJsonValueText, name, function);
    return;
  }
  if (StartsWithIgnoringCase(contentType, kYamlTextType) || (sniffing && StartsAsYaml(value))) {
    BindingResult decoded = ReadBindingValue(BindingFormat::kYaml, value);
    StoreDecoded(result, target, decoded, kYamlValueText, name, function);
    return;
  }
  if (StartsWithIgnoringCase(contentType, kOctetStreamType)) {
    target.SetBlob(BindingBlob(bytes, bytes + size));
    return;
  }
  target.SetString(value.data(), value.size());
}

void BindHostArguments(HandlerResult& result, BoundArguments& arguments,
                       const BindingFunctionInfo& function, const HostArgument* hostArguments,
                       uint32_t count, size_t captureCount) {
  if (hostArguments == nullptr) return;
  const ArgumentIndex index(function);
  for (uint32_t i = 0; i < count; ++i) {
    if (!result.Ok()) return;
    const HostArgument argument = hostArguments[i];
    size_t position = 0;
    std::string label;
    if (argument.name != nullptr) {
      label = argument.name;
      const int64_t found = index.Find(label);
      // An unknown name is given the first position past the end, so that it fails in the same
      // test as a positional value that is out of range.
      position = found >= 0 ? static_cast<size_t>(found) : arguments.values.size();
    } else {
      // Counts every host argument before this one, named or not: with two captures, an unnamed
      // value at index 1 goes to position 3.
      position = i + captureCount;
      label = Format("%1", static_cast<unsigned long long>(position));
    }
    // This bounds the access to function.arguments below as well, provided BindArguments sized the
    // values for the same function.
    if (position >= arguments.values.size()) {
      result.SetFailure(Format(kUnknownArgumentText, label, function.name));
      return;
    }
    HostConversionResult conversion;
    const HostValue value = argument.value;
    if (!HostValueToProperty(conversion.record(), arguments.values[position], &value,
                             function.arguments[position].name.c_str())) {
      // The loop ends at the test at its top, so no later host value is converted.
      result.SetFailure(conversion.Error());
    }
  }
}

}  // namespace vek
