#include "binding/formats/yaml_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "binding/formats/reader_element_cap.h"
#include "format_log/allocator_hooks.h"
#include "tests/binding/formats/property_text.h"

namespace vek {
namespace {

BindingResult Yaml(const std::string& text) {
  BindingResult result;
  YamlToProperty(result, text);
  return result;
}

std::string Repeat(const std::string& piece, uint32_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (uint32_t i = 0; i < count; ++i) text += piece;
  return text;
}

// Word 4 is the low half and word 5 the high half of one 64-bit reading; only the difference of
// two readings is used.
uint64_t BytesAllocated() {
  uint32_t words[12];
  ReadMemoryCounters(words);
  return uint64_t{words[4]} | uint64_t{words[5]} << 32;
}

struct Case {
  std::string text;
  std::string value;  // PropertyText of the result
};

void ExpectValues(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const BindingResult result = Yaml(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(result.Ok()) << result.ErrorText();
    EXPECT_EQ(PropertyText(result), c.value);
  }
}

struct ErrorCase {
  std::string text;
  std::string message;
};

void ExpectErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    const BindingResult result = Yaml(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.ErrorText(), c.message);
    EXPECT_EQ(result.Size(), 1u);  // only the error remains of the tree
  }
}

TEST(YamlToProperty, TypesUntaggedPlainScalarsByTheirText) {
  // Untagged numbers pass through a double, and the value then picks the kind: 1e3 and 1.0 are
  // integral and become unsigned, -1 signed, 1.5 a float. Just below 2^64 doubles are 2048 apart,
  // so 18446744073709550000 becomes 2^64 - 2048. 18446744073709551615 rounds up to 2^64 itself,
  // which no longer fits, and stays a float. In the same way -9223372036854777856 is -2^63 - 2048,
  // the first double below the signed range.
  ExpectValues({
      {"a: 1", "{\"a\": u1}"},
      {"a: -1", "{\"a\": s-1}"},
      {"a: 1.5", "{\"a\": f1.5}"},
      {"a: 1e3", "{\"a\": u1000}"},
      {"a: 1.0", "{\"a\": u1}"},
      {"a: -0", "{\"a\": u0}"},
      {"a: +7", "{\"a\": u7}"},
      {"a: .5", "{\"a\": f0.5}"},
      {"a: -2.5e-1", "{\"a\": f-0.25}"},
      {"a: 0x10", "{\"a\": u16}"},
      {"a: -0x10", "{\"a\": s-16}"},
      {"a: 12abc", "{\"a\": \"12abc\"}"},
      {"a: 1_000", "{\"a\": \"1_000\"}"},
      {"a: inf", "{\"a\": \"inf\"}"},
      {"a: 1e400", "{\"a\": \"1e400\"}"},  // positive infinity is no number
      {"a: .nan", "{\"a\": \".nan\"}"},
      {"a: 9007199254740993", "{\"a\": u9007199254740992}"},  // through a double
      {"a: -9223372036854775808", "{\"a\": s-9223372036854775808}"},
      {"a: 18446744073709550000", "{\"a\": u18446744073709549568}"},
      // Integral numbers beyond the 64-bit ranges stay floats.
      {"a: 18446744073709551615", "{\"a\": f1.8446744073709552e+19}"},
      {"a: 1e300", "{\"a\": f1.0000000000000001e+300}"},
      {"a: -1e300", "{\"a\": f-1.0000000000000001e+300}"},
      {"a: -9223372036854777856", "{\"a\": f-9.2233720368547779e+18}"},
      {"a: -inf", "{\"a\": f-inf}"},
      {"a: yes", "{\"a\": true}"},
      {"a: On", "{\"a\": true}"},
      {"a: Y", "{\"a\": true}"},
      {"a: TRUE", "{\"a\": true}"},
      {"a: off", "{\"a\": false}"},
      {"a: n", "{\"a\": false}"},
      {"a: False", "{\"a\": false}"},
      {"a: tRUE", "{\"a\": \"tRUE\"}"},
      {"a: ~", "{\"a\": ~}"},
      {"a:", "{\"a\": ~}"},
      {"a: null", "{\"a\": ~}"},
      {"a: Null", "{\"a\": ~}"},
      {"a: NULL", "{\"a\": ~}"},
      {"a: nULL", "{\"a\": \"nULL\"}"},
      {"a: abc", "{\"a\": \"abc\"}"},
      {"a: two words", "{\"a\": \"two words\"}"},
      {"a: |\n  12\n", "{\"a\": \"12\\x0A\"}"},  // literal and folded scalars are not quoted
      {"a: >-\n  12\n", "{\"a\": u12}"},
      {"a: >-\n  yes\n", "{\"a\": true}"},
  });
  // Kept out of the table because the printed form of a NaN may differ between C libraries, and a
  // NaN never compares equal.
  const BindingResult nan = Yaml("a: nan");
  ASSERT_TRUE(nan.Ok());
  EXPECT_EQ(nan.Get("a").Kind(), BindingPropertyKind::Float);
  EXPECT_TRUE(std::isnan(nan.Get("a").GetFloat(0)));
}

