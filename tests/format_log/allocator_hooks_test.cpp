#include "format_log/allocator_hooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "format_log/hooked_string.h"
#include "platform/block_size.h"

namespace vek {
namespace {

// No allocator can serve this in either word size.
constexpr size_t kImpossibleSize = SIZE_MAX - 4096;

// A plain snapshot of the six counters. The order matters: ReadInstalled fills the fields by
// position from the exported words.
struct CounterValues {
  uint64_t peakLiveBytes, liveAllocationsAtPeak, bytesAllocated, allocations, bytesFreed, frees;
};

CounterValues Read(const MemoryCounters& counters) {
  return {counters.peakLiveBytes,  counters.liveAllocationsAtPeak,
          counters.bytesAllocated, counters.allocations,
          counters.bytesFreed,     counters.frees};
}

CounterValues ReadInstalled() {
  uint32_t words[12];
  ReadMemoryCounters(words);
  // Each 64-bit counter is exported as two 32-bit words, low word first. The allocation count is
  // counter 3, so it occupies words 6 and 7.
  auto at = [&](int i) { return uint64_t{words[2 * i]} | uint64_t{words[2 * i + 1]} << 32; };
  return {at(0), at(1), at(2), at(3), at(4), at(5)};
}

TEST(TrackingAllocator, MallocAndFreeBalance) {
  MemoryCounters counters;
  void* block = TrackingMalloc(10, &counters);
  ASSERT_NE(block, nullptr);
  // Measured while the block is live, since its size cannot be asked for after the free.
  const uint64_t blockSize = platform::BlockSize(block);
  EXPECT_GE(blockSize, 10u);
  TrackingFree(block, &counters);

  const CounterValues values = Read(counters);
  EXPECT_EQ(values.allocations, 1u);
  EXPECT_EQ(values.frees, 1u);
  EXPECT_EQ(values.bytesAllocated, blockSize);
  EXPECT_EQ(values.bytesFreed, blockSize);
  EXPECT_GE(values.peakLiveBytes, blockSize);
  EXPECT_EQ(values.liveAllocationsAtPeak, 1u);
}

TEST(TrackingAllocator, ReallocOfNullCountsAFreeOfZeroBytesAndAnAllocation) {
  MemoryCounters counters;
  void* block = TrackingRealloc(nullptr, 32, &counters);
  ASSERT_NE(block, nullptr);
  const CounterValues values = Read(counters);
  // Reallocating null is counted as a free, though of no bytes. After the closing TrackingFree
  // there are two frees against one allocation, so the two counts need not match in a program that
  // does this, while the byte totals still do.
  EXPECT_EQ(values.frees, 1u);
  EXPECT_EQ(values.bytesFreed, 0u);
  EXPECT_EQ(values.allocations, 1u);
  EXPECT_EQ(values.bytesAllocated, platform::BlockSize(block));
  TrackingFree(block, &counters);
}

TEST(TrackingAllocator, ReallocCountsOneFreeAndOneAllocation) {
  MemoryCounters counters;
  void* block = TrackingMalloc(16, &counters);
  // Has to be read before the call, because a successful reallocation ends the old block's life.
  const uint64_t oldSize = platform::BlockSize(block);
  block = TrackingRealloc(block, 4000, &counters);
  ASSERT_NE(block, nullptr);
  const uint64_t newSize = platform::BlockSize(block);
  TrackingFree(block, &counters);

  const CounterValues values = Read(counters);
  EXPECT_EQ(values.allocations, 2u);
  EXPECT_EQ(values.frees, 2u);
  // If the two blocks measured 24 and 4008 bytes, both totals would be 4032: the old block is
  // freed in full and the new one allocated in full, not just the difference.
  EXPECT_EQ(values.bytesAllocated, oldSize + newSize);
  EXPECT_EQ(values.bytesFreed, oldSize + newSize);
}

TEST(TrackingAllocator, FailedReallocKeepsTheOldBlockCounted) {
  MemoryCounters counters;
  void* block = TrackingMalloc(16, &counters);
  // The result is not assigned to block: a failed reallocation leaves the old block valid, and it
  // still has to be freed below.
  EXPECT_EQ(TrackingRealloc(block, kImpossibleSize, &counters), nullptr);
  TrackingFree(block, &counters);
  const CounterValues values = Read(counters);
  EXPECT_EQ(values.allocations, values.frees);
  EXPECT_EQ(values.bytesAllocated, values.bytesFreed);
}

TEST(TrackingAllocator, FreeOfNullChangesNothing) {
  MemoryCounters counters;
  TrackingFree(nullptr, &counters);
  const CounterValues values = Read(counters);
  // Unlike reallocating null, freeing null is not counted at all.
  EXPECT_EQ(values.frees, 0u);
  EXPECT_EQ(values.bytesFreed, 0u);
}

TEST(TrackingAllocator, FailedAllocationCountsOneAllocationOfZeroBytes) {
  MemoryCounters counters;
  EXPECT_EQ(TrackingMalloc(kImpossibleSize, &counters), nullptr);
  const CounterValues values = Read(counters);
  // The attempt is counted even though it returned null, but it adds no bytes and so cannot raise
  // the peak.
  EXPECT_EQ(values.allocations, 1u);
  EXPECT_EQ(values.bytesAllocated, 0u);
  EXPECT_EQ(values.peakLiveBytes, 0u);
}

TEST(TrackingAllocator, StrdupCountsTheCopy) {
  MemoryCounters counters;
  char* copy = TrackingStrdup("memory", &counters);
  ASSERT_STREQ(copy, "memory");
  EXPECT_EQ(Read(counters).bytesAllocated, platform::BlockSize(copy));
  TrackingFree(copy, &counters);
  EXPECT_EQ(Read(counters).bytesFreed, Read(counters).bytesAllocated);
}

TEST(TrackingAllocator, PeakRecordsTheLiveAllocationsWhenItWasLastRaised) {
  MemoryCounters counters;
  void* first = TrackingMalloc(1000, &counters);
  void* second = TrackingMalloc(1000, &counters);
  // Both sizes are taken while both blocks are live, which is the moment the peak is reached.
  const uint64_t peak = platform::BlockSize(first) + platform::BlockSize(second);
  TrackingFree(second, &counters);
  void* small = TrackingMalloc(8, &counters);  // live bytes stay below the peak

  const CounterValues values = Read(counters);
  EXPECT_EQ(values.peakLiveBytes, peak);
  EXPECT_EQ(values.liveAllocationsAtPeak, 2u);
  TrackingFree(first, &counters);
  TrackingFree(small, &counters);
}

TEST(AllocatorHooks, TrackingAllocatorIsInstalledByTheFirstAllocation) {
  // Static constructors of the test program have allocated long before this test.
  const AllocatorHooks hooks = CurrentAllocatorHooks();
  EXPECT_EQ(hooks.alloc, &TrackingMalloc);
  EXPECT_EQ(hooks.free, &TrackingFree);
  EXPECT_EQ(hooks.realloc, &TrackingRealloc);
  EXPECT_EQ(hooks.strdup, &TrackingStrdup);
  // The size hook is only required to be set; the other four must be the tracking functions
  // themselves.
  EXPECT_NE(hooks.msize, nullptr);
  EXPECT_GT(ReadInstalled().allocations, 0u);
}

TEST(AllocatorHooks, CountingIsExactForStandardLibraryUse) {
  const CounterValues before = ReadInstalled();
  {
    std::vector<std::string> names;
    std::map<std::string, std::vector<int>> table;
    for (int i = 0; i < 200; ++i) {
      // At 40 characters and more, the strings are too long for the usual in-object buffer, so
      // they reach the heap.
      names.push_back(std::string(40, static_cast<char>('a' + i % 26)) + std::to_string(i));
      table[names.back()].assign(static_cast<size_t>(i), i);
    }
    // Over-aligned new goes through separate operators, which have to count too and must be paired
    // with the aligned delete.
    auto* aligned = new (std::align_val_t{64}) double[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    ::operator delete[](aligned, std::align_val_t{64});
    HookedString hooked("$1");
    HookedString copy = hooked;
    EXPECT_EQ(copy.view(), "$1");
  }
  // Read after the inner scope has closed, so the containers and strings have given back their
  // memory. The exact balance below also needs no other thread to be allocating meanwhile.
  const CounterValues after = ReadInstalled();
  // The 200 strings in the vector, the 200 map nodes and the 200 key copies alone give 600
  // allocations.
  EXPECT_GT(after.allocations - before.allocations, 400u);
  EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees);
  EXPECT_EQ(after.bytesAllocated - before.bytesAllocated, after.bytesFreed - before.bytesFreed);
}

// Exhaustion reaches the code as the standard has it: std::bad_alloc from the throwing forms,
// null from the nothrow ones. The failure is injected, once, into the chosen allocation.
TEST(AllocatorHooks, AnInjectedFailureFailsThatOneAllocationAsExhaustion) {
  // The allocation functions are called by name: new-expressions may be elided.
  FailAllocationAfter(2);
  void* first = ::operator new(sizeof(int));
  bool threw = false;
  try {
    ::operator delete(::operator new(sizeof(int)));
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  EXPECT_TRUE(threw);
  EXPECT_FALSE(FailAllocationAfter(0));  // the failure came
  ::operator delete(first);

  FailAllocationAfter(1);
  void* refused = ::operator new(sizeof(int), std::nothrow);
  EXPECT_EQ(refused, nullptr);
  ::operator delete(refused);

  EXPECT_FALSE(FailAllocationAfter(1000000));
  EXPECT_TRUE(FailAllocationAfter(0));  // armed, and not yet reached
  const std::string afterwards(100, 'x');
  EXPECT_EQ(afterwards.size(), 100u);
}

TEST(AllocatorHooks, MemoryStatisticsAreTheCountersThenTwoZeroWords) {
  uint32_t words[14];
  // Filled with a non-zero pattern so that the two closing zeros must have been written by the
  // call.
  for (uint32_t& word : words) word = 0xDEADBEEF;
  WriteMemoryStatistics(words);
  uint32_t counters[12];
  ReadMemoryCounters(counters);
  // The counters only grow between the two reads; the allocation count is the steadiest.
  EXPECT_EQ(words[6], counters[6]);
  EXPECT_EQ(words[7], counters[7]);
  EXPECT_EQ(words[12], 0u);
  EXPECT_EQ(words[13], 0u);
}

TEST(HookedString, CapacityIsOddAndMarksOwnership) {
  struct Case {
    const char* text;
    uint32_t capacity;
  };
  // The bytes needed with the terminator are 1, 2, 3, 4 and 5, and an even count is raised to the
  // next odd one, giving 1, 3, 3, 5 and 5.
  const Case cases[] = {{"", 1}, {"a", 3}, {"ab", 3}, {"$1x", 5}, {"abcd", 5}};
  for (const Case& c : cases) {
    HookedString text(c.text);
    EXPECT_EQ(text.capacity(), c.capacity) << c.text;
    EXPECT_TRUE(text.owned()) << c.text;
    EXPECT_EQ(text.view(), c.text);
  }
  // A borrowed string points at text it does not own; the literal outlives it.
  HookedString borrowed = HookedString::Borrow("abc", 3);
  EXPECT_FALSE(borrowed.owned());
  EXPECT_EQ(borrowed.view(), "abc");
}

}  // namespace
}  // namespace vek
