#include "binding/formats/message_pack_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "binding/formats/reader_element_cap.h"
#include "format_log/allocator_hooks.h"
#include "tests/binding/formats/property_text.h"

namespace vek {
namespace {

using Bytes = std::vector<uint8_t>;

struct Parsed {
  BindingResult result;
  uint32_t consumed = 0;
};

// The bytes live in a block of exactly their size, so a read past them is caught by the
// address sanitizer.
Parsed Parse(const Bytes& bytes) {
  Parsed parsed;
  // No case expects this number, so a reader that leaves the count unwritten fails the comparison
  // instead of passing by luck on 0.
  parsed.consumed = 0xDEADBEEF;
  // For an empty vector data() may be null, so this can pass a null pointer with length 0.
  ParseMessagePack(parsed.result, &parsed.consumed, bytes.data(),
                   static_cast<uint32_t>(bytes.size()));
  return parsed;
}

// The marker is not derived from the length, so the caller has to pick one that fits: Text(0xA1,
// "a") gives A1 61, a string of length 1. The long string forms pass the first character as the
// marker instead: Text(0x68, "i") gives 68 69, the bytes of "hi" behind a separate length header.
Bytes Text(uint8_t marker, const std::string& text) {
  Bytes bytes = {marker};
  for (const char c : text) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes bytes;
  for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// Word 4 is the low half and word 5 the high half. The widening has to come before the shift, as
// shifting a 32-bit value by 32 is undefined. Callers subtract two unsigned readings, so a counter
// that fell in between would wrap to a huge difference and fail the bound.
uint64_t BytesAllocated() {
  uint32_t words[12];
  ReadMemoryCounters(words);
  return uint64_t{words[4]} | uint64_t{words[5]} << 32;
}

struct Case {
  Bytes bytes;
  std::string value;  // PropertyText of the result
};

// Also demands that every input byte is consumed, so inputs with bytes left over after the first
// value need a test of their own.
void ExpectWholeValues(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.bytes);
    SCOPED_TRACE(PropertyText(parsed.result));
    EXPECT_TRUE(parsed.result.Ok());
    EXPECT_EQ(PropertyText(parsed.result), c.value);
    EXPECT_EQ(parsed.consumed, c.bytes.size());
  }
}

TEST(ParseMessagePack, ReadsEveryScalarMarkerClass) {
  // The longest text that a one-byte string header can announce: 0xA0 + 31 = 0xBF, the marker used
  // with it below.
  const std::string thirtyOne(31, 'x');
  // The kind follows the marker, not the sign of the value: 0x7F and D0 7F both give a signed 127,
  // while CC FF gives an unsigned 255. Numbers are stored with the high byte first, so CD 01 02 is
  // 1 * 256 + 2 = 258.
  ExpectWholeValues({
      {{0x00}, "s0"},
      {{0x01}, "s1"},
      {{0x7F}, "s127"},
      {{0xE0}, "s-32"},
      {{0xFF}, "s-1"},
      {{0xC0}, "~"},
      {{0xC2}, "false"},
      {{0xC3}, "true"},
      {{0xCA, 0x3F, 0xC0, 0x00, 0x00}, "f1.5"},
      {{0xCA, 0x3D, 0xCC, 0xCC, 0xCD}, "f0.10000000149011612"},  // widened, not re-rounded
      {{0xCB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, "f1.5"},
      {{0xCB, 0xC0, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}, "f-3.1415926535897931"},
      {{0xCC, 0xFF}, "u255"},
      {{0xCD, 0x01, 0x02}, "u258"},
      {{0xCE, 0xFF, 0xFF, 0xFF, 0xFF}, "u4294967295"},
      {{0xCF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, "u72623859790382856"},
      {{0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "u18446744073709551615"},
      {{0xD0, 0xFF}, "s-1"},
      {{0xD0, 0x80}, "s-128"},
      {{0xD0, 0x7F}, "s127"},
      {{0xD1, 0x80, 0x00}, "s-32768"},
      {{0xD1, 0x01, 0x00}, "s256"},
      {{0xD2, 0x80, 0x00, 0x00, 0x00}, "s-2147483648"},
      {{0xD3, 0x80, 0, 0, 0, 0, 0, 0, 0}, "s-9223372036854775808"},
      {{0xD3, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "s9223372036854775807"},
      {{0xA0}, "\"\""},
      {Text(0xA1, "a"), "\"a\""},
      {Text(0xBF, thirtyOne), "\"" + thirtyOne + "\""},
      {Concat({{0xD9, 0x02}, Text(0x68, "i")}), "\"hi\""},
      {Concat({{0xDA, 0x00, 0x02}, Text(0x68, "i")}), "\"hi\""},
      {Concat({{0xDB, 0x00, 0x00, 0x00, 0x02}, Text(0x68, "i")}), "\"hi\""},
      {{0xA3, 0xFF, 0x00, 0x41}, "\"\\xFF\\x00A\""},  // bytes as they are, a NUL included
      {{0xC4, 0x00}, "b''"},
      {{0xC4, 0x02, 0x01, 0xFE}, "b'01FE'"},
      {{0xC5, 0x00, 0x01, 0xAB}, "b'AB'"},
      {{0xC6, 0x00, 0x00, 0x00, 0x01, 0xCD}, "b'CD'"},
  });
}

TEST(ParseMessagePack, ReadsEveryContainerMarkerClass) {
  // The one-byte headers hold the count in their low four bits, so 0x93 opens an array of 3 and
  // 0x81 a map of one pair. 0xDC to 0xDF are followed by a 16-bit or 32-bit count, which may be
  // one that the short form could hold too.
  ExpectWholeValues({
      {{0x90}, "[]"},
      {{0x80}, "{}"},
      {{0x93, 0x01, 0xA1, 0x61, 0xC0}, "[s1, \"a\", ~]"},
      {{0x81, 0xA1, 0x61, 0xCC, 0xFF}, "{\"a\": u255}"},
      {{0xDC, 0x00, 0x02, 0x01, 0x02}, "[s1, s2]"},
      {{0xDD, 0x00, 0x00, 0x00, 0x01, 0x05}, "[s5]"},
      {{0xDE, 0x00, 0x01, 0xA1, 0x6B, 0x01}, "{\"k\": s1}"},
      {{0xDF, 0x00, 0x00, 0x00, 0x01, 0xA1, 0x6B, 0x02}, "{\"k\": s2}"},
      {{0xDC, 0x00, 0x00}, "[]"},
      {{0xDF, 0x00, 0x00, 0x00, 0x00}, "{}"},
      // Keys in every string form; members come out in name order.
      {Concat({{0x83, 0xD9, 0x01, 0x7A, 0x01},
               {0xDA, 0x00, 0x01, 0x62, 0x02},
               {0xDB, 0x00, 0x00, 0x00, 0x01, 0x61, 0x03}}),
       "{\"a\": s3, \"b\": s2, \"z\": s1}"},
      {{0x81, 0xA0, 0x01}, "{\"\": s1}"},
      {Concat({{0x82},
               Text(0xA1, "a"),
               {0x91, 0x01},
               Text(0xA1, "b"),
               {0x81},
               Text(0xA1, "c"),
               {0xC3}}),
       "{\"a\": [s1], \"b\": {\"c\": true}}"},
      {{0x92, 0x90, 0x91, 0x80}, "[[], [{}]]"},
  });
}

TEST(ParseMessagePack, AMapCountIsDoubledModulo32Bits) {
  // 2 x 0x80000000 pairs wraps to 0: an empty structure, the bytes after it left unread.
  const Parsed parsed = Parse({0xDF, 0x80, 0x00, 0x00, 0x00, 0xA1, 0x61, 0x01});
  EXPECT_TRUE(parsed.result.Ok());
  EXPECT_EQ(PropertyText(parsed.result), "{}");
  // One marker and four count bytes, out of the eight bytes given.
  EXPECT_EQ(parsed.consumed, 5u);
}

TEST(ParseMessagePack, ReportsErrorsWithTheirPositions) {
  struct ErrorCase {
    Bytes bytes;
    std::string message;
    uint32_t consumed;
  };
  const std::string invalid1 = "Invalid MessagePack data at position 1.";
  // In each case the position in the message equals the consumed count. A refused marker counts as
  // read: 92 01 C1 fails at 3. A truncated number fails where its bytes should start, right after
  // its marker. Extension markers are refused before their length or type is looked at, so the
  // position stays 1 even for D7 01, which is cut short as well.
  const ErrorCase cases[] = {
      {{0xC1}, invalid1, 1},
      {{0xC7, 0x01, 0x01, 0x00}, invalid1, 1},
      {{0xC8, 0x00, 0x01, 0x01, 0x00}, invalid1, 1},
      {{0xC9, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00}, invalid1, 1},
      {{0xD4, 0x01, 0x00}, invalid1, 1},
      {{0xD5, 0x01, 0x00, 0x00}, invalid1, 1},
      {{0xD6, 0x01, 0x00, 0x00, 0x00, 0x00}, invalid1, 1},
      {{0xD7, 0x01}, invalid1, 1},
      {{0xD8, 0x01}, invalid1, 1},
      {{0x92, 0x01, 0xC1}, "Invalid MessagePack data at position 3.", 3},
      {{0x81, 0x01, 0x02}, "Invalid MessagePack data at position 2. Map keys must be strings.", 2},
      {{0x81, 0xC0, 0x02}, "Invalid MessagePack data at position 2. Map keys must be strings.", 2},
      {{0x82, 0xA1, 0x61, 0x01, 0xC4, 0x00, 0x02},
       "Invalid MessagePack data at position 5. Map keys must be strings.",
       5},
      {{0x81, 0x90}, "Invalid MessagePack data at position 2. Map keys must be strings.", 2},
      // Numbers, and the lengths and counts in front of texts, blobs and containers.
      {{0xCC}, "Invalid MessagePack data. 8-bit integer value at position 1 is truncated.", 1},
      {{0xD0}, "Invalid MessagePack data. 8-bit integer value at position 1 is truncated.", 1},
      {{0xD9}, "Invalid MessagePack data. 8-bit integer value at position 1 is truncated.", 1},
      {{0xC4}, "Invalid MessagePack data. 8-bit integer value at position 1 is truncated.", 1},
      {{0xCD}, "Invalid MessagePack data. 16-bit integer value at position 1 is truncated.", 1},
      {{0xCD, 0x01},
       "Invalid MessagePack data. 16-bit integer value at position 1 is truncated.",
       1},
      {{0xD1, 0x01},
       "Invalid MessagePack data. 16-bit integer value at position 1 is truncated.",
       1},
      {{0xDA, 0x00},
       "Invalid MessagePack data. 16-bit integer value at position 1 is truncated.",
       1},
      {{0xC5, 0x00},
       "Invalid MessagePack data. 16-bit integer value at position 1 is truncated.",
       1},
      {{0xDC, 0x00},
       "Invalid MessagePack data. 16-bit integer value at position 1 is truncated.",
       1},
      {{0xDE}, "Invalid MessagePack data. 16-bit integer value at position 1 is truncated.", 1},
      {{0xCE, 0x00, 0x00, 0x00},
       "Invalid MessagePack data. 32-bit integer value at position 1 is truncated.",
       1},
      {{0xD2}, "Invalid MessagePack data. 32-bit integer value at position 1 is truncated.", 1},
      {{0xCA, 0x3F},
       "Invalid MessagePack data. 32-bit integer value at position 1 is truncated.",
       1},
      {{0xDB, 0x00, 0x00},
       "Invalid MessagePack data. 32-bit integer value at position 1 is truncated.",
       1},
      {{0xC6}, "Invalid MessagePack data. 32-bit integer value at position 1 is truncated.", 1},
      {{0xDD, 0x00},
       "Invalid MessagePack data. 32-bit integer value at position 1 is truncated.",
       1},
      {{0xDF}, "Invalid MessagePack data. 32-bit integer value at position 1 is truncated.", 1},
      {{0xCF, 0, 0, 0, 0, 0, 0, 0},
       "Invalid MessagePack data. 64-bit integer value at position 1 is truncated.",
       1},
      {{0xD3}, "Invalid MessagePack data. 64-bit integer value at position 1 is truncated.", 1},
      {{0xCB, 0x3F, 0xF8},
       "Invalid MessagePack data. 64-bit integer value at position 1 is truncated.",
       1},
      {{0x92, 0x01, 0xCD, 0x00},
       "Invalid MessagePack data. 16-bit integer value at position 3 is truncated.",
       3},
      // Texts and blobs: the length, then where the missing bytes start.
      {{0xA3, 0x61, 0x62},
       "Invalid MessagePack data. String of size 3 at position 1 is truncated.",
       1},
      {{0xD9, 0x05, 0x61},
       "Invalid MessagePack data. String of size 5 at position 2 is truncated.",
       2},
      {{0xDB, 0xFF, 0xFF, 0xFF, 0xFF, 0x61},
       "Invalid MessagePack data. String of size 4294967295 at position 5 is truncated.",
       5},
      {{0x81, 0xA5, 0x61},
       "Invalid MessagePack data. String of size 5 at position 2 is truncated.",
       2},
      {{0xC4, 0x03, 0x01},
       "Invalid MessagePack data. Raw bytes of size 3 at position 2 are truncated.",
       2},
      {{0xC6, 0xFF, 0xFF, 0xFF, 0xFF},
       "Invalid MessagePack data. Raw bytes of size 4294967295 at position 5 are truncated.",
       5},
  };
  for (const ErrorCase& c : cases) {
    const Parsed parsed = Parse(c.bytes);
    SCOPED_TRACE(c.message);
    EXPECT_FALSE(parsed.result.Ok());
    EXPECT_EQ(parsed.result.ErrorText(), c.message);
    EXPECT_EQ(parsed.result.Size(), 1u);  // only the error remains of the tree
    EXPECT_EQ(parsed.consumed, c.consumed);
  }
}

// Bytes behind the first complete value are no error, and the consumed count tells where they
// begin. In the fourth case the last A1 would be a truncated string if it were read, which would
// turn the success into a failure.
TEST(ParseMessagePack, StopsAfterTheFirstCompleteValue) {
  struct TrailingCase {
    Bytes bytes;
    std::string value;
    uint32_t consumed;
  };
  const TrailingCase cases[] = {
      {{0x92, 0x01, 0x02, 0x03}, "[s1, s2]", 3},
      {{0x01, 0x02}, "s1", 1},
      {{0xC0, 0xC1}, "~", 1},  // the bad byte is never read
      {{0x81, 0xA1, 0x61, 0x01, 0xA1}, "{\"a\": s1}", 4},
      {{0x90, 0x90}, "[]", 1},
  };
  for (const TrailingCase& c : cases) {
    const Parsed parsed = Parse(c.bytes);
    EXPECT_TRUE(parsed.result.Ok());
    EXPECT_EQ(PropertyText(parsed.result), c.value);
    EXPECT_EQ(parsed.consumed, c.consumed);
  }
}

// Input that ends between two values closes the open containers and counts as success, unlike
// input that ends inside a number, a text or a header. So 93 01 gives one element although three
// were announced.
TEST(ParseMessagePack, TruncatedContainersKeepWhatWasRead) {
  ExpectWholeValues({
      {{0x93, 0x01}, "[s1]"},
      {{0x91}, "[]"},
      {{0x92, 0x91}, "[[]]"},
      {{0x82, 0xA1, 0x61, 0x01, 0xA1, 0x62}, "{\"a\": s1}"},  // a key without its value adds none
      {{0x81, 0xA1, 0x61, 0x92, 0x01}, "{\"a\": [s1]}"},
  });
}

TEST(ParseMessagePack, AnnouncedCountsReserveNothing) {
  // These succeed because input may end between elements, so only the memory bound can show that
  // storage follows the elements present. The map counts stop at 0x7FFFFFFF because doubled they
  // are 0xFFFFFFFE, which still fits 32 bits; 0x80000000 would wrap to 0 and test nothing.
  const Bytes cases[] = {
      {0xDD, 0xFF, 0xFF, 0xFF, 0xFF},
      {0xDF, 0x7F, 0xFF, 0xFF, 0xFF},
      {0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02},
      {0x91, 0xDD, 0x0F, 0xFF, 0xFF, 0xFF, 0xDF, 0x7F, 0xFF, 0xFF, 0xFF},
  };
  for (const Bytes& bytes : cases) {
    const uint64_t before = BytesAllocated();
    const Parsed parsed = Parse(bytes);
    EXPECT_TRUE(parsed.result.Ok());
    EXPECT_EQ(parsed.consumed, bytes.size());
    EXPECT_LT(BytesAllocated() - before, 4096u);
  }
}

// The real bound needs 268 MB of elements; the same reader with a bound of 3 elements.
TEST(ParseMessagePack, AnArrayPastTheElementCapIsAFailure) {
  struct ErrorCase {
    Bytes bytes;
    const char* error;
  };
  // The failure comes once the marker of the element past the cap is read. In the second case one
  // marker, four count bytes and three elements take 8 bytes, so the fourth element fails at 9. In
  // the third, the full first inner array does not count towards the second.
  const ErrorCase refused[] = {
      {{0x94, 0x01, 0x02, 0x03, 0x04},
       "Invalid MessagePack data at position 5. More than 3 elements in one array."},
      {{0xDD, 0x00, 0x00, 0x00, 0x05, 0x01, 0x02, 0x03, 0x90},
       "Invalid MessagePack data at position 9. More than 3 elements in one array."},
      {{0x92, 0x93, 0x01, 0x02, 0x03, 0x94, 0x01, 0x02, 0x03, 0x80},
       "Invalid MessagePack data at position 10. More than 3 elements in one array."},
  };
  for (const ErrorCase& c : refused) {
    BindingResult result;
    uint32_t consumed = 0;
    ParseMessagePackWithElementCap(result, &consumed, c.bytes.data(),
                                   static_cast<uint32_t>(c.bytes.size()), 3);
    EXPECT_EQ(result.ErrorText(), c.error);
    EXPECT_EQ(result.Size(), 1u);  // only the error remains of the tree
  }
  // An announced count above the cap is no failure by itself. The last input holds nine elements
  // in three arrays, and passes because each array is counted alone.
  const Bytes accepted[] = {
      {0x93, 0x01, 0x02, 0x03},
      {0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03},  // cut short at the bound
      {0x93, 0x93, 0x01, 0x02, 0x03, 0x90, 0x81, 0xA1, 0x61, 0x93, 0x01, 0x02, 0x03},
  };
  for (const Bytes& bytes : accepted) {
    BindingResult result;
    uint32_t consumed = 0;
    ParseMessagePackWithElementCap(result, &consumed, bytes.data(),
                                   static_cast<uint32_t>(bytes.size()), 3);
    EXPECT_TRUE(result.Ok()) << result.ErrorText();
    EXPECT_EQ(consumed, bytes.size());
  }
}

TEST(ParseMessagePack, RepeatedKeysReachTheSameMemberAgain) {
  // The header fixes the count at two pairs, so each argument has to be exactly one complete
  // value. Both pairs use the key a, so the second value lands on the member that the first one
  // made.
  auto map2 = [](const Bytes& first, const Bytes& second) {
    return Concat({{0x82}, Text(0xA1, "a"), first, Text(0xA1, "a"), second});
  };
  ExpectWholeValues({
      {map2({0x01}, {0x02}), "{\"a\": s2}"},
      {map2({0x01}, {0xC0}), "{\"a\": s1}"},  // a nil leaves the member as it was
      {map2({0x01}, Text(0xA1, "x")), "{\"a\": \"x\"}"},
      {map2(Text(0xA1, "x"), {0xC4, 0x01, 0x07}), "{\"a\": b'07'}"},
      // A container is written over from its start; what the new one does not reach stays.
      {map2({0x93, 0x01, 0x02, 0x03}, {0x91, 0x09}), "{\"a\": [s9, s2, s3]}"},
      {map2(Concat({{0x82}, Text(0xA1, "x"), {0x01}, Text(0xA1, "y"), {0x02}}),
            Concat({{0x81}, Text(0xA1, "x"), {0x05}})),
       "{\"a\": {\"x\": s5, \"y\": s2}}"},
      {map2({0x91, 0x01}, Concat({{0x81}, Text(0xA1, "x"), {0x05}})), "{\"a\": {\"x\": s5}}"},
      {map2(Concat({{0x81}, Text(0xA1, "x"), {0x05}}), {0x91, 0x01}), "{\"a\": [s1]}"},
  });
}

TEST(ParseMessagePack, EmptyInputIsAnEmptyValue) {
  const Parsed parsed = Parse({});
  EXPECT_TRUE(parsed.result.Ok());
  EXPECT_TRUE(parsed.result.IsEmpty());
  EXPECT_EQ(parsed.consumed, 0u);

  // Starting with a text and a count of 7 shows that empty input still writes both outputs rather
  // than returning early.
  BindingResult result;
  result.SetString("old");
  uint32_t consumed = 7;
  ParseMessagePack(result, &consumed, nullptr, 0);
  EXPECT_TRUE(result.Ok());
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_EQ(consumed, 0u);
}

TEST(ParseMessagePack, ReplacesWhatTheResultHeld) {
  BindingResult result;
  result.SetError("earlier");
  const Bytes bytes = {0x91, 0x01};
  // The count pointer may be null. The earlier error has to be cleared, or Ok() would stay false.
  ParseMessagePack(result, nullptr, bytes.data(), 2);
  EXPECT_TRUE(result.Ok());
  EXPECT_EQ(PropertyText(result), "[s1]");
}

TEST(ParseMessagePack, AcceptsExactly1000NestedLevels) {
  for (const uint8_t opener : {uint8_t{0x91}, uint8_t{0xDC}}) {
    Bytes bytes;
    for (int level = 0; level < 1000; ++level) {
      bytes.push_back(opener);
      if (opener == 0xDC) bytes.insert(bytes.end(), {0x00, 0x01});
    }
    // This one scalar completes all 1000 one-element arrays at once, and does not count as a level
    // itself.
    bytes.push_back(0x2A);
    const Parsed parsed = Parse(bytes);
    ASSERT_TRUE(parsed.result.Ok()) << parsed.result.ErrorText();
    EXPECT_EQ(parsed.consumed, bytes.size());
    const BindingProperty* node = &parsed.result;
    for (int level = 0; level < 1000; ++level) {
      ASSERT_EQ(node->Kind(), BindingPropertyKind::Collection);
      node = &node->Get(0u);
    }
    EXPECT_EQ(PropertyText(*node), "s42");
  }
}

TEST(ParseMessagePack, RefusesNestingDeeperThan1000Levels) {
  struct DepthCase {
    Bytes level;  // the bytes that open one level
    uint32_t levels;
    uint32_t position;  // after the marker that opens level 1001
  };
  // The position is 1000 times the bytes per level, plus one for the refused marker: with seven
  // bytes per level, 7 * 1000 + 1 = 7001. The inputs with a million levels show that the work
  // stops at the limit, whatever follows.
  const DepthCase cases[] = {
      {{0x91}, 1001, 1001},
      {{0x91}, 1000000, 1001},
      {{0x81, 0xA0}, 1000000, 2001},
      {{0xDC, 0x00, 0x01}, 1001, 3001},
      {{0xDF, 0x00, 0x00, 0x00, 0x01, 0xA1, 0x6B}, 1000000, 7001},
  };
  for (const DepthCase& c : cases) {
    Bytes bytes;
    bytes.reserve(c.level.size() * c.levels);
    for (uint32_t i = 0; i < c.levels; ++i)
      bytes.insert(bytes.end(), c.level.begin(), c.level.end());
    // Read after the input is built, as that takes up to 7 MB and would break the 1 MB bound on
    // its own.
    const uint64_t before = BytesAllocated();
    const Parsed parsed = Parse(bytes);
    // Taken before the checks, so that strings built for them are not counted.
    const uint64_t used = BytesAllocated() - before;
    EXPECT_FALSE(parsed.result.Ok());
    EXPECT_EQ(parsed.result.ErrorText(), "Invalid MessagePack data at position " +
                                             std::to_string(c.position) +
                                             ". Nesting deeper than 1000 levels.");
    EXPECT_EQ(parsed.consumed, c.position);
    EXPECT_LT(used, 1024u * 1024u);
  }
}

TEST(IsMessagePackContainerStart, AcceptsMapAndArrayMarkersOnly) {
  // A uint8_t counter would wrap from 255 to 0 and never end the loop.
  for (uint32_t marker = 0; marker < 256; ++marker) {
    const uint8_t byte = static_cast<uint8_t>(marker);
    const bool container = (marker >= 0x80 && marker <= 0x9F) || (marker >= 0xDC && marker <= 0xDF);
    EXPECT_EQ(IsMessagePackContainerStart(&byte, 1), container) << marker;
  }
  const uint8_t map = 0x81;
  // With length 0 the byte must not count, and with a null pointer it must not be read, so the
  // length has to be tested first.
  EXPECT_FALSE(IsMessagePackContainerStart(&map, 0));
  EXPECT_FALSE(IsMessagePackContainerStart(nullptr, 0));
}

TEST(ByteSwap, ReadsBigEndianIntoHostOrder) {
  const uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  uint16_t u16;
  uint32_t u32;
  uint64_t u64;
  // Copying keeps the order in memory, so a little-endian host sees 01 02 as 0x0201 and the swap
  // makes it 0x0102. Unlike a pointer cast, memcpy has no alignment or aliasing rules to break.
  std::memcpy(&u16, bytes, 2);
  std::memcpy(&u32, bytes, 4);
  std::memcpy(&u64, bytes, 8);
  EXPECT_EQ(ByteSwap16(u16), 0x0102u);
  EXPECT_EQ(ByteSwap32(u32), 0x01020304u);
  EXPECT_EQ(ByteSwap64(u64), 0x0102030405060708ull);
}

TEST(ParseMessagePack, KeepsTheBitsOfADouble) {
  // Signalling NaNs stay signalling: the value is copied, never loaded as a number.
  for (const uint64_t bits : {uint64_t{0x7ff0000000000001}, uint64_t{0xfff4000000000000},
                              uint64_t{0x7ff8000000000001}, uint64_t{0x4076ef3f4ba26acf},
                              uint64_t{0x0000000000000001}, uint64_t{0x8000000000000000}}) {
    Bytes bytes = {0xCB};
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(bits >> shift));
    const Parsed parsed = Parse(bytes);
    ASSERT_EQ(parsed.result.Kind(), BindingPropertyKind::Float);
    EXPECT_EQ(std::bit_cast<uint64_t>(parsed.result.GetFloat(0)), bits) << std::hex << bits;
  }
}

}  // namespace
}  // namespace vek
