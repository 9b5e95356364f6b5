// Compile-time layout checks of the records shared with the host: Pick<x86, x64>() names the
// expected size or offset in the build at hand. The x86 build is the host's reference layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek::record_layout {

#if UINTPTR_MAX == 0xFFFFFFFFu
inline constexpr bool kReferenceLayout = true;
#else
inline constexpr bool kReferenceLayout = false;
#endif

template <size_t x86, size_t x64>
constexpr size_t Pick() {
  return kReferenceLayout ? x86 : x64;
}

}  // namespace vek::record_layout
