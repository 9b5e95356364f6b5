// The full session shipped with the development host, run a hundred times in one process
// against one loaded plugin: every run meets every expectation, each starts a game, and the
// runs after the first leave the plugin's live memory where the first left it. (Each shipped
// script also runs on its own through the program, as a test of its own.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/session_runner.h"
#include "host/session_script.h"

namespace vek {
namespace {

using ::testing::IsEmpty;

std::string ReadSessionScript(const std::string& name) {
  std::ifstream file(std::string(VEK_SESSIONS_DIR) + "/" + name);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ShippedSessions, AHundredFullSessionsLeaveThePluginsLiveBytesWhereTheFirstLeftThem) {
  std::vector<std::string> failures;
  DevTeamBuilderSession session(
      [&failures](const std::string& line) {
        if (line.find("FAILED") != std::string::npos || line.find("FAULT") != std::string::npos) {
          failures.push_back(line);
        }
      },
      {});
  ASSERT_TRUE(session.Start(VEK_TEAM_BUILDER_PLUGIN_PATH));
  const SessionScript full = ParseSessionScript(ReadSessionScript("full.session"));
  ASSERT_THAT(full.errors, IsEmpty());
  ASSERT_FALSE(full.commands.empty());
  // The game is over before the next premade: the client stops running it.
  const SessionScript gameOver = ParseSessionScript("game-client stop\n");

  constexpr int kRuns = 100;
  uint64_t afterFirst = 0;
  for (int run = 1; run <= kRuns; ++run) {
    ASSERT_TRUE(session.RunScript(full, "full.session")) << "run " << run << ": " << ::testing::PrintToString(failures);
    ASSERT_TRUE(session.RunScript(gameOver, "game over"));
    if (run == 1) afterFirst = PluginLiveBytes(session.MemoryStats());
  }
  const uint64_t afterLast = PluginLiveBytes(session.MemoryStats());
  EXPECT_EQ(session.world().teamBuilder.GamesStarted(), static_cast<uint32_t>(kRuns));
  const int64_t growth = static_cast<int64_t>(afterLast) - static_cast<int64_t>(afterFirst);
  EXPECT_LE(growth, 4096) << "live bytes after the first run " << afterFirst << ", after the last "
                          << afterLast;
  EXPECT_GE(growth, -4096) << "live bytes after the first run " << afterFirst
                           << ", after the last " << afterLast;
  EXPECT_TRUE(session.Finish());
  EXPECT_THAT(failures, IsEmpty());
}

}  // namespace
}  // namespace vek
