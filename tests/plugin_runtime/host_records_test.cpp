/*
 * Checks who owns memory in the records that pass between host and plugin: values, map entries and
 * responses. The tests build a record, free or reset it, then compare the allocation and free
 * counters with the counts taken beforehand and check that the record is zero bytes. Counters are
 * compared as differences, so earlier allocations don't matter. The last test checks how far the
 * memory statistics callback writes into its output.
 */
#include "plugin_runtime/host_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "format_log/allocator_hooks.h"
#include "tests/support/memory_counters.h"
#include "plugin_runtime/memory_stats_callback.h"

namespace vek {
namespace {

using test_support::Allocations;
using test_support::Frees;
using test_support::IsAllZero;

// A borrowed kind points at memory of someone else, here two stack arrays, so a free that reached
// them would corrupt the heap. The kind alone decides this, as the payload has the same shape as
// an owned one.
TEST(HostValue, FreeingABorrowedValueLeavesItsBytesAndZeroesTheRecord) {
  char text[] = "borrowed";
  unsigned char bytes[] = {1, 2, 3};
  HostValue borrowedText{kHostValueBorrowedString, {}};
  borrowedText.payload.string = {text, 8};
  HostValue borrowedBlob{kHostValueBorrowedBlob, {}};
  borrowedBlob.payload.blob = {bytes, 3};

  const uint64_t freesBefore = Frees();
  FreeHostValue(&borrowedText);
  FreeHostValue(&borrowedBlob);
  EXPECT_EQ(Frees(), freesBefore);
  EXPECT_STREQ(text, "borrowed");
  EXPECT_EQ(bytes[2], 3);
  EXPECT_TRUE(IsAllZero(&borrowedText, sizeof borrowedText));
  EXPECT_TRUE(IsAllZero(&borrowedBlob, sizeof borrowedBlob));
}

// One value passes through the setters in turn. Since a setter releases what the value held
// before, the string and the blob are both gone before the final free, and the two counters must
// have risen by the same amount.
TEST(HostValue, SettersBuildOwnedValuesThatFreeBalances) {
  const uint64_t allocationsBefore = Allocations();
  const uint64_t freesBefore = Frees();

  HostValue value{};
  HostValueSetString(&value, "abc");
  EXPECT_EQ(value.kind, kHostValueOwnedString);
  EXPECT_EQ(value.payload.string.length, 3u);
  EXPECT_STREQ(value.payload.string.text, "abc");

  const unsigned char bytes[] = {0, 1, 0, 2};
  HostValueSetBlob(&value, bytes, sizeof bytes);  // frees the string first
  EXPECT_EQ(value.kind, kHostValueOwnedBlob);
  EXPECT_EQ(value.payload.blob.size, 4u);
  EXPECT_EQ(memcmp(value.payload.blob.bytes, bytes, 4), 0);

  HostValueSetInt64(&value, -5);
  EXPECT_EQ(value.kind, kHostValueSigned);
  EXPECT_EQ(int64_t{value.payload.signedValue}, -5);  // a copy: the field may be misaligned
  HostValueSetUInt64(&value, ~0ull);
  EXPECT_EQ(value.kind, kHostValueUnsigned);
  HostValueSetBool(&value, true);
  EXPECT_EQ(value.kind, kHostValueBool);
  EXPECT_EQ(value.payload.boolean, 1);
  HostValueSetDouble(&value, 2.5);
  EXPECT_EQ(value.kind, kHostValueFloat);

  FreeHostValue(&value);
  EXPECT_EQ(Allocations() - allocationsBefore, Frees() - freesBefore);
}

// Builds {"kept": ["first", {"owned": "deep"}], "number": 7} and frees it through the root alone.
// Both kinds of key occur, told apart by ownsKey.
TEST(HostValue, NestedValuesFreeRecursivelyAndKeepKeysTheyDoNotOwn) {
  static char borrowedKey[] = "kept";
  const uint64_t allocationsBefore = Allocations();
  const uint64_t freesBefore = Frees();

  HostValue* elements = AllocateHostValues(2);
  HostValueSetString(&elements[0], "first");
  HostMapEntry* inner = AllocateHostMapEntries(1);
  inner[0].key = HookedStrdup("owned");
  inner[0].ownsKey = 1;
  HostValue innerValue{};
  HostValueSetString(&innerValue, "deep");
  // Entries are packed to an odd size, so the value inside may be misaligned; it is stored through
  // the helper rather than through a reference to the field.
  StoreEntryValue(inner[0], innerValue);
  // From here elements[1] owns the entry array with its key and nested text; freeing inner
  // separately would release them twice.
  HostValueSetMap(&elements[1], inner, 1);

  HostMapEntry* entries = AllocateHostMapEntries(2);
  entries[0].key = borrowedKey;
  entries[0].ownsKey = 0;
  HostValue array{};
  HostValueSetArray(&array, elements, 2);
  StoreEntryValue(entries[0], array);
  entries[1].key = HookedStrdup("number");
  entries[1].ownsKey = 1;
  HostValue number{};
  HostValueSetInt64(&number, 7);
  StoreEntryValue(entries[1], number);

  HostValue root{};
  HostValueSetMap(&root, entries, 2);
  FreeHostValue(&root);

  EXPECT_STREQ(borrowedKey, "kept");
  EXPECT_TRUE(IsAllZero(&root, sizeof root));
  EXPECT_EQ(Allocations() - allocationsBefore, Frees() - freesBefore);
}

TEST(HostValue, ArraysAreTightlyPacked) {
  HostMapEntry entries[3];
  HostValue values[3];
#if UINTPTR_MAX == 0xFFFFFFFFu
  // A 32-bit entry takes 4 bytes of key pointer, 12 of value and 1 of flag: 3 * 17 = 51. With
  // usual alignment the stride would be larger.
  EXPECT_EQ(reinterpret_cast<char*>(&entries[3]) - reinterpret_cast<char*>(&entries[0]), 51);
  EXPECT_EQ(reinterpret_cast<char*>(&values[3]) - reinterpret_cast<char*>(&values[0]), 36);
#else
  // With 8-byte pointers an entry takes 8 + 16 + 1 = 25 bytes and a value 16, so three of them
  // span 75 and 48.
  EXPECT_EQ(reinterpret_cast<char*>(&entries[3]) - reinterpret_cast<char*>(&entries[0]), 75);
  EXPECT_EQ(reinterpret_cast<char*>(&values[3]) - reinterpret_cast<char*>(&values[0]), 48);
#endif
}

TEST(HostResponse, ResetFreesWhatThePluginPlacedAndZeroesTheRecord) {
  const uint64_t allocationsBefore = Allocations();
  const uint64_t freesBefore = Frees();

  HostResponse response{};
  HostValue result{};
  HostValueSetString(&result, "value");
  // The response now holds the same text pointer as result, so the reset frees it and result must
  // not be freed as well.
  response.result = result;
  response.error = HookedStrdup("boom");
  response.ownsError = 1;
  response.status = 500;
  response.contentType = HookedStrdup("application/json");
  response.headers = static_cast<HostHeader*>(HookedMalloc(sizeof(HostHeader)));
  response.headers[0] = {HookedStrdup("X-Name"), HookedStrdup("value")};
  response.headerCount = 1;
  response.release = &ResetHostResponse;

  ResetHostResponse(&response);
  EXPECT_TRUE(IsAllZero(&response, sizeof response));
  EXPECT_EQ(Allocations() - allocationsBefore, Frees() - freesBefore);
}

// Neither pointer here came from the hooked allocator. Reset has to recognise the static content
// type and respect ownsError = 0, yet still clear both fields.
TEST(HostResponse, ResetNeverFreesTheStaticEmptyContentTypeOrAnErrorItDoesNotOwn) {
  static char borrowedError[] = "not owned";
  HostResponse response{};
  response.contentType = kStaticEmptyContentType;
  response.error = borrowedError;
  response.ownsError = 0;

  const uint64_t freesBefore = Frees();
  ResetHostResponse(&response);
  EXPECT_EQ(Frees(), freesBefore);
  EXPECT_STREQ(borrowedError, "not owned");
  EXPECT_TRUE(IsAllZero(&response, sizeof response));
}

TEST(HostResponse, ResettingAnAllZeroResponseFreesNothing) {
  HostResponse response{};
  const uint64_t freesBefore = Frees();
  ResetHostResponse(&response);
  EXPECT_EQ(Frees(), freesBefore);
  EXPECT_TRUE(IsAllZero(&response, sizeof response));
}

TEST(PluginCallbacks, MemoryStatisticsWriteFourteenWords) {
  uint32_t words[15];
  // The array has one word more than the callback may fill; the pattern in that last word reveals
  // a write past the end.
  for (uint32_t& word : words) word = 0xA5A5A5A5;
  PluginMemoryStatsCallback(nullptr, words);
  // Combining both words tests for a non-zero total without relying on which of them holds the low
  // half.
  EXPECT_GT(words[6] | words[7], 0u);  // allocations in total
  EXPECT_EQ(words[12], 0u);
  EXPECT_EQ(words[13], 0u);
  EXPECT_EQ(words[14], 0xA5A5A5A5u);  // nothing past the fourteen words
}

}  // namespace
}  // namespace vek
