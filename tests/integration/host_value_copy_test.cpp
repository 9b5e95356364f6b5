/*
 * Checks both directions of the copy between DevValue trees and the raw HostValue records that
 * cross the plugin boundary. Trees are turned into host-made records, inspected, copied back and
 * freed; hand-built records then cover borrowed text, missing pointers, unknown kinds and
 * excessive nesting. Problems are reported through a fault text that stays empty on success. The
 * last test covers printing and lookup on the tree itself.
 */
#include "host/host_value_copy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace vek {
namespace {

// The text and the bytes pass an explicit length because both contain a zero byte, which would
// otherwise end them early.
DevValue SampleTree() {
  return DevValue::MakeMap({
      {"flag", DevValue::Bool(true)},
      {"count", DevValue::Signed(-3)},
      {"big", DevValue::Unsigned(0xFFFFFFFFFFFFFFFFull)},
      {"ratio", DevValue::Float(0.25)},
      {"text", DevValue::String(std::string("a\0b", 3))},
      {"bytes", DevValue::Blob(std::string("\x00\x01\x02", 3))},
      {"list", DevValue::MakeArray({DevValue(), DevValue::String(""), DevValue::MakeMap({})})},
      {"flag", DevValue::Bool(false)},  // a repeated key stays
  });
}

TEST(HostValueCopy, HostMadeValuesCopyBackUnchanged) {
  const DevValue tree = SampleTree();
  HostValue made = MakeHostValue(tree);
  EXPECT_EQ(made.kind, kHostValueMap);
  std::string fault;
  EXPECT_EQ(CopyFromHostValue(made, &fault), tree);
  EXPECT_EQ(fault, "");
  FreeHostMadeValue(&made);
  // Freeing must leave the whole record zeroed, so it is compared byte by byte with a cleared one.
  HostValue zero;
  memset(&zero, 0, sizeof zero);
  EXPECT_EQ(memcmp(&made, &zero, sizeof made), 0);
}

TEST(HostValueCopy, MapKeysAreOwnedAndEntriesPacked) {
  HostValue made = MakeHostValue(
      DevValue::MakeMap({{"a", DevValue::Signed(1)}, {"b", DevValue::String("two")}}));
  const HostMapEntry* entries = made.payload.map.entries;
  EXPECT_EQ(entries[0].ownsKey, 1);
  EXPECT_STREQ(entries[1].key, "b");
  // Measures the real distance between two entries in bytes, which must match the declared size
  // exactly.
  EXPECT_EQ(reinterpret_cast<const char*>(&entries[1]) - reinterpret_cast<const char*>(entries),
            static_cast<ptrdiff_t>(sizeof(HostMapEntry)));
  EXPECT_EQ(LoadMapEntryValue(&entries[1]).kind, kHostValueOwnedString);
  FreeHostMadeValue(&made);
}

TEST(HostValueCopy, BorrowedTextsAreCopied) {
  char text[] = "borrowed";
  HostValue borrowed;
  memset(&borrowed, 0, sizeof borrowed);
  borrowed.kind = kHostValueBorrowedString;
  borrowed.payload.string = {text, 8};
  std::string fault;
  const DevValue copy = CopyFromHostValue(borrowed, &fault);
  // Changing the source after the copy shows whether the copy still points into it.
  text[0] = 'X';
  EXPECT_EQ(copy, DevValue::String("borrowed"));
}

TEST(HostValueCopy, MalformedValuesAreReportedNotFollowed) {
  struct Case {
    uint32_t kind;
    uint32_t count;
    const char* fault;
  };
  const Case cases[] = {
      {11, 0, "value of unknown kind 11"},
      {kHostValueOwnedString, 4, "string value without text"},
      {kHostValueBorrowedBlob, 4, "blob value without bytes"},
      {kHostValueArray, 2, "collection value without elements"},
      {kHostValueMap, 2, "structure value without entries"},
  };
  // Clearing the record leaves its pointer null while the count claims elements, so following it
  // would crash.
  for (const Case& c : cases) {
    HostValue value;
    memset(&value, 0, sizeof value);
    value.kind = c.kind;
    value.payload.array.count = c.count;  // same offset for every sized kind
    std::string fault;
    CopyFromHostValue(value, &fault);
    EXPECT_EQ(fault, c.fault) << c.kind;
  }
}

TEST(HostValueCopy, NestingBeyondTheBoundIsCutOff) {
  // A chain of single-element collections, one level deeper than allowed.
  std::vector<HostValue> chain(kMaxHostValueDepth + 1);
  // The last link keeps count 0 and a null pointer, which is a valid empty collection. With the
  // bound at 1000 the chain has 1001 links, so starting at index 1 gives exactly 1000 levels.
  for (size_t i = 0; i < chain.size(); ++i) {
    memset(&chain[i], 0, sizeof chain[i]);
    chain[i].kind = kHostValueArray;
    if (i + 1 < chain.size()) chain[i].payload.array = {&chain[i + 1], 1};
  }
  std::string fault;
  CopyFromHostValue(chain[0], &fault);
  EXPECT_EQ(fault, "value nested deeper than 1000 levels");

  fault.clear();
  CopyFromHostValue(chain[1], &fault);  // exactly at the bound
  EXPECT_EQ(fault, "");
}

TEST(DevValue, PrintsAsCompactText) {
  EXPECT_EQ(SampleTree().ToText(),
            "{\"flag\":true,\"count\":-3,\"big\":18446744073709551615,\"ratio\":0.25,"
            "\"text\":\"a\\u0000b\",\"bytes\":b\"000102\",\"list\":[null,\"\",{}],"
            "\"flag\":false}");
  // The key appears twice, true first and false last; lookup returns the first.
  EXPECT_EQ(SampleTree().Find("flag")->AsBool(), true);
  EXPECT_EQ(SampleTree().Find("missing"), nullptr);
}

}  // namespace
}  // namespace vek
