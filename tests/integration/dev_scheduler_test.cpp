/*
 * Drives DevScheduler by itself, without a host or a plugin. Most tests use no workers, so posted
 * work runs only inside RunTurn, RunUntilIdle or AdvanceClock, and order and clock times can be
 * compared exactly. The callbacks note their runs in a shared list, and faults go to another. The
 * last test has four workers, where the order is open and just the total is checked.
 */
#include "host/dev_scheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DevSchedulerTest : public ::testing::Test {
 protected:
  std::vector<std::string> faults;
  // The 0 means no worker threads, so the callbacks run on the test's own thread and the lists
  // need no lock.
  DevScheduler scheduler{0, [this](const std::string& fault) { faults.push_back(fault); }};
  std::vector<std::string> ran;

  void PostNamed(double delay, const std::string& name) {
    scheduler.Post(delay, 0, name, [this, name] { ran.push_back(name); });
  }
};

TEST_F(DevSchedulerTest, NothingRunsUntilTheTestRunsIt) {
  PostNamed(0.0, "a");
  EXPECT_THAT(ran, IsEmpty());
  EXPECT_EQ(scheduler.RunUntilIdle(), 1u);
  EXPECT_THAT(ran, ElementsAre("a"));
}

// Advancing to 2.5 fires the timers due at 1, 1 and 2, and each sees the clock at its own
// deadline, not at 2.5. Another 0.5 reaches the one at 3.
TEST_F(DevSchedulerTest, TimersFireInDeadlineOrderAtTheirDeadlines) {
  std::vector<double> firedAt;
  for (double delay : {3.0, 1.0, 2.0, 1.0}) {
    scheduler.Post(delay, 0, "t", [this, &firedAt] { firedAt.push_back(scheduler.Now()); });
  }
  EXPECT_EQ(scheduler.AdvanceClock(2.5), 3u);
  EXPECT_THAT(firedAt, ElementsAre(1.0, 1.0, 2.0));
  EXPECT_EQ(scheduler.Now(), 2.5);
  scheduler.AdvanceClock(0.5);
  EXPECT_THAT(firedAt, ElementsAre(1.0, 1.0, 2.0, 3.0));
}

TEST_F(DevSchedulerTest, WorkPostedDuringATurnWaitsForTheNextTurn) {
  scheduler.Post(0.0, 0, "first", [this] {
    ran.push_back("first");
    PostNamed(0.0, "posted by first");
  });
  PostNamed(0.0, "second");
  // The turn takes the two items that were queued when it began; what the first one posts is left
  // for the next turn, even with zero delay.
  EXPECT_EQ(scheduler.RunTurn(), 2u);
  EXPECT_THAT(ran, ElementsAre("first", "second"));
  EXPECT_EQ(scheduler.RunTurn(), 1u);
  EXPECT_THAT(ran, ElementsAre("first", "second", "posted by first"));
}

// The inner delay counts from the outer deadline, 1.0 + 1.0 = 2.0, although a single AdvanceClock
// call goes straight to 5.
TEST_F(DevSchedulerTest, ATimerStartedByATimerFiresAtItsOwnDeadline) {
  scheduler.Post(1.0, 0, "outer", [this] {
    ran.push_back("outer at " + std::to_string(scheduler.Now()));
    scheduler.Post(1.0, 0, "inner",
                   [this] { ran.push_back("inner at " + std::to_string(scheduler.Now())); });
  });
  scheduler.AdvanceClock(5.0);
  EXPECT_THAT(ran, ElementsAre("outer at 1.000000", "inner at 2.000000"));
}

TEST_F(DevSchedulerTest, EndlessZeroDelayWorkIsReportedNotHung) {
  // The function posts itself again on every run, so the queue never empties; RunUntilIdle has to
  // give up at its turn limit and report a fault.
  std::function<void()> again = [this, &again] { scheduler.Post(0.0, 0, "again", again); };
  scheduler.Post(0.0, 0, "again", again);
  scheduler.RunUntilIdle();
  EXPECT_THAT(faults, ElementsAre("still busy after 100000 turns"));
  // One copy is still queued and refers to the local variable, so it is dropped before that goes
  // out of scope.
  scheduler.DropOwner(0);
}

TEST_F(DevSchedulerTest, DroppedWorkNeverRuns) {
  scheduler.Post(0.0, 7, "plugin 7", [this] { ran.push_back("7"); });
  scheduler.Post(0.0, 8, "plugin 8", [this] { ran.push_back("8"); });
  // The owner is the second argument of Post; dropping 7 removes its one item and leaves the work
  // of 8 alone.
  EXPECT_EQ(scheduler.DropOwner(7), 1u);
  scheduler.RunUntilIdle();
  EXPECT_THAT(ran, ElementsAre("8"));
}

TEST(DevSchedulerThreads, WorkersRunDueWorkAndIdleWaitsForThem) {
  std::atomic<int> count{0};
  DevScheduler scheduler(4, [](const std::string&) {});
  for (int i = 0; i < 1000; ++i) {
    scheduler.Post(0.0, 0, "w", [&count, &scheduler, i] {
      // The 500 even items post one more each, so 1000 + 500 = 1500. RunUntilIdle must also wait
      // for work that running work adds.
      if (i % 2 == 0) scheduler.Post(0.0, 0, "w2", [&count] { ++count; });
      ++count;
    });
  }
  scheduler.RunUntilIdle();
  EXPECT_EQ(count.load(), 1500);
  EXPECT_THAT(scheduler.Pending(), IsEmpty());
}

}  // namespace
}  // namespace vek
