#include "format_log/format.h"

#include <gtest/gtest.h>

#include "format_log/allocator_hooks.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace vek {

// A type of another part of the system, shown through its text.
struct Version {
  uint32_t major, minor;
};

template <>
struct FormatArgAdapter<Version> : FormatTextArgAdapter<FormatArgAdapter<Version>, Version> {
  static std::string Text(const Version& v) { return Format("%1.%2", v.major, v.minor); }
};

namespace {

TEST(Format, PositionalPlaceholdersPickArgumentsByNumber) {
  EXPECT_EQ(Format("%1 (%2)", "abc", 7), "abc (7)");
  EXPECT_EQ(Format("%2-%1", "a", "b"), "b-a");
  EXPECT_EQ(Format("%1.%2", std::string("teambuilder-draft"), "tbdGameDtoV1"),
            "teambuilder-draft.tbdGameDtoV1");
  EXPECT_EQ(Format("%1%1", 'x'), "xx");
  EXPECT_EQ(Format("Error: %s at offset %u.", "x", 12u), "Error: x at offset 12.");
}

TEST(Format, BareNumberWithDigitsAfterItKeepsThemAsText) {
  // The characters after the number of a bare "%N" are ordinary text.
  EXPECT_EQ(Format("%1x%2d", 5, 6), "5x6d");
  EXPECT_EQ(Format("%1 %2.", 5, 6), "5 6.");
}

TEST(Format, ConversionLettersFollowTheArgumentType) {
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {Format("%1$x", 255), "ff"},
      {Format("%1$X", 255u), "FF"},
      {Format("%1$s", 42), "42"},  // "s" is not a letter of int: the default "d"
      {Format("%1$s", 42u), "42"},
      {Format("%1$08d", 42), "00000042"},
      {Format("%1$d", 2.5), "2.5"},  // "d" is not a letter of double: the default "g"
      {Format("%1$.3f", 2.5), "2.500"},
      {Format("%1$d", "text"), "text"},
      {Format("%1$c", 65), "A"},
      {Format("%1", 'A'), "A"},
      {Format("%1$d", 'A'), "65"},
      {Format("%1$n", 7), "7"},  // "n" is in no letter set: it can never be chosen
      {Format("%1$-5s|", "ab"), "ab   |"},
      {Format("%1$.2s", "abcdef"), "ab"},
      {Format("%1", static_cast<int64_t>(-5000000000LL)), "-5000000000"},
      {Format("%1", static_cast<uint64_t>(18446744073709551615ULL)), "18446744073709551615"},
      {Format("%016llX", static_cast<uint64_t>(0xABCDEF12ULL)), "00000000ABCDEF12"},
      {Format("%1$x", static_cast<int64_t>(0x1234567890LL)), "1234567890"},
      {Format("%1", static_cast<int16_t>(-3)), "-3"},
      {Format("%1", static_cast<uint8_t>(200)), "200"},
      {Format("%1", 1.5f), "1.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, LengthModifiersFollowTheArgumentTypeNotTheSpecification) {
  // A modifier of another width would make printf read a value of another type.
  EXPECT_EQ(Format("%1$lld", 5), "5");
  EXPECT_EQ(Format("%1$ls", "abc"), "abc");
  EXPECT_EQ(Format("%1$Lf", 1.5), "1.500000");
  EXPECT_EQ(Format("%1$d", static_cast<int64_t>(-5000000000LL)), "-5000000000");
  EXPECT_EQ(Format("%1$c", static_cast<int64_t>(66)), "B");
  EXPECT_EQ(Format("%1$016llX", "digits"), "          digits");
  // "h" and "hh" narrow a 32-bit value the printf way.
  EXPECT_EQ(Format("%1$hhd", 300), "44");
  EXPECT_EQ(Format("%1$hx", 0x12345), "2345");
}

TEST(Format, ClassicSpecificationsTakeArgumentsInOrder) {
  EXPECT_EQ(Format("%5.2f", 3.14159), " 3.14");
  EXPECT_EQ(Format("%s=%d", "n", 4), "n=4");
  // A number above the count is read as a width; the next letter is the conversion.
  EXPECT_EQ(Format("%3x|%3d", 255, 7), " ff|  7");
  // Numbered specifications leave the running counter alone.
  EXPECT_EQ(Format("%2$s %s %s", "a", "b"), "b a b");
}

TEST(Format, StarWidthAndPrecisionComeFromIntegerArguments) {
  EXPECT_EQ(Format("%*d|", 5, 42), "   42|");
  EXPECT_EQ(Format("%-*d|", 4, 7), "7   |");
  EXPECT_EQ(Format("%.*s|", 3, "abcdef"), "abc|");
  EXPECT_EQ(Format("%*.*f|", 8, 2, 3.14159), "    3.14|");
  EXPECT_EQ(Format("%3$*1$.*2$s|", 6, 2, "abcdef"), "    ab|");
  EXPECT_EQ(Format("%*d|", static_cast<int64_t>(6), 1), "     1|");
  EXPECT_EQ(Format("%*d|", -4, 1), "1   |");  // a negative width pads on the right
}

TEST(Format, HugeStarWidthsAndPrecisionsFillTheOutputAsPrintfWould) {
  const int32_t huge = 2000000000;
  EXPECT_EQ(Format("%*d", huge, 7), std::string(4095, ' '));
  EXPECT_EQ(Format("%*d", -huge, 7), "7" + std::string(4094, ' '));
  EXPECT_EQ(Format("%.*d", huge, 7), std::string(4095, '0'));
  EXPECT_EQ(Format("%.*d", huge, -7), "-" + std::string(4094, '0'));
  EXPECT_EQ(Format("%.*f", huge, 0.5), "0.5" + std::string(4092, '0'));
  EXPECT_EQ(Format("%.*s|", huge, "ab"), "ab|");
  EXPECT_EQ(Format("%*s", -huge, "ab"), "ab" + std::string(4093, ' '));
  const std::string longText(10000, 'z');
  EXPECT_EQ(Format("%*s", huge, longText.c_str()), std::string(4095, ' '));
  EXPECT_EQ(Format("%*s", 10001, longText.c_str()), " " + longText.substr(0, 4094));
  EXPECT_EQ(Format("%.*s", -1, "abc"), "abc");  // a negative precision is none
}

TEST(Format, StopsKeepTheTextWrittenBefore) {
  struct Case {
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      // Argument number beyond the count.
      {Format("x %s %s y", "one"), "x one "},
      {Format("before %1 after"), "before "},
      // "*" on a non-integer argument, or beyond the count.
      {Format("w %*d", "five", 3), "w "},
      {Format("w %*d", 2.0, 3), "w "},
      {Format("w %*3$d", 4, 5), "w "},
      {Format("w %*0$d", 4, 5), "w "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, SpecificationOfSixtyCharactersStops) {
  // 59 characters collected ('%', 57 flags, 'd') still format; 60 stop.
  EXPECT_EQ(Format(("<%" + std::string(57, '0') + "d>").c_str(), 7), "<7>");
  EXPECT_EQ(Format(("<%" + std::string(58, '0') + "d>").c_str(), 7), "<");
  // The number and '$' of a numbered specification are not collected.
  EXPECT_EQ(Format(("<%1$" + std::string(57, '0') + "d>").c_str(), 7), "<7>");
}

TEST(Format, PercentPercentFoldsToOne) {
  EXPECT_EQ(Format("100%%"), "100%");
  EXPECT_EQ(Format("%1%% of %2", 50, "x"), "50% of x");
}

TEST(Format, OutputIsCutAt4095Characters) {
  const std::string text(5000, 'a');
  const std::string cut = Format(text.c_str());
  EXPECT_EQ(cut.size(), 4095u);
  EXPECT_EQ(cut, text.substr(0, 4095));

  // A conversion that does not fit fills the rest and ends the formatting.
  const std::string prefix(4090, 'p');
  const std::string filled = Format((prefix + "%1 tail").c_str(), "0123456789");
  EXPECT_EQ(filled, prefix + "01234");

  // A wide field fills the output as far as it goes.
  EXPECT_EQ(Format("%1$9000d", 1).size(), 4095u);
}

TEST(FormatPositional, WritesIntoTheGivenRoomAndAlwaysTerminates) {
  const int32_t value = 123456;
  const void* args[] = {&value};
  const FormatArgDescriptor table[] = {
      {&FormatArgAdapter<int32_t>::FormatArg, &FormatArgAdapter<int32_t>::ToInt, 1}};
  char out[8];
  EXPECT_EQ(FormatPositional(out, sizeof out, "v=%1!", table, args, 1), 7u);
  EXPECT_STREQ(out, "v=12345");
  EXPECT_EQ(FormatPositional(out, 1, "abc", table, args, 1), 0u);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(FormatPositional(out, sizeof out, nullptr, table, args, 1), 0u);
  EXPECT_STREQ(out, "");
}

TEST(FormatPositional, TakesNoHeapMemory) {
  const long long big = -5000000000LL;
  const double real = 2.5;
  const char* text = "text";
  const void* args[] = {&big, &real, &text};
  const FormatArgDescriptor table[] = {
      {&FormatArgAdapter<long long>::FormatArg, &FormatArgAdapter<long long>::ToInt, 1},
      {&FormatArgAdapter<double>::FormatArg, &FormatArgAdapter<double>::ToInt, 0},
      {&FormatArgAdapter<const char*>::FormatArg, &FormatArgAdapter<const char*>::ToInt, 0}};
  char out[kFormatBufferSize];
  uint32_t before[12];
  uint32_t after[12];
  ReadMemoryCounters(before);
  const uint32_t length = FormatPositional(out, sizeof out, "%3$-8s|%1|%2$.3f|%*s", table, args, 3);
  ReadMemoryCounters(after);
  // The "*" takes argument 1, whose low word is a negative width: "%s" of the double is "2.5".
  EXPECT_EQ(std::string(out, 30), "text    |-5000000000|2.500|2.5");
  EXPECT_EQ(length, strlen(out));
  EXPECT_EQ(after[6], before[6]) << "allocations counted";
}

TEST(Format, NullTextArgumentPrintsAsNull) {
  const char* missing = nullptr;
  EXPECT_EQ(Format("[%1]", missing), "[(null)]");
}

TEST(Format, LaterTypesPlugInThroughTheirAdapter) {
  EXPECT_EQ(Format("OrvoClient/%1 (%2)", Version{18, 2}, "vek-lobby-team-builder"),
            "OrvoClient/18.2 (vek-lobby-team-builder)");
  EXPECT_EQ(Format("[%1$-6s]", Version{1, 0}), "[1.0   ]");
  EXPECT_EQ(Format("[%1$d]", Version{1, 0}), "[1.0]");
}

TEST(ParsePrintfSpec, ReadsEachPartOfTheSpecification) {
  struct Case {
    const char* format;
    uint32_t count;
    const char* text;
    uint32_t argument;
    uint32_t starCount;
    bool bare;
    const char* rest;
  };
  const Case cases[] = {
      {"%1 x", 2, "%", 1, 0, true, " x"},     {"%2$-08.3lld!", 2, "%-08.3lld", 2, 0, false, "!"},
      {"%s", 2, "%s", 1, 0, false, ""},       {"%3d", 2, "%3d", 1, 0, false, ""},
      {"%05x", 2, "%05x", 1, 0, false, ""},   {"%*.*f", 3, "%*.*f", 3, 2, false, ""},
      {"%1$*2$d", 2, "%*d", 1, 1, false, ""}, {"%.-5s", 1, "%.5s", 1, 0, false, ""},
      {"%hhx", 1, "%hhx", 1, 0, false, ""},   {"%zu", 1, "%zu", 1, 0, false, ""},
      {"%", 1, "%", 1, 0, false, ""},
  };
  for (const Case& c : cases) {
    uint32_t next = 1;
    PrintfSpec spec;
    ASSERT_TRUE(ParsePrintfSpec(c.format, c.count, next, spec)) << c.format;
    EXPECT_STREQ(spec.text, c.text) << c.format;
    EXPECT_EQ(spec.argument, c.argument) << c.format;
    EXPECT_EQ(spec.starCount, c.starCount) << c.format;
    EXPECT_EQ(spec.bare, c.bare) << c.format;
    EXPECT_STREQ(spec.end, c.rest) << c.format;
  }
}

TEST(ParsePrintfSpec, StarsTakeTheRunningCounterBeforeTheValue) {
  uint32_t next = 1;
  PrintfSpec spec;
  ASSERT_TRUE(ParsePrintfSpec("%*.*d", 3, next, spec));
  EXPECT_EQ(spec.starArguments[0], 1u);
  EXPECT_EQ(spec.starArguments[1], 2u);
  EXPECT_EQ(spec.argument, 3u);
  EXPECT_EQ(next, 4u);
}

TEST(ParsePrintfSpec, FailsAtSixtyCharacters) {
  uint32_t next = 1;
  PrintfSpec spec;
  EXPECT_TRUE(ParsePrintfSpec(("%" + std::string(57, '1') + "d").c_str(), 1, next, spec));
  EXPECT_EQ(spec.length, 59u);
  EXPECT_FALSE(ParsePrintfSpec(("%" + std::string(58, '1') + "d").c_str(), 1, next, spec));
}

}  // namespace
}  // namespace vek