TEST(YamlToProperty, QuotedScalarsAreStrings) {
  // Quotes switch the typing off, so '~' is a text of one character and '' an empty text, not an
  // empty value.
  ExpectValues({
      {"a: 'yes'", "{\"a\": \"yes\"}"},
      {"a: \"1\"", "{\"a\": \"1\"}"},
      {"a: '~'", "{\"a\": \"~\"}"},
      {"a: ''", "{\"a\": \"\"}"},
      {"a: \"x\\0y\"", "{\"a\": \"x\\x00y\"}"},  // the full text, a NUL included
      {"a: \"caf\\u00e9\"", "{\"a\": \"caf\\xC3\\xA9\"}"},
  });
}

TEST(YamlToProperty, TypesTaggedScalarsByTheirTags) {
  // The sign picks the kind for !!int: -5 is signed, 5 unsigned. A leading 0 means octal, so 010
  // is 8.
  ExpectValues({
      {"a: !!str 12", "{\"a\": \"12\"}"},
      {"a: !!str", "{\"a\": \"\"}"},
      {"a: !!str yes", "{\"a\": \"yes\"}"},
      {"a: !<tag:yaml.org,2002:str> 5", "{\"a\": \"5\"}"},
      {"a: !!int -5", "{\"a\": s-5}"},
      {"a: !!int 5", "{\"a\": u5}"},
      {"a: !!int 0x1F", "{\"a\": u31}"},
      {"a: !!int 010", "{\"a\": u8}"},
      {"a: !!int 18446744073709551615", "{\"a\": u18446744073709551615}"},
      {"a: !!int -9223372036854775808", "{\"a\": s-9223372036854775808}"},
      {"a: !!int 9007199254740993", "{\"a\": u9007199254740993}"},  // exact, unlike untagged
      {"a: !!float 1", "{\"a\": f1}"},
      {"a: !!float -2.5", "{\"a\": f-2.5}"},
      {"a: !!bool yes", "{\"a\": true}"},
      {"a: !!bool OFF", "{\"a\": false}"},
  });
}

TEST(YamlToProperty, RefusesTagsAndTaggedTextsItCannotType) {
  // The sign also picks the type named in the message: abc is reported as uint64_t, -abc as
  // int64_t. The two range cases lie one past each end, at 2^64 and -2^63 - 1. Column 4 is where
  // the tag starts, not the text behind it. In the case with a NUL the whole text is compared, so
  // it is no boolean word, though the message shows it only up to the NUL.
  ExpectErrors({
      {"a: !!int abc", "Value abc for 'yaml' of type uint64_t is in an incorrect format"},
      {"a: !!int -abc", "Value -abc for 'yaml' of type int64_t is in an incorrect format"},
      {"a: !!int 1.5", "Value 1.5 for 'yaml' of type uint64_t is in an incorrect format"},
      {"a: !!int 18446744073709551616",
       "Value 18446744073709551616 for 'yaml' of type uint64_t is out of range"},
      {"a: !!int -9223372036854775809",
       "Value -9223372036854775809 for 'yaml' of type int64_t is out of range"},
      {"a: !!float x", "Value x for 'yaml' of type double is in an incorrect format"},
      {"a: !!float 1e400", "Value 1e400 for 'yaml' of type double is out of range"},
      {"a: !!bool maybe", "Invalid boolean value 'maybe'. At line: 1 col: 4"},
      {"a: !!bool 1", "Invalid boolean value '1'. At line: 1 col: 4"},
      {"a: !!bool \"yes\\0\"", "Invalid boolean value 'yes'. At line: 1 col: 4"},
      {"a: !foo x", "Unsupported YAML tag '!foo'."},
      {"a: ! x", "Unsupported YAML tag '!'."},
      {"a: !!null ~", "Unsupported YAML tag 'tag:yaml.org,2002:null'."},
  });
}

