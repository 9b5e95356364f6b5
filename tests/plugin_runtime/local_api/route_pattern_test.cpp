// GCC 12 warns, at low optimisation, that its own regular-expression compiler may read an
// uninitialised function object; the warning is about library code, not this file.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "plugin_runtime/local_api/route_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

using namespace std::string_literals;
namespace vek {
namespace {

// The generated text is compared character for character, and the captures in template order.
// "{id}" becomes "([^/]*)", "{+path}" becomes "(.*)" and "{#part}" a literal "#" followed by
// "(.*)". A "+" or "#" selects its form only straight after the brace, so "{a+b}" is a segment
// capture named "a+b", and "{}" a segment capture with an empty name.
TEST(RouteTemplateToRegex, EscapesSpecialsAndListsCaptures) {
  struct Case {
    const char* routeTemplate;
    const char* regex;
    std::vector<RouteCapture> captures;
  };
  const Case cases[] = {
      {"/vek-lobby-team-builder/champ-select/v1/session/trades/{id}",
       "/vek-lobby-team-builder/champ-select/v1/session/trades/([^/]*)",
       {{kRouteCaptureSegment, "id"}}},
      {"/vek-lobby-team-builder/v1/lobby/members/{id}/promote",
       "/vek-lobby-team-builder/v1/lobby/members/([^/]*)/promote",
       {{kRouteCaptureSegment, "id"}}},
      {"/files/{+path}", "/files/(.*)", {{kRouteCaptureRest, "path"}}},
      {"/page{#part}", "/page#(.*)", {{kRouteCaptureFragment, "part"}}},
      {"/{a+b}/{}",
       "/([^/]*)/([^/]*)",
       {{kRouteCaptureSegment, "a+b"}, {kRouteCaptureSegment, ""}}},
      {"^$.*+?()[]|\\", "\\^\\$\\.\\*\\+\\?\\(\\)\\[\\]\\|\\\\", {}},
      {"/a}b/{x", "/a\\}b/", {}},  // a stray "}" is literal, an open placeholder dropped
  };
  for (const Case& c : cases) {
    std::vector<RouteCapture> captures;
    EXPECT_EQ(RouteTemplateToRegex(c.routeTemplate, captures), c.regex) << c.routeTemplate;
    // This has to stop the test, since the loop below indexes both vectors with the same i.
    ASSERT_EQ(captures.size(), c.captures.size()) << c.routeTemplate;
    for (size_t i = 0; i < captures.size(); ++i) {
      EXPECT_EQ(captures[i].kind, c.captures[i].kind) << c.routeTemplate;
      EXPECT_EQ(captures[i].name, c.captures[i].name) << c.routeTemplate;
    }
  }
}

TEST(RoutePattern, FullMatchesWithTheGroupsOfEachPlaceholderForm) {
  struct Case {
    const char* routeTemplate;
    const char* path;
    bool matches;
    std::vector<std::string> groups;
  };
  // Groups are greedy from the left, and a later group gets what remains: "/m/{a}{b}" on "/m/12"
  // gives "12" and "", while "/m/{+a}/{b}" on "/m/x/y/z" backs up to the last slash and gives
  // "x/y" and "z". A segment group stops only at "/", so it keeps "?x=1". A rest group crosses
  // slashes but, like the ECMAScript dot, no line break.
  const Case cases[] = {
      {"/s/trades/{id}", "/s/trades/42", true, {"42"}},
      {"/s/trades/{id}", "/s/trades/", true, {""}},
      {"/s/trades/{id}", "/s/trades/4/2", false, {}},
      {"/s/trades/{id}", "/s/trades/42?x=1", true, {"42?x=1"}},
      {"/s/trades/{id}", "/s/trades/42/", false, {}},
      {"/files/{+path}", "/files/a/b/c", true, {"a/b/c"}},
      {"/files/{+path}", "/files/a\nb", false, {}},
      {"/page{#part}", "/page#top/x", true, {"top/x"}},
      {"/page{#part}", "/pagetop", false, {}},
      {"/a.b/{x}", "/a.b/1", true, {"1"}},
      {"/a.b/{x}", "/aXb/1", false, {}},
      {"/m/{a}/{b}", "/m/1/2", true, {"1", "2"}},
      {"/m/{a}{b}", "/m/12", true, {"12", ""}},
      {"/m/{+a}/{b}", "/m/x/y/z", true, {"x/y", "z"}},
      {"/m/{+a}{+b}", "/m/xyz", true, {"xyz", ""}},
      {"/m/{a}-{b}", "/m/x-y-z", true, {"x-y", "z"}},
  };
  for (const Case& c : cases) {
    RoutePattern pattern(c.routeTemplate);
    std::vector<std::string_view> groups;
    ASSERT_EQ(pattern.FullMatch(c.path, groups), c.matches) << c.routeTemplate << " " << c.path;
    if (!c.matches) continue;
    ASSERT_EQ(groups.size(), c.groups.size()) << c.routeTemplate;
    for (size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i], c.groups[i]) << c.path;
  }
}

// As a regular expression the empty text would match the empty path. RoutePattern treats an empty
// template as no pattern at all, so even "" is refused.
TEST(RoutePattern, EmptyTemplateMatchesNothing) {
  RoutePattern pattern("");
  std::vector<std::string_view> groups;
  EXPECT_TRUE(pattern.empty());
  EXPECT_FALSE(pattern.FullMatch("", groups));
  EXPECT_FALSE(pattern.FullMatch("/", groups));
}

// The matcher must agree with the ECMAScript expression it stands for on every template and
// path, captures included. Short inputs keep std::regex's recursion harmless.
TEST(RoutePattern, AgreesWithTheEcmascriptExpressionOnRandomInputs) {
  // The seed is fixed and the standard defines this generator's sequence, so a failing round comes
  // back on the next run.
  std::mt19937 random(20261218);
  const char templateParts[][8] = {"a", "/", "#", "-", ".", "{x}", "{+r}", "{#f}", "?"};
  // The bytes '\n' and '\r' test where "." stops, and '\0' shows that lengths count, not
  // terminators. Like 'b', they occur in no template part, so only a placeholder can take them.
  const char pathBytes[] = {'a', '/', '#', '-', '.', '?', '\n', '\r', '\0', 'b'};
  for (int round = 0; round < 4000; ++round) {
    std::string routeTemplate;
    const int parts = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < parts; ++i)
      routeTemplate += templateParts[random() % std::size(templateParts)];
    // Each round needs at least one group to compare: a drawn "a/" becomes "a/{x}".
    if (routeTemplate.find('{') == std::string::npos) routeTemplate += "{x}";

    std::vector<RouteCapture> captures;
    const std::regex expression(RouteTemplateToRegex(routeTemplate, captures),
                                std::regex::ECMAScript | std::regex::optimize);
    const RoutePattern pattern(routeTemplate);
    ASSERT_EQ(pattern.groupCount(), captures.size());

    for (int probe = 0; probe < 8; ++probe) {
      std::string path;
      const int length = static_cast<int>(random() % 9);
      for (int i = 0; i < length; ++i) path.push_back(pathBytes[random() % std::size(pathBytes)]);

      // The submatches are iterators into path, so path must stay unchanged until the comparisons
      // below are done.
      std::smatch expected;
      const bool expectedMatch = std::regex_match(path, expected, expression);
      std::vector<std::string_view> groups;
      ASSERT_EQ(pattern.FullMatch(path, groups), expectedMatch)
          << routeTemplate << " [" << path << "]";
      if (!expectedMatch) continue;
      // Submatch 0 is the whole path, so group i is compared with submatch i + 1.
      ASSERT_EQ(groups.size() + 1, expected.size());
      for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i], expected[i + 1].str()) << routeTemplate << " [" << path << "]";
      }
    }
  }
}

