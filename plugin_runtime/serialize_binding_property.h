// A binding value as JSON text, for payloads that travel as text (service-proxy requests): the
// value is copied through the registry's conversion of binding values and written compactly
// or pretty; enumeration values come out as the registry's names.
#pragma once

#include <cstdint>
#include <string>

#include "binding/binding_property.h"
#include "binding/failure.h"
#include "binding/maybe_type.h"

namespace vek {

class BindingRegistry;

inline constexpr uint32_t kJsonCompact = 0;
inline constexpr uint32_t kJsonPretty = 1;  // line feeds, four blanks per level

inline constexpr char kSerializationFailureTemplate[] =
    "Failed to convert type {type} to BindingProperty for serialization";

// The JSON text of value (an empty value gives the empty text); a value that cannot be copied
// gives the failure from kSerializationFailureTemplate naming BindingProperty.
MaybeType<Failure, std::string> SerializeBindingProperty(const BindingProperty& value,
                                                         BindingRegistry* registry,
                                                         uint32_t jsonFormat);

}  // namespace vek
