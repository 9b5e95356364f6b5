/*
 * Checks how a template with named placeholders becomes a positional one (%1, %2) together with a
 * table of named fields, and how a positional template is then filled with values. Most tests go
 * through Render, which starts from an empty output and an empty table. The tests about split
 * placeholders and appended output call FormatNamedFields directly with their own output string.
 * The last test chains both steps over one argument array, because the numbers written by the
 * first step are indexes into the array that the second step reads.
 */
#include "format_log/named_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek {
namespace {

struct Rendered {
  std::string positional;
  FailureFieldTable fields;
};

// The arguments are taken by value, so FormatNamedFields works on this function's own array and
// the values in a case table stay as they were for the comparison afterwards.
Rendered Render(const char* templateText, std::vector<FailureFieldValue> args) {
  Rendered rendered;
  FormatNamedFields(templateText, args.data(), static_cast<uint32_t>(args.size()),
                    rendered.positional, rendered.fields);
  return rendered;
}

FailureFieldValue Str(const char* text) {
  return FailureFieldValue::String(text);
}

TEST(FormatNamedFields, PlaceholdersBecomeNumbersAndFields) {
  const Rendered r =
      Render("Error response for {method} {url}: {error}", {Str("GET"), Str("/x"), Str("boom")});
  EXPECT_EQ(r.positional, "Error response for %1 %2: %3");
  ASSERT_EQ(r.fields.size(), 3u);
  EXPECT_EQ(r.fields.at("method"), Str("GET"));
  EXPECT_EQ(r.fields.at("url"), Str("/x"));
  EXPECT_EQ(r.fields.at("error"), Str("boom"));
}

// A leading "#" adds a suffix for the value's type unless the name already ends in a known one.
// "count" with 3 becomes "count_int" whether signed or unsigned, while "remote_ip" and
// "start_time" stay as they are.
TEST(FormatNamedFields, TypedNamesGetTheSuffixOfTheirValue) {
  struct Case {
    const char* templateText;
    FailureFieldValue value;
    const char* field;
  };
  const Case cases[] = {
      {"{#count}", FailureFieldValue::Int64(-3), "count_int"},
      {"{#count}", FailureFieldValue::Uint64(3), "count_int"},
      {"{#count_int}", FailureFieldValue::Int64(3), "count_int"},
      {"{#flag}", FailureFieldValue::Bool(true), "flag_bool"},
      {"{#ratio}", FailureFieldValue::Double(0.5), "ratio_float"},
      {"{#ip_addr}", Str("1.2.3.4"), "ip_addr_str"},  // "_addr" is no known suffix
      {"{#remote_ip}", Str("1.2.3.4"), "remote_ip"},
      {"{#start_time}", FailureFieldValue::Int64(9), "start_time"},
      {"{#size_long}", FailureFieldValue::Int64(9), "size_long"},
      {"{count}", FailureFieldValue::Int64(1), "count"},  // untyped: no suffix
  };
  for (const Case& c : cases) {
    const Rendered r = Render(c.templateText, {c.value});
    // An assertion that stops the test, because the lines below dereference begin(), which an
    // empty table does not allow.
    ASSERT_EQ(r.fields.size(), 1u) << c.templateText;
    EXPECT_EQ(r.fields.begin()->first, c.field) << c.templateText;
    EXPECT_EQ(r.fields.begin()->second, c.value) << c.templateText;
    EXPECT_EQ(r.positional, "%1") << c.templateText;
  }
}

// The text after "?" is used when the value is empty: an empty string, false or a zero of a
// numeric type. Int64(0) gives "note: nothing." and no field, while Int64(-1) gives "note: %1."
// and a field.
TEST(FormatNamedFields, EmptyTextStandsInForEmptyValuesAndStoresNothing) {
  struct Case {
    FailureFieldValue value;
    bool empty;
  };
  const Case cases[] = {
      {Str(""), true},
      {Str("x"), false},
      {FailureFieldValue::Bool(false), true},
      {FailureFieldValue::Bool(true), false},
      {FailureFieldValue::Int64(0), true},
      {FailureFieldValue::Uint64(0), true},
      {FailureFieldValue::Int64(-1), false},
      {FailureFieldValue::Double(0.0), true},
      {FailureFieldValue::Double(0.25), false},
  };
  for (const Case& c : cases) {
    const Rendered r = Render("note: {note?nothing}.", {c.value});
    if (c.empty) {
      EXPECT_EQ(r.positional, "note: nothing.");
      EXPECT_TRUE(r.fields.empty());
    } else {
      EXPECT_EQ(r.positional, "note: %1.");
      EXPECT_EQ(r.fields.count("note"), 1u);
    }
  }
}

TEST(FormatNamedFields, TemplateSyntax) {
  struct Case {
    const char* templateText;
    const char* positional;
    std::vector<const char*> fieldNames;
  };
  // The rows pin down the parser's edge cases. Doubled braces give literal ones, and a lone "}" is
  // copied. A "!" stores the field but removes the placeholder and the blanks before it, so "a
  // \t{x!}b" becomes "ab". A backslash keeps ":" in the name, a "{" inside a name is dropped, and
  // an unclosed placeholder ends the output. A literal %1 moves the running number on, so the next
  // name gets %2.
  const Case cases[] = {
      {"{{literal}}", "{literal}", {}},
      {"a}b}}c", "a}b}c", {}},
      {"100%% of {n}", "100%% of %1", {"n"}},
      {"{id:08d}", "%1$08d", {"id"}},
      {"{a} {b:x}", "%1 %2$x", {"a", "b"}},
      {"a  {x!}", "a", {"x"}},
      {"a \t{x!}b", "ab", {"x"}},
      {"{ab\\:c}", "%1", {"ab:c"}},
      {"{a{b}", "%1", {"ab"}},
      {"x {open", "x ", {}},
      {"{}", "%1", {}},  // no name: nothing stored
      {"{a} {b} {c}", "%1 %2 ", {"a", "b"}},
      {"%1 then {name}", "%1 then %2", {"name"}},
      {"%2$s and {next}", "%2$s and ", {}},  // the running number is now 3: beyond the count
  };
  for (const Case& c : cases) {
    // Two arguments for each template, so a placeholder that would be number 3 has no value: "{a}
    // {b} {c}" keeps the blank after %2 and stores no "c".
    const Rendered r = Render(c.templateText, {Str("1"), Str("2")});
    EXPECT_EQ(r.positional, c.positional) << c.templateText;
    EXPECT_EQ(r.fields.size(), c.fieldNames.size()) << c.templateText;
    for (const char* name : c.fieldNames) {
      EXPECT_EQ(r.fields.count(name), 1u) << c.templateText << " " << name;
    }
  }
}

TEST(FormatNamedFields, ModeCharactersSplitThePlaceholder) {
  // Parts of {name?empty@conversion:format}: ":" wins over "@", "@" over "?".
  FailureFieldTable fields;
  std::string out;
  FailureFieldValue args[] = {FailureFieldValue::Int64(255)};
  // The text is cut at ":" first, leaving "v?none@hex", then at "@", leaving "v?none", then at
  // "?". The hex conversion brings its own format, so "ignored" does not reach the output. 255 is
  // not empty, so "none" is not used either, and the field holds FF padded to 16 digits.
  FormatNamedFields("{v?none@hex:ignored}", args, 1, out, fields);
  EXPECT_EQ(out, "%1$016llX");
  EXPECT_EQ(fields.at("v"), Str("00000000000000FF"));
}

// Numbers are given per placeholder and not per name: both %1 and %2 remain in the text although
// the table ends up with one entry.
TEST(FormatNamedFields, LaterPlaceholderOfTheSameNameReplacesTheField) {
  const Rendered r = Render("{x} {x}", {Str("first"), Str("second")});
  EXPECT_EQ(r.positional, "%1 %2");
  ASSERT_EQ(r.fields.size(), 1u);
  EXPECT_EQ(r.fields.at("x"), Str("second"));
}

TEST(FormatNamedFields, ConversionsTurnValuesIntoStrings) {
  struct Case {
    const char* templateText;
    FailureFieldValue value;
    const char* positional;
    FailureFieldValue stored;
  };
  // "str" gives decimal text, with six decimals for a double. "hex" gives 16 upper-case digits of
  // the 64-bit pattern, so -1 becomes sixteen F, and it also puts the matching format after the
  // number. An unknown conversion leaves the value and its type alone.
  const Case cases[] = {
      {"{v@str}", FailureFieldValue::Bool(true), "%1", Str("true")},
      {"{v@str}", FailureFieldValue::Bool(false), "%1", Str("false")},
      {"{v@str}", FailureFieldValue::Int64(-42), "%1", Str("-42")},
      {"{v@str}", FailureFieldValue::Uint64(18446744073709551615ULL), "%1",
       Str("18446744073709551615")},
      {"{v@str}", FailureFieldValue::Double(1.5), "%1", Str("1.500000")},
      {"{v@hex}", FailureFieldValue::Int64(-1), "%1$016llX", Str("FFFFFFFFFFFFFFFF")},
      {"{v@hex}", FailureFieldValue::Uint64(0xABC), "%1$016llX", Str("0000000000000ABC")},
      {"{v@hex}", Str("text"), "%1", Str("text")},  // only integers have hex digits
      {"{v@other}", FailureFieldValue::Int64(7), "%1", FailureFieldValue::Int64(7)},
      {"{#v@str}", FailureFieldValue::Int64(7), "%1", Str("7")},
  };
  for (const Case& c : cases) {
    const Rendered r = Render(c.templateText, {c.value});
    EXPECT_EQ(r.positional, c.positional) << c.templateText;
    ASSERT_EQ(r.fields.size(), 1u) << c.templateText;
    EXPECT_EQ(r.fields.begin()->second, c.stored) << c.templateText;
  }
  // The suffix follows the converted value: 7 has become a string by the time the name is built,
  // so the field is "v_str" and not "v_int".
  EXPECT_EQ(Render("{#v@str}", {FailureFieldValue::Int64(7)}).fields.count("v_str"), 1u);
}

TEST(FormatNamedFields, OutputIsAppendedToWhatTheTemplateHolds) {
  std::string out = "prefix: ";
  FailureFieldTable fields;
  FailureFieldValue args[] = {Str("v")};
  FormatNamedFields("{x!}", args, 1, out, fields);
  // The "!" also removes blanks that were in the output before the call, here the one after the
  // colon.
  EXPECT_EQ(out, "prefix:");
}

TEST(FormatFieldValues, ShowsEachValueThroughItsType) {
  FailureFieldValue args[] = {Str("GET"), FailureFieldValue::Int64(-5000000000LL),
                              FailureFieldValue::Uint64(255), FailureFieldValue::Double(0.5),
                              FailureFieldValue::Bool(true)};
  // -5000000000 does not fit in 32 bits, so this also checks that the full width is printed. The
  // "x" after "%3$" turns 255 into ff, and true is shown as 1.
  EXPECT_EQ(FormatFieldValues("%1 %2 %3$x %4 %5", args, 5), "GET -5000000000 ff 0.5 1");
}

TEST(FormatFieldValues, NamedTemplateRoundTrip) {
  std::vector<FailureFieldValue> args = {Str("POST"), FailureFieldValue::Uint64(48879),
                                         FailureFieldValue::Int64(0)};
  std::string positional;
  FailureFieldTable fields;
  // The zero retries are replaced by "no" and stored nowhere, so the text becomes "Error for %1
  // code %2$016llX (no retries)" with two fields. 48879 is 0xBEEF, which the second step pads to
  // 16 digits.
  FormatNamedFields("Error for {method} code {code@hex} ({#retries?no} retries)", args.data(), 3,
                    positional, fields);
  EXPECT_EQ(FormatFieldValues(positional.c_str(), args.data(), 3),
            "Error for POST code 000000000000BEEF (no retries)");
  EXPECT_EQ(fields.size(), 2u);
}

}  // namespace
}  // namespace vek
