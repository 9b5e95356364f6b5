// The platform stand-ins behind log lines: executable path, clock, thread id and the
// debugger console.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/debugger_console.h"
#include "platform/executable_path.h"
#include "platform/high_resolution_clock.h"
#include "platform/thread_id.h"
#include "tests/support/log_capture.h"

namespace vek {
namespace {

// The returned length leaves out the terminator. Only the part after the last '/' is compared,
// since the directory depends on where the program was built.
TEST(ExecutablePath, NamesThisProgramAndFitsTheRoom) {
  char path[1024];
  const uint32_t length = platform::ReadExecutablePath(path, sizeof path);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::string(path).size(), length);
  EXPECT_EQ(std::string(path).substr(std::string(path).rfind('/') + 1), "format_log_tests");
  char small[5];
  // Five bytes hold four characters and the terminator. The result is the count written, not the
  // length of the full path.
  EXPECT_EQ(platform::ReadExecutablePath(small, sizeof small), 4u);
  EXPECT_EQ(std::string(small), std::string(path).substr(0, 4));
  EXPECT_EQ(platform::ReadExecutablePath(small, 0), 0u);
}

TEST(HighResolutionClock, NeverGoesBack) {
  // The frequency makes one tick of the counter a nanosecond.
  EXPECT_EQ(platform::HighResolutionFrequency(), 1000000000u);
  uint64_t previous = platform::HighResolutionCounter();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t now = platform::HighResolutionCounter();
    // Equal values are allowed, because two reads can fall on the same tick.
    EXPECT_GE(now, previous);
    previous = now;
  }
}

TEST(ThreadId, DiffersBetweenThreadsAndStaysPerThread) {
  const uint32_t mine = platform::CurrentThreadId();
  EXPECT_EQ(platform::CurrentThreadId(), mine);
  // Starting from the same value means the test passes only if the thread really stored a
  // different id.
  uint32_t other = mine;
  std::thread([&] { other = platform::CurrentThreadId(); }).join();
  EXPECT_NE(other, mine);
  EXPECT_NE(mine, 0u);
}

TEST(DebuggerConsole, EmptyByDefaultAndCapturable) {
  // Without a sink the text is dropped, and the capture started afterwards does not see it.
  platform::WriteDebuggerConsole("goes nowhere");
  {
    testing_support::DebuggerConsoleCapture capture;
    platform::WriteDebuggerConsole("one ");
    platform::WriteDebuggerConsole(nullptr);
    platform::WriteDebuggerConsole("two");
    EXPECT_EQ(capture.Text(), "one two");
    {
      // An inner capture takes over the output and gives it back when it ends. The outer one
      // therefore gets "!" but never "inner".
      testing_support::DebuggerConsoleCapture inner;
      platform::WriteDebuggerConsole("inner");
      EXPECT_EQ(inner.Text(), "inner");
    }
    platform::WriteDebuggerConsole("!");
    EXPECT_EQ(capture.Text(), "one two!");
  }
  // The value is set to something other than null first, so a null afterwards was written by the
  // call. The null results also show that the captures restored the initial state.
  void* user = reinterpret_cast<void*>(1);
  EXPECT_EQ(platform::SetDebuggerConsoleSink(nullptr, nullptr, &user), nullptr);
  EXPECT_EQ(user, nullptr);
}

}  // namespace
}  // namespace vek
