// Conversion between the host's HostValue records and binding values, both ways. Values the
// plugin hands out are owned copies built through the allocator hooks (FreeHostValue releases
// them); values the host hands in are only read. Host values nested deeper than
// kMaxHostValueDepth containers are refused instead of being followed down the stack.
#pragma once

#include <cstdint>

#include "binding/binding_property.h"
#include "plugin_runtime/host_records.h"

namespace vek {

class BindingRegistry;

// Arrays and maps nest at most this deep in a host value, as in every value the readers give.
inline constexpr uint32_t kMaxHostValueDepth = kMaxNestingDepth;
static_assert(kMaxHostValueDepth == 1000, "the message names the depth");

// The converter's messages; %1 is the name of the value being converted.
inline constexpr char kHostValueIncompatibleType[] =
    "Couldn't assign value to '%1' of type object because the input is of an incompatible type "
    "'%2'.";
inline constexpr char kHostValueTooDeep[] =
    "Couldn't assign value to '%1' because the input is nested deeper than 1000 levels.";
// An array longer than a binding value can hold (BindingProperty::kMaxElements).
inline constexpr char kHostValueTooManyElements[] =
    "Couldn't assign value to '%1' because the input array has more than %2 elements.";

// "bool", "signed", "unsigned", "float", "string" (5, 6), "blob" (7, 8), "collection",
// "structure"; "" for nil and any unknown kind.
const char* HostValueKindName(uint32_t kind);

// Frees the result's value (leaving it nil) and any error text it owned, then stores an owned
// copy of text as its error.
void HostValueResultSetError(HostValueResult* result, const char* text);

// Reads source into target. Strings are read up to their first zero byte (the length field is
// not used), borrowed kinds are copied, later map entries overwrite earlier ones of the same
// key. An unknown kind, or nesting beyond kMaxHostValueDepth, puts the error into result and
// gives false; target may then be partly filled. name (null for none) names the value in
// messages.
bool HostValueToProperty(HostValueResult* result, BindingProperty& target, const HostValue* source,
                         const char* name);

// True exactly when HostValueToProperty reads source: no unknown kind and no nesting beyond
// kMaxHostValueDepth anywhere in it. Nothing is built.
bool HostValueIsReadable(const HostValue& source);

// Builds target (freed first) as an owned copy of source: structures become maps with owned
// keys in member order, enumeration values their registered names when registry knows them
// and their numbers otherwise. Never fails; result is only passed down.
bool PropertyToHostValue(HostValueResult* result, HostValue* target, const BindingProperty& source,
                         const BindingRegistry* registry);

}  // namespace vek
