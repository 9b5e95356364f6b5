// The module's entries from the host that this part adds, against a fake host table: the timer
// callback and the event trampolines hold the entry lock, a yield releases it completely, and
// the timer mutex is free while a callback runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "binding/binding_property.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/host_value_conversion.h"
#include "plugin_runtime/module_entry_lock.h"
#include "plugin_runtime/module_timers.h"
#include "plugin_runtime/plugin_registration.h"
#include "tests/plugin_runtime/fake_host_table.h"
#include "tests/support/log_capture.h"

namespace vek {
namespace {

using testing_support::FakeHostTable;
using testing_support::FreshLogManagerTest;

// The module of the running test, for the fake table's entries, which take no context.
AppModule* gModule = nullptr;

struct StartedTimer {
  HostTimerCallback callback = nullptr;
  void* context = nullptr;
  double seconds = -1.0;
};
StartedTimer gStarted;

class ModuleEntryPointsTest : public FreshLogManagerTest {
 protected:
  void SetUp() override {
    FreshLogManagerTest::SetUp();
    SilenceConsoleTargets();
    host.startTimer = [](HostFunctionTable*, const char*, HostTimerCallback callback, void* context,
                         double seconds, uint32_t) {
      gStarted = StartedTimer{callback, context, seconds};
      return 0u;
    };
    module = new AppModule();
    gModule = module;
    HostPluginRecord record;
    memset(&record, 0, sizeof record);
    record.apiMajor = 18;
    RegisterPlugin(module, &record, "vek-test");
    callbacks = *record.callbacks;
    ASSERT_TRUE(callbacks.init(module, &host.api));
  }
  void TearDown() override {
    callbacks.shutdown(module);
    gModule = nullptr;
    FreshLogManagerTest::TearDown();
  }

