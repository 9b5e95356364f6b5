/*
 * Sends lines through the logging call and checks which of them the manager passes on, by
 * threshold, excluded groups and its disabled state, and which the registered targets then accept.
 * Most tests run on a fixture that supplies a new manager holding one reference, silence the
 * console targets and read results from a recording target. The lifetime tests count references by
 * hand, since the manager is shared by the process and has to be gone before and after them. The
 * last tests cover the function table and the tag slots.
 */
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
  // The thread id is that of the caller, so the text matches only lines logged on the same thread.
  return std::string(LogModuleName()) + "(" + thread + "): " + LogLevelName(level) + "| " +
         message + "\n";
}

using LogManagerTest = FreshLogManagerTest;

TEST_F(LogManagerTest, InitialConfigurationSendsDbgLinesToStdErrAndDebuggerConsole) {
  DebuggerConsoleCapture debugger;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  // The first line falls to the threshold of 1 and the last to the manager's excluded group. The
  // "GEN" line passes the manager, but neither registered console target takes it.
  PluginLog(kLogLevelOkay, kLogGroupDbg, 0, "dropped: below the threshold");
  PluginLog(kLogLevelWarn, kLogGroupDbg, 0, "warn %d", 1);
  PluginLog(kLogLevelAlways, 0, 0, "no group");
  PluginLog(kLogLevelAlways, kLogGroupGen, 0, "general");
  PluginLog(kLogLevelAlways, kLogGroupXtr, 0, "excluded by the manager");
  // Both captures end before the first expectation, because gtest prints failures to standard
  // output and they would be swallowed.
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();

  // A line without groups reaches a target even though that target includes only "DBG".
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
  // The one reference belongs to the fixture, as this test takes none.
  EXPECT_EQ(LogReferenceCount(), 1u);
  EXPECT_STREQ(LogModuleName(), "format_log_tests");
}

TEST_F(LogManagerTest, ManagerDropsLinesByThresholdGroupsAndDisabledState) {
  SilenceConsoleTargets();
  RecordingLogTarget target;
  // The target accepts every level and group used here, so the manager's own rules alone decide
  // the result.
  target.ConfigureAll();
  const LogApi* api = GetLogApi();
  struct Case {
    int32_t threshold;
    uint64_t excluded;
    bool disabled;
    int32_t level;
    uint64_t groups;
    bool passes;
  };
  // One excluded bit drops a line even when its other groups are allowed, as with XTR and DBG
  // together. Levels compare as signed numbers, so -1 stays below a threshold of 2. Bit 40 checks
  // that the upper half of the mask counts too.
  const Case cases[] = {
      {1, kLogGroupXtr, false, 0, kLogGroupDbg, false},
      {1, kLogGroupXtr, false, 1, kLogGroupDbg, true},
      {0, kLogGroupXtr, false, 0, kLogGroupGen, true},
      {0, kLogGroupXtr, false, 3, kLogGroupXtr, false},
      {0, kLogGroupXtr, false, 3, kLogGroupXtr | kLogGroupDbg, false},
      {0, ~0ull, false, 3, 0, true},  // no group is never excluded
      {0, ~0ull, false, 3, 1ull << 40, false},
      {0, 0, true, 3, 0, false},
      {2, 0, false, 1, 0, false},
      {2, 0, false, -1, 0, false},
      {0, 0, false, 0, 0, true},
  };
  for (const Case& c : cases) {
    target.Clear();
    api->SetLevel(c.threshold);
    api->SetGroupMask(c.excluded);
    if (c.disabled) api->Disable();
    // The 64-bit mask travels as two 32-bit words. For 1 << 40 the low word is 0 and the high word
    // is 0x100.
    PluginLog(c.level, static_cast<uint32_t>(c.groups), static_cast<uint32_t>(c.groups >> 32),
              "line");
    // Enabling after each case keeps the disabled state from reaching the cases that follow.
    api->Enable();
    EXPECT_EQ(target.Lines().size(), c.passes ? 1u : 0u)
        << "threshold " << c.threshold << " excluded " << c.excluded << " level " << c.level
        << " groups " << c.groups;
  }
}

