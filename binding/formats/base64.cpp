/*
 * Encodes bytes three at a time into four characters, then pads a shorter last group so that the
 * length is a multiple of four.
 */
#include "binding/formats/base64.h"

namespace vek {

std::string Base64Encode(const uint8_t* data, uint32_t size) {
  std::string text;
  if (data == nullptr || size == 0) return text;
  // Rounds up to whole groups: 5 bytes need 4 * (7 / 3) = 8 characters.
  text.reserve(4 * ((static_cast<size_t>(size) + 2) / 3));
  uint32_t index = 0;
  for (; index + 3 <= size; index += 3) {
    // The first byte is the most significant: "Man" is 0x4D616E, which splits into 19, 22, 5 and
    // 46, or "TWFu".
    const uint32_t group =
        (uint32_t{data[index]} << 16) | (uint32_t{data[index + 1]} << 8) | data[index + 2];
    text.push_back(kBase64Alphabet[(group >> 18) & 0x3F]);
    text.push_back(kBase64Alphabet[(group >> 12) & 0x3F]);
    text.push_back(kBase64Alphabet[(group >> 6) & 0x3F]);
    text.push_back(kBase64Alphabet[group & 0x3F]);
  }
  const uint32_t left = size - index;
  if (left == 0) return text;
  // A last group of one or two bytes, padded with zero bits.
  uint32_t group = uint32_t{data[index]} << 16;
  if (left == 2) group |= uint32_t{data[index + 1]} << 8;
  text.push_back(kBase64Alphabet[(group >> 18) & 0x3F]);
  text.push_back(kBase64Alphabet[(group >> 12) & 0x3F]);
  // "Ma" ends as "TWE=" and "M" as "TQ==".
  text.push_back(left == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=');
  text.push_back('=');
  return text;
}

}  // namespace vek
