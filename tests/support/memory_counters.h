// The installed allocator's counters as numbers, for tests that check what a piece of code
// allocates and frees, and a check that a record was left all zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format_log/allocator_hooks.h"

namespace vek::test_support {

inline uint64_t MemoryCounter(int index) {
  uint32_t words[12];
  ReadMemoryCounters(words);
  return uint64_t{words[2 * index]} | uint64_t{words[2 * index + 1]} << 32;
}
inline uint64_t Allocations() {
  return MemoryCounter(3);
}
inline uint64_t Frees() {
  return MemoryCounter(5);
}

inline bool IsAllZero(const void* bytes, size_t size) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    if (at[i] != 0) return false;
  }
  return true;
}

}  // namespace vek::test_support
