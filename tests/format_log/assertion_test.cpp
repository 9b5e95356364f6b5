/*
 * Tests the assertion report, from its text to the two ways of raising it. FormatAssertionMessage
 * builds the text, AssertFailed logs it and returns, and FatalAssertion writes it to standard
 * error and aborts. The logging tests run on a fresh log manager with a recording target, and the
 * aborting ones in a child process.
 */
#include "format_log/assertion.h"

#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/log_capture.h"

namespace vek {
namespace {

using testing_support::FreshLogManagerTest;
using testing_support::RecordingLogTarget;

TEST(FormatAssertionMessage, GivenPartsInOrder) {
  struct Case {
    const char* expression;
    const char* file;
    int32_t line;
    const char* function;
    const char* description;
    const char* report;
  };
  const Case cases[] = {
      {"ALE-EECF0606", "", 0, "", "", "Assertion failed!\n\nExpression: ALE-EECF0606"},
      {"ALE-6D828C10", nullptr, 0, nullptr, nullptr,
       "Assertion failed!\n\nExpression: ALE-6D828C10"},
      {"x > 0", "a.cpp", 12, "Run", "must be positive",
       "Assertion failed!\n\nFile: a.cpp\nLine: 12\n\nFunction: Run\n\nExpression: x > 0\n\n"
       "Description: must be positive"},
      {"", "", -7, "", "", "Assertion failed!\n\nLine: -7\n\n"},
      {nullptr, nullptr, 0, nullptr, "only this",
       "Assertion failed!\n\n\n\nDescription: only this"},
      {"", "", 0, "", "", "Assertion failed!\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatAssertionMessage(c.expression, c.file, c.line, c.function, c.description),
              c.report);
  }
}

using AssertFailedTest = FreshLogManagerTest;

TEST_F(AssertFailedTest, LogsTheReportAtLevelTwoInGroupDbgAndReturns) {
  SilenceConsoleTargets();
  RecordingLogTarget target;
  target.ConfigureAll();
  AssertFailed("ALE-EECF0606", "", "", 0, "");
  const auto lines = target.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, kLogLevelError);
  EXPECT_EQ(lines[0].groups, kLogGroupDbg);
  EXPECT_EQ(lines[0].message, "Assertion failed!\n\nExpression: ALE-EECF0606");
}

TEST_F(AssertFailedTest, ReportWithFormatCharactersIsLoggedAsText) {
  SilenceConsoleTargets();
  RecordingLogTarget target;
  target.ConfigureAll();
  // The description is the second argument here but the last one of FormatAssertionMessage. Used
  // as a format, the expression would make %n write through an argument that does not exist.
  AssertFailed("%s%n%d", "100%", "", 0, "");
  ASSERT_EQ(target.Lines().size(), 1u);
  EXPECT_EQ(target.Lines()[0].message,
            "Assertion failed!\n\nExpression: %s%n%d\n\nDescription: 100%");
}

TEST(FatalAssertionDeathTest, ReportsOnStandardErrorAndAborts) {
  // This style runs the test program anew for the child, so threads already running here do not
  // disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FatalAssertion("ALE-EECF0606"), ::testing::KilledBySignal(SIGABRT),
              " ERROR\\| Assertion failed!\n\nExpression: ALE-EECF0606\n");
  EXPECT_DEATH(FatalAssertion("ALE-6D828C10"), "Expression: ALE-6D828C10");
}

TEST(FatalAssertionDeathTest, FatalCheckEndsOnlyWhenTheConditionFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Has to return, or the test would end here.
  FatalCheck(true, "ALE-00000000");
  EXPECT_DEATH(FatalCheck(false, "ALE-12345678"), "Expression: ALE-12345678");
}

}  // namespace
}  // namespace vek
