// Conversion between native records of declared structures and binding values, both ways.
// Every failure is a BindingResult whose message names the offending member; the first
// failure wins and nothing after it is converted. The engine keeps no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "binding/binding_property.h"
#include "binding/binding_registry.h"
#include "binding/binding_result.h"
#include "binding/member_static_type.h"

namespace vek {

// The engine's own messages. Structures nest at most kMaxNestingDepth deep in a conversion; a
// deeper value or record (one built by code, since the readers refuse deeper input) is refused
// rather than exhausting the stack.
inline constexpr char kUnregisteredStructureWrite[] =
    "Couldn't convert native value because it's an unregistered structure.";
inline constexpr char kConversionTooDeep[] =
    "Couldn't convert value because it is nested deeper than 1000 levels.";

// ---------------------------------------------------------------------------------------------
// Structure walkers.

// Native record to structure; out comes in fresh and ok.
void StructToBinding(BindingRegistry* registry, BindingResult& out, const void* native,
                     const BindingTypeDescriptor* descriptor);
// The same, in the argument order of generated code.
void ToBinding(BindingResult& out, const void* native, const BindingTypeDescriptor* descriptor,
               BindingRegistry* registry);
// Structure to native record; sink must come in ok. Members missing from the input keep their
// values; members the structure does not declare are ignored.
void BindingToStruct(BindingRegistry* registry, BindingResult& sink, void* native,
                     const BindingProperty& input, const char* fieldName,
                     const BindingTypeDescriptor* descriptor);
// As BindingToStruct, but an empty input is "A value for '%1' is required."
void BindingToStructRequired(BindingResult& sink, void* native, const BindingProperty& input,
                             const char* fieldName, const BindingTypeDescriptor* descriptor,
                             BindingRegistry* registry);

// The writing walker on any value: writes the record's members into target (made a
// structure); false with the message in error on failure. Member converters use it to write
// nested records in place.
bool WriteStructure(BindingProperty& target, std::string& error, const void* native,
                    const BindingTypeDescriptor* descriptor, BindingRegistry* registry);

// ---------------------------------------------------------------------------------------------
// Scalar conversions (reading). When sink has failed already they do nothing and return their
// zero value; when they fail they record the message in sink and return their zero value.

bool BindingToBool(BindingResult& sink, const BindingProperty& input, const char* fieldName);
int64_t BindingToSigned(BindingResult& sink, const BindingProperty& input, const char* fieldName,
                        int64_t min, int64_t max, const char* typeText);
uint64_t BindingToUnsigned(BindingResult& sink, const BindingProperty& input, const char* fieldName,
                           uint64_t max, const char* typeText);
double BindingToFloat(BindingResult& sink, const BindingProperty& input, const char* fieldName,
                      double min, double max, const char* typeText);
// The value of a registered enumerator, read from its name, its number or its number as text.
int32_t BindingToEnumValue(BindingResult& sink, const BindingProperty& input, const char* fieldName,
                           const BindingTypeDescriptor* enumeration);
// A string's text, or an enumeration value's registered name.
std::string BindingToString(BindingResult& sink, const BindingProperty& input,
                            const char* fieldName, BindingRegistry* registry);
// Resets member, then, when sink is ok, makes it a deep copy of input.
void BindingToObject(BindingResult& sink, BindingProperty& member, const BindingProperty& input);
// out becomes ok and a deep copy of member.
void CopyObjectToBinding(BindingResult& out, const BindingProperty& member);

// ---------------------------------------------------------------------------------------------
// Typed helpers.

// Converts value through its declared type; on success the value is moved into out (out is
// untouched on failure, whose message is dropped).
template <typename T>
bool ToBindingProperty(BindingRegistry* registry, BindingProperty& out, const T& value) {
  const BindingTypeDescriptor* descriptor = LookupType(MemberStaticTypeOf<T>(), registry);
  BindingResult result;
  ToBinding(result, &value, descriptor, registry);
  if (!result.Ok()) return false;
  out.MoveFrom(result);
  return true;
}

// An empty optional gives true with out made empty.
template <typename T>
bool ToBindingProperty(BindingRegistry* registry, BindingProperty& out,
                       const std::optional<T>& value) {
  if (!value.has_value()) {
    out.Reset();
    return true;
  }
  return ToBindingProperty(registry, out, *value);
}

// Fills out from input through T's declared type; false when T is not declared or the
// conversion fails (out may then be partly converted).
template <typename T>
bool FromBindingProperty(BindingRegistry* registry, T& out, const BindingProperty& input) {
  if (registry == nullptr) return false;
  const BindingTypeDescriptor* descriptor = registry->FindTypeById(MemberStaticTypeOf<T>());
  if (descriptor == nullptr) return false;
  BindingResult sink;
  BindingToStruct(registry, sink, &out, input, "", descriptor);
  return sink.Ok();
}

}  // namespace vek
