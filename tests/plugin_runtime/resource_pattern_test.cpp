#include "plugin_runtime/resource_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace vek {
namespace {

TEST(ResourcePatternMatches, StarTakesOneSegmentPartWithoutGivingBack) {
  struct Case {
    const char* pattern;
    const char* uri;
    bool matches;
  };
  const Case cases[] = {
      {"/a/*", "/a/b", true},
      {"/a/*", "/a/", false},
      {"/a/*", "/a/b/c", false},
      {"/a/*/c", "/a/b/c", true},
      {"/a/*/c", "/a/b/d", false},
      {"/a/x*", "/a/xyz", true},
      {"/a/*z", "/a/xyz", false},  // '*' took "xyz"; nothing is left for 'z'
      {"/a/**", "/a/b", false},
      {"/a/b", "/a/b", true},
      {"/a/b", "/a/bc", false},
      {"*", "", false},
      {"", "", true},
      {"/*/v1/*", "/vek-platform-config/v1/namespaces", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResourcePatternMatches(c.pattern, c.uri), c.matches) << c.pattern << " " << c.uri;
  }
}

// With 2^20 characters, one recursive call per character could exhaust the stack. The second check
// fails at the first star, which cannot take the leading '/'.
TEST(ResourcePatternMatches, LongTextsNeedNoDeepStack) {
  const std::string uri = "/" + std::string(1 << 20, 'x');
  EXPECT_TRUE(ResourcePatternMatches("/*", uri));
  EXPECT_FALSE(ResourcePatternMatches(std::string(1 << 20, '*'), uri));
}

}  // namespace
}  // namespace vek
