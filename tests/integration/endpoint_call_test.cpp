// The development host's way of picking an endpoint for a request.
#include "host/endpoint_call.h"

#include <gtest/gtest.h>

#include <string>

#include "host/dev_host.h"

namespace vek {
namespace {

// Each row pairs a path with a template and the expected answer; a failing row prints both texts,
// so the table needs no row names.
TEST(PathFitsTemplate, HostSideReadingOfTemplates) {
  struct Case {
    const char* path;
    const char* pathTemplate;
    bool fits;
  };
  // A plain placeholder takes text up to the next slash and may be empty, so "/a//kick" fits but
  // "/a/1/2/kick" does not. {+rest} also takes slashes, as in "x/y", and {#part} needs the '#'
  // itself in the path: "/p#top" fits, "/ptop" does not.
  const Case cases[] = {
      {"/a/b", "/a/b", true},
      {"/a/b/", "/a/b", false},
      {"/a/12/kick", "/a/{id}/kick", true},
      {"/a//kick", "/a/{id}/kick", true},
      {"/a/1/2/kick", "/a/{id}/kick", false},
      {"/f/x/y", "/f/{+rest}", true},
      {"/p#top", "/p{#part}", true},
      {"/ptop", "/p{#part}", false},
      {"/x", "", false},
      {"/ab-cd", "/{a}-{b}", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathFitsTemplate(c.path, c.pathTemplate), c.fits) << c.path << " " << c.pathTemplate;
  }
  // 1 << 20 is 1,048,576 characters in one segment. The second path differs just by its final "s",
  // so a matcher has to get past the whole filler before it can refuse it.
  const std::string filler(1 << 20, 'x');
  EXPECT_TRUE(PathFitsTemplate("/a/" + filler + "/kick", "/a/{id}/kick"));
  EXPECT_FALSE(PathFitsTemplate("/a/" + filler + "/kicks", "/a/{id}/kick"));
}

TEST(DevMethodFromName, WordsAndCustomMethods) {
  EXPECT_EQ(DevMethodFromName("GET"), kDevMethodGet);
  EXPECT_EQ(DevMethodFromName("DELETE"), kDevMethodDelete);
  EXPECT_EQ(DevMethodFromName("PUT"), kDevMethodPut);
  EXPECT_EQ(DevMethodFromName("get"), kDevMethodCustom);
  EXPECT_EQ(DevMethodFromName("BREW"), kDevMethodCustom);
}

TEST(EndpointCall, RequestReadsLikeItsLine) {
  DevHost host;
  DevPlugin plugin;
  // The request line is split at its space: "BREW" becomes the method name and the rest, query
  // included, the path.
  const EndpointCall call = EndpointCall(plugin, "BREW /pot?size=2")
                                .Header("Accept", "text/plain")
                                .Argument("n", DevValue::Signed(1))
                                .Json("{}");
  EXPECT_EQ(call.request().method, kDevMethodCustom);
  EXPECT_EQ(call.request().methodName, "BREW");
  EXPECT_EQ(call.request().path, "/pot?size=2");
  EXPECT_EQ(call.request().contentType, "application/json");
  EXPECT_EQ(call.request().headers.size(), 1u);
  // Nothing is loaded: there is no endpoint to call.
  const DevResponse response = call.Send();
  EXPECT_TRUE(response.error.has_value());
  EXPECT_EQ(response.status, 0u);
}

}  // namespace
}  // namespace vek
