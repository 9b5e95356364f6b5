#include "binding/formats/json_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "binding/formats/reader_element_cap.h"

namespace vek {
namespace {

using Kind = BindingPropertyKind;

// Keeps the order in which the members are iterated, so a comparison with a vector checks the
// order as well as the set of names. It also works on a failed result, where the vector is just
// "error".
std::vector<std::string> MemberNames(const BindingProperty& value) {
  std::vector<std::string> names;
  for (const auto& member : Members(value)) names.push_back(member.Name());
  return names;
}

// Writes all the openers first and then all the closers, so Nested("[", "]", 2) is "[[]]". Nothing
// goes in the middle; a caller that wants an innermost value inserts it at levels * strlen(open).
std::string Nested(const char* open, const char* close, size_t levels) {
  std::string text;
  text.reserve(levels * (strlen(open) + strlen(close)));
  for (size_t i = 0; i < levels; ++i) text += open;
  for (size_t i = 0; i < levels; ++i) text += close;
  return text;
}

// levels objects, each the member "a" of the one around it; the innermost is empty.
std::string NestedObjects(size_t levels) {
  // The opener is 5 bytes long, so (levels - 1) * 5 is the point between the last opener and the
  // first closer. For 2 levels, {"a":} gets {} inserted at 5 and becomes {"a":{}}. levels must be
  // at least 1, because 0 would wrap around in the unsigned subtraction.
  return Nested("{\"a\":", "}", levels - 1).insert((levels - 1) * 5, "{}");
}

TEST(JsonToProperty, BlankTextsAndNullAreAnEmptyValue) {
  // A text of nothing but whitespace counts as a successful read of an empty value, the same as
  // null, rather than as a missing root.
  for (const char* text : {"", " ", " \n\r\t ", "null", "  null\n"}) {
    const BindingResult result = JsonToProperty(text);
    EXPECT_TRUE(result.Ok()) << text;
    EXPECT_TRUE(result.IsEmpty()) << text;
    EXPECT_EQ(result.ErrorText(), "") << text;
  }
  EXPECT_TRUE(JsonToProperty(static_cast<const char*>(nullptr)).Ok());
}

// The sign and the spelling pick the kind, not the size of the value: "0" is unsigned, "-0"
// signed, and a fraction or exponent gives a float even when the value is whole, as in "1.0" and
// "1e2". An integer that does not fit 64 bits becomes a float too.
TEST(JsonToProperty, NumbersAreUnsignedWithoutAMinusSignSignedWithOneAndElseFloats) {
  struct Case {
    const char* text;
    Kind kind;
    int64_t signedValue;
    uint64_t unsignedValue;
    double floatValue;
  };
  // The columns of the kinds a number does not have hold 0, which is the fallback passed to the
  // getters: "-42" must give -42 as signed and the fallback 0 as unsigned and as float. The limits
  // come in pairs: 18446744073709551615 is still unsigned and one more is a float;
  // -9223372036854775808 is still signed and one less is a float, rounded to -2^63.
  const Case cases[] = {
      {"42", Kind::Unsigned, 0, 42, 0},
      {"0", Kind::Unsigned, 0, 0, 0},
      {"-42", Kind::Signed, -42, 0, 0},
      {"-0", Kind::Signed, 0, 0, 0},
      {"4294967296", Kind::Unsigned, 0, 4294967296u, 0},
      {"-2147483649", Kind::Signed, -2147483649LL, 0, 0},
      {"18446744073709551615", Kind::Unsigned, 0, UINT64_MAX, 0},
      {"-9223372036854775808", Kind::Signed, INT64_MIN, 0, 0},
      {"18446744073709551616", Kind::Float, 0, 0, 18446744073709551616.0},
      {"-9223372036854775809", Kind::Float, 0, 0, -9223372036854775808.0},
      {"4.5", Kind::Float, 0, 0, 4.5},
      {"1.0", Kind::Float, 0, 0, 1.0},
      {"1e2", Kind::Float, 0, 0, 100.0},
      {"-0.0", Kind::Float, 0, 0, -0.0},
      {"2.5E-3", Kind::Float, 0, 0, 0.0025},
  };
  for (const Case& c : cases) {
    const BindingResult result = JsonToProperty(c.text);
    ASSERT_TRUE(result.Ok()) << c.text << ": " << result.ErrorText();
    EXPECT_EQ(result.Kind(), c.kind) << c.text;
    EXPECT_EQ(result.GetSigned(0), c.signedValue) << c.text;
    EXPECT_EQ(result.GetUnsigned(0), c.unsignedValue) << c.text;
    EXPECT_EQ(result.GetFloat(0), c.floatValue) << c.text;
  }
  // -0.0 == 0.0 holds for doubles, so the comparison in the loop cannot see a lost sign; only the
  // sign bit shows it.
  EXPECT_TRUE(std::signbit(JsonToProperty("-0.0").GetFloat(0)));
}

TEST(JsonToProperty, LiteralsAndStrings) {
  // The fallbacks given to GetBool here are the opposite of the expected values, so getting the
  // fallback back fails the test.
  EXPECT_TRUE(JsonToProperty("true").GetBool(false));
  const BindingResult no = JsonToProperty("false");
  EXPECT_EQ(no.Kind(), Kind::Bool);
  EXPECT_FALSE(no.GetBool(true));
  EXPECT_EQ(*JsonToProperty("\"x\"").GetString(nullptr), "x");
  EXPECT_EQ(JsonToProperty("\"\"").Kind(), Kind::String);
}

TEST(JsonToProperty, StringsDecodeEscapesAndCopyOtherBytes) {
  struct Case {
    const char* text;
    std::string decoded;
  };
  // The surrogate pair has to be joined before it is encoded: d83d and de00 give 0x10000 + (0x3d
  // << 10) + 0x200 = 0x1f600, which is the four bytes F0 9F 98 80. Encoding each half alone would
  // give six bytes.
  const Case cases[] = {
      {R"("a\"b\\c\/d\b\f\n\r\t")", "a\"b\\c/d\b\f\n\r\t"},
      {R"("\u00e9t\u00E9")", "\xC3\xA9t\xC3\xA9"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"\"\xC3\xA9\xFF\xFE\"", "\xC3\xA9\xFF\xFE"},  // not validated: copied as they are
      {R"("a\u0000b")", "a"},                        // up to an escaped NUL
  };
  for (const Case& c : cases) {
    const BindingResult result = JsonToProperty(c.text);
    ASSERT_TRUE(result.Ok()) << c.text << ": " << result.ErrorText();
    EXPECT_EQ(*result.GetString(nullptr), c.decoded) << c.text;
  }
}

// Texts whose last bytes before the closing quote are as many as they decode to, through
// every entry point: each must come out decoded, never as the bytes of the input.
TEST(JsonToProperty, EscapedTextsNearTheirQuotesDecode) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  // Take "\"a\n", which decodes to 3 bytes. The 3 raw bytes before the closing quote are a, a
  // backslash and n, and the byte before those is a quote as well, though an escaped one. Code
  // that looked for the opening quote at that distance would take the raw bytes for a string
  // without escapes.
  const Case cases[] = {
      {R"("\"abc")", "\"abc"},
      {R"("ab\"c")", "ab\"c"},
      {R"("\\abc")", "\\abc"},
      {R"("x\u0041bc")", "xAbc"},
      {R"("\n\"ab")", "\n\"ab"},
      {R"("\"")", "\""},
      {R"("a\\")", "a\\"},
      {R"("\\\"")", "\\\""},
      {R"("plain")", "plain"},
      // An escaped quote just before as many bytes as the whole text decodes to.
      {R"("\"a\n")", "\"a\n"},
      {R"("\"\\")", "\"\\"},
      {R"("x\"\u0041")", "x\"A"},
  };
  for (const Case& c : cases) {
    // The std::string, the C string and the view are three ways into the reader, and each has to
    // decode alike.
    for (const BindingResult& result : {JsonToProperty(c.text), JsonToProperty(c.text.c_str()),
                                        JsonToProperty(std::string_view(c.text))}) {
      ASSERT_TRUE(result.Ok()) << c.text << ": " << result.ErrorText();
      EXPECT_EQ(*result.GetString(nullptr), c.decoded) << c.text;
    }
    // Uses the same quoted text as a key and as an array element, so names and string values are
    // both checked: "\"" becomes {"\"":["\""]}.
    const std::string object = "{" + c.text + ":[" + c.text + "]}";
    const BindingResult result = JsonToProperty(object);
    ASSERT_TRUE(result.Ok()) << object << ": " << result.ErrorText();
    EXPECT_EQ(MemberNames(result), std::vector<std::string>{c.decoded}) << object;
    EXPECT_EQ(*result.Get(c.decoded).Get(0u).GetString(nullptr), c.decoded) << object;
  }
}

