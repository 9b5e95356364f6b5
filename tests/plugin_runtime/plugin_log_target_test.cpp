/*
 * Checks the path of a log line to the host and the counting of log manager references. PluginLog
 * gives the line to the manager, which passes it to the configured PluginLogTarget, which calls
 * the log entry of the host's table. The target can be found in the manager from Configure until
 * its destructor runs. The manager itself stays while a LogManagerReference holds it.
 */
#include "plugin_runtime/plugin_log_target.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format_log/log_manager.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/log_manager_reference.h"
#include "tests/support/log_capture.h"

namespace vek {
namespace {

using testing_support::FreshLogManagerTest;

// A host function table whose log entry records what it receives.
struct LoggingTable : HostFunctionTable {
  std::vector<std::pair<uint32_t, std::string>> lines;

  LoggingTable() : HostFunctionTable{} {
    // The cast is valid because the target is given the address of a LoggingTable. The message is
    // copied into a string, so nothing depends on the pointer after the call.
    log = [](HostFunctionTable* self, uint32_t level, const char* message) {
      static_cast<LoggingTable*>(self)->lines.emplace_back(level, message);
    };
  }
};

using PluginLogTargetTest = FreshLogManagerTest;

TEST_F(PluginLogTargetTest, HandsLevelAndUndecoratedMessageToTheHost) {
  SilenceConsoleTargets();
  // Okay is level 0, as the expected pairs show, so the manager's own level is lowered to match.
  GetLogApi()->SetLevel(0);
  LoggingTable host;
  {
    // The host is declared outside this scope, so the table outlives the target that points to it.
    PluginLogTarget target(&host);
    EXPECT_STREQ(target.Name(), "PluginLogTarget");
    target.Configure({0, 0, 0, kDefaultLogLineFormat});
    EXPECT_EQ(GetLogApi()->FindTarget("PluginLogTarget"), target.Interface());

    PluginLog(kLogLevelOkay, kLogGroupGen, 0, "okay %d", 1);
    PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "always %s", "two");
  }
  // Destroying the target took it out of the manager: this line reaches nobody.
  EXPECT_EQ(GetLogApi()->FindTarget("PluginLogTarget"), nullptr);
  PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "after");

  const std::vector<std::pair<uint32_t, std::string>> expected = {{0, "okay 1"}, {3, "always two"}};
  EXPECT_EQ(host.lines, expected);
}

TEST(LogManagerReference, HoldsTheManagerWhileItLives) {
  // Without the fresh-manager fixture the starting count is unknown, so the checks are relative to
  // it.
  const uint32_t before = LogReferenceCount();
  {
    LogManagerReference first;
    LogManagerReference second;
    EXPECT_EQ(LogReferenceCount(), before + 2);
    EXPECT_NE(CurrentLogManager(), nullptr);
  }
  EXPECT_EQ(LogReferenceCount(), before);
  // The manager must be gone only if nobody else held a reference before.
  if (before == 0) {
    EXPECT_EQ(CurrentLogManager(), nullptr);
  }
}

}  // namespace
}  // namespace vek