TEST_F(LogManagerTest, TargetsFilterByLevelAndGroups) {
  SilenceConsoleTargets();
  // A threshold of 0 and an empty mask turn off the manager's filtering, so a missing line was
  // refused by the target.
  GetLogApi()->SetLevel(0);
  GetLogApi()->SetGroupMask(0);
  RecordingLogTarget target;
  struct Case {
    int32_t targetLevel;
    uint64_t included;
    uint64_t excluded;
    int32_t level;
    uint64_t groups;
    bool delivered;
  };
  // A line needs just one included group, so GEN with DBG passes a target that includes DBG, but a
  // single excluded group refuses it whatever else it carries. Lines without groups skip both
  // masks and depend on the level alone.
  const Case cases[] = {
      {1, 0, 0, 0, 0, false},
      {1, 0, 0, 1, 0, true},
      {0, 0, 0, 0, kLogGroupNet, true},  // included 0: every group not excluded
      {0, 0, kLogGroupNet, 0, kLogGroupNet, false},
      {0, 0, kLogGroupNet, 0, kLogGroupNet | kLogGroupDbg, false},
      {0, kLogGroupDbg, 0, 0, kLogGroupGen, false},
      {0, kLogGroupDbg, 0, 0, kLogGroupGen | kLogGroupDbg, true},
      {0, kLogGroupDbg, kLogGroupGen, 0, 0, true},  // no group passes every target
      {0, kLogGroupDbg, ~0ull, 0, 0, true},
  };
  for (const Case& c : cases) {
    // Configuring again replaces the settings of the registered target without adding it a second
    // time, so a delivered line still counts once.
    target.Configure({c.targetLevel, c.included, c.excluded, "#M"});
    target.Clear();
    PluginLog(c.level, static_cast<uint32_t>(c.groups), static_cast<uint32_t>(c.groups >> 32),
              "line");
    EXPECT_EQ(target.Lines().size(), c.delivered ? 1u : 0u)
        << "target level " << c.targetLevel << " in " << c.included << " out " << c.excluded
        << " line level " << c.level << " groups " << c.groups;
  }
}

TEST_F(LogManagerTest, RecordCarriesLevelGroupsTimeAndFormattedMessage) {
  SilenceConsoleTargets();
  RecordingLogTarget target;
  target.ConfigureAll();
  // The low word 0x41 leaves out bit 0x4, XTR, which the manager excludes at the start; with it
  // the line would never arrive.
  PluginLog(kLogLevelError, 0x41, 0x2, "%s=%d%%", "n", 5);
  const auto lines = target.Lines();
  // The assertion stops the test before an empty list is indexed.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, kLogLevelError);
  EXPECT_EQ(lines[0].groups, 0x0000000200000041ull);  // low word first
  EXPECT_EQ(lines[0].message, "n=5%");
}

TEST_F(LogManagerTest, LongMessageIsCutAt4095Characters) {
  SilenceConsoleTargets();
  RecordingLogTarget target;
  target.ConfigureAll();
  const std::string text(5000, 'x');
  PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "%s", text.c_str());
  ASSERT_EQ(target.Lines().size(), 1u);
  // An overlong message is shortened and still delivered. The recording target receives the
  // message without a line format, so the limit is that of the message itself.
  EXPECT_EQ(target.Lines()[0].message, text.substr(0, 4095));
}

TEST_F(LogManagerTest, CountsWarningsAndErrors) {
  SilenceConsoleTargets();
  GetLogApi()->SetLevel(0);
  // The list has two lines of level 1 and three of level 2. Levels 0 and 3 raise neither counter,
  // and counting works although no target is registered to receive the lines.
  for (int32_t level : {0, 1, 1, 2, 3, 2, 2}) PluginLog(level, kLogGroupDbg, 0, "x");
  PluginLog(kLogLevelWarn, kLogGroupXtr, 0, "dropped lines are not counted");
  EXPECT_EQ(CurrentLogManager()->warningCount, 2u);
  EXPECT_EQ(CurrentLogManager()->errorCount, 3u);
}

TEST_F(LogManagerTest, AddTargetAppendsDuplicatesAndRemoveTargetRemovesEvery) {
  SilenceConsoleTargets();
  RecordingLogTarget target;
  const LogApi* api = GetLogApi();
  // The level is set directly because configuring would also register the target, and the two
  // additions below would then make three entries.
  target.SetLevel(0);
  api->AddTarget(target.Interface());
  api->AddTarget(target.Interface());
  PluginLog(kLogLevelAlways, 0, 0, "twice");
  // Delivery is once per list entry, so a target listed twice gets the same line twice.
  EXPECT_EQ(target.Lines().size(), 2u);
  api->RemoveTarget(target.Interface());
  PluginLog(kLogLevelAlways, 0, 0, "never");
  // The count stays at 2 because a single removal took out both entries; one left behind would
  // have made it 3.
  EXPECT_EQ(target.Lines().size(), 2u);
}