TEST(YamlToProperty, BuildsCollectionsAndStructures) {
  // Members come out ordered by the bytes of their names, so Z (0x5A) stands before a (0x61)
  // whatever the order in the text.
  ExpectValues({
      {"[1, [2, 3], {b: c}]", "[u1, [u2, u3], {\"b\": \"c\"}]"},
      {"a:\n  - 1\n  - x\nb:\n  c: true\n", "{\"a\": [u1, \"x\"], \"b\": {\"c\": true}}"},
      {"- - 1\n  - 2\n- []\n- {}\n", "[[u1, u2], [], {}]"},
      {"[~, 'a', null]", "[~, \"a\", ~]"},
      {"b: 1\na: 2\nZ: 3", "{\"Z\": u3, \"a\": u2, \"b\": u1}"},
      // Keys are texts whatever they look like.
      {"1: a\ntrue: b\n~: c\n1.5: d\n",
       "{\"1\": \"a\", \"1.5\": \"d\", \"true\": \"b\", \"~\": \"c\"}"},
      {"!!str 1: a", "{\"1\": \"a\"}"},
      {"'k y': 1", "{\"k y\": u1}"},
      {"", "~"},
      {"   \n\n", "~"},
      {"# only a comment\n", "~"},
      {"5", "u5"},
      {"--- x\n...\n", "\"x\""},
  });
}

TEST(YamlToProperty, RepeatedKeysReachTheSameMemberAgain) {
  // A second sequence is appended to the first, so [1] and then [2] give two elements; the
  // MessagePack reader writes over from the start instead. A sequence gives way to a mapping, but
  // a member that holds a structure takes neither a second mapping nor a sequence, and the error
  // points at where that second value opens.
  ExpectValues({
      {"a: 1\na: 2", "{\"a\": u2}"},
      {"a: 1\na: x", "{\"a\": \"x\"}"},
      {"a: 1\na: ~", "{\"a\": u1}"},  // a null leaves it, as in the other readers
      {"a: [1]\na: [2]", "{\"a\": [u1, u2]}"},
      {"a: [1]\na: {y: 2}", "{\"a\": {\"y\": u2}}"},
      {"a: x\na: [1]", "{\"a\": [u1]}"},
      // A scalar replaces a structure too, and the mapping goes on as written.
      {"a: {x: 1}\na: 5\nb: 2", "{\"a\": u5, \"b\": u2}"},
  });
  ExpectErrors({
      {"a: {x: 1}\na: {y: 2}", "Unexpected start of mapping. At line: 2 col: 4"},
      {"a: {x: 1}\na: [2]", "Unexpected start of sequence. At line: 2 col: 4"},
  });
}

TEST(YamlToProperty, RefusesKeysThatAreNotStringScalars) {
  // An alias is refused as a key even if its anchor holds a plain scalar. Of the tags, !!str is
  // accepted on a key, as shown above, while !!int and !foo are not. The position is the start of
  // the key with its tag.
  ExpectErrors({
      {"{[a]: b}", "Unexpected start of sequence. At line: 1 col: 2"},
      {"? [a]\n: b", "Unexpected start of sequence. At line: 1 col: 3"},
      {"? {a: 1}\n: b", "Unexpected start of mapping. At line: 1 col: 3"},
      {"x:\n  !!int 1: a",
       "Invalid mapping key. Only string scalar keys are allowed. At line: 2 col: 3"},
      {"!foo k: a", "Invalid mapping key. Only string scalar keys are allowed. At line: 1 col: 1"},
      {"a: &x 1\n*x : 2",
       "Invalid mapping key. Only string scalar keys are allowed. At line: 2 col: 1"},
      {"a: &x {b: 1}\n*x : 2",
       "Invalid mapping key. Only string scalar keys are allowed. At line: 2 col: 1"},
  });
}

