// A small string whose buffer comes from the allocator hooks. It owns its buffer when bit 0
// of the capacity is set; a borrowed one points at text that outlives it.
#pragma once

#include <cstdint>
#include <string_view>

namespace vek {

class HookedString {
 public:
  HookedString() = default;
  explicit HookedString(std::string_view text);
  // Borrows text without copying it; the text must outlive the string.
  static HookedString Borrow(const char* text, uint32_t length);

  HookedString(const HookedString& other);
  HookedString& operator=(const HookedString& other);
  HookedString(HookedString&& other) noexcept;
  HookedString& operator=(HookedString&& other) noexcept;
  ~HookedString();

  const char* data() const { return data_ != nullptr ? data_ : ""; }
  uint32_t length() const { return length_; }
  uint32_t capacity() const { return capacity_; }
  bool owned() const { return (capacity_ & 1u) != 0; }
  std::string_view view() const { return {data(), length_}; }

 private:
  void Assign(std::string_view text);
  void Release();

  char* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace vek