TEST_F(LogManagerTest, FindTargetFindsRegisteredTargetsByExactName) {
  const LogApi* api = GetLogApi();
  RecordingLogTarget plugin("PluginLogTarget");
  // A target that exists but is not registered cannot be found. Configuring it, two lines on, is
  // what puts it on the list.
  EXPECT_EQ(api->FindTarget("PluginLogTarget"), nullptr);
  plugin.Configure({0, 0, 0, kDefaultLogLineFormat});
  EXPECT_EQ(api->FindTarget("PluginLogTarget"), plugin.Interface());
  // The comparison respects case and needs the full name, so a prefix does not match either.
  EXPECT_EQ(api->FindTarget("pluginlogtarget"), nullptr);
  EXPECT_EQ(api->FindTarget("PluginLog"), nullptr);
  EXPECT_EQ(api->FindTarget(nullptr), nullptr);
  plugin.Interface()->disable(plugin.Interface());
  EXPECT_EQ(api->FindTarget("PluginLogTarget"), nullptr);
}

TEST_F(LogManagerTest, ConsoleTargetInterfacesAreTheManagersOwn) {
  const LogApi* api = GetLogApi();
  LogManager* manager = CurrentLogManager();
  ASSERT_NE(manager, nullptr);
  // The table hands out interfaces of targets that are members of the manager, so these pointers
  // must not be used after its last release.
  EXPECT_EQ(api->StdErrTarget(), manager->stdErrTarget.Interface());
  EXPECT_EQ(api->StdOutTarget(), manager->stdOutTarget.Interface());
  EXPECT_EQ(api->DebuggerTarget(), manager->debuggerTarget.Interface());
  LogTargetInterface* out = api->StdOutTarget();
  EXPECT_STREQ(out->name(out), "StdOutLogTarget");
  EXPECT_FALSE(out->isEnabled(out));
  EXPECT_TRUE(api->StdErrTarget()->isEnabled(api->StdErrTarget()));
}

TEST_F(LogManagerTest, FlagEntriesSetAndClearTheFlag) {
  GetLogApi()->SetFlag();
  EXPECT_TRUE(CurrentLogManager()->flag);
  GetLogApi()->ClearFlag();
  EXPECT_FALSE(CurrentLogManager()->flag);
}

TEST(LogManagerLifetime, ReferencesKeepTheManagerUntilTheLastRelease) {
  const LogApi* api = GetLogApi();
  // A manager created by logging alone has a count of 0. This pair takes the count to 1 and back
  // to 0, and reaching 0 that way ends the manager.
  api->AddRef();
  api->Release();  // ends a manager left by an earlier line
  ASSERT_EQ(CurrentLogManager(), nullptr);
  api->AddRef();
  LogManager* manager = CurrentLogManager();
  ASSERT_NE(manager, nullptr);
  // A further reference leaves the existing manager in place. The count is now 2, so it takes two
  // releases to end it.
  api->AddRef();
  EXPECT_EQ(CurrentLogManager(), manager);
  api->Release();
  EXPECT_EQ(CurrentLogManager(), manager);
  EXPECT_EQ(LogReferenceCount(), 1u);
  api->Release();
  EXPECT_EQ(CurrentLogManager(), nullptr);
  EXPECT_EQ(LogReferenceCount(), 0u);
  api->Release();  // one too many: the count stays at 0
  EXPECT_EQ(LogReferenceCount(), 0u);
  // Had the extra release wrapped the unsigned count, this reference would bring it back to 0 and
  // not to 1. The new manager and its end after one release show that counting still works.
  api->AddRef();
  EXPECT_NE(CurrentLogManager(), nullptr);
  api->Release();
  EXPECT_EQ(CurrentLogManager(), nullptr);
}

TEST(LogManagerLifetime, LastReleaseUnregistersEveryTarget) {
  const LogApi* api = GetLogApi();
  api->AddRef();
  // These targets outlive the manager, which goes away before they leave scope.
  RecordingLogTarget first("first");
  RecordingLogTarget second("second");
  first.ConfigureAll();
  second.ConfigureAll();
  api->Release();
  EXPECT_EQ(CurrentLogManager(), nullptr);
  // The targets have to learn of the manager's end, as their state is asked for, and their
  // destructors run, when there is no manager left.
  EXPECT_FALSE(first.IsRegistered());
  EXPECT_FALSE(second.IsRegistered());
}