// In {"": a, b: c} the scalars after the empty key are a, b and c: a becomes a key, b its value,
// and c a key that the end of the mapping leaves without one. As the value stands in key position,
// a sequence or mapping there fails just as it would as a key.
TEST(YamlToProperty, AKeyWithTheEmptyTextIsNotStored) {
  // The value after it is read as the next key; a key left without a value is an empty member
  // of its own mapping.
  ExpectValues({
      {"\"\": a", "{\"a\": ~}"},
      {"{\"\": a, b: c}", "{\"a\": \"b\", \"c\": ~}"},
      {"x: {\"\": a}\ny: 1", "{\"x\": {\"a\": ~}, \"y\": u1}"},
  });
  ExpectErrors({
      {"{\"\": [1]}", "Unexpected start of sequence. At line: 1 col: 6"},
      {"{\"\": {a: 1}}", "Unexpected start of mapping. At line: 1 col: 6"},
  });
}

TEST(YamlToProperty, ResolvesAliasesByCopying) {
  // An aliased sequence replaces the member instead of being appended: x: &p [1] followed by x: *p
  // stays at one element. In the last case the source lies inside the member that is written, so
  // its value has to be copied before the old structure goes away.
  ExpectValues({
      {"x: &a [1, 2]\ny: *a", "{\"x\": [u1, u2], \"y\": [u1, u2]}"},
      {"a: &s hello\nb: *s", "{\"a\": \"hello\", \"b\": \"hello\"}"},
      {"a: &n ~\nb: *n", "{\"a\": ~, \"b\": ~}"},
      {"base: &b {x: 1, y: [2, {z: 3}]}\ncopy: *b",
       "{\"base\": {\"x\": u1, \"y\": [u2, {\"z\": u3}]}, \"copy\": {\"x\": u1, \"y\": [u2, "
       "{\"z\": "
       "u3}]}}"},
      {"- &e {k: v}\n- [*e, *e]", "[{\"k\": \"v\"}, [{\"k\": \"v\"}, {\"k\": \"v\"}]]"},
      {"a:\n  b:\n    - 1\n    - &n {c: d}\nz: *n",
       "{\"a\": {\"b\": [u1, {\"c\": \"d\"}]}, \"z\": {\"c\": \"d\"}}"},
      {"list:\n  - &a1 1\n  - [x, &a2 2]\n  - {k: &a3 3}\nr: [*a3, *a2, *a1]",
       "{\"list\": [u1, [\"x\", u2], {\"k\": u3}], \"r\": [u3, u2, u1]}"},
      {"&r [1, [2]]", "[u1, [u2]]"},
      // An anchor on a key: its alias gives the key's text.
      {"&k key: 1\nother: *k", "{\"key\": u1, \"other\": \"key\"}"},
      // The copy is taken when the alias is read.
      {"a: &x [1]\nb: *x\na: [2]", "{\"a\": [u1, u2], \"b\": [u1]}"},
      // A repeated key aliasing its own earlier value, or a part of it.
      {"x: &p [1]\nx: *p", "{\"x\": [u1]}"},
      {"a: {b: &x 1}\na: *x", "{\"a\": u1}"},
  });
}