TEST(JsonToProperty, ArraysKeepTheirOrderAndNullsStayEmpty) {
  const BindingResult result = JsonToProperty("[1, null, \"a\", [], {}, [true]]");
  ASSERT_TRUE(result.Ok());
  ASSERT_EQ(result.Kind(), Kind::Collection);
  // The null counts as an element. Dropping it would give 5 and shift everything behind it by one
  // place.
  ASSERT_EQ(result.Size(), 6u);
  EXPECT_EQ(result.Get(0).GetUnsigned(0), 1u);
  EXPECT_TRUE(result.Get(1).IsEmpty());
  EXPECT_EQ(*result.Get(2).GetString(nullptr), "a");
  EXPECT_EQ(result.Get(3).Kind(), Kind::Collection);
  // An empty array keeps its kind and has size 0, which sets it apart from the empty value that
  // null leaves.
  EXPECT_EQ(result.Get(3).Size(), 0u);
  EXPECT_EQ(result.Get(4).Kind(), Kind::Structure);
  EXPECT_TRUE(result.Get(5).Get(0).GetBool(false));
}

TEST(JsonToProperty, MembersAreOrderedByName) {
  const BindingResult result = JsonToProperty(R"({"b": 1, "a": {}, "B": [], "": null})");
  ASSERT_TRUE(result.Ok());
  // Names compare by their bytes, not by the order in the text and not without regard to case: the
  // empty name comes first, then B (0x42), a (0x61) and b (0x62).
  EXPECT_EQ(MemberNames(result), (std::vector<std::string>{"", "B", "a", "b"}));
  EXPECT_EQ(result.Get("a").Kind(), Kind::Structure);
  EXPECT_EQ(result.Get("a").Size(), 0u);
  EXPECT_EQ(result.Get("b").GetUnsigned(0), 1u);
  EXPECT_TRUE(result.Get("").IsEmpty());
  // Get("") gives an empty value for a member that is null, so HasField is what proves that the
  // member exists.
  EXPECT_TRUE(result.HasField(""));
}

