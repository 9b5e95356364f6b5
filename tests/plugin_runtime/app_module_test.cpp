/*
 * Drives a module through construction, registration, init and shutdown against a fake host table
 * that records each host call as a line of text. Registration has to come first, because it fills
 * the record whose callbacks and context the tests then use as a host would. The shutdown callback
 * deletes the module, so tests that go through it allocate with plain new and read the outcome
 * from an Observations object that outlives the module. Tests that call Initialize or Stop
 * directly keep ownership themselves. Log level, group mask and targets are shared between
 * modules, which is why several tests check them before and after.
 */
#include "plugin_runtime/app_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "format_log/allocator_hooks.h"
#include "format_log/log_manager.h"
#include "plugin_runtime/local_api/api_registry.h"
#include "plugin_runtime/memory_stats_callback.h"
#include "plugin_runtime/plugin_callbacks.h"
#include "plugin_runtime/plugin_registration.h"
#include "tests/plugin_runtime/fake_host_table.h"
#include "tests/support/log_capture.h"

namespace vek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::FakeHostTable;
using testing_support::FreshLogManagerTest;
using testing_support::RecordingLogTarget;

constexpr char kShortName[] = "vek-lobby-team-builder";

// What a derived module sees of the framework's calls into it.
struct Observations {
  // These values live outside the module, so they can still be read once shutdown has deleted it.
  int registerApiCalls = 0;
  int onInitializeCalls = 0;
  bool lockHeldInOnInitialize = false;
  bool finalizingInStop = false;
  bool lockHeldInStop = false;
  bool finalizingInDestructor = false;
  bool lockHeldInDestructor = false;
  bool destroyed = false;
  // Weak, so that watching the lock does not keep it alive: expired() turns true when the last
  // real owner lets go.
  std::weak_ptr<ModuleEntryLock> lock;
};

// Copies the module's state into the Observations at the moment the framework calls in. It holds
// them by reference, so they must outlive the module, including its destructor.
class ObservedModule : public AppModule {
 public:
  explicit ObservedModule(Observations& seen, bool initResult = true)
      : seen_(seen), initResult_(initResult) {
    seen_.lock = entryLock;
  }
  // The base class is still intact while this body runs, so finalizing and entryLock can be read
  // here; they go after it returns.
  ~ObservedModule() override {
    seen_.finalizingInDestructor = finalizing;
    seen_.lockHeldInDestructor = entryLock->HeldByThisThread();
    seen_.destroyed = true;
  }
  void RegisterApi() override { ++seen_.registerApiCalls; }
  bool OnInitialize() override {
    ++seen_.onInitializeCalls;
    seen_.lockHeldInOnInitialize = entryLock->HeldByThisThread();
    // Handed in by the test, so that a failing init can be played through without another class.
    return initResult_;
  }
  // Samples the state before passing on to AppModule::Stop, which does the unsubscribing; without
  // that call the host subscriptions would remain.
  void Stop() override {
    seen_.finalizingInStop = finalizing;
    seen_.lockHeldInStop = entryLock->HeldByThisThread();
    AppModule::Stop();
  }

 private:
  Observations& seen_;
  bool initResult_;
};

HostPluginRecord RecordFor(uint32_t major, uint32_t minor, uint32_t patch) {
  HostPluginRecord record;
  // Zeroes the whole record, so its pointers start as null and a later byte comparison has defined
  // contents to work on.
  memset(&record, 0, sizeof record);
  record.apiMajor = major;
  record.apiMinor = minor;
  record.apiPatch = patch;
  return record;
}

class AppModuleTest : public FreshLogManagerTest {
 protected:
  void SetUp() override {
    FreshLogManagerTest::SetUp();
    SilenceConsoleTargets();
  }
  // As fixture members, these two outlive the locals of a test body, so a module on the stack can
  // still reach both while it is destroyed.
  Observations seen;
  FakeHostTable host;
};