TEST(YamlToProperty, AnAliasFindsItsAnchorAgainAfterARepeatedKeyReplacedIt) {
  // Each alias follows its anchor's keys and indices through the tree as it is when the alias
  // is read: once a repeated key has replaced a node on the way, the path leads to what now
  // stands there, or to nothing (an empty value).
  ExpectValues({
      // The repeated key copies a part of its own earlier value over it.
      {"b:\n c: &x1 {}\nb: *x1\nc: *x1", "{\"b\": {}, \"c\": ~}"},
      {"a:\n b: &t true\na: *t\nc: *t", "{\"a\": true, \"c\": ~}"},
      {"a:\n b: &n 5\na: *n\nc: *n", "{\"a\": u5, \"c\": ~}"},
      {"a:\n b: &s text\na: *s\nc: *s", "{\"a\": \"text\", \"c\": ~}"},
      {"a:\n b: &s \"\"\na: *s\nc: *s", "{\"a\": \"\", \"c\": ~}"},
      // The node read after the replacement must not pass for the alias's anchor.
      {"a:\n b: &x 1\na: *x\nc:\n d: *x", "{\"a\": u1, \"c\": {\"d\": ~}}"},
      {"a:\n b: &x [1]\na: *x\nc: [*x, 2]", "{\"a\": [u1], \"c\": [~, u2]}"},
      // Aliases before and after a scalar replaces the anchor's ancestor.
      {"a:\n b: &x [1]\nc: *x\na: 7\nd: *x", "{\"a\": u7, \"c\": [u1], \"d\": ~}"},
      // Several anchors along one path.
      {"m:\n k: &x {v: &y [1, 2]}\nn: *y\nm: *x\no: *y\np: *x",
       "{\"m\": {\"v\": [u1, u2]}, \"n\": [u1, u2], \"o\": ~, \"p\": ~}"},
      {"m:\n k: &x {v: &y [1, 2]}\nm: *y\no: *x\np: *y",
       "{\"m\": [u1, u2], \"o\": ~, \"p\": ~}"},
      // The repeat one and two levels down, and inside a sequence.
      {"o:\n p:\n  q: &x {r: 1}\n p: *x\n t: *x\nu: *x",
       "{\"o\": {\"p\": {\"r\": u1}, \"t\": ~}, \"u\": ~}"},
      {"o:\n p:\n  q:\n   r: &x {s: 1}\n  q: *x\n  t: *x\n u: *x\nv: *x",
       "{\"o\": {\"p\": {\"q\": {\"s\": u1}, \"t\": ~}, \"u\": ~}, \"v\": ~}"},
      {"- a:\n   b: &x [1]\n  a: *x\n- *x", "[{\"a\": [u1]}, ~]"},
      // The path leads to the node a later repeat put in the anchor's place.
      {"a: [&x 1]\nb: *x\na: 5\na: [7]\nc: *x", "{\"a\": [u7], \"b\": u1, \"c\": u7}"},
      {"a:\n b: &x 1\nc: *x\na: *x\na: {b: 2}\nd: *x",
       "{\"a\": {\"b\": u2}, \"c\": u1, \"d\": u2}"},
      // Elements appended through a repeated key leave the anchored ones where they were.
      {"a: [&x {k: 1}]\nb: *x\na: [*x, 2]\nc: *x",
       "{\"a\": [{\"k\": u1}, {\"k\": u1}, u2], \"b\": {\"k\": u1}, \"c\": {\"k\": u1}}"},
  });
}

TEST(YamlToProperty, RefusesBadAnchorsAndAliases) {
  ExpectErrors({
      {"&a [1, *a]", "Cannot deserialize cyclic aliases. Alias \"a\". At line: 1 col: 8"},
      {"a: &m\n  b: [*m]", "Cannot deserialize cyclic aliases. Alias \"m\". At line: 2 col: 7"},
      {"x: &p [1]\nx: [*p]", "Cannot deserialize cyclic aliases. Alias \"p\". At line: 2 col: 5"},
      {"a: *b", "Undefined alias encountered: \"b\". At line: 1 col: 4"},
      {"a: [*b, &b 1]", "Undefined alias encountered: \"b\". At line: 1 col: 5"},
      {"a: &x 1\nb: &x 2", "Duplicate occurrence of anchor \"x\". At line: 2 col: 4"},
      {"&k key: &k 1", "Duplicate occurrence of anchor \"k\". At line: 1 col: 9"},
      {"a: &k 1\n&k b: 2", "Duplicate occurrence of anchor \"k\". At line: 2 col: 1"},
      {"- &s [1]\n- &s {}", "Duplicate occurrence of anchor \"s\". At line: 2 col: 3"},
  });
}

TEST(YamlToProperty, ReadsOneDocumentOnly) {
  // A document that is empty or null leaves the result empty, and the next one may still fill it.
  // An empty sequence or an empty text already counts as a value, so a document after it is
  // refused.
  ExpectValues({
      {"---\n--- 2", "u2"},
      {"--- ~\n--- 2", "u2"},
      {"--- 1\n...\n", "u1"},
  });
  ExpectErrors({
      {"--- 1\n--- 2", "Multi-document YAML is not supported."},
      {"a: 1\n---\nb: 2", "Multi-document YAML is not supported."},
      {"--- []\n--- 2", "Multi-document YAML is not supported."},
      {"--- ''\n--- 2", "Multi-document YAML is not supported."},
      // Anchors belong to their document.
      {"--- &a\n--- *a", "Undefined alias encountered: \"a\". At line: 2 col: 5"},
  });
}

