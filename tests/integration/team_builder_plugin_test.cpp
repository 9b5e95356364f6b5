// The real plugin library as the host loads it: its identity, the API types its endpoint table
// carries, and a clean init and shutdown without any other plugin to talk to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dev_host.h"
#include "host/endpoint_table_view.h"

namespace vek {
namespace {

// Picks the plugin's own types out of a table that also holds the framework's, by the start of
// their names.
constexpr char kPrefix[] = "VekLobbyTeamBuilder";

TEST(TeamBuilderPlugin, RegistersUnderItsShortNameWithItsApiTypes) {
  DevHost host;
  DevPlugin plugin = host.LoadLibrary(VEK_TEAM_BUILDER_PLUGIN_PATH);
  ASSERT_TRUE(plugin.loaded()) << plugin.error();
  EXPECT_EQ(plugin.shortName(), "vek-lobby-team-builder");
  EXPECT_EQ(plugin.version().ToString(), "18.0.0");
  // Fatal on null, since the next line dereferences the pointer.
  ASSERT_NE(plugin.endpointTable(), nullptr);
  const DevEndpointTableView table = ReadEndpointTable(*plugin.endpointTable());
  EXPECT_TRUE(table.problems.empty()) << ::testing::PrintToString(table.problems);

  size_t teamBuilderTypes = 0;
  for (const DevTypeView& type : table.types) {
    // With a start position of 0, rfind can match at index 0 alone, so this tests for a prefix; a
    // name with the text further in is not counted.
    if (type.name.rfind(kPrefix, 0) == 0) ++teamBuilderTypes;
  }
  EXPECT_EQ(teamBuilderTypes, 59u);
  // The framework's own types stand beside them.
  EXPECT_NE(table.FindType("PluginResourceEvent"), nullptr);

  struct Case {
    const char* name;
    size_t members;
  };
  const Case cases[] = {
      {"VekLobbyTeamBuilderTbLobbyStateResource", 7},
      {"VekLobbyTeamBuilderMatchmakingSearchResource", 10},
      {"VekLobbyTeamBuilderTbLobbyEnabledFeaturesResource", 1},
      {"VekLobbyTeamBuilderTbRemovedFromServiceNotification", 2},
      {"VekLobbyTeamBuilderChampSelectSession", 11},
      {"VekLobbyTeamBuilderLobby", 20},
  };
  for (const Case& c : cases) {
    const DevTypeView* type = table.FindType(c.name);
    // Fatal, because the field count is read through this pointer; streaming the name tells which
    // row of the table failed.
    ASSERT_NE(type, nullptr) << c.name;
    EXPECT_EQ(type->fields.size(), c.members) << c.name;
  }
  EXPECT_EQ(table.FindType("VekLobbyTeamBuilderChampSelectSession")->fields.front().name, "timer");
  // These names must be absent even where a longer one is present:
  // VekLobbyTeamBuilderMatchmakingSearch is not found although
  // VekLobbyTeamBuilderMatchmakingSearchResource is, so the lookup has to compare whole names.
  for (const char* native : {"VekLobbyTeamBuilderTbdGameDtoV1", "VekLobbyTeamBuilderMatchmakingSearch",
                             "VekLobbyTeamBuilderTbEnabledFeatures",
                             "VekLobbyTeamBuilderRemovedFromServiceV1"}) {
    EXPECT_EQ(table.FindType(native), nullptr) << native;
  }
  const DevTypeView* response = table.FindType("VekLobbyTeamBuilderMatchmakingReadyCheckResponse");
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->size, 1u);
  ASSERT_EQ(response->values.size(), 3u);
  for (const DevEnumValueView& value : response->values) {
    if (value.name == "None") {
      EXPECT_EQ(value.value, 48);
    }
  }

  EXPECT_TRUE(plugin.Init());
  // Lets work queued by Init run while the plugin is still up. The faults are read last so that
  // they cover init, the idle run and shutdown together.
  host.RunUntilIdle();
  plugin.Shutdown();
  EXPECT_TRUE(host.faults().empty()) << ::testing::PrintToString(host.faults());
}

}  // namespace
}  // namespace vek