TEST_F(AppModuleTest, ConstructionFillsTheCallbacksAndTakesALogReference) {
  // Taken as a baseline, so the test depends on the change and not on how many references exist
  // already.
  const uint32_t references = LogReferenceCount();
  {
    // The inner block ends the module's life before the last check, which expects its log
    // reference to be given back.
    AppModule module;
    EXPECT_EQ(LogReferenceCount(), references + 1);
    EXPECT_EQ(module.callbacks.init, &PluginInitCallback);
    EXPECT_EQ(module.callbacks.shutdown, &PluginShutdownCallback);
    EXPECT_EQ(module.callbacks.memoryStats, &PluginMemoryStatsCallback);
    ASSERT_NE(module.GetBindingRegistry(), nullptr);
    EXPECT_EQ(module.GetBindingRegistry(), module.apiRegistry.get());
    EXPECT_EQ(module.GetBindingRegistry()->entryLock, module.entryLock);  // for endpoint calls
    EXPECT_EQ(module.bindingRegistry, nullptr);                           // until registration
    EXPECT_EQ(module.hostApi, nullptr);
    EXPECT_EQ(module.pluginLogTarget, nullptr);
    EXPECT_EQ(module.hostId, 0u);
    EXPECT_EQ(module.nextTimerId, 1u);
    EXPECT_FALSE(module.finalizing);
    EXPECT_EQ(module.coreApiVersion.major, 0u);
    EXPECT_EQ(module.pluginInfo.fullName, "");
    EXPECT_THAT(module.tags, IsEmpty());
    EXPECT_EQ(module.telemetry, nullptr);
    EXPECT_TRUE(module.OnInitialize());  // the framework's defaults
  }
  EXPECT_EQ(LogReferenceCount(), references);
}

// The version fields work in both directions. The host's 18.2.7 goes in and is kept in
// coreApiVersion; the record comes back with the plugin's own 18.0.0.
TEST_F(AppModuleTest, RegistrationStoresIdentityAndFillsTheRecord) {
  ObservedModule module(seen);
  HostPluginRecord record = RecordFor(18, 2, 7);
  RegisterPlugin(&module, &record, kShortName);

  EXPECT_EQ(seen.registerApiCalls, 1);
  EXPECT_EQ(FormatPluginApiVersion(module.coreApiVersion), "18.2.7");  // the host's
  EXPECT_EQ(module.pluginInfo.fullName, "hux-be-vek-lobby-team-builder");
  EXPECT_EQ(module.pluginInfo.shortName, kShortName);
  EXPECT_EQ(module.pluginInfo.typeName, "backend");
  EXPECT_THAT(module.tags, ElementsAre("Plugins", "Plugin vek-lobby-team-builder"));
  EXPECT_EQ(module.apiNamePrefix, "VekLobbyTeamBuilder");
  EXPECT_EQ(module.bindingRegistry, module.GetBindingRegistry());

  EXPECT_EQ(record.apiMajor, 18u);
  EXPECT_EQ(record.apiMinor, 0u);
  EXPECT_EQ(record.apiPatch, 0u);
  // Copies: the record's pointers are not aligned on x86-64.
  const PluginCallbacks* callbacks = record.callbacks;
  const void* context = record.context;
  const char* shortName = record.shortName;
  const EndpointTable* endpointTable = record.endpointTable;
  EXPECT_EQ(callbacks, &module.callbacks);
  EXPECT_EQ(context, static_cast<void*>(&module));
  // Compares addresses, not text: the record borrows the string's buffer from inside the module,
  // so it is valid no longer than the module and its unchanged shortName.
  EXPECT_EQ(shortName, module.pluginInfo.shortName.c_str());
  EXPECT_EQ(endpointTable, &module.endpointTable);
  EXPECT_EQ(module.endpointTable.endpointCount, 0u);
  // Lower bounds, because these entries come from the framework: ObservedModule's RegisterApi just
  // counts its calls and adds none.
  EXPECT_GE(module.endpointTable.typeCount, 7u);
  EXPECT_GE(module.endpointTable.eventCount, 5u);
}

// A null module must leave the record as the host passed it, with version 18.1.0 and a null
// callbacks pointer. Comparing bytes catches a write to any field.
TEST_F(AppModuleTest, RegistrationWithoutAModuleWritesNothing) {
  HostPluginRecord record = RecordFor(18, 1, 0);
  const HostPluginRecord before = record;
  RegisterPlugin(nullptr, &record, kShortName);
  EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
}

TEST(AppModuleDeathTest, IncompatibleHostEndsTheProcess) {
  // This style runs the test binary anew for the dying statement instead of carrying on in a bare
  // fork, which matters if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The majors on either side of 18. A high minor does not rescue 17.9.9, while other tests here
  // register with 18.0.0 and 18.2.7, so it is the major that decides.
  for (const HostPluginRecord& host : {RecordFor(17, 9, 9), RecordFor(19, 0, 0)}) {
    EXPECT_DEATH(
        {
          HostPluginRecord record = host;
          AppModule module;
          RegisterPlugin(&module, &record, kShortName);
        },
        "Expression: ALE-EECF0606");
  }
}