  FakeHostTable host;
  AppModule* module = nullptr;
  PluginCallbacks callbacks{};
};

TEST_F(ModuleEntryPointsTest, YieldReleasesTheEntryLockCompletelyAndTakesItBack) {
  static bool heldDuringYield;
  static std::future<void> other;
  host.yield = [](HostFunctionTable* self) {
    FakeHostTable::Of(self).calls.push_back("yield");
    heldDuringYield = gModule->entryLock->HeldByThisThread();
    // Another host thread gets into the module while this one yields.
    other = std::async(std::launch::async, [] { ModuleEntryGuard entered(gModule->entryLock); });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  };
  host.calls.clear();
  {
    ModuleEntryGuard outer(module->entryLock);
    ModuleEntryGuard inner(module->entryLock);  // an entry inside an entry: depth 2
    module->Yield();
    EXPECT_TRUE(module->entryLock->HeldByThisThread());
  }
  EXPECT_FALSE(module->entryLock->HeldByThisThread());  // both levels were given back
  EXPECT_FALSE(heldDuringYield);
  other.wait();
  EXPECT_THAT(host.calls, testing::ElementsAre("beginWait Wait: yield 0", "yield", "endWait"));
}

TEST_F(ModuleEntryPointsTest, TheTimerCallbackHoldsTheEntryLockButNotTheTimerMutex) {
  bool entered = false;
  bool timerMutexFree = false;
  module->StartTimer(
      "t",
      [&] {
        entered = module->entryLock->HeldByThisThread();
        timerMutexFree = module->timerMutex.try_lock();
        if (timerMutexFree) module->timerMutex.unlock();
      },
      SteadyClockNanoseconds());
  ASSERT_NE(gStarted.callback, nullptr);
  EXPECT_EQ(gStarted.seconds, 0.0);
  gStarted.callback(gStarted.context);  // as the host fires it, from outside the module
  EXPECT_TRUE(entered);
  EXPECT_TRUE(timerMutexFree);
  EXPECT_FALSE(module->entryLock->HeldByThisThread());
  EXPECT_TRUE(module->timers.empty());
}

TEST_F(ModuleEntryPointsTest, ADeadlineAheadGivesTheHostItsDistanceInSeconds) {
  module->StartTimer(
      "t", [] {}, SteadyClockNanoseconds() + 3'000'000'000u);
  EXPECT_NEAR(gStarted.seconds, 3.0, 0.05);
  gStarted.callback(gStarted.context);
}

TEST(SecondsUntilDeadline, IsNeverNegative) {
  struct Case {
    uint64_t deadline;
    uint64_t now;
    double seconds;
  };
  const Case cases[] = {
      {5, 10, 0.0},  // past: not a wrapped-around delay of centuries
      {10, 10, 0.0}, {0, UINT64_MAX, 0.0}, {3'000'000'000u + 7, 7, 3.0}, {1'500'000'000u, 0, 1.5},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(SecondsUntilDeadline(c.deadline, c.now), c.seconds) << c.deadline;
  }
}

HostEventRecord EventRecord(const char* name, const BindingProperty& payload, void* context) {
  HostValueResult conversion;
  memset(static_cast<void*>(&conversion), 0, sizeof conversion);
  HostEventRecord record;
  memset(&record, 0, sizeof record);
  record.name = name;
  record.context = context;
  PropertyToHostValue(&conversion, &record.payload, payload, nullptr);
  return record;
}

TEST_F(ModuleEntryPointsTest, TheResourceTrampolineHoldsTheEntryLockAndKeepsItsHandler) {
  int calls = 0;
  bool held = false;
  module->RegisterHostEventHandler(
      "OnJsonApiEvent_a_b_c",
      [&](const PluginResourceEvent& event) {
        ++calls;
        held = module->entryLock->HeldByThisThread();
        EXPECT_EQ(event.uri, "/a/b/c");
        EXPECT_EQ(event.eventType, PluginResourceEventType::Delete);
        // Dropping its own table entry while it runs: the shared copy keeps it alive.
        module->hostEventHandlers.clear();
        EXPECT_EQ(event.uri, "/a/b/c");
      },
      0);
  BindingProperty payload;
  payload["uri"].SetString("/a/b/c");
  payload["eventType"].SetString("Delete");
  HostEventRecord record = EventRecord("OnJsonApiEvent_a_b_c", payload, module);
  OnHostResourceEvent(&record);
  OnHostResourceEvent(&record);  // no handler any more: ignored
  record.context = nullptr;
  OnHostResourceEvent(&record);  // no module: ignored
  OnHostResourceEvent(nullptr);
  FreeHostValue(&record.payload);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(held);
}

TEST_F(ModuleEntryPointsTest, TheServiceProxyTrampolineConvertsTheReply) {
  std::vector<std::string> seen;
  module->RegisterHostServiceProxyHandler(
      "OnServiceProxyUuidEvent",
      [&](const PluginServiceProxyResponse& reply) {
        seen.push_back(reply.uuid + "|" + reply.serviceName + "|" + reply.methodName + "|" +
                       reply.payload + "|" + reply.status + "|" + reply.error);
        EXPECT_TRUE(module->entryLock->HeldByThisThread());
      },
      1);
  BindingProperty payload;
  payload["uuid"].SetString("u-1");
  payload["serviceName"].SetString("teambuilder-draft");
  payload["methodName"].SetString("m");
  payload["payload"].SetString("{}");
  payload["status"].SetString("OK");
  payload["error"].SetString("");
  HostEventRecord record = EventRecord("OnServiceProxyUuidEvent", payload, module);
  OnHostServiceProxyEvent(&record);
  FreeHostValue(&record.payload);
  // A payload that is not a structure is dropped.
  HostEventRecord bad = EventRecord("OnServiceProxyUuidEvent", BindingProperty(), module);
  HostValueSetString(&bad.payload, "nonsense");
  OnHostServiceProxyEvent(&bad);
  FreeHostValue(&bad.payload);
  // A resource handler under a name is never called through the service-proxy trampoline.
  module->RegisterHostEventHandler(
      "OnServiceProxyMethodEvent", [&](const PluginResourceEvent&) { seen.push_back("wrong"); }, 0);
  HostEventRecord other = EventRecord("OnServiceProxyMethodEvent", payload, module);
  OnHostServiceProxyEvent(&other);
  FreeHostValue(&other.payload);
  EXPECT_THAT(seen, testing::ElementsAre("u-1|teambuilder-draft|m|{}|OK|"));
}

}  // namespace
}  // namespace vek
