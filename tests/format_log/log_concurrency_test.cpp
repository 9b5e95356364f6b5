// Several threads log while others enable, disable, configure, create and destroy targets.
// Run under the sanitizer builds, this checks the locking of the manager and its targets.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "format_log/log_manager.h"
#include "format_log/plugin_log.h"
#include "tests/support/log_capture.h"

namespace vek {
namespace {

using testing_support::DebuggerConsoleCapture;
using testing_support::FreshLogManagerTest;
using testing_support::RecordingLogTarget;

using LogConcurrencyTest = FreshLogManagerTest;

// Six threads write 2000 lines each, so 12000 lines in all are followed from the logging call to
// the targets.
TEST_F(LogConcurrencyTest, LinesStayWholeWhileTargetsComeAndGo) {
  constexpr int kThreads = 6;
  constexpr int kLinesPerThread = 2000;
  SilenceConsoleTargets();
  DebuggerConsoleCapture debugger;
  // The loggers use levels i % 4, that is 0 to 3. With a threshold above 0 the manager would drop
  // the level 0 quarter and the count below would fall short.
  GetLogApi()->SetLevel(0);

  // This target stays registered throughout, so it has to receive every line. The toggled one
  // comes and goes and may miss lines.
  RecordingLogTarget steady("steady");
  steady.ConfigureAll();
  RecordingLogTarget toggled("toggled");

  std::atomic<bool> stop{false};
  std::vector<std::thread> togglers;
  togglers.emplace_back([&] {
    while (!stop.load()) {
      toggled.Configure({0, kLogGroupDbg, kLogGroupXtr, "#M"});
      LogTargetInterface* face = toggled.Interface();
      face->setLevel(face, 1);
      face->disable(face);
      face->enable(face);
      toggled.Detach();
    }
  });
  togglers.emplace_back([&] {
    LogTargetInterface* console = GetLogApi()->DebuggerTarget();
    while (!stop.load()) {
      console->enable(console);
      // The lookup walks the target list while the other thread changes it; the steady target must
      // be found at each moment.
      EXPECT_NE(GetLogApi()->FindTarget("steady"), nullptr);
      console->disable(console);
      RecordingLogTarget passing("passing");
      passing.ConfigureAll();
      // Destroyed while registered: it leaves the manager on the way out.
    }
  });

  std::vector<std::thread> loggers;
  for (int t = 0; t < kThreads; ++t) {
    loggers.emplace_back([t] {
      for (int i = 0; i < kLinesPerThread; ++i) {
        PluginLog(i % 4, kLogGroupDbg, 0, "thread %d line %d", t, i);
      }
    });
  }
  // The loggers are joined before the flag is set, so targets keep changing for as long as lines
  // are written. All threads end before the locals they capture by reference are read.
  for (std::thread& logger : loggers) logger.join();
  stop.store(true);
  for (std::thread& toggler : togglers) toggler.join();

  const std::vector<std::string> messages = steady.Messages();
  ASSERT_EQ(messages.size(), static_cast<size_t>(kThreads * kLinesPerThread));
  std::set<std::string> distinct(messages.begin(), messages.end());
  // Thread and line number make each message unique, so equal sizes prove that no line came twice.
  EXPECT_EQ(distinct.size(), messages.size());
  for (int t = 0; t < kThreads; ++t) {
    char last[64];
    snprintf(last, sizeof last, "thread %d line %d", t, kLinesPerThread - 1);
    EXPECT_EQ(distinct.count(last), 1u) << last;
  }
  // The toggled target may hold only some of the lines, but each must be one that the steady
  // target also received unchanged.
  for (const std::string& line : toggled.Messages()) {
    EXPECT_EQ(distinct.count(line), 1u) << line;
  }
  // Every debugger-console line is whole: "#E(#T): #L| #M" and one newline.
  const std::string console = debugger.Text();
  size_t start = 0;
  while (start < console.size()) {
    const size_t end = console.find('\n', start);
    // Stopping here matters for the loop too: npos + 1 wraps to 0 and the walk would start again.
    ASSERT_NE(end, std::string::npos);
    const std::string line = console.substr(start, end - start);
    EXPECT_NE(line.find("| thread "), std::string::npos) << line;
    start = end + 1;
  }
  // Level 1 occurs when i % 4 is 1, which is 500 lines a thread and 3000 in all. A lost update of
  // the counter would show here.
  EXPECT_EQ(CurrentLogManager()->warningCount,
            static_cast<uint32_t>(kThreads * kLinesPerThread / 4));
}

}  // namespace
}  // namespace vek