TEST_F(AppModuleTest, InitializeInstallsTheHostTargetConnectsAndSubscribes) {
  // Not owned by the test: the shutdown call at the end deletes it, and a smart pointer here would
  // delete it twice.
  auto* module = new ObservedModule(seen);
  HostPluginRecord record = RecordFor(18, 2, 0);
  RegisterPlugin(module, &record, kShortName);
  ASSERT_TRUE(record.callbacks->init(record.context, &host.api));

  EXPECT_EQ(seen.onInitializeCalls, 1);
  EXPECT_TRUE(seen.lockHeldInOnInitialize);
  // The lock was held inside OnInitialize, so this shows that init gave it back before returning
  // to the host.
  EXPECT_FALSE(module->entryLock->HeldByThisThread());
  EXPECT_EQ(module->hostApi, &host.api);
  EXPECT_EQ(module->hostId, 7u);
  EXPECT_EQ(module->shortName, kShortName);
  EXPECT_EQ(module->userAgent, "OrvoClient/18.2.0 (vek-lobby-team-builder)");
  ASSERT_NE(module->telemetry, nullptr);
  EXPECT_EQ(module->telemetry->module(), module);
  EXPECT_EQ(module->registry, module->bindingRegistry);
  EXPECT_EQ(module->module, module);

  // Logging now goes to the host: threshold 0, "XTR" alone excluded, consoles off.
  const LogApi* log = GetLogApi();
  ASSERT_NE(module->pluginLogTarget, nullptr);
  EXPECT_EQ(log->FindTarget("PluginLogTarget"), module->pluginLogTarget->Interface());
  EXPECT_EQ(log->GetLevel(), 0);
  EXPECT_EQ(log->GetGroupMask(), kLogGroupXtr);
  EXPECT_EQ(log->FindTarget("StdErrLogTarget"), nullptr);
  EXPECT_EQ(log->FindTarget("DebuggerConsoleLogTarget"), nullptr);
  EXPECT_EQ(log->FindTarget("StdOutLogTarget"), nullptr);

  // Each line reads name, host id, flags. The 7 is the id the module took over as hostId during
  // init.
  EXPECT_THAT(host.calls, ElementsAre("subscribe OnServiceProxyUuidEvent 7 1",
                                      "subscribe OnServiceProxyMethodEvent 7 1",
                                      "subscribe OnServiceProxyAsyncEvent 7 1"));
  void* const context = record.context;
  for (const FakeHostTable::Subscription& subscription : host.subscriptions) {
    // The three events share one callback, so the context is what leads it back to the right
    // module.
    EXPECT_EQ(subscription.context, context);
    EXPECT_EQ(subscription.callback, &OnHostServiceProxyEvent);
  }
  // One handler entry for each host subscription; Stop goes by such entries when it unsubscribes.
  EXPECT_EQ(module->hostEventHandlers.size(), 3u);

  host.calls.clear();
  record.callbacks->shutdown(record.context);
  EXPECT_TRUE(seen.destroyed);
}

// A false result does not free the module. It stays allocated until the shutdown callback runs, so
// the host has to call that after a failed init too.
TEST_F(AppModuleTest, InitReturnsWhatOnInitializeReturns) {
  auto* module = new ObservedModule(seen, false);
  HostPluginRecord record = RecordFor(18, 0, 0);
  RegisterPlugin(module, &record, kShortName);
  EXPECT_FALSE(record.callbacks->init(record.context, &host.api));
  record.callbacks->shutdown(record.context);
}

