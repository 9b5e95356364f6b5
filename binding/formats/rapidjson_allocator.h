// The allocator that RapidJSON's reader stacks, writers and buffers use here, so that the JSON
// library's memory goes through the allocator hooks like every other allocation of the plugin.
#pragma once

#include <cstddef>

namespace vek {

class HookedRapidJsonAllocator {
 public:
  static const bool kNeedFree = true;
  // An exhausted heap ends the process, as for operator new.
  void* Malloc(size_t size);
  void* Realloc(void* original, size_t originalSize, size_t newSize);
  static void Free(void* block);
};

}  // namespace vek
