/*
 * Checks how a Route is built from its template and how MatchRoute compares a path with it and
 * fills the capture map. A template without placeholders is kept as literal text and compared byte
 * for byte; one with placeholders becomes a pattern whose groups are URL-decoded and stored under
 * their names. The tests build their routes through one helper, first looking at the fields and
 * then running a table of template and path pairs. The last test takes the plugin's own templates
 * through paths of a megabyte and more, where both the answer and the stack use matter.
 */
#include "plugin_runtime/local_api/route.h"

#include <gtest/gtest.h>

#include <string>

namespace vek {
namespace {

// Every template the plugin declares.
const char* const kPluginTemplates[] = {
    "/vek-lobby-team-builder/v1/lobby",
    "/vek-lobby-team-builder/v1/tb-enabled-features",
    "/vek-lobby-team-builder/v1/position-preferences",
    "/vek-lobby-team-builder/v2/position-preferences",
    "/vek-lobby-team-builder/v1/invitations/accept",
    "/vek-lobby-team-builder/v1/lobby/members/{id}/promote",
    "/vek-lobby-team-builder/v1/lobby/members/{id}/kick",
    "/vek-lobby-team-builder/v1/lobby/countdown",
    "/vek-lobby-team-builder/v1/matchmaking",
    "/vek-lobby-team-builder/v1/matchmaking/search",
    "/vek-lobby-team-builder/v1/matchmaking/low-priority-queue/abandon",
    "/vek-lobby-team-builder/v1/ready-check/accept",
    "/vek-lobby-team-builder/v1/ready-check/decline",
    "/vek-lobby-team-builder/champ-select/v1/bannable-champions",
    "/vek-lobby-team-builder/champ-select/v1/disabled-champions",
    "/vek-lobby-team-builder/champ-select/v1/implementation-active",
    "/vek-lobby-team-builder/champ-select/v1/pickable-champions",
    "/vek-lobby-team-builder/champ-select/v1/pickable-skins",
    "/vek-lobby-team-builder/champ-select/v1/session",
    "/vek-lobby-team-builder/champ-select/v1/session/actions/{id}",
    "/vek-lobby-team-builder/champ-select/v1/session/actions/{id}/complete",
    "/vek-lobby-team-builder/champ-select/v1/session/my-selection",
    "/vek-lobby-team-builder/champ-select/v1/session/my-selection/reroll",
    "/vek-lobby-team-builder/champ-select/v1/session/timer",
    "/vek-lobby-team-builder/champ-select/v1/session/trades",
    "/vek-lobby-team-builder/champ-select/v1/session/trades/{id}",
    "/vek-lobby-team-builder/champ-select/v1/session/trades/{id}/accept",
    "/vek-lobby-team-builder/champ-select/v1/session/trades/{id}/cancel",
    "/vek-lobby-team-builder/champ-select/v1/session/trades/{id}/decline",
    "/vek-lobby-team-builder/champ-select/v1/session/trades/{id}/request",
    "/vek-lobby-team-builder/champ-select/v1/team-boost",
    "/vek-lobby-team-builder/champ-select/v1/team-boost/purchase",
};

// The two leading arguments can be null because these tests use only what the constructor derives
// from the template; no handler is called through the route.
Route MakeRoute(const char* routeTemplate) {
  return Route(nullptr, nullptr, routeTemplate);
}

// Of literalPath and pattern, one is filled and the other stays empty, which is how the two kinds
// of route are told apart. Captures keep template order, so "id" comes before the rest
// placeholder.
TEST(Route, LiteralTemplateKeepsItsTextAndPatternTemplateItsCaptures) {
  const Route literal = MakeRoute("/vek-lobby-team-builder/v1/lobby");
  EXPECT_EQ(literal.literalPath, "/vek-lobby-team-builder/v1/lobby");
  EXPECT_TRUE(literal.pattern.empty());
  EXPECT_TRUE(literal.captures.empty());

  const Route pattern = MakeRoute("/a/{id}/b/{+rest}");
  EXPECT_TRUE(pattern.literalPath.empty());
  EXPECT_FALSE(pattern.pattern.empty());
  ASSERT_EQ(pattern.captures.size(), 2u);
  EXPECT_EQ(pattern.captures[0].name, "id");
  EXPECT_EQ(pattern.captures[1].kind, kRouteCaptureRest);
  EXPECT_TRUE(pattern.getOnlyName.empty());
}

TEST(MatchRoute, FullMatchRulesAndDecodedCaptures) {
  struct Case {
    const char* routeTemplate;
    const char* path;
    bool matches;
    // The whole map expected after the call. For a path that does not match it is empty, so a
    // failed match must not leave captures behind in a fresh map.
    RouteCaptureMap captures;
  };
  // Matching comes before decoding: "/t/a%2Fb" fits the single segment of "/t/{id}" and only then
  // becomes "a/b", whereas decoding first would produce a second segment and no match. The literal
  // parts are checked against what an unescaped expression would accept: "." would let "/aXb/1"
  // through, and "(x)*" would let "/xx/1" through.
  const Case cases[] = {
      // A literal route matches only its own bytes, whole.
      {"/vek-lobby-team-builder/v1/lobby", "/vek-lobby-team-builder/v1/lobby", true, {}},
      {"/vek-lobby-team-builder/v1/lobby", "/vek-lobby-team-builder/v1/lobby/", false, {}},
      {"/vek-lobby-team-builder/v1/lobby", "/vek-lobby-team-builder/v1/Lobby", false, {}},
      {"/vek-lobby-team-builder/v1/lobby", "/vek-lobby-team-builder/v1/lobby?a=1", false, {}},
      {"/vek-lobby-team-builder/v1/lobby", "/vek-lobby-team-builder/v1/lob", false, {}},
      // Segment placeholders.
      {"/vek-lobby-team-builder/champ-select/v1/session/trades/{id}",
       "/vek-lobby-team-builder/champ-select/v1/session/trades/42",
       true,
       {{"id", "42"}}},
      {"/vek-lobby-team-builder/champ-select/v1/session/trades/{id}",
       "/vek-lobby-team-builder/champ-select/v1/session/trades/",
       true,
       {{"id", ""}}},
      {"/vek-lobby-team-builder/champ-select/v1/session/trades/{id}",
       "/vek-lobby-team-builder/champ-select/v1/session/trades/4/2",
       false,
       {}},
      {"/vek-lobby-team-builder/champ-select/v1/session/trades/{id}",
       "/vek-lobby-team-builder/champ-select/v1/session/trades",
       false,
       {}},
      {"/t/{id}", "/t/7?x=1&y=2", true, {{"id", "7?x=1&y=2"}}},
      {"/m/{id}/promote", "/m/9/promote", true, {{"id", "9"}}},
      {"/m/{id}/promote", "/m/9/promote/", false, {}},
      {"/m/{id}/promote", "/x/m/9/promote", false, {}},
      // Rest and fragment placeholders.
      {"/f/{+path}", "/f/a/b/c", true, {{"path", "a/b/c"}}},
      {"/f/{+path}", "/f/a\nb", false, {}},
      {"/p{#part}", "/p#top/x", true, {{"part", "top/x"}}},
      {"/p{#part}", "/ptop", false, {}},
      {"/p{#part}", "/p#", true, {{"part", ""}}},
      // Special characters of the literal part match only themselves.
      {"/a.b/{id}", "/a.b/1", true, {{"id", "1"}}},
      {"/a.b/{id}", "/aXb/1", false, {}},
      {"/(x)*+?|[y]$^\\/{id}", "/(x)*+?|[y]$^\\/1", true, {{"id", "1"}}},
      {"/(x)*/{id}", "/xx/1", false, {}},
      // Decoding of captured values.
      {"/t/{id}", "/t/a%2Fb", true, {{"id", "a/b"}}},
      {"/t/{id}", "/t/%41%4a", true, {{"id", "AJ"}}},
      {"/t/{id}", "/t/a+b", true, {{"id", "a b"}}},
      // Greedy groups, earliest first.
      {"/{a}-{b}", "/x-y-z", true, {{"a", "x-y"}, {"b", "z"}}},
      {"/{+a}/{b}", "/x/y/z", true, {{"a", "x/y"}, {"b", "z"}}},
      // A later group of the same name replaces the earlier value.
      {"/{id}/{id}", "/1/2", true, {{"id", "2"}}},
      // An empty template matches nothing.
      {"", "", false, {}},
      {"", "/", false, {}},
  };
  for (const Case& c : cases) {
    // A new map for each case, since the comparison covers the whole map and an entry from an
    // earlier case would fail it.
    RouteCaptureMap captures;
    EXPECT_EQ(MatchRoute(captures, c.path, MakeRoute(c.routeTemplate)), c.matches)
        << c.routeTemplate << " " << c.path;
    EXPECT_EQ(captures, c.captures) << c.routeTemplate << " " << c.path;
  }
}

// A literal route has nothing to store and does not clear the map either, so a caller who reuses
// one map still finds the old entries after a match.
TEST(MatchRoute, LiteralRouteLeavesCapturesAlone) {
  RouteCaptureMap captures = {{"kept", "1"}};
  EXPECT_TRUE(MatchRoute(captures, "/a", MakeRoute("/a")));
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(captures, (RouteCaptureMap{{"kept", "1"}}));
}

// A path of a megabyte against every template: each gives the right answer, with no stack
// overflow in any build.
TEST(MatchRoute, MegabytePathAgainstEveryTemplate) {
  const std::string filler(1 << 20, 'x');
  for (const char* routeTemplate : kPluginTemplates) {
    const Route route = MakeRoute(routeTemplate);
    RouteCaptureMap captures;
    // The braces of "{id}" are plain bytes in this path and fit the placeholder as a segment. The
    // match fails on the added "/" and filler, which neither a literal route nor a segment group
    // can take.
    EXPECT_FALSE(MatchRoute(captures, std::string(routeTemplate) + "/" + filler, route))
        << routeTemplate;
    // The filler has no leading slash, so it differs from every template at the first byte.
    EXPECT_FALSE(MatchRoute(captures, filler, route)) << routeTemplate;
    // Literal routes have no captures and so no placeholder to enlarge.
    if (route.captures.empty()) continue;
    // The placeholder takes the whole megabyte.
    std::string path = routeTemplate;
    // The four characters of "{id}" give way to the filler. A template added to the list with
    // another placeholder name would make find return npos, and replace would then throw
    // std::out_of_range.
    path.replace(path.find("{id}"), 4, filler);
    // The map was passed to the two calls above, so it is emptied to make sure the value checked
    // below comes from this match.
    captures.clear();
    ASSERT_TRUE(MatchRoute(captures, path, route)) << routeTemplate;
    EXPECT_EQ(captures["id"], filler) << routeTemplate;
  }
  RouteCaptureMap captures;
  ASSERT_TRUE(MatchRoute(captures, "/f/" + filler + "/" + filler, MakeRoute("/f/{+path}")));
  // The rest placeholder takes both fillers and the slash between them: 2 * 1048576 + 1 = 2097153
  // characters.
  EXPECT_EQ(captures["path"].size(), 2 * filler.size() + 1);
}

}  // namespace
}  // namespace vek
