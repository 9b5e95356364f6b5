#include "format_log/allocator_hooks.h"

#include <cstdlib>
#include <cstring>

#include "platform/block_size.h"
#include "platform/memory_snapshot.h"

namespace vek {
namespace {

AllocatorHooks gHooks;
// Set by the first allocation, which happens while the library loads, on one thread; atomic
// only so that a racing first allocation installs the tracker once.
std::atomic<bool> gFirstUseDone{false};
MemoryCounters gTrackingCounters;
std::atomic<MemoryCounters*> gInstalledCounters{nullptr};
// Recorded at first use; nothing reads it.
platform::MemorySnapshot gFirstUseSnapshot;
// Allocations left until the injected failure, 0 when none is armed.
std::atomic<uint64_t> gAllocationsUntilFailure{0};

size_t RuntimeBlockSize(void* pointer, void*) {
  return platform::BlockSize(pointer);
}

MemoryCounters& CountersOf(void* user) {
  return *static_cast<MemoryCounters*>(user);
}

// Bytes are counted by the block's reported size, not the requested one, because a free knows only
// the pointer and must take off the same amount.
void CountAllocation(MemoryCounters& counters, size_t blockSize) {
  counters.bytesAllocated.fetch_add(blockSize);
  counters.allocations.fetch_add(1);
  UpdateAllocationPeak(counters);
}

}  // namespace

void* HookedMalloc(size_t size) {
  if (!gFirstUseDone.load(std::memory_order_acquire)) AllocatorFirstUse();
  if (gHooks.alloc != nullptr) return gHooks.alloc(size, gHooks.user);
  return malloc(size);
}

void HookedFree(void* pointer) {
  if (gHooks.free != nullptr) return gHooks.free(pointer, gHooks.user);
  free(pointer);
}

void* HookedRealloc(void* pointer, size_t size) {
  if (gHooks.realloc != nullptr) return gHooks.realloc(pointer, size, gHooks.user);
  return realloc(pointer, size);
}

char* HookedStrdup(const char* text) {
  if (gHooks.strdup != nullptr) return gHooks.strdup(text, gHooks.user);
  return strdup(text);
}

size_t HookedMsize(void* pointer) {
  if (gHooks.msize != nullptr) return gHooks.msize(pointer, gHooks.user);
  return platform::BlockSize(pointer);
}

bool SetAllocatorHooks(void* (*alloc)(size_t, void*), void (*free)(void*, void*),
                       void* (*realloc)(void*, size_t, void*), char* (*strdup)(const char*, void*),
                       size_t (*msize)(void*, void*), void* user) {
  gHooks.alloc = alloc;
  gHooks.free = free;
  gHooks.realloc = realloc;
  gHooks.strdup = strdup;
  gHooks.msize = msize;
  gHooks.user = user;
  return true;
}

AllocatorHooks CurrentAllocatorHooks() {
  return gHooks;
}

void AllocatorFirstUse() {
  // The exchange lets one caller through; since the flag is already set, an allocation made during
  // the work below cannot start it again.
  if (gFirstUseDone.exchange(true, std::memory_order_acq_rel)) return;
  InstallTrackingAllocator();
  gFirstUseSnapshot = platform::TakeMemorySnapshot();
}

bool InstallTrackingAllocator() {
  MemoryCounters& counters = gTrackingCounters;
  counters.peakLiveBytes = 0;
  counters.liveAllocationsAtPeak = 0;
  counters.bytesAllocated = 0;
  counters.allocations = 0;
  counters.bytesFreed = 0;
  counters.frees = 0;
  SetAllocatorHooks(TrackingMalloc, TrackingFree, TrackingRealloc, TrackingStrdup, RuntimeBlockSize,
                    &counters);
  // Published last with release order, so a reader that sees the pointer also sees the counters
  // zeroed.
  gInstalledCounters.store(&counters, std::memory_order_release);
  return true;
}

void* TrackingMalloc(size_t size, void* user) {
  void* block = malloc(size);
  CountAllocation(CountersOf(user), platform::BlockSize(block));
  return block;
}

void TrackingFree(void* pointer, void* user) {
  if (pointer == nullptr) return;
  MemoryCounters& counters = CountersOf(user);
  // The size must be read while the block still exists.
  const size_t blockSize = platform::BlockSize(pointer);
  free(pointer);
  counters.bytesFreed.fetch_add(blockSize);
  counters.frees.fetch_add(1);
}

void* TrackingRealloc(void* pointer, size_t size, void* user) {
  MemoryCounters& counters = CountersOf(user);
  const size_t oldSize = platform::BlockSize(pointer);
  void* block = realloc(pointer, size);
  // A failed realloc keeps the old block alive: count it as freed and allocated again, so the
  // counts still balance when it is freed later. (A zero size frees the block for good.)
  void* liveBlock = block;
  if (block == nullptr && size != 0) liveBlock = pointer;
  const size_t newSize = platform::BlockSize(liveBlock);
  // Freed bytes go in before the new ones, so the peak check does not count the old and new block
  // together: growing 64 bytes to 128 raises the live total by 64.
  counters.bytesFreed.fetch_add(oldSize);
  counters.frees.fetch_add(1);
  CountAllocation(counters, newSize);
  return block;
}

char* TrackingStrdup(const char* text, void* user) {
  char* copy = strdup(text);
  CountAllocation(CountersOf(user), platform::BlockSize(copy));
  return copy;
}

// Live is allocated minus freed: with 300 and 100 bytes it is 200, which replaces a peak of 150.
// An equal total leaves the earlier allocation count in place.
void UpdateAllocationPeak(MemoryCounters& counters) {
  const uint64_t live = counters.bytesAllocated.load() - counters.bytesFreed.load();
  if (live > counters.peakLiveBytes.load()) {
    counters.peakLiveBytes.store(live);
    counters.liveAllocationsAtPeak.store(counters.allocations.load() - counters.frees.load());
  }
}

// Each 64-bit counter fills two words, low half first: 0x100000002 gives 2, then 1. Before the
// tracker is installed all twelve words are zero.
void ReadMemoryCounters(uint32_t out[12]) {
  const MemoryCounters* counters = gInstalledCounters.load(std::memory_order_acquire);
  const std::atomic<uint64_t>* fields[6] = {};
  if (counters != nullptr) {
    fields[0] = &counters->peakLiveBytes;
    fields[1] = &counters->liveAllocationsAtPeak;
    fields[2] = &counters->bytesAllocated;
    fields[3] = &counters->allocations;
    fields[4] = &counters->bytesFreed;
    fields[5] = &counters->frees;
  }
  for (int i = 0; i < 6; ++i) {
    const uint64_t value = fields[i] != nullptr ? fields[i]->load() : 0;
    out[2 * i] = static_cast<uint32_t>(value);
    out[2 * i + 1] = static_cast<uint32_t>(value >> 32);
  }
}

void WriteMemoryStatistics(uint32_t out[14]) {
  ReadMemoryCounters(out);
  out[12] = 0;
  out[13] = 0;
}

bool FailAllocationAfter(uint64_t count) {
  return gAllocationsUntilFailure.exchange(count) != 0;
}

bool TakeInjectedAllocationFailure() {
  uint64_t left = gAllocationsUntilFailure.load(std::memory_order_relaxed);
  while (left != 0) {
    if (gAllocationsUntilFailure.compare_exchange_weak(left, left - 1)) return left == 1;
  }
  return false;
}

}  // namespace vek