TEST(YamlToProperty, ReportsTheParsersOwnErrors) {
  // The words between the prefix and the position are the parser's own, so they change if its
  // wording does. The last input needs its explicit length of 6, as a plain literal would end at
  // the NUL and leave the valid text a: x.
  ExpectErrors({
      {"a: [1, 2", "YAML parser error: did not find expected ',' or ']'. At line: 2 col: 1"},
      {"a: b: c",
       "YAML parser error: mapping values are not allowed in this context. At line: 1 "
       "col: 5"},
      {"a: 1\n b: 2",
       "YAML parser error: mapping values are not allowed in this context. At "
       "line: 2 col: 3"},
      {"a: 'x", "YAML parser error: found unexpected end of stream. At line: 1 col: 6"},
      {"\xff", "YAML parser error: invalid leading UTF-8 octet. At line: 1 col: 1"},
      {std::string("a: x\0y", 6),
       "YAML parser error: control characters are not allowed. At "
       "line: 1 col: 1"},
  });
}

TEST(YamlToProperty, ReplacesWhatTheResultHeld) {
  BindingResult result;
  result.SetError("earlier");
  YamlToProperty(result, "[1]");
  EXPECT_TRUE(result.Ok());
  EXPECT_EQ(PropertyText(result), "[u1]");
}

TEST(YamlToProperty, AcceptsExactly1000NestedLevels) {
  // Flow collections nest 32 levels at most; block ones hold the rest.
  const BindingResult flow = Yaml(Repeat("- ", 968) + Repeat("[", 32) + Repeat("]", 32));
  ASSERT_TRUE(flow.Ok()) << flow.ErrorText();
  std::string block;
  // Level n is indented by n spaces, so each key lies inside the one before. The text grows with
  // the square of the depth: 499,500 spaces and 3,000 other characters for 1000 levels.
  for (uint32_t level = 0; level < 1000; ++level) block += std::string(level, ' ') + "k:\n";
  const BindingResult mappings = Yaml(block);
  ASSERT_TRUE(mappings.Ok()) << mappings.ErrorText();
  const BindingProperty* node = &mappings;
  for (uint32_t level = 0; level < 1000; ++level) {
    ASSERT_EQ(node->Kind(), BindingPropertyKind::Structure);
    node = &node->Get("k");
  }
  EXPECT_TRUE(node->IsEmpty());
}

TEST(YamlToProperty, RefusesNestingDeeperThan1000Levels) {
  // The column is that of the opener of level 1001. 969 block levels take 1938 characters, so the
  // 32nd bracket stands at 1938 + 32 = 1970, and the 32nd brace at 1938 + 31 * 4 + 1 = 2063. Both
  // inputs stay within the 32 flow levels, so it is the total that fails.
  ExpectErrors({
      {Repeat("- ", 969) + Repeat("[", 32) + Repeat("]", 32),
       "Nesting deeper than 1000 levels. At line: 1 col: 1970"},
      {Repeat("- ", 969) + Repeat("{a: ", 32),
       "Nesting deeper than 1000 levels. At line: 1 col: 2063"},
      {Repeat("- ", 1001) + "x", "Nesting deeper than 1000 levels. At line: 1 col: 2001"},
  });
  // With 990 block levels in front, the 11th flow level already exceeds 1000, before the limit of
  // 32 flow levels can apply.
  const std::string blockLevels = Repeat("- ", 990);
  for (const std::string& text : {Repeat("- ", 1000000), blockLevels + Repeat("[", 1000000),
                                  blockLevels + Repeat("{a: ", 1000000)}) {
    const uint64_t before = BytesAllocated();
    const BindingResult result = Yaml(text);
    EXPECT_FALSE(result.Ok());
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // column open, which differs between the inputs.
    EXPECT_EQ(result.ErrorText().rfind("Nesting deeper than 1000 levels. At line: 1 col: ", 0), 0u)
        << result.ErrorText();
    EXPECT_LT(BytesAllocated() - before, 4u * 1024 * 1024);
  }
}

// The outer mapping is level 1, the 997 dashes are levels 2 to 998 and the empty sequence is level
// 999, so a copy is 998 levels high. Under b: [*x] it fills levels 3 to 1000, under b: [[*x]] it
// would reach 1001. The error points at the alias, not at a place inside the copied value.
TEST(YamlToProperty, RefusesAliasCopiesThatNestTooDeep) {
  // x reaches from level 2 to level 999: a copy one level further down still fits, two levels
  // further down do not.
  const std::string anchored = "x: &x\n  " + Repeat("- ", 997) + "[]\n";
  EXPECT_TRUE(Yaml(anchored + "b: *x").Ok());
  EXPECT_TRUE(Yaml(anchored + "b: [*x]").Ok());
  ExpectErrors({{anchored + "b: [[*x]]", "Nesting deeper than 1000 levels. At line: 3 col: 6"}});
}

