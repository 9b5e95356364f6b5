/*
 * Checks the regular expression that recognises a translation line of the form tr "key" = "value"
 * and captures the key and the value.
 */
#include "format_log/translation_line.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

TEST(TranslationLine, CapturesKeyAndValue) {
  const std::unique_ptr<std::regex> expression = BuildTranslationLineExpression();
  ASSERT_NE(expression, nullptr);
  struct Case {
    const char* line;
    bool matches;
    const char* key;
    const char* value;
  };
  // Blanks and tabs are optional around each token, but a line break is not accepted between them.
  // Text behind the closing quote fails because regex_match needs the whole line.
  const Case cases[] = {
      {"tr \"greeting\" = \"Hello\"", true, "greeting", "Hello"},
      {"tr\"a\"=\"b\"", true, "a", "b"},
      {" \t tr \t\"k\"\t=\t \"v w\" \t", true, "k", "v w"},
      {"tr \"\" = \"\"", true, "", ""},
      {"tr \"a\" \"b\"", false, "", ""},
      {"tx \"a\" = \"b\"", false, "", ""},
      {"tr 'a' = 'b'", false, "", ""},
      {"tr \"a\" = \"b\" extra", false, "", ""},
      {"tr \"a\"\n= \"b\"", false, "", ""},
  };
  for (const Case& c : cases) {
    std::cmatch match;
    ASSERT_EQ(std::regex_match(c.line, match, *expression), c.matches) << c.line;
    // Without a match there are no captures to compare.
    if (!c.matches) continue;
    EXPECT_EQ(match[1].str(), c.key) << c.line;
    EXPECT_EQ(match[2].str(), c.value) << c.line;
  }
}

}  // namespace
}  // namespace vek