TEST(JsonToProperty, ARepeatedKeyReachesTheSameMemberAgain) {
  struct Case {
    const char* text;
    const char* same;
  };
  // What the second value does depends on both kinds. A null changes nothing, an array adds its
  // elements to an earlier array, an object is merged into an earlier object member by member, and
  // the remaining pairs here replace the old value. In the fourth case x stays 1, y goes from 1 to
  // 2 and z is added.
  const Case cases[] = {
      {R"({"a": 1, "a": null})", R"({"a": 1})"},
      {R"({"a": [1], "a": [2]})", R"({"a": [1, 2]})"},
      {R"({"a": 1, "a": "x"})", R"({"a": "x"})"},
      {R"({"a": {"x": 1, "y": 1}, "a": {"y": 2, "z": 3}})", R"({"a": {"x": 1, "y": 2, "z": 3}})"},
      {R"({"a": {"x": 1}, "a": 5})", R"({"a": 5})"},
      {R"({"a": [1], "a": {"y": 2}})", R"({"a": {"y": 2}})"},
      {R"({"a": {"y": 2}, "a": [1]})", R"({"a": [1]})"},
      {R"({"a": {"l": [1]}, "a": {"l": [2]}})", R"({"a": {"l": [1, 2]}})"},
  };
  for (const Case& c : cases) {
    const BindingResult result = JsonToProperty(c.text);
    const BindingResult expected = JsonToProperty(c.same);
    ASSERT_TRUE(result.Ok()) << c.text;
    ASSERT_TRUE(expected.Ok()) << c.same;
    EXPECT_TRUE(result == expected) << c.text;
  }
}

