/*
 * Exercises the base log target: its level and group settings, how it joins and leaves the
 * manager's list, and the table of function pointers through which the same state can be reached.
 * Each entry of that table takes the interface itself as its first argument. Tests that register
 * targets run on a fixture with a new manager and count list entries under its lock. The later
 * tests cover the three console targets that the manager creates, from their initial settings to
 * the text they write.
 */
#include "format_log/log_target.h"

#include <gtest/gtest.h>

#include <string>

#include "format_log/console_log_targets.h"
#include "format_log/log_manager.h"
#include "format_log/plugin_log.h"
#include "tests/support/log_capture.h"

namespace vek {
namespace {

using testing_support::FreshLogManagerTest;
using testing_support::RecordingLogTarget;

using LogTargetTest = FreshLogManagerTest;

size_t Occurrences(const LogTargetInterface* target) {
  // The lock is held until the function returns, since a change to the list by another thread
  // would invalidate the iteration.
  LogManagerLock hold;
  size_t count = 0;
  for (const LogTargetInterface* registered : hold.manager()->targets) {
    // Entries are counted and not just looked for, because the list can hold the same target more
    // than once.
    if (registered == target) ++count;
  }
  return count;
}

TEST(LogTarget, SetGroupsRemovesExcludedBitsFromIncluded) {
  RecordingLogTarget target;
  struct Case {
    uint64_t on, off, included, excluded;
  };
  // Excluded bits win: with on 3 and off 1, the included mask is 3 & ~1 = 2. On 1 and off 1 leaves
  // an included mask of 0, which for delivery means every group that is not excluded, not none.
  const Case cases[] = {{3, 1, 2, 1}, {0, 0, 0, 0}, {1, 1, 0, 1}, {~0ull, 4, ~4ull, 4}};
  for (const Case& c : cases) {
    target.SetGroups(c.on, c.off);
    EXPECT_EQ(target.IncludedGroups(), c.included);
    EXPECT_EQ(target.ExcludedGroups(), c.excluded);
    // The interface has to report the same masks as the methods, as both work on one state.
    LogTargetInterface* face = target.Interface();
    EXPECT_EQ(face->getIncludedGroups(face), c.included);
    EXPECT_EQ(face->getExcludedGroups(face), c.excluded);
  }
}

TEST(LogTarget, DefaultsAndInterfaceEntries) {
  RecordingLogTarget target("Mine");
  LogTargetInterface* face = target.Interface();
  EXPECT_EQ(face->available(face), 1);
  EXPECT_EQ(face->getLevel(face), 1);
  EXPECT_EQ(face->getIncludedGroups(face), 0u);
  EXPECT_EQ(face->getExcludedGroups(face), 0u);
  EXPECT_STREQ(face->name(face), "Mine");
  EXPECT_STREQ(face->format(face), "#D| #L| #G| #M");
  EXPECT_FALSE(face->isEnabled(face));
  face->setLevel(face, 3);
  EXPECT_EQ(target.Level(), 3);
  // 6 without the excluded 2 leaves 4, so the entry applies the same rule as the method.
  face->setGroups(face, 6, 2);
  EXPECT_EQ(target.IncludedGroups(), 4u);
}

// A target that leaves its write entry as the base has it.
class SilentTarget : public LogTarget {
 public:
  // The counter shows whether a call through the interface got as far as this override.
  bool Write(const LogRecord&) override {
    ++writes;
    return true;
  }
  int writes = 0;
};

TEST_F(LogTargetTest, BaseWriteEntryWritesNothingUntilATargetUsesItsVirtualWrite) {
  SilentTarget silent;
  LogTargetInterface* face = silent.Interface();
  const LogRecord record{{}, 3, 0, "m"};
  // Overriding the virtual method is not enough. The base entry returns false without calling it,
  // so a derived target has to point its write entry at its own method, as the recording target
  // does.
  EXPECT_FALSE(face->write(face, record));
  EXPECT_EQ(silent.writes, 0);

  RecordingLogTarget recording;
  LogTargetInterface* recordingFace = recording.Interface();
  // The call goes straight to the target, so neither the manager nor a level or group filter takes
  // part.
  EXPECT_TRUE(recordingFace->write(recordingFace, record));
  EXPECT_EQ(recording.Messages(), std::vector<std::string>{"m"});
}

TEST_F(LogTargetTest, ConfigureSetsEverythingAndRegistersOnce) {
  SilenceConsoleTargets();
  RecordingLogTarget target;
  // GEN is given in both masks, so it remains only in the excluded one and DBG is the single
  // included group.
  target.Configure({2, kLogGroupDbg | kLogGroupGen, kLogGroupGen, "#L #M"});
  EXPECT_TRUE(target.IsRegistered());
  EXPECT_EQ(target.Level(), 2);
  EXPECT_EQ(target.IncludedGroups(), kLogGroupDbg);
  EXPECT_EQ(target.ExcludedGroups(), kLogGroupGen);
  EXPECT_STREQ(target.GetFormat(), "#L #M");
  // The second call replaces level, masks and format together and finds the target already
  // registered, so the list keeps one entry.
  target.Configure({0, 0, 0, "#M"});
  EXPECT_EQ(Occurrences(target.Interface()), 1u);
  EXPECT_STREQ(target.GetFormat(), "#M");
}

TEST_F(LogTargetTest, EnableTwiceAddsOnceAndDisableRemovesEveryOccurrence) {
  RecordingLogTarget target;
  LogTargetInterface* face = target.Interface();
  // Enabling checks for an existing entry first, while adding through the manager's table, further
  // down, does not.
  face->enable(face);
  face->enable(face);
  EXPECT_EQ(Occurrences(face), 1u);
  GetLogApi()->AddTarget(face);  // a duplicate the manager's table allows
  EXPECT_EQ(Occurrences(face), 2u);
  face->disable(face);
  EXPECT_EQ(Occurrences(face), 0u);
  EXPECT_FALSE(face->isEnabled(face));
  face->disable(face);  // not registered: nothing
  EXPECT_EQ(Occurrences(face), 0u);
}

TEST_F(LogTargetTest, RegisteredTargetLeavesTheManagerWhenDestroyed) {
  SilenceConsoleTargets();
  {
    SilentTarget target;
    target.Register();
    EXPECT_EQ(Occurrences(target.Interface()), 1u);
  }
  // The derived class has no destructor code, so the base takes the target off the list. An entry
  // left behind would be a dangling pointer that the next logged line calls through.
  EXPECT_TRUE(CurrentLogManager()->targets.empty());
  PluginLog(kLogLevelAlways, 0, 0, "no target left to reach");
}

TEST_F(LogTargetTest, DetachUnregisters) {
  RecordingLogTarget target;
  target.ConfigureAll();
  // Detaching leaves the object alive and usable; only its place in the manager's list is gone.
  target.Detach();
  EXPECT_FALSE(target.IsRegistered());
  EXPECT_EQ(Occurrences(target.Interface()), 0u);
}

TEST_F(LogTargetTest, ConsoleTargetsAsTheManagerCreatesThem) {
  LogManager* manager = CurrentLogManager();
  struct Case {
    LogTarget* target;
    const char* name;
    uint64_t included, excluded;
    const char* format;
    bool registered;
  };
  // The two standard streams exclude each other's group, so a line with both DBG and GEN reaches
  // neither. The debugger console excludes nothing and takes it through DBG.
  const Case cases[] = {
      {&manager->stdErrTarget, "StdErrLogTarget", kLogGroupDbg, kLogGroupGen, "#E(#T): #L| #M",
       true},
      {&manager->stdOutTarget, "StdOutLogTarget", kLogGroupGen, kLogGroupDbg, "#M", false},
      {&manager->debuggerTarget, "DebuggerConsoleLogTarget", kLogGroupDbg, 0, "#E(#T): #L| #M",
       true},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.target->Name(), c.name);
    EXPECT_EQ(c.target->Level(), 1) << c.name;
    EXPECT_EQ(c.target->IncludedGroups(), c.included) << c.name;
    EXPECT_EQ(c.target->ExcludedGroups(), c.excluded) << c.name;
    EXPECT_STREQ(c.target->GetFormat(), c.format) << c.name;
    EXPECT_EQ(c.target->IsRegistered(), c.registered) << c.name;
  }
  EXPECT_EQ(manager->stdOutTarget.flushAfterWrite, 0u);
  // Standard error, then the debugger console.
  ASSERT_EQ(manager->targets.size(), 2u);
  EXPECT_EQ(manager->targets[0], manager->stdErrTarget.Interface());
  EXPECT_EQ(manager->targets[1], manager->debuggerTarget.Interface());
}

TEST_F(LogTargetTest, StandardOutputTargetWritesGeneralLinesOnceEnabled) {
  LogTargetInterface* out = GetLogApi()->StdOutTarget();
  out->enable(out);
  // With the manager's threshold at 0, the first line gets past the manager and is stopped by the
  // target's own level of 1.
  GetLogApi()->SetLevel(0);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  PluginLog(kLogLevelOkay, kLogGroupGen, 0, "below the target's level");
  PluginLog(kLogLevelWarn, kLogGroupGen, 0, "game state %d ignored", 7);
  PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "debug only");
  // This target does not flush after a write, so buffered text is pushed out before the capture is
  // read.
  CurrentLogManager()->stdOutTarget.Flush();
  const std::string text = ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "game state 7 ignored\n");
}

