// The replacement global operators new and delete: every allocation the plugin's code makes,
// the statically linked C++ runtime's included, goes through the allocator hooks. The version
// script keeps these definitions private to the plugin, so the host's own allocations never
// reach them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "format_log/allocator_hooks.h"

namespace {

// As the standard has it: the throwing forms report exhaustion with std::bad_alloc, which the
// host boundary turns into the failure of the call that ran out.
[[noreturn]] void OutOfMemory() {
  throw std::bad_alloc();
}

// Follows the standard's loop: call the new handler while one is installed, then give up.
void* AllocateOrNull(size_t size) {
  if (size == 0) size = 1;
  if (vek::TakeInjectedAllocationFailure()) return nullptr;
  for (;;) {
    if (void* block = vek::HookedMalloc(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) return nullptr;
    handler();
  }
}

void* Allocate(size_t size) {
  void* block = AllocateOrNull(size);
  if (block == nullptr) OutOfMemory();
  return block;
}

// Over-aligned blocks: allocate enough to align inside the block and keep the block's own
// address just before the aligned one.
void* AllocateAlignedOrNull(size_t size, std::align_val_t alignment) {
  const size_t align = static_cast<size_t>(alignment);
  if (size > SIZE_MAX - align - sizeof(void*)) return nullptr;
  void* block = AllocateOrNull(size + align + sizeof(void*));
  if (block == nullptr) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block) + sizeof(void*);
  const uintptr_t aligned = (start + align - 1) & ~(static_cast<uintptr_t>(align) - 1);
  memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &block, sizeof block);
  return reinterpret_cast<void*>(aligned);
}

void* AllocateAligned(size_t size, std::align_val_t alignment) {
  void* block = AllocateAlignedOrNull(size, alignment);
  if (block == nullptr) OutOfMemory();
  return block;
}

void FreeAligned(void* pointer) {
  if (pointer == nullptr) return;
  void* block;
  memcpy(&block, static_cast<char*>(pointer) - sizeof(void*), sizeof block);
  vek::HookedFree(block);
}

}  // namespace

void* operator new(size_t size) {
  return Allocate(size);
}
void* operator new[](size_t size) {
  return Allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}

void operator delete(void* pointer) noexcept {
  vek::HookedFree(pointer);
}
void operator delete[](void* pointer) noexcept {
  vek::HookedFree(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
  vek::HookedFree(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
  vek::HookedFree(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  vek::HookedFree(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  vek::HookedFree(pointer);
}

void* operator new(size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedOrNull(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedOrNull(size, alignment);
}

void operator delete(void* pointer, std::align_val_t) noexcept {
  FreeAligned(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
  FreeAligned(pointer);
}
void operator delete(void* pointer, size_t, std::align_val_t) noexcept {
  FreeAligned(pointer);
}
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept {
  FreeAligned(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
  FreeAligned(pointer);
}