TEST_F(AppModuleTest, AnExistingHostTargetLeavesTheLogConfigurationAlone) {
  AppModule first;
  FakeHostTable firstHost;
  HostPluginRecord firstRecord = RecordFor(18, 0, 0);
  RegisterPlugin(&first, &firstRecord, kShortName);
  ASSERT_TRUE(first.Initialize(&firstHost.api));

  const LogApi* log = GetLogApi();
  // Differs from the level 0 and the XTR mask that installing a host target sets, so a second
  // configuration would be visible below.
  log->SetLevel(2);
  log->SetGroupMask(kLogGroupGen);
  RecordingLogTarget other;
  other.ConfigureAll();

  AppModule second;
  HostPluginRecord secondRecord = RecordFor(18, 0, 0);
  RegisterPlugin(&second, &secondRecord, kShortName);
  ASSERT_TRUE(second.Initialize(&host.api));
  // A target named PluginLogTarget is already installed, so the second module creates none and the
  // lookup further down still yields the first module's.
  EXPECT_EQ(second.pluginLogTarget, nullptr);
  EXPECT_EQ(log->GetLevel(), 2);
  EXPECT_EQ(log->GetGroupMask(), kLogGroupGen);
  EXPECT_NE(log->FindTarget("RecordingLogTarget"), nullptr);
  EXPECT_EQ(log->FindTarget("PluginLogTarget"), first.pluginLogTarget->Interface());
  // Its own subscriptions are made all the same.
  EXPECT_EQ(host.subscriptions.size(), 3u);
}

// Deletes the module without Stop or the shutdown callback, so it is the destructor itself that
// has to detach the target. Left attached, it would be a dangling pointer in the log manager.
TEST_F(AppModuleTest, DeletingTheModuleDetachesItsHostTarget) {
  auto module = std::make_unique<AppModule>();
  HostPluginRecord record = RecordFor(18, 0, 0);
  RegisterPlugin(module.get(), &record, kShortName);
  ASSERT_TRUE(module->Initialize(&host.api));
  ASSERT_NE(GetLogApi()->FindTarget("PluginLogTarget"), nullptr);
  module.reset();
  EXPECT_EQ(GetLogApi()->FindTarget("PluginLogTarget"), nullptr);
}

TEST_F(AppModuleTest, StopUnsubscribesEveryHostEventAndClearsTheHandlerTables) {
  AppModule module;
  HostPluginRecord record = RecordFor(18, 0, 0);
  RegisterPlugin(&module, &record, kShortName);
  ASSERT_TRUE(module.Initialize(&host.api));
  // Filled by hand, one entry in each table, so that clearing can be observed without running real
  // subscriptions or replies.
  module.hostEventHandlers["OnJsonApiEvent_a_b"] =
      std::make_shared<const HostEventHandler>(ResourceEventHandler{});
  // Two subscribers share one host subscription: despite the count of 2, Stop sends a single
  // unsubscribe for this event.
  module.subscriptionCounts["OnJsonApiEvent_a_b"] = 2;
  module.resourceHandlers["/a/b"] = ResourceEventHandler{};
  module.wildcardResourceHandlers["/a/*"] = ResourceEventHandler{};
  module.pendingServiceProxyRequests["uuid"] = ServiceProxyEventHandler{};
  module.asyncServiceProxyHandlers["s.m"] = ServiceProxyEventHandler{};
  module.arrivedServiceProxyResponses.Store("uuid", PluginServiceProxyResponse{});
  module.timers[1] = TimerEntry{&module, 1, [] {}};
  host.calls.clear();

  module.Stop();
  // Four calls: the three reply events from Initialize and the entry added above. Their order is
  // left open.
  EXPECT_THAT(host.calls, ::testing::UnorderedElementsAre("unsubscribe OnServiceProxyUuidEvent 7",
                                                          "unsubscribe OnServiceProxyMethodEvent 7",
                                                          "unsubscribe OnServiceProxyAsyncEvent 7",
                                                          "unsubscribe OnJsonApiEvent_a_b 7"));
  EXPECT_THAT(module.hostEventHandlers, IsEmpty());
  EXPECT_THAT(module.resourceHandlers, IsEmpty());
  EXPECT_THAT(module.wildcardResourceHandlers, IsEmpty());
  EXPECT_THAT(module.pendingServiceProxyRequests, IsEmpty());
  EXPECT_THAT(module.asyncServiceProxyHandlers, IsEmpty());
  EXPECT_TRUE(module.arrivedServiceProxyResponses.empty());
  // Counts and timers stay: the host fires no timer after shutdown, and none is cancelled.
  EXPECT_EQ(module.subscriptionCounts.at("OnJsonApiEvent_a_b"), 2u);
  EXPECT_EQ(module.timers.size(), 1u);

  host.calls.clear();
  module.Stop();  // nothing subscribed any more: no host call
  EXPECT_THAT(host.calls, IsEmpty());
}

