#include "format_log/string_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/single_byte_locale.h"

namespace vek {
namespace {

using Parts = std::vector<std::string>;

// Each character of the delimiter text separates on its own, so "a,b;c" splits at both "," and
// ";". Empty runs are dropped, and without delimiters the whole text is one part.
TEST(SplitAny, KeepsNonEmptyRunsAndAppends) {
  struct Case {
    const char* text;
    const char* delimiters;
    Parts parts;
  };
  const Case cases[] = {
      {"/vek-login/v1/session", "/", {"vek-login", "v1", "session"}},
      {"/a//b/", "/", {"a", "b"}},
      {"a,b;c", ",;", {"a", "b", "c"}},
      {"", "/", {}},
      {"///", "/", {}},
      {"abc", "", {"abc"}},
  };
  for (const Case& c : cases) {
    Parts out;
    SplitAny(c.text, out, c.delimiters);
    EXPECT_EQ(out, c.parts) << c.text;
  }
  // The parts go behind what the vector already holds, so a caller that wants only the new ones
  // must pass an empty vector.
  Parts out = {"kept"};
  SplitAny("x/y", out, "/");
  EXPECT_EQ(out, (Parts{"kept", "x", "y"}));
}

TEST(SplitString, KeepsEmptyParts) {
  struct Case {
    std::string text;
    const char* separator;
    Parts parts;
  };
  // The separator counts as a whole, and n separators give n + 1 parts, so an empty text gives one
  // empty part. "aaa" split at "aa" matches at 0 and leaves "a". The explicit length 6 keeps the
  // bytes behind the NUL in the string, so the row can show that splitting stops there.
  const Case cases[] = {
      {"a&b&&c", "&", {"a", "b", "", "c"}},
      {"a&", "&", {"a", ""}},
      {"&a", "&", {"", "a"}},
      {"", "&", {""}},
      {"a=>b=>c", "=>", {"a", "b", "c"}},
      {"aaa", "aa", {"", "a"}},
      {std::string("a&b\0&c", 6), "&", {"a", "b"}},  // the text ends at a NUL
      {"a&b", "", {"a&b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitString(c.text, c.separator), c.parts) << c.text;
}

TEST(JoinStrings, JoinsARangeOfParts) {
  const Parts parts = {"OnJsonApiEvent", "a", "b"};
  struct Case {
    uint32_t start, count;
    const char* joined;
  };
  // A count beyond the end is cut to the parts that are left: start 1 with count 5 joins two. A
  // start at or past the size, here 3, gives an empty text.
  const Case cases[] = {
      {0, 4294967295u, "OnJsonApiEvent_a_b"},
      {0, 2, "OnJsonApiEvent_a"},
      {1, 5, "a_b"},
      {2, 1, "b"},
      {3, 1, ""},
      {9, 1, ""},
      {0, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinStrings(parts, "_", c.start, c.count), c.joined);
  EXPECT_EQ(JoinStrings({}, "_", 0, 3), "");
  EXPECT_EQ(JoinStrings(parts, ""), "OnJsonApiEventab");
}

TEST(JoinQuoted, QuotesEveryItem) {
  EXPECT_EQ(JoinQuoted({"x", "y"}, ", ", '\''), "'x', 'y'");
  EXPECT_EQ(JoinQuoted({"x"}, ", ", "\""), "\"x\"");
  EXPECT_EQ(JoinQuoted({}, ", ", '\''), "");
  // The quote text goes unchanged on both sides; "<>" is not divided into an opening and a closing
  // half.
  EXPECT_EQ(JoinQuoted({"", "b"}, "|", "<>"), "<><>|<>b<>");
}

TEST(ToLowerCopy, LowersAsciiBytesOnly) {
  EXPECT_EQ(ToLowerCopy("Content-Type"), "content-type");
  EXPECT_EQ(ToLowerCopy("GET /A1_Z"), "get /a1_z");
  // These two bytes are one non-ASCII letter in UTF-8 and must come back unchanged.
  EXPECT_EQ(ToLowerCopy("\xC3\x89"), "\xC3\x89");
  EXPECT_EQ(ToLowerCopy(""), "");
}

TEST(ToLowerAsciiCopy, LowersAToZOnlyWhateverTheLocale) {
  std::string every;
  std::string lowered;
  for (int byte = 1; byte < 256; ++byte) {
    every += static_cast<char>(byte);
    lowered += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
  }
  EXPECT_EQ(ToLowerAsciiCopy(every), lowered);
  EXPECT_EQ(ToLowerAsciiCopy(std::string("PICK\0BAN", 8)), std::string("pick\0ban", 8));

  const test_support::SingleByteLocale locale;
  if (!locale.available()) GTEST_SKIP() << "no single-byte locale installed";
  EXPECT_EQ(ToLowerAsciiCopy(every), lowered) << locale.name();
  EXPECT_EQ(ToLowerAsciiCopy("PICK_\xC4"), "pick_\xC4") << locale.name();
}

TEST(StartsWithIgnoringCase, ComparesTheTextsFirstBytesWithAsciiLettersFolded) {
  struct Case {
    const char* text;
    const char* prefix;
    bool starts;
  };
  const Case cases[] = {
      {"Application/JSON; charset=utf-8", "application/json", true},
      {"application/x-msgpack", "APPLICATION/X-MSGPACK", true},
      {"application/js", "application/json", false},  // shorter than the prefix
      {"text/x-yaml", "application/x-yaml", false},
      {"anything", "", true},
      {"", "", true},
      {"@[", "`{", false},              // only letters fold, not the bytes 0x20 apart
      {"\xC3\x89", "\xC3\xA9", false},  // nor letters outside ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartsWithIgnoringCase(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
  }
}

TEST(ReplaceAll, ReplacesNonOverlappingOccurrences) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* out;
  };
  // Matches are taken from the left and the search goes on behind the replacement, so "aaa"
  // becomes "ba" and replacing "a" by "aa" comes to an end. An empty search text changes nothing.
  const Case cases[] = {
      {"aaa", "aa", "b", "ba"}, {"a/b/c", "/", "\\/", "a\\/b\\/c"},
      {"abc", "x", "y", "abc"}, {"", "a", "b", ""},
      {"abc", "", "x", "abc"},  {"abc", "b", "b", "abc"},
      {"abab", "ab", "", ""},   {"xaxa", "a", "aa", "xaaxaa"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.out) << c.text;
}

}  // namespace
}  // namespace vek
