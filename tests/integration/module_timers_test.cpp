// Timers, yields and waits of a module, through the development host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/integration/events_test_fixture.h"

namespace vek::events_test_module {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using ModuleTimersTest = EventsModuleTest;

// The name and delay fields of a startTimer command. It returns a plain map so that a test can add
// fields before sending it, as the nested "then" timer does.
DevValue::Map Timer(const char* name, double delay) {
  return {{"name", DevValue::String(name)}, {"delay", DevValue::Float(delay)}};
}

// Keeps the list's own order, so an ElementsAre check on the result also pins the order in which
// the module reports its ids.
std::vector<uint64_t> Ids(const DevValue& list) {
  std::vector<uint64_t> ids;
  for (const DevValue& id : list.AsArray()) ids.push_back(id.AsUnsigned());
  return ids;
}

TEST_F(ModuleTimersTest, IdsCountFromOneAndFiredTimersLeaveTheTable) {
  const DevValue first = Command("startTimer", Timer("first", 1.0));
  const DevValue second = Command("startTimer", Timer("second", 2.0));
  EXPECT_EQ(Field(first, "id").AsUnsigned(), 1u);
  EXPECT_EQ(Field(second, "id").AsUnsigned(), 2u);
  EXPECT_THAT(Ids(Field(Command("timers"), "ids")), ElementsAre(1u, 2u));

  // AdvanceClock moves by an amount, not to a time: 1.5 passes the first deadline at 1.0 only, and
  // the further 1.0 makes 2.5, past the second at 2.0.
  host.AdvanceClock(1.5);
  EXPECT_THAT(Ids(Field(Command("timers"), "ids")), ElementsAre(2u));
  host.AdvanceClock(1.0);
  const DevValue after = Command("timers");
  EXPECT_THAT(Ids(Field(after, "ids")), IsEmpty());
  EXPECT_EQ(Field(after, "nextId").AsUnsigned(), 3u);  // ids are never reused

  const std::vector<DevValue> fired = EventsNamed(kTimerFiredEvent);
  // Fatal, because the checks below index both entries.
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(Field(fired[0], "name").AsString(), "first");
  // While its callback runs the entry is still in the table; it goes afterwards.
  EXPECT_THAT(Ids(Field(fired[0], "pendingIds")), ElementsAre(1u, 2u));
  EXPECT_EQ(Field(fired[1], "name").AsString(), "second");
}

TEST_F(ModuleTimersTest, NowOrPastDeadlinesAskForZeroDelayAndRunOnALaterTurn) {
  Command("startTimer", Timer("past", -5.0));
  Command("startTimer", Timer("now", 0.0));
  // The delay of -5.0 reaches the host as 0, so a deadline in the past asks for the same as one
  // that is due now.
  EXPECT_THAT(PluginCalls(), ElementsAre("startTimer past 0", "startTimer now 0"));
  // Each timer fired after the reply to the command that started it, at virtual time 0.
  std::vector<std::string> order;
  for (const DevEvent& event : host.events()) {
    if (event.name == kReplyEvent) order.push_back("reply");
    if (event.name == kTimerFiredEvent) order.push_back(Field(event.payload, "name").AsString());
  }
  // "past" stands before the second reply, so it had already run when the second command was
  // handled; it stands after its own reply, so it did not fire inside the command that started it.
  EXPECT_THAT(order, ElementsAre("reply", "past", "reply", "now"));
  EXPECT_EQ(host.Now(), 0.0);
}

TEST_F(ModuleTimersTest, APositiveDelayFiresWhenTheHostClockReachesIt) {
  Command("startTimer", Timer("retry", 3.0));
  const std::vector<DevPendingWork> pending = host.PendingWork();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].label, "timer retry");
  EXPECT_NEAR(pending[0].due, 3.0, 0.05);  // steady-clock time passed between deadline and start

  // Both steps stay clear of the 0.05 tolerance: 2.9 is below the earliest accepted deadline of
  // 2.95, and 2.9 + 0.2 = 3.1 is above the latest of 3.05.
  host.AdvanceClock(2.9);
  EXPECT_THAT(EventsNamed(kTimerFiredEvent), IsEmpty());
  host.AdvanceClock(0.2);
  EXPECT_EQ(EventsNamed(kTimerFiredEvent).size(), 1u);
}

