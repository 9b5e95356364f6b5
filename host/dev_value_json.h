// JSON text to and from the development host's values, for the session transcript and the
// answers that session scripts expect: strict JSON out (blobs as hex texts, non-finite numbers
// as null, each byte of a text that is not well-formed UTF-8 as the escape \u00XX of that byte,
// so that the output is always valid UTF-8) and JSON in, refused beyond a nesting bound that
// keeps the recursion short.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/dev_value.h"

namespace vek {

inline constexpr int kMaxDevValueJsonDepth = 100;

// Integers without a sign become unsigned values, negative ones signed, others floats; object
// members keep their order.
std::optional<DevValue> DevValueFromJson(std::string_view text, std::string* error);

// Compact JSON; values nested deeper than kMaxDevValueJsonDepth are written as null.
std::string DevValueToJson(const DevValue& value);

}  // namespace vek
