/*
 * Checks the two steps of a route lookup: the pattern matcher alone, then a router whose routes
 * are added, replaced and removed between lookups. Each handler answers with its own name, so a
 * lookup's text shows which route won.
 */
#include "host/request_router.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

TEST(DevRequestRouter, PatternsMatchWholeSegments) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"/a/b", "/a/b", true},     {"/a/b", "/a/b/", false},
      {"/a/b", "/a", false},      {"/a/*", "/a/b", true},
      {"/a/*", "/a/", false},     {"/a/*", "/a/b/c", false},
      {"/a/*/c", "/a/b/c", true}, {"/a/*/c", "/a/b/d", false},
      {"/*/*", "/x/y", true},     {"/a/b", "a/b", false},
      {"/", "/", true},           {"/a//b", "/a//b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DevRequestRouter::PatternMatches(c.pattern, c.path), c.matches)
        << c.pattern << " " << c.path;
  }
}

TEST(DevRequestRouter, PrefersLiteralsThenOwnMethodThenLatest) {
  DevRequestRouter router;
  auto answer = [](const char* name) {
    return [name](const DevRequest&) { return DevResponse::Ok(DevValue::String(name)); };
  };
  router.Add(kDevMethodAny, "/r/*", answer("any wildcard"));
  router.Add(kDevMethodGet, "/r/*", answer("get wildcard"));
  router.Add(kDevMethodAny, "/r/x", answer("any literal"));

  // Find gives null where no route matches, which is told here as "none".
  auto call = [&](uint32_t method, const char* path) -> std::string {
    auto handler = router.Find(method, path);
    return handler != nullptr ? (*handler)(DevRequest{}).result.AsString() : "none";
  };
  EXPECT_EQ(call(kDevMethodGet, "/r/x"), "any literal");
  EXPECT_EQ(call(kDevMethodGet, "/r/y"), "get wildcard");
  EXPECT_EQ(call(kDevMethodPost, "/r/y"), "any wildcard");
  EXPECT_EQ(call(kDevMethodPost, "/r/y?q=1"), "any wildcard");  // the query is not matched
  EXPECT_EQ(call(kDevMethodPost, "/s"), "none");

  // The same method and pattern replace the earlier route instead of stacking on it: one Remove is
  // enough, and the lookup then falls back to the wildcard, not to "any literal".
  router.Add(kDevMethodAny, "/r/x", answer("replaced"));
  EXPECT_EQ(call(kDevMethodGet, "/r/x"), "replaced");
  EXPECT_TRUE(router.Remove(kDevMethodAny, "/r/x"));
  EXPECT_FALSE(router.Remove(kDevMethodAny, "/r/x"));
  EXPECT_EQ(call(kDevMethodGet, "/r/x"), "get wildcard");
}

}  // namespace
}  // namespace vek
