/*
 * Passes RapidJSON's allocations to the allocator hooks and ends the process when a hook returns
 * null, so a null result here means a requested size of zero.
 */
#include "binding/formats/rapidjson_allocator.h"

#include <cstdio>
#include <cstdlib>

#include "format_log/allocator_hooks.h"

namespace vek {
namespace {

[[noreturn]] void OutOfMemory(size_t size) {
  fprintf(stderr, "Out of memory: an allocation of %zu bytes failed.\n", size);
  abort();
}

}  // namespace

void* HookedRapidJsonAllocator::Malloc(size_t size) {
  if (size == 0) return nullptr;
  void* block = HookedMalloc(size);
  if (block == nullptr) OutOfMemory(size);
  return block;
}

void* HookedRapidJsonAllocator::Realloc(void* original, size_t, size_t newSize) {
  // Handled before the hook is called, because a null from HookedRealloc is taken as exhausted
  // memory.
  if (newSize == 0) {
    HookedFree(original);
    return nullptr;
  }
  void* block = HookedRealloc(original, newSize);
  if (block == nullptr) OutOfMemory(newSize);
  return block;
}

void HookedRapidJsonAllocator::Free(void* block) {
  HookedFree(block);
}

}  // namespace vek
