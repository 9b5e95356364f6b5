/*
 * Maps private anonymous pages with mmap and unmaps them, turning MAP_FAILED, which is not null,
 * into null for callers.
 */
#include "platform/virtual_memory.h"

#include <sys/mman.h>

namespace vek::platform {

void* ReserveVirtualMemory(size_t size) {
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return base == MAP_FAILED ? nullptr : base;
}

void ReleaseVirtualMemory(void* base, size_t size) {
  if (base != nullptr) munmap(base, size);
}

}  // namespace vek::platform
