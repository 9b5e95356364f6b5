// The allocation functions through which all heap memory of the plugin passes. Until hooks
// are installed they fall back to the runtime's malloc family; the first allocation installs
// the tracking allocator, whose counters the host reads as memory statistics.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vek {

struct AllocatorHooks {
  void* (*alloc)(size_t size, void* user) = nullptr;
  void (*free)(void* pointer, void* user) = nullptr;
  void* (*realloc)(void* pointer, size_t size, void* user) = nullptr;
  char* (*strdup)(const char* text, void* user) = nullptr;
  size_t (*msize)(void* pointer, void* user) = nullptr;
  void* user = nullptr;
};

// The six counters in the order the memory-statistics callback reports them. Byte counts are
// the runtime's block sizes, which may exceed the requested sizes.
struct MemoryCounters {
  std::atomic<uint64_t> peakLiveBytes{0};
  std::atomic<uint64_t> liveAllocationsAtPeak{0};
  std::atomic<uint64_t> bytesAllocated{0};
  std::atomic<uint64_t> allocations{0};
  std::atomic<uint64_t> bytesFreed{0};
  std::atomic<uint64_t> frees{0};
};

void* HookedMalloc(size_t size);
void HookedFree(void* pointer);
void* HookedRealloc(void* pointer, size_t size);
char* HookedStrdup(const char* text);
size_t HookedMsize(void* pointer);

bool SetAllocatorHooks(void* (*alloc)(size_t, void*), void (*free)(void*, void*),
                       void* (*realloc)(void*, size_t, void*), char* (*strdup)(const char*, void*),
                       size_t (*msize)(void*, void*), void* user);

// The hooks in force now (a copy); tests use it to restore them.
AllocatorHooks CurrentAllocatorHooks();

// Runs once, on the very first HookedMalloc: marks first use and installs the tracker.
void AllocatorFirstUse();
bool InstallTrackingAllocator();

// The tracking functions; user is the MemoryCounters they update.
void* TrackingMalloc(size_t size, void* user);
void TrackingFree(void* pointer, void* user);
void* TrackingRealloc(void* pointer, size_t size, void* user);
char* TrackingStrdup(const char* text, void* user);

// Raises the peak when live bytes exceed it, recording the live allocations at that moment.
void UpdateAllocationPeak(MemoryCounters& counters);

// The six counters of the installed tracker, each as two words, low word first; zeros when
// no tracker is installed.
void ReadMemoryCounters(uint32_t out[12]);

// The body of the memory-statistics callback: the twelve counter words, then two zero words.
void WriteMemoryStatistics(uint32_t out[14]);

// For tests of running out of memory: the count-th allocation of operator new from now (1: the
// next one) fails once, as if memory were exhausted; 0 disarms. Returns whether an earlier
// count was still waiting, that is, whether its failing allocation never came.
bool FailAllocationAfter(uint64_t count);
// Asked by operator new before each allocation: true for the one that is to fail.
bool TakeInjectedAllocationFailure();

}  // namespace vek