TEST(JsonToProperty, ObjectsOfManyMembersKeepThemAllInOrder) {
  // The names come out as k0 to k(count - 1) without repeats only if count shares no factor with
  // 37, so a count added here must not be a multiple of 37.
  for (int count : {63, 64, 65, 129, 1000}) {
    std::string text = "{";
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      // Steps through the names out of order, so the reader has to sort them. With a count of 64
      // the first three are k0, k37 and k10 (74 - 64).
      const std::string name = "k" + std::to_string((i * 37) % count);
      names.push_back(name);
      text += (i == 0 ? "\"" : ",\"") + name + "\":" + std::to_string(i);
    }
    // Every name once more: a repeated key replaces the value, early and late alike.
    for (int i = 0; i < count; ++i) text += ",\"" + names[i] + "\":\"again\"";
    // A null for a key that already has a value must leave it, so k0 is still expected to be
    // "again" below.
    text += ",\"k0\":null}";
    const BindingResult result = JsonToProperty(text);
    ASSERT_TRUE(result.Ok()) << count << ": " << result.ErrorText();
    // The sort is by text, as for members, so k10 comes before k2. It has to wait until the text
    // is built, since the second pass above walks the names in their first order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(MemberNames(result), names) << count;
    for (const std::string& name : names) {
      EXPECT_EQ(*result.Get(name).GetString(nullptr), "again") << count << " " << name;
    }
  }
}

TEST(JsonToProperty, LongAndNestedArraysKeepEveryElementInOrder) {
  // Outer elements interleave with nested arrays long enough to span several chunks of the
  // builder's element stack.
  std::string text = "[";
  for (int i = 0; i < 700; ++i) {
    text += i == 0 ? "" : ",";
    // True for 7, 107 and so on up to 607, so seven of the 700 outer elements are arrays, with
    // plain numbers before and after each one.
    if (i % 100 == 7) {
      text += "[";
      // The values start at 7000, above the outer ones, which end at 699, so an element that lands
      // in the wrong array shows up as a wrong number.
      for (int j = 0; j < 300; ++j) text += (j == 0 ? "" : ",") + std::to_string(i * 1000 + j);
      text += "]";
    } else {
      text += std::to_string(i);
    }
  }
  text += "]";
  const BindingResult result = JsonToProperty(text);
  ASSERT_TRUE(result.Ok()) << result.ErrorText();
  ASSERT_EQ(result.Size(), 700u);
  for (uint32_t i = 0; i < 700; ++i) {
    const BindingProperty& element = result.Get(i);
    if (i % 100 == 7) {
      ASSERT_EQ(element.Size(), 300u) << i;
      for (uint32_t j = 0; j < 300; ++j) EXPECT_EQ(element.Get(j).GetUnsigned(0), i * 1000 + j);
    } else {
      // The fallback 9999 lies outside 0 to 699. A fallback of 0 would let an element without a
      // number pass at index 0.
      EXPECT_EQ(element.GetUnsigned(9999), i);
    }
  }
  // Appending starts from an empty array here and happens twice. The nested [2] must stay one
  // element and not be spliced into the outer array.
  EXPECT_TRUE(JsonToProperty(R"({"a": [], "a": [1, [2]], "a": [3]})") ==
              JsonToProperty(R"({"a": [1, [2], 3]})"));
}