// The placeholder has to take 1048576 characters here; a matcher that recursed once for each of
// them could exhaust the stack.
TEST(RoutePattern, MatchesAMegabytePathWithoutDeepRecursion) {
  const std::string longPart(1 << 20, 'x');
  std::vector<std::string_view> groups;

  RoutePattern segment("/vek-lobby-team-builder/v1/lobby/members/{id}/promote");
  EXPECT_TRUE(segment.FullMatch("/vek-lobby-team-builder/v1/lobby/members/" + longPart + "/promote",
                                groups));
  ASSERT_EQ(groups.size(), 1u);
  // Only the length is compared, because the path was a temporary string that ended with the call
  // above.
  EXPECT_EQ(groups[0].size(), longPart.size());
  // Without the "/promote" tail the match must fail, although the placeholder could take all the
  // x's.
  EXPECT_FALSE(segment.FullMatch("/vek-lobby-team-builder/v1/lobby/members/" + longPart, groups));

  RoutePattern rest("/{+all}/end");
  std::string slashes;
  for (int i = 0; i < (1 << 19); ++i) slashes += "a/";
  EXPECT_TRUE(rest.FullMatch("/" + slashes + "end", groups));
  // The path ends in "a/end". The group must leave "/end" to the literal part, so it gives back
  // the last slash and keeps 1048575 of the 1048576 characters.
  EXPECT_EQ(groups[0].size(), slashes.size() - 1);
}

TEST(UrlDecode, DecodesEscapesAndPlus) {
  struct Case {
    // Both sides are std::string, as a C string would end at the embedded zero bytes some cases
    // hold.
    std::string in;
    std::string out;
  };
  // A "%" with two characters after it consumes both, and one that is no hex digit counts as zero:
  // "%%41" reads "%4" as 0x04 and leaves "1". With fewer than two left, only the "%" is dropped,
  // so "%4" gives "4".
  const Case cases[] = {
      {"a+b", "a b"},
      {"%41", "A"},
      {"%4a", "J"},
      {"%2F", "/"},
      {"50%", "50"},
      {"%4", "4"},
      {"%", ""},
      {"a%zz", "a\0"s},
      {"%%41",
       "\x04"
       "1"s},
      {"", ""},
      {"%00x", "\0x"s},
      {"plain-text_09.~", "plain-text_09.~"},
      {"a\0b"s, "a\0b"s},
      {"ab%41+c%2", "abA c2"},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vek
