// Reads JSON text into a binding value: RapidJSON's reader with its default flags driving the
// tree builder. Numbers with a minus sign are signed, without one unsigned; a repeated key
// reaches the same member again (an array reached so gains the new elements). A blank text is
// an empty value; every error, nesting beyond 1000 levels included, is "Error: ... at offset
// N." with nothing of the tree kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "binding/binding_property.h"
#include "binding/binding_result.h"

namespace vek {

// The text ends at its first NUL byte (also inside a std::string).
BindingResult JsonToProperty(const char* text);
BindingResult JsonToProperty(const std::string& text);
// The same over the bytes of text, which need not be NUL-terminated; they end at the first NUL
// byte too.
BindingResult JsonToProperty(std::string_view text);

}  // namespace vek
