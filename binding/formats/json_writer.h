// Writes a binding value as JSON text, compact or pretty. Byte strings become Base64 texts,
// enumeration values their registered names where the registry knows them, and a NaN or
// infinite float null, so the text is always well-formed JSON.
#pragma once

#include <string>

#include "binding/binding_property.h"

namespace vek {

class BindingRegistry;

// The value as JSON: compact when newline is null or "", else pretty with newline as line
// end. An empty value gives the empty text, and so does a value nested deeper than the walk
// allows. registry names enumeration values; it may be null.
std::string PropertyToJson(const BindingProperty& value, const BindingRegistry* registry,
                           const char* newline);

}  // namespace vek