TEST(JsonToProperty, ARepeatedKeyReopensAnObjectWithItsMembers) {
  // The second "o" comes after "p", so the reader has to return to an object it has already
  // closed. The merge goes down through "a" to "x", where [1] and [2] become [1, 2], while b is
  // kept and c is added in its sorted place.
  const BindingResult result = JsonToProperty(
      R"({"o": {"b": 1, "a": {"x": [1]}}, "p": 0, "o": {"c": 2, "a": {"x": [2], "y": 3}}})");
  const BindingResult expected =
      JsonToProperty(R"({"o": {"a": {"x": [1, 2], "y": 3}, "b": 1, "c": 2}, "p": 0})");
  ASSERT_TRUE(result.Ok());
  EXPECT_TRUE(result == expected);
  EXPECT_EQ(MemberNames(result.Get("o")), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(JsonToProperty, AnErrorInsideOpenObjectsLosesNothing) {
  // Members of objects still open when the error comes are given back with the tree (the
  // leak checker of the sanitizer build watches this).
  for (const char* text : {R"({"a": [1, 2, {"b": "long enough to leave the small buffer", "c": )",
                           R"([{"a": {"b": {"c": [1, {"d": 2, "e": tru}]}}}])"}) {
    const BindingResult result = JsonToProperty(text);
    EXPECT_FALSE(result.Ok()) << text;
    EXPECT_EQ(MemberNames(result), std::vector<std::string>{"error"});
  }
}

TEST(JsonToProperty, KeysEndAtAnEscapedNul) {
  // The first key is cut at its NUL and becomes "k", which makes the second key a repeat: one
  // member is left, with the later value 2.
  const BindingResult result = JsonToProperty(R"({"k\u0000x": 1, "k": 2})");
  ASSERT_TRUE(result.Ok());
  EXPECT_EQ(MemberNames(result), std::vector<std::string>{"k"});
  EXPECT_EQ(result.Get("k").GetUnsigned(0), 2u);
}

TEST(JsonToProperty, TheTextEndsAtItsFirstNulByte) {
  // The length is given because a string built from the bare literal would stop at the NUL: 6
  // bytes of array, the NUL and 8 bytes of garbage make 15.
  const std::string text("[1, 2]\0 garbage", 15);
  const BindingResult result = JsonToProperty(text);
  ASSERT_TRUE(result.Ok()) << result.ErrorText();
  EXPECT_EQ(result.Size(), 2u);
  // A NUL inside the value ends it early: what is left is incomplete.
  const BindingResult cut = JsonToProperty(std::string("[1,\0 2]", 7));
  // Offset 3 is the NUL itself, right after the comma, where the next element was due.
  EXPECT_EQ(cut.ErrorText(), "Error: Invalid value. at offset 3.");
  // Only a blank lies before the NUL, so this reads as an empty value and the open bracket behind
  // it has no effect.
  EXPECT_TRUE(JsonToProperty(std::string(" \0[", 3)).Ok());
}

TEST(JsonToProperty, ErrorsAreTheLibrarysTextsAtTheirOffsets) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Offsets are bytes counted from 0, with leading whitespace included. Where they point depends
  // on the error: a bad escape at its backslash, a number too big at its first digit, an unclosed
  // string at the end of the text. In "{1:2}" it is the 1 at offset 1, where a quoted name was
  // due.
  const Case cases[] = {
      {"[1,]", "Error: Invalid value. at offset 3."},
      {"1 2", "Error: The document root must not be followed by other values. at offset 2."},
      {" x", "Error: Invalid value. at offset 1."},
      {" \n\t[1] 2", "Error: The document root must not be followed by other values. at offset 7."},
      {"\"abc", "Error: Missing a closing quotation mark in string. at offset 4."},
      {"\"a\x01\"", "Error: Invalid encoding in string. at offset 2."},
      {"\"\\x\"", "Error: Invalid escape character in string. at offset 1."},
      {"\"\\u12G4\"", "Error: Incorrect hex digit after \\u escape in string. at offset 1."},
      {"\"\\ud800\"", "Error: The surrogate pair in string is invalid. at offset 1."},
      {"1e400", "Error: Number too big to be stored in double. at offset 0."},
      {"1.", "Error: Miss fraction part in number. at offset 2."},
      {"1e", "Error: Miss exponent in number. at offset 2."},
      {"{\"a\" 1}", "Error: Missing a colon after a name of object member. at offset 5."},
      {"{1:2}", "Error: Missing a name for object member. at offset 1."},
      {"{\"a\":1,}", "Error: Missing a name for object member. at offset 7."},
      {"[1 2]", "Error: Missing a comma or ']' after an array element. at offset 3."},
      {"{\"a\":1 \"b\"}", "Error: Missing a comma or '}' after an object member. at offset 7."},
      {"nul", "Error: Invalid value. at offset 3."},
      {"NaN", "Error: Invalid value. at offset 0."},
      {"// no comments\n1", "Error: Invalid value. at offset 0."},
      {"[", "Error: Invalid value. at offset 1."},
  };
  for (const Case& c : cases) {
    const BindingResult result = JsonToProperty(c.text);
    EXPECT_FALSE(result.Ok()) << c.text;
    EXPECT_EQ(result.ErrorText(), c.error) << c.text;
  }
}

// Bytes with a length read as the same text would, never past their end: each lies in a heap
// block of exactly its size, where a read beyond shows under the address sanitizer.
TEST(JsonToProperty, BytesWithALengthReadAsTheirText) {
  // The lengths are explicit where a text has a NUL inside. In the text of 10 bytes the visible
  // characters and the inner NUL make 9, and the tenth is the literal's own terminator.
  const std::string texts[] = {
      "[1,]", "1 2", " x", "\"abc", "\"a\x01\"", "\"\\x\"", "1.", "[", "{\"a\":1 \"b\"}",
      "{\"b\":[1,2,{\"c\":null}],\"a\":\"t\"}", "  ", "", std::string("[1, 2]\0 x", 10),
      std::string("[1,\0 2]", 7), std::string(" \0[", 3), "[1, 2]"};
  for (const std::string& text : texts) {
    // No room for a terminator, so a reader that relied on one would run off the block. For the
    // empty text this is an array of size 0, which new allows, and the copy moves nothing.
    const std::unique_ptr<char[]> bytes(new char[text.size()]);
    memcpy(bytes.get(), text.data(), text.size());
    const BindingResult fromBytes = JsonToProperty(std::string_view(bytes.get(), text.size()));
    const BindingResult fromText = JsonToProperty(text);
    EXPECT_EQ(fromBytes.Ok(), fromText.Ok()) << text;
    EXPECT_EQ(fromBytes.ErrorText(), fromText.ErrorText()) << text;
    EXPECT_TRUE(fromBytes == fromText) << text;
  }
  // A view that stops inside a longer text ends there.
  const std::string longer = "[12]";
  // The view holds "[1" only. Reading on into the longer text would find 12 and the closing
  // bracket and succeed.
  EXPECT_EQ(JsonToProperty(std::string_view(longer.data(), 2)).ErrorText(),
            "Error: Missing a comma or ']' after an array element. at offset 2.");
}

TEST(JsonToProperty, AFailureKeepsNothingOfTheTree) {
  // The array under "a" is complete by the time the value of "d" turns out to be missing, so there
  // is a partial tree to discard. Offset 31 is the closing brace found in place of that value.
  const BindingResult result = JsonToProperty(R"({"a": [1, 2, {"b": "c"}], "d": })");
  ASSERT_FALSE(result.Ok());
  EXPECT_EQ(result.Kind(), Kind::Structure);
  EXPECT_EQ(MemberNames(result), std::vector<std::string>{"error"});
  EXPECT_EQ(result.ErrorText(), "Error: Invalid value. at offset 31.");
}

TEST(JsonToProperty, AThousandLevelsAreRead) {
  for (const std::string& text : {Nested("[", "]", kMaxNestingDepth), NestedObjects(1000)}) {
    const BindingResult result = JsonToProperty(text);
    ASSERT_TRUE(result.Ok()) << text.substr(0, 10) << ": " << result.ErrorText();
    // Walks down by pointer into the result's own tree, so a text of 1000 levels needs no
    // recursion here.
    const BindingProperty* level = &result;
    size_t depth = 0;
    // The innermost container is empty, and looking up its missing element or member gives a value
    // that is neither array nor object, which ends the walk. That container has been counted by
    // then, so the depth equals the number of levels written.
    while (level->Kind() == Kind::Collection || level->Kind() == Kind::Structure) {
      ++depth;
      level = level->Kind() == Kind::Collection ? &level->Get(0) : &level->Get("a");
    }
    EXPECT_EQ(depth, kMaxNestingDepth) << text.substr(0, 10);
  }
}

TEST(JsonToProperty, DeeperNestingIsRefusedWhereTheReaderStopped) {
  struct Case {
    std::string text;
    const char* error;
  };
  // The offset is one past the bracket that goes too deep. In plain arrays the 1001st bracket is
  // at 1000, which gives 1001, and two leading blanks make it 1003. In objects 1000 openers of 5
  // bytes put it at 5000, which gives 5001. The mixed text has 6 bytes for two levels, so 500
  // pairs fill 3000 bytes and the next bracket gives 3001. The unclosed brackets get the same
  // error, as the reader stops before it reaches their end.
  const Case cases[] = {
      {Nested("[", "]", kMaxNestingDepth + 1),
       "Error: Nesting deeper than 1000 levels at offset 1001."},
      {NestedObjects(kMaxNestingDepth + 1),
       "Error: Nesting deeper than 1000 levels at offset 5001."},
      {"  " + Nested("[", "]", kMaxNestingDepth + 5),
       "Error: Nesting deeper than 1000 levels at offset 1003."},
      {Nested("[", "]", 1000000), "Error: Nesting deeper than 1000 levels at offset 1001."},
      {std::string(1000000, '['), "Error: Nesting deeper than 1000 levels at offset 1001."},
      {Nested("[{\"k\":", "}]", 500000), "Error: Nesting deeper than 1000 levels at offset 3001."},
  };
  for (const Case& c : cases) {
    const BindingResult result = JsonToProperty(c.text);
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.ErrorText(), c.error) << c.text.substr(0, 12);
  }
}

