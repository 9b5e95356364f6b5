/*
 * Checks how a request path is shortened to the event name its changes are announced under,
 * joining the leading path parts with underscores after a fixed prefix.
 */
#include "plugin_runtime/json_api_event_name.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

// Empty parts between slashes are skipped, so "//a//b/" gives the same name as "a/b". Parts beyond
// the limit are dropped, which makes a lobby and its countdown share one event; a path without
// parts yields the bare prefix.
TEST(MakeJsonApiEventName, KeepsThreePartsOrFiveUnderPlatformConfig) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/vek-lobby-team-builder/v1/lobby", "OnJsonApiEvent_vek-lobby-team-builder_v1_lobby"},
      {"/vek-lobby-team-builder/v1/lobby/countdown",
       "OnJsonApiEvent_vek-lobby-team-builder_v1_lobby"},
      {"/vek-platform-config/v1/namespaces/ChatDomain/ChampSelectDomainName",
       "OnJsonApiEvent_vek-platform-config_v1_namespaces_ChatDomain_ChampSelectDomainName"},
      {"/vek-platform-config/v1/namespaces/A/B/C",
       "OnJsonApiEvent_vek-platform-config_v1_namespaces_A_B"},
      // Only the first part decides: the same text further in counts as an ordinary part.
      {"/a/vek-platform-config/v1/namespaces", "OnJsonApiEvent_a_vek-platform-config_v1"},
      {"/vek-login/v1/session", "OnJsonApiEvent_vek-login_v1_session"},
      {"//a//b/", "OnJsonApiEvent_a_b"},
      {"a/b", "OnJsonApiEvent_a_b"},
      {"/", "OnJsonApiEvent"},
      {"", "OnJsonApiEvent"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeJsonApiEventName(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace vek