TEST(YamlToProperty, AcceptsExactly32NestedFlowLevels) {
  ExpectValues({
      {Repeat("[", 32) + "1" + Repeat("]", 32), Repeat("[", 32) + "u1" + Repeat("]", 32)},
      {Repeat("{a: ", 32) + "1" + Repeat("}", 32),
       Repeat("{\"a\": ", 32) + "u1" + Repeat("}", 32)},
      // Flow levels count from the outermost flow collection, whatever block levels hold it.
      {"- k:\n  - " + Repeat("[", 32) + Repeat("]", 32),
       "[{\"k\": [" + Repeat("[", 32) + Repeat("]", 32) + "]}]"},
  });
}

TEST(YamlToProperty, RefusesFlowNestingDeeperThan32LevelsWhereItStarts) {
  // Sequences and mappings share one count: in the third input one bracket, one brace and 30
  // brackets make 32, so the brace at column 36 is level 33. Missing closing brackets do not
  // matter, as the reader stops before it gets to them.
  ExpectErrors({
      {Repeat("[", 33) + Repeat("]", 33), "Nesting deeper than 32 levels. At line: 1 col: 33"},
      {Repeat("{a: ", 33), "Nesting deeper than 32 levels. At line: 1 col: 129"},
      {"[{a: " + Repeat("[", 30) + "{b: 1}", "Nesting deeper than 32 levels. At line: 1 col: 36"},
      {"k:\n  - - " + Repeat("[", 33), "Nesting deeper than 32 levels. At line: 2 col: 39"},
      {"[\n" + Repeat("[\n", 32), "Nesting deeper than 32 levels. At line: 33 col: 1"},
  });
  // Closed flow collections give their levels back.
  EXPECT_TRUE(Yaml("[" + Repeat(Repeat("[", 31) + Repeat("]", 31) + ", ", 100) + "1]").Ok());

  // 1,000 nested flow sequences holding 500,000 scalars (1 MB), and a million open flow
  // levels: refused at level 33 with little memory, before the reader goes further in.
  const std::string scalars = "0" + Repeat(",0", 499999);
  const std::string shaped = Repeat("[", 1000) + scalars + Repeat("]", 1000);
  for (const std::string& text :
       {shaped, Repeat("[", 1000000), Repeat("{a: ", 1000000), Repeat("[{a: ", 500000)}) {
    const uint64_t before = BytesAllocated();
    const BindingResult result = Yaml(text);
    EXPECT_EQ(result.ErrorText().rfind("Nesting deeper than 32 levels. At line: 1 col: ", 0), 0u)
        << result.ErrorText();
    // The texts are 1 to 4 MB long and already built, so this bound leaves no room for a copy of
    // the input.
    EXPECT_LT(BytesAllocated() - before, 64u * 1024);
  }
}

// The real bound needs a text of half a gigabyte; the same reader with a bound of 3 elements.
TEST(YamlToProperty, ASequencePastTheElementCapIsAFailure) {
  // An element past the cap fails where it starts, be it a scalar, a sequence, a mapping or an
  // alias. An alias counts as one element of the sequence it stands in, whatever it copies, so the
  // fourth *a fails at column 17 while three of them pass below.
  const ErrorCase refused[] = {
      {"[1, 2, 3, 4]", "More than 3 elements in one sequence. At line: 1 col: 11"},
      {"- 1\n- 2\n- 3\n- [4]\n", "More than 3 elements in one sequence. At line: 4 col: 3"},
      {"[[1, 2, 3], [1, 2, 3, {a: 4}]]",
       "More than 3 elements in one sequence. At line: 1 col: 23"},
      {"a: &a [1, 2, 3]\nb: [*a, *a, *a, *a]",
       "More than 3 elements in one sequence. At line: 2 col: 17"},
  };
  for (const ErrorCase& c : refused) {
    BindingResult result;
    YamlToPropertyWithElementCap(result, c.text, 3);
    EXPECT_EQ(result.ErrorText(), c.message) << c.text;
    EXPECT_EQ(result.Size(), 1u) << c.text;  // only the error remains of the tree
  }
  for (const char* text : {"[1, 2, 3]", "- [1, 2, 3]\n- [[], [], []]\n- {a: [1, 2, 3]}\n",
                           "a: &a [1, 2, 3]\nb: [*a, *a, *a]"}) {
    BindingResult result;
    YamlToPropertyWithElementCap(result, text, 3);
    EXPECT_TRUE(result.Ok()) << text << ": " << result.ErrorText();
  }
}