// The real bound needs a text of half a gigabyte; the same reader with a bound of 3 elements.
// The array is refused where it ends.
TEST(JsonToProperty, AnArrayPastTheElementCapIsAFailure) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The offset is just past the closing bracket of the array that is too long: "[0,0,0,0]" is 9
  // bytes long and is refused at 9. In the third case that is the inner array, which ends at 18,
  // while the outer one has only two elements. An element counts as one whatever its kind or
  // contents.
  const Case cases[] = {
      {"[0,0,0,0]", "Error: More than 3 elements in one array at offset 9."},
      {"[null,true,\"s\",{\"a\":[0]},[1.5,-2]]",
       "Error: More than 3 elements in one array at offset 34."},
      {"[[0,0,0],[0,0,0,0]]", "Error: More than 3 elements in one array at offset 18."},
      {"[[],[],[],[0]]", "Error: More than 3 elements in one array at offset 14."},
      // A repeated key reaches the array again: its new elements join the old ones.
      {"{\"a\":[0,0],\"a\":[0,0]}", "Error: More than 3 elements in one array at offset 20."},
  };
  for (const Case& c : cases) {
    const BindingResult result = JsonToPropertyWithElementCap(c.text, 3);
    EXPECT_EQ(result.ErrorText(), c.error) << c.text;
    EXPECT_EQ(result.Size(), 1u) << c.text;  // only the error remains of the tree
  }
  // Exactly 3 elements are allowed, and the cap applies to one array at a time: the second text
  // holds 9 zeros but no array of more than 3. In the last text the repeated key joins 1 and 2
  // elements, which just fits.
  for (const char* text :
       {"[0,0,0]", "[[0,0,0],[[0,0,0]],{\"a\":[0,0,0]}]", "{\"a\":[0],\"a\":[0,0]}"}) {
    const BindingResult result = JsonToPropertyWithElementCap(text, 3);
    EXPECT_TRUE(result.Ok()) << text << ": " << result.ErrorText();
  }
  // A cut-off array with too many elements is reported as cut off.
  EXPECT_EQ(JsonToPropertyWithElementCap("[0,0,0,0", 3).ErrorText(),
            "Error: Missing a comma or ']' after an array element. at offset 8.");
}

