/*
 * Holds text either in an owned buffer from the allocator hooks or as a pointer to the caller's
 * characters. Copies go through Assign and always ask for a new buffer, while moves pass pointer,
 * length and capacity on together, so ownership follows the buffer.
 */
#include "format_log/hooked_string.h"

#include <cstring>
#include <utility>

#include "format_log/allocator_hooks.h"

namespace vek {

HookedString::HookedString(std::string_view text) {
  Assign(text);
}

HookedString HookedString::Borrow(const char* text, uint32_t length) {
  HookedString borrowed;
  // Capacity stays 0, which is even, so Release leaves the caller's text alone.
  borrowed.data_ = const_cast<char*>(text);
  borrowed.length_ = length;
  return borrowed;
}

HookedString::HookedString(const HookedString& other) {
  Assign(other.view());
}

HookedString& HookedString::operator=(const HookedString& other) {
  if (this != &other) {
    HookedString copy(other);
    *this = std::move(copy);
  }
  return *this;
}

HookedString::HookedString(HookedString&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

HookedString& HookedString::operator=(HookedString&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

HookedString::~HookedString() {
  Release();
}

// Expects a string that holds no buffer, as the old pointer is overwritten without being freed.
// Length 4 takes 5 bytes, length 5 takes 7.
void HookedString::Assign(std::string_view text) {
  const uint32_t length = static_cast<uint32_t>(text.size());
  // (length + 1) rounded down to even, plus 1: always odd, so bit 0 marks the buffer owned,
  // and always at least length + 1 bytes.
  const uint32_t capacity = ((length + 1) & ~1u) + 1;
  char* buffer = static_cast<char*>(HookedMalloc(capacity));
  // After a failed allocation the new string simply stays empty.
  if (buffer == nullptr) return;
  memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  data_ = buffer;
  length_ = length;
  capacity_ = capacity;
}

void HookedString::Release() {
  if (owned()) HookedFree(data_);
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

}  // namespace vek
