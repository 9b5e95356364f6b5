// A stack of trivially copyable values whose first N live inside it: the readers' working
// stacks cost no heap block for small inputs. Grows by doubling through the allocator hooks;
// an exhausted heap ends the process, as for operator new.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "binding/property_arena.h"

namespace vek {

template <typename T, uint32_t N>
class InlineStack {
  static_assert(std::is_trivially_copyable_v<T> && N > 0);

 public:
  InlineStack() = default;
  ~InlineStack() {
    if (data_ != inline_) ArenaHeapFree(data_);
  }
  InlineStack(const InlineStack&) = delete;
  InlineStack& operator=(const InlineStack&) = delete;

  void push_back(const T& value) {
    if (size_ == capacity_) Grow();
    data_[size_++] = value;
  }
  void pop_back() { --size_; }
  void resize(size_t size) { size_ = size; }  // shrinks only
  // size values whose contents are unspecified until written; those held before are lost.
  void resize_for_overwrite(size_t size) {
    size_ = 0;
    if (size > capacity_) GrowTo(size > 2 * capacity_ ? size : 2 * capacity_);
    size_ = size;
  }
  void clear() { size_ = 0; }

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  T& back() { return data_[size_ - 1]; }
  T& operator[](size_t index) { return data_[index]; }
  const T& operator[](size_t index) const { return data_[index]; }
  T* data() { return data_; }
  const T* data() const { return data_; }

 private:
  void Grow() { GrowTo(capacity_ * 2); }
  void GrowTo(size_t capacity) {
    T* grown = static_cast<T*>(ArenaHeapAllocate(capacity, sizeof(T)));
    memcpy(static_cast<void*>(grown), data_, size_ * sizeof(T));
    if (data_ != inline_) ArenaHeapFree(data_);
    data_ = grown;
    capacity_ = capacity;
  }

  T inline_[N];
  T* data_ = inline_;
  size_t size_ = 0;
  size_t capacity_ = N;
};

}  // namespace vek