// Shutdown marks the module as finalizing, calls Stop, then deletes it, all with the entry lock
// held. Because the lock has shared ownership, the guard can still release it after the module
// that held it is gone.
TEST_F(AppModuleTest, ShutdownFinalizesStopsAndDeletesUnderTheEntryLock) {
  const uint32_t references = LogReferenceCount();
  auto* module = new ObservedModule(seen);
  HostPluginRecord record = RecordFor(18, 0, 0);
  RegisterPlugin(module, &record, kShortName);
  ASSERT_TRUE(record.callbacks->init(record.context, &host.api));
  host.calls.clear();

  record.callbacks->shutdown(record.context);
  EXPECT_TRUE(seen.finalizingInStop);
  EXPECT_TRUE(seen.lockHeldInStop);
  EXPECT_TRUE(seen.destroyed);
  EXPECT_TRUE(seen.finalizingInDestructor);
  EXPECT_TRUE(seen.lockHeldInDestructor);
  EXPECT_TRUE(seen.lock.expired());  // unlocked, then gone with the guard's share
  EXPECT_EQ(host.calls.size(), 3u);  // the three reply events
  // Back at the baseline after a whole life, so neither the module nor the host target it
  // installed has kept a log reference.
  EXPECT_EQ(LogReferenceCount(), references);
}

// Without init hostApi is still null, so Stop must not try to unsubscribe; the module is deleted
// all the same.
TEST_F(AppModuleTest, ShutdownOfAModuleThatNeverInitialisedMakesNoHostCall) {
  auto* module = new ObservedModule(seen);
  HostPluginRecord record = RecordFor(18, 0, 0);
  RegisterPlugin(module, &record, kShortName);
  record.callbacks->shutdown(record.context);
  EXPECT_TRUE(seen.destroyed);
  EXPECT_THAT(host.calls, IsEmpty());
}

TEST_F(AppModuleTest, HostForwardsPassTheTableAndTheirArgumentsThrough) {
  AppModule module;
  // Set directly instead of through Initialize, so the call list starts empty and holds just the
  // forwarded calls.
  module.hostApi = &host.api;
  // A value other than 0, so a forward that dropped the host's result and returned a default would
  // be noticed.
  host.result = 42;
  HostResponse response{};
  vek::HostRequest request{};
  request.path = "/a";
  HostEventRecord event{};
  event.name = "OnX";
  // A braced list is evaluated from left to right, so the calls reach the host in the order
  // written, which the ordered match below relies on.
  const int32_t results[] = {
      module.HostRequest(&response, &request),
      static_cast<int32_t>(module.HostFunction1(3, 4)),
      module.SendHostEvent(&event),
      module.HostSubscribe("OnY", 9, nullptr, nullptr, 1),
      module.HostUnsubscribe("OnY", 9),
      module.HostStartTimer("t", nullptr, nullptr, 1.5, 0),
  };
  for (int32_t result : results) EXPECT_EQ(result, 42);
  // These three table entries return nothing, so the forwards report 0 and not the 42 set above.
  EXPECT_EQ(module.HostYield(), 0);
  EXPECT_EQ(module.HostBeginWait("Wait: yield", 0), 0);
  EXPECT_EQ(module.HostEndWait(), 0);
  EXPECT_THAT(host.calls,
              ElementsAre("request /a", "second 3 4", "sendEvent OnX", "subscribe OnY 9 1",
                          "unsubscribe OnY 9", "startTimer t 1.500000 0", "yield",
                          "beginWait Wait: yield 0", "endWait"));
}

TEST_F(AppModuleTest, MemoryStatisticsAreTheAllocatorCountersWithOrWithoutAModule) {
  AppModule module;
  uint32_t expected[14];
  uint32_t words[14];
  uint32_t withoutModule[14];
  // A filler pattern, so a word that the callback left unwritten would differ from the expected
  // one.
  memset(words, 0xAB, sizeof words);
  // The three snapshots are taken back to back, because an allocation in between could move the
  // counters being compared.
  WriteMemoryStatistics(expected);
  module.callbacks.memoryStats(&module, words);
  PluginMemoryStatsCallback(nullptr, withoutModule);
  EXPECT_EQ(memcmp(words, expected, sizeof words), 0);
  EXPECT_EQ(memcmp(withoutModule, expected, sizeof words), 0);
  EXPECT_EQ(words[12], 0u);
  EXPECT_EQ(words[13], 0u);
  EXPECT_FALSE(module.entryLock->HeldByThisThread());
}

}  // namespace
}  // namespace vek