TEST(LogManagerLifetime, LoggingWithoutManagerCreatesOne) {
  const LogApi* api = GetLogApi();
  api->AddRef();
  api->Release();
  ASSERT_EQ(CurrentLogManager(), nullptr);
  ::testing::internal::CaptureStderr();
  PluginLog(kLogLevelWarn, kLogGroupDbg, 0, "first line");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Logging creates the manager without taking a reference, so the count stays at 0 while the
  // manager exists. It starts with the usual console targets, which is why the line reaches
  // standard error.
  EXPECT_NE(CurrentLogManager(), nullptr);
  EXPECT_EQ(err, ConsoleLine(kLogLevelWarn, "first line"));
  EXPECT_EQ(LogReferenceCount(), 0u);
  // The pair ends the manager that holds no reference, so it does not carry over into a later
  // test.
  api->AddRef();
  api->Release();
  EXPECT_EQ(CurrentLogManager(), nullptr);
}

TEST(LogApiTable, EntriesInOrder) {
  const LogApi* api = GetLogApi();
  // Adding or removing an entry stops the build here. The loop below reads the table as an array
  // of 26 pointers and its bound has to change along with this number.
  static_assert(sizeof(LogApi) == 26 * sizeof(void*));
  EXPECT_EQ(api->GroupMaskFromTag, &LogGroupMaskFromTag);
  EXPECT_EQ(api->FormatLogGroups, &FormatLogGroups);
  EXPECT_EQ(api->FormatLogLine, &FormatLogLine);
  EXPECT_EQ(api->LogLevelName, &LogLevelName);
  EXPECT_EQ(api->LogModuleName, &LogModuleName);
  EXPECT_EQ(api->LogLocalTime, &LogLocalTime);
  EXPECT_EQ(api->FormatLogTimestamp, &FormatLogTimestamp);
  EXPECT_EQ(api->FormatLogFileTimestamp, &FormatLogFileTimestamp);
  void* const* entries = reinterpret_cast<void* const*>(api);
  for (int i = 0; i < 26; ++i) EXPECT_NE(entries[i], nullptr) << i;
}

// The tag table is process-wide: these run in a child process each.
TEST(LogGroupTagsDeathTest, RegisteringTagsFillsSlotsFromEight) {
  // In this style gtest starts the test program again for the child, so the tag table begins as it
  // is after loading.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = LogGroupMaskFromTag("DBG") == 1 && LogGroupMaskFromTag("TST") == 0x80 &&
                  LogGroupMaskFromTag("LOC") == 0x100 && LogGroupMaskFromTag("LOCATION") == 0x100 &&
                  LogGroupMaskFromTag("NEW") == 0x200 && LogGroupMaskFromTag("NEW") == 0x200 &&
                  LogGroupMaskFromTag("DB") == 0x400;
        char groups[64];
        FormatLogGroups(groups, sizeof groups, 0x701 | (1ull << 20));
        ok = ok && std::string(groups) == "DBG;LOC;NEW;DB;???";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(LogGroupTagsDeathTest, SlotsFromSixtyFourHaveNoMaskAndIndexWrapsAt256) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Slots already taken (tags registered at load) are skipped: the first "???" is next.
        uint32_t next = 8;
        char tag[4];
        for (LogGroupTagOfSlot(next, tag); std::string(tag) != "???";
             LogGroupTagOfSlot(next, tag)) {
          // The search ends at the first slot that has no tag yet, so the test does not depend on
          // how many tags were registered at load.
          ++next;
        }
        bool ok = next < 64;
        uint64_t last = 0;
        for (uint32_t i = next; i < 256; ++i) {
          // Zero padding gives three characters for each number, "008" up to "255", so no two tags
          // are equal and each call takes the next slot.
          snprintf(tag, sizeof tag, "%03u", i);
          last = LogGroupMaskFromTag(tag);
          // A mask has 64 bits, so slots 0 to 63 map to 1 << i and later slots give 0. The tag is
          // still stored there: "200" is found again below with mask 0 and takes no new slot.
          ok = ok && last == (i < 64 ? 1ull << i : 0);
        }
        ok = ok && last == 0 && LogGroupMaskFromTag("200") == 0;
        // The 257th slot wraps to slot 0 and takes its place.
        ok = ok && LogGroupMaskFromTag("WRP") == 1;
        LogGroupTagOfSlot(0, tag);
        ok = ok && std::string(tag) == "WRP" && LogGroupMaskFromTag("WRP") == 1;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vek
