#include "format_log/log_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "format_log/log_group_tags.h"
#include "format_log/log_line.h"
#include "format_log/plugin_log.h"
#include "platform/thread_id.h"
#include "tests/support/log_capture.h"

namespace vek {
namespace {

using testing_support::DebuggerConsoleCapture;
using testing_support::FreshLogManagerTest;
using testing_support::RecordedLine;
using testing_support::RecordingLogTarget;

// A console line of this thread in the format "#E(#T): #L| #M".
std::string ConsoleLine(int32_t level, const std::string& message) {
  char thread[32];
  snprintf(thread, sizeof thread, "%p",
           reinterpret_cast<void*>(static_cast<uintptr_t>(platform::CurrentThreadId())));
  return std::string(LogModuleName()) + "(" + thread + "): " + LogLevelName(level) + "| " +
         message + "\n";
}

using LogManagerTest = FreshLogManagerTest;

TEST_F(LogManagerTest, InitialConfigurationSendsDbgLinesToStdErrAndDebuggerConsole) {
  DebuggerConsoleCapture debugger;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  PluginLog(kLogLevelOkay, kLogGroupDbg, 0, "dropped: below the threshold");
  PluginLog(kLogLevelWarn, kLogGroupDbg, 0, "warn %d", 1);
  PluginLog(kLogLevelAlways, 0, 0, "no group");
  PluginLog(kLogLevelAlways, kLogGroupGen, 0, "general");
  PluginLog(kLogLevelAlways, kLogGroupXtr, 0, "excluded by the manager");
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(err, ConsoleLine(kLogLevelWarn, "warn 1") + ConsoleLine(kLogLevelAlways, "no group"));
  // The debugger console includes "DBG" and excludes nothing: "GEN" is not among its groups.
  EXPECT_EQ(debugger.Text(),
            ConsoleLine(kLogLevelWarn, "warn 1") + ConsoleLine(kLogLevelAlways, "no group"));
  EXPECT_EQ(out, "");  // the standard-output target exists but is not registered
  EXPECT_EQ(GetLogApi()->FindTarget("StdOutLogTarget"), nullptr);
  EXPECT_NE(GetLogApi()->FindTarget("StdErrLogTarget"), nullptr);
  EXPECT_NE(GetLogApi()->FindTarget("DebuggerConsoleLogTarget"), nullptr);
}

TEST_F(LogManagerTest, InitialSettings) {
  const LogApi* api = GetLogApi();
  EXPECT_EQ(api->available(), 1);
  EXPECT_EQ(api->GetLevel(), 1);
  EXPECT_EQ(api->GetGroupMask(), kLogGroupXtr);
  EXPECT_EQ(LogReferenceCount(), 1u);
  EXPECT_STREQ(LogModuleName(), "format_log_tests");
}

}  // namespace
}  // namespace vek