TEST(JsonToProperty, RepeatedKeysAndTextsShareTheirNames) {
  std::string text = "[";
  // The 50 objects hold 100 keys and 100 string values between them, but i % 5 leaves only p0 to
  // p4 as differing names, so storing a string for each occurrence would push the count far above
  // 8.
  for (int i = 0; i < 50; ++i) {
    text += i == 0 ? "" : ",";
    text += R"({"assignedPosition":"NONE","summonerName":"p)" + std::to_string(i % 5) + "\"}";
  }
  text += "]";
  const BindingResult result = JsonToProperty(text);
  ASSERT_TRUE(result.Ok());
  EXPECT_EQ(result.Size(), 50u);
  EXPECT_EQ(result.Arena()->NameCount(), 8u);  // two keys, "NONE" and five names
}

TEST(JsonToProperty, ReadsDecimalsToTheNearestDouble) {
  // Each is the quotient or product of exact operands, rounded once; rounding it first to a
  // wider precision lands one unit in the last place away.
  struct Case {
    const char* text;
    uint64_t bits;
  };
  const Case cases[] = {
      {"366.95295299", 0x4076ef3f4ba26acf},     {"1.4223190", 0x3ff6c1d19157abb9},
      {"11702.0150893", 0x40c6db01ee723903},    {"133997.061103", 0x41005b687d2391d5},
      {"15360.26545102", 0x40ce0021fa4c8ccb},   {"1944.4202632752", 0x409e61ae597efac7},
      {"2.6660e69", 0x4e58b8cbc044fa5b},        {"1.49649314028e-300", 0x01b008f93877099e},
      {"9315344154591149.9", 0x43408c20c9a5bfd7},
  };
  for (const Case& c : cases) {
    const BindingResult result = JsonToProperty(c.text);
    ASSERT_EQ(result.Kind(), Kind::Float) << c.text;
    EXPECT_EQ(std::bit_cast<uint64_t>(result.GetFloat(0)), c.bits) << c.text;
  }
}

}  // namespace
}  // namespace vek
