// Standard Base64 (RFC 4648 alphabet, padded with "=", no line breaks) of a byte string; the
// JSON writer writes byte strings this way.
#pragma once

#include <cstdint>
#include <string>

namespace vek {

inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const uint8_t* data, uint32_t size);

}  // namespace vek