TEST_F(ModuleTimersTest, ACallbackThatStartsATimerKeepsTheNewEntry) {
  DevValue::Map outer = Timer("outer", 0.0);
  outer.emplace_back("then", DevValue::MakeMap(Timer("inner", 1.0)));
  Command("startTimer", std::move(outer));
  // The outer timer fired and started the inner one, whose entry survived the outer's removal.
  EXPECT_THAT(Ids(Field(Command("timers"), "ids")), ElementsAre(2u));
  // The inner timer was started at virtual time 0, so moving the clock by its whole delay is
  // enough to reach it.
  host.AdvanceClock(1.0);
  const std::vector<DevValue> fired = EventsNamed(kTimerFiredEvent);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(Field(fired[1], "name").AsString(), "inner");
  EXPECT_EQ(Field(fired[1], "id").AsUnsigned(), 2u);
  EXPECT_THAT(Ids(Field(Command("timers"), "ids")), IsEmpty());
}

TEST_F(ModuleTimersTest, YieldAnnouncesTheWaitYieldsOnceAndEndsTheWait) {
  Command("yield");
  EXPECT_THAT(PluginCalls(), ElementsAre("beginWait Wait: yield", "yield", "endWait"));
}

TEST_F(ModuleTimersTest, PendingWorkRunsDuringTheYield) {
  // Both commands are delivered in one turn; the timer the first starts is due on the next.
  host.SendEvent(DevEvent{kCommandEvent, DevValue::MakeMap({{"op", DevValue::String("startTimer")},
                                                            {"name", DevValue::String("during")},
                                                            {"delay", DevValue::Float(0.0)}})});
  host.SendEvent(DevEvent{kCommandEvent, DevValue::MakeMap({{"op", DevValue::String("yield")}})});
  // Drops what was recorded so far but not the two queued events, which are delivered by the run
  // that follows.
  host.ClearRecords();
  host.RunUntilIdle();
  // The timer started by the first command is due when the second yields: it runs inside.
  std::vector<std::string> calls;
  for (const DevCall& call : host.calls()) {
    // Other kinds of call are left out, so the expected list holds just the wait, the yield and
    // the timer that runs between them.
    if (call.kind == DevCallKind::kBeginWait || call.kind == DevCallKind::kEndWait ||
        call.kind == DevCallKind::kTimer || call.kind == DevCallKind::kYield) {
      calls.push_back(std::string(DevCallKindName(call.kind)) + " " + call.detail);
    }
  }
  // "yield " and "endWait " end in a space because their detail is empty.
  EXPECT_THAT(calls, ElementsAre("beginWait Wait: yield", "yield ", "timer during", "endWait "));
}

}  // namespace
}  // namespace vek::events_test_module

namespace vek::events_test_module {
namespace {

// Builds its own host instead of using the fixture, because it needs worker threads.
TEST(ModuleTimersThreads, TimersStartedAndFiredOnSeveralHostThreadsAllRunOnce) {
  DevHostOptions options;
  options.workerThreads = 4;
  DevHost host(options);
  DevPlugin plugin = host.LoadLibrary(VEK_EVENTS_TEST_MODULE_PATH, kEntryName);
  ASSERT_TRUE(plugin.loaded()) << plugin.error();
  ASSERT_TRUE(plugin.Init());
  constexpr int kTimers = 200;
  for (int i = 0; i < kTimers; ++i) {
    host.SendEvent(
        DevEvent{kCommandEvent, DevValue::MakeMap({{"op", DevValue::String("startTimer")},
                                                   {"name", DevValue::String("t")},
                                                   {"delay", DevValue::Float(0.0)}})});
    // Mixes in a yield after every tenth timer, from i = 0 to i = 190: 20 yields among 200 timers.
    if (i % 10 == 0) {
      host.SendEvent(
          DevEvent{kCommandEvent, DevValue::MakeMap({{"op", DevValue::String("yield")}})});
    }
  }
  host.RunUntilIdle();
  std::vector<uint64_t> fired;
  for (const DevEvent& event : host.events()) {
    if (event.name == kTimerFiredEvent) fired.push_back(event.payload.Find("id")->AsUnsigned());
  }
  // Several threads may fire the timers in any order, so only the set of ids can be checked.
  std::sort(fired.begin(), fired.end());
  ASSERT_EQ(fired.size(), static_cast<size_t>(kTimers));
  // With exactly 200 sorted ids, a timer that ran twice or never would break the sequence 1 to
  // 200.
  for (int i = 0; i < kTimers; ++i) EXPECT_EQ(fired[i], static_cast<uint64_t>(i + 1));
  // Shut down before the faults are read, so that a fault recorded during the shutdown fails the
  // test too.
  plugin.Shutdown();
  EXPECT_TRUE(host.faults().empty()) << ::testing::PrintToString(host.faults());
}

}  // namespace
}  // namespace vek::events_test_module