TEST_F(LogTargetTest, DisabledConsoleTargetsWriteNothing) {
  testing_support::DebuggerConsoleCapture debugger;
  // Silencing takes the targets off the list, so even a line of the highest level in an included
  // group has nowhere to go.
  SilenceConsoleTargets();
  ::testing::internal::CaptureStderr();
  PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "nowhere");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(debugger.Text(), "");
}

TEST_F(LogTargetTest, ConsoleLineUsesTheTargetsFormat) {
  testing_support::DebuggerConsoleCapture debugger;
  SilenceConsoleTargets();
  DebuggerConsoleLogTarget& target = CurrentLogManager()->debuggerTarget;
  // Configuring registers the silenced target again, this time with no group limits and a format
  // that shows where each part begins and ends.
  target.Configure({0, 0, 0, "<#L|#G|#M>"});
  PluginLog(kLogLevelWarn, kLogGroupDbg | kLogGroupNet, 0, "hello");
  PluginLog(kLogLevelWarn, 0, 0, "line\n");
  // The second line has no groups, so nothing stands between the bars. Its message ends with a
  // newline, but the format adds '>' after it; the formatter looks at the end of the whole line
  // and so adds another newline.
  EXPECT_EQ(debugger.Text(), "<  WARN|DBG;NET|hello>\n<  WARN||line\n>\n");
}

}  // namespace
}  // namespace vek