TEST(YamlToProperty, RefusesAnAliasBombWithinBoundedMemory) {
  // Each line aliases the one before it nine times: 9^9 copies of the first line's values.
  std::string bomb = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  const char* names = "abcdefghij";
  for (int line = 1; line < 10; ++line) {
    const std::string previous(1, names[line - 1]);
    bomb += std::string(1, names[line]) + ": &" + names[line] + " [";
    for (int i = 0; i < 9; ++i) bomb += (i > 0 ? ", *" : "*") + previous;
    bomb += "]\n";
  }
  const uint64_t before = BytesAllocated();
  const BindingResult result = Yaml(bomb);
  EXPECT_LT(BytesAllocated() - before, 64u * 1024 * 1024);
  // A copy counts the collection as well as its contents: a is 10 values, b 1 + 9 * 10 = 91, c
  // 820, d 7,381 and e 66,430.
  EXPECT_FALSE(result.Ok());
  // a to d copy 74,718 values; the first alias of e on line 6 would bring 66,430 more.
  EXPECT_EQ(result.ErrorText(), "YAML alias expansion exceeds 100000 values. At line: 6 col: 8");
}

TEST(YamlToProperty, AliasCopiesMayCreateExactly100000Values) {
  // Each alias of a copies ten values (the collection and its nine elements).
  const std::string anchor = "a: &a [1, 2, 3, 4, 5, 6, 7, 8, 9]\nb: [";
  // 9,999 aliases and the last one make 10,000, times ten values exactly 100,000. Only copies
  // count: the values of a itself and the sequence b come on top.
  const BindingResult limit = Yaml(anchor + Repeat("*a, ", 9999) + "*a]");
  ASSERT_TRUE(limit.Ok()) << limit.ErrorText();
  EXPECT_EQ(limit.Get("b").Size(), 10000u);
  // The first alias stands at column 5 and each takes four characters, so the 10,001st, the one
  // refused, is at 5 + 4 * 10000.
  const BindingResult over = Yaml(anchor + Repeat("*a, ", 10000) + "*a]");
  EXPECT_EQ(over.ErrorText(), "YAML alias expansion exceeds 100000 values. At line: 2 col: " +
                                  std::to_string(5 + 4 * 10000));
  // A key's alias copies one value.
  EXPECT_TRUE(Yaml("&k k: [" + Repeat("*k, ", 99999) + "*k]").Ok());
  const BindingResult keys = Yaml("&k k: [" + Repeat("*k, ", 100000) + "*k]");
  EXPECT_EQ(keys.ErrorText(), "YAML alias expansion exceeds 100000 values. At line: 1 col: " +
                                  std::to_string(8 + 4 * 100000));
}

TEST(ParseYamlBool, KnowsTheTrueAndFalseWordsOnly) {
  // Each word is known in lower case, with a capital first letter and in upper case; other
  // mixtures such as tRue are refused below, as is a trailing space.
  for (const char* word :
       {"true", "True", "TRUE", "y", "Y", "yes", "Yes", "YES", "on", "On", "ON"}) {
    // A new target for each word, so that a value left by an earlier word cannot hide a call that
    // writes nothing.
    BindingProperty target;
    EXPECT_TRUE(ParseYamlBool(target, word)) << word;
    EXPECT_EQ(PropertyText(target), "true") << word;
  }
  for (const char* word :
       {"false", "False", "FALSE", "n", "N", "no", "No", "NO", "off", "Off", "OFF"}) {
    BindingProperty target;
    EXPECT_TRUE(ParseYamlBool(target, word)) << word;
    EXPECT_EQ(PropertyText(target), "false") << word;
  }
  for (const char* word : {"", "1", "0", "tRue", "yes ", "oN", "nO", "t", "f", "~"}) {
    BindingProperty target;
    // The 7 has to survive: a refused word leaves the target as it was, so a caller can go on to
    // treat the text as something else.
    target.SetUnsigned(7);
    EXPECT_FALSE(ParseYamlBool(target, word)) << word;
    EXPECT_EQ(PropertyText(target), "u7") << word;
  }
}

}  // namespace
}  // namespace vek
