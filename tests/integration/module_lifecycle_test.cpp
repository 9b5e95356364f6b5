// A module built on the framework, loaded as a shared library into the development host:
// registration, initialisation with the host's log, memory statistics and shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/dev_host.h"
#include "host/endpoint_table_view.h"
#include "tests/integration/test_module.h"

namespace vek {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The tests play the host's part: they load the library, which registers the module, then
// initialise it, send it events and shut it down, and judge it by what the host recorded. Events
// are handled when the host runs, so RunUntilIdle stands between sending and checking. Memory
// statistics are running totals and are compared as differences between two readings. Most tests
// end by checking that the host noted no faults, after Shutdown so that its calls are covered too.
constexpr char kServiceProxyUuidEvent[] = "OnServiceProxyUuidEvent";
constexpr char kServiceProxyMethodEvent[] = "OnServiceProxyMethodEvent";
constexpr char kServiceProxyAsyncEvent[] = "OnServiceProxyAsyncEvent";

// Builds default host options with another API version, the value that registration accepts or
// rejects.
DevHostOptions WithVersion(uint32_t major, uint32_t minor, uint32_t patch) {
  DevHostOptions options;
  options.apiVersion = DevApiVersion{major, minor, patch};
  return options;
}

// Loading registers the module but does not initialise it; a test calls Init itself. The library's
// path comes from the build as a macro.
DevPlugin LoadTestModule(DevHost& host) {
  return host.LoadLibrary(VEK_TEST_MODULE_PATH, test_module::kEntryName);
}

// Gives the line a module logs during Init. For host id 1 and version "18.0.0" it is
// "vek-test-module 1: initialised, user agent OrvoClient/18.0.0 (vek-test-module)".
std::string InitializedLine(uint32_t hostId, const std::string& version) {
  return std::string(test_module::kShortName) + " " + std::to_string(hostId) +
         ": initialised, user agent OrvoClient/" + version + " (" + test_module::kShortName + ")";
}

// Keeps the message alone; tests that care about level or host id walk through the log lines
// themselves.
std::vector<std::string> LogMessages(const DevHost& host) {
  std::vector<std::string> messages;
  for (const DevLogLine& line : host.logs()) messages.push_back(line.message);
  return messages;
}

// Whether address lies in the first bytes after base: the records the plugin hands out live
// inside its module object.
bool InsideModule(const void* address, const void* base) {
  const auto* at = static_cast<const char*>(address);
  const auto* start = static_cast<const char*>(base);
  // The 4096 bytes are a generous bound, not the object's size: an offset of 4095 passes and 4096
  // does not.
  return at >= start && at < start + 4096;
}

// Test names may hold letters, digits and underscores, so the dots of a version cannot be used:
// 18.0.5 becomes Host18_0_5.
std::string VersionName(const ::testing::TestParamInfo<DevApiVersion>& info) {
  const DevApiVersion& v = info.param;
  return "Host" + std::to_string(v.major) + "_" + std::to_string(v.minor) + "_" +
         std::to_string(v.patch);
}

class CompatibleHostVersion : public ::testing::TestWithParam<DevApiVersion> {};

TEST_P(CompatibleHostVersion, RegistersAndReportsTheFrameworksVersion) {
  DevHost host(WithVersion(GetParam().major, GetParam().minor, GetParam().patch));
  DevPlugin plugin = LoadTestModule(host);
  ASSERT_TRUE(plugin.loaded()) << plugin.error();

  // Copies: the record's pointers are not aligned on x86-64.
  const HostPluginRecord& record = plugin.record();
  // The EXPECT macros take their arguments by reference, and a reference to an unaligned member is
  // not valid, hence the local copies.
  const PluginCallbacks* callbacks = record.callbacks;
  const void* context = record.context;
  const char* shortName = record.shortName;
  const EndpointTable* endpointTable = record.endpointTable;
  // This is the framework's version and stays 18.0.0 even when the host is 18.3.0.
  EXPECT_EQ(plugin.version(), (DevApiVersion{18, 0, 0}));
  // Stops before the members are read through a null pointer.
  ASSERT_NE(callbacks, nullptr);
  EXPECT_NE(callbacks->init, nullptr);
  EXPECT_NE(callbacks->shutdown, nullptr);
  EXPECT_NE(callbacks->memoryStats, nullptr);
  ASSERT_NE(context, nullptr);
  // The callbacks and the endpoint table are part of the module object, so they last no longer
  // than it does.
  EXPECT_TRUE(InsideModule(callbacks, context));
  EXPECT_TRUE(InsideModule(endpointTable, context));
  EXPECT_STREQ(shortName, test_module::kShortName);
  ASSERT_NE(endpointTable, nullptr);
  EXPECT_EQ(endpointTable->endpointCount, 0u);  // an empty API

  ASSERT_TRUE(plugin.Init());
  // The host's own version, kept at registration, is the one the user agent names.
  EXPECT_THAT(LogMessages(host), Contains(InitializedLine(1, GetParam().ToString())));
  plugin.Shutdown();
  EXPECT_THAT(host.faults(), IsEmpty());
}

// The major version is the same throughout; a newer minor or patch version of the host is
// accepted.
INSTANTIATE_TEST_SUITE_P(Versions, CompatibleHostVersion,
                         ::testing::Values(DevApiVersion{18, 0, 0}, DevApiVersion{18, 0, 5},
                                           DevApiVersion{18, 3, 0}),
                         VersionName);

class IncompatibleHostVersion : public ::testing::TestWithParam<DevApiVersion> {};

TEST_P(IncompatibleHostVersion, EndsTheProcessWithTheAssertionCode) {
  // In this style the child process starts the test binary afresh instead of going on from a fork,
  // which matters when threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const DevApiVersion version = GetParam();
  // The block runs in a child process that must end with a failure and print the code to stderr.
  // Init is not called, so the process already ends while the module is being loaded.
  EXPECT_DEATH(
      {
        DevHost host(WithVersion(version.major, version.minor, version.patch));
        LoadTestModule(host);
      },
      "ALE-EECF0606");
}

// One host has a lower major version and one a higher, so being newer does not help either.
INSTANTIATE_TEST_SUITE_P(Versions, IncompatibleHostVersion,
                         ::testing::Values(DevApiVersion{17, 9, 9}, DevApiVersion{19, 0, 0}),
                         VersionName);

TEST(ModuleLifecycle, EndpointTableOfAnEmptyApiListsThePluginManagerTypesAndEvents) {
  DevHost host;
  DevPlugin plugin = LoadTestModule(host);
  ASSERT_TRUE(plugin.loaded()) << plugin.error();
  // Turns the raw table into lists that can be searched and collects anything malformed in
  // problems.
  const DevEndpointTableView view = ReadEndpointTable(*plugin.endpointTable());
  EXPECT_THAT(view.problems, IsEmpty());
  EXPECT_THAT(view.endpoints, IsEmpty());

  for (const char* name : {"PluginManagerState", "PluginManagerResource", "PluginResourceEventType",
                           "PluginResourceEvent", "PluginLcdsEvent", "PluginLcdsResponse",
                           "PluginServiceProxyResponse"}) {
    const DevTypeView* type = view.FindType(name);
    ASSERT_NE(type, nullptr) << name;
    EXPECT_EQ(type->nameSpace, "oclient") << name;
  }
  const DevTypeView* eventType = view.FindType("PluginResourceEventType");
  ASSERT_NE(eventType, nullptr);
  std::vector<std::string> values;
  for (const DevEnumValueView& value : eventType->values) {
    values.push_back(value.name + "=" + std::to_string(value.value));
  }
  // The values come in the order of their names, not their numbers, which is why Delete=2 stands
  // before Update=1.
  EXPECT_THAT(values, ElementsAre("Create=0", "Delete=2", "Update=1"));
  const DevTypeView* reply = view.FindType("PluginServiceProxyResponse");
  ASSERT_NE(reply, nullptr);
  std::vector<std::string> fields;
  // The fields are compared in order, and they are not sorted by name as the enum values are.
  for (const DevFieldView& field : reply->fields) fields.push_back(field.name);
  EXPECT_THAT(fields,
              ElementsAre("uuid", "serviceName", "methodName", "payload", "status", "error"));

  // Beside the registry's builtin events.
  std::vector<std::string> events;
  for (const DevEventView& event : view.events) {
    // Keeps the events of one namespace, so the builtin ones need not be listed here.
    if (event.nameSpace == "oclient") events.push_back(event.name + " " + event.typeName);
  }
  EXPECT_THAT(events, UnorderedElementsAre("OnJsonApiEvent PluginResourceEvent",
                                           "OnLcdsEvent PluginLcdsEvent",
                                           "OnServiceProxyUuidEvent PluginServiceProxyResponse",
                                           "OnServiceProxyMethodEvent PluginServiceProxyResponse",
                                           "OnServiceProxyAsyncEvent PluginServiceProxyResponse"));
  plugin.Shutdown();
  EXPECT_THAT(host.faults(), IsEmpty());
}

TEST(ModuleLifecycle, InitHandsLaterLogLinesToTheHostWithTheirLevel) {
  DevHost host;
  ::testing::internal::CaptureStderr();
  DevPlugin plugin = LoadTestModule(host);
  ASSERT_TRUE(plugin.loaded()) << plugin.error();
  ASSERT_TRUE(plugin.Init());
  // One event makes the module log the text four times, once at each level from 0 to 3.
  host.SendEvent(DevEvent{test_module::kLogEvent, DevValue::String("after init")});
  host.RunUntilIdle();
  // Ends the capture before the checks, so that failure messages reach the real stderr.
  const std::string console = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> lines;
  for (const DevLogLine& line : host.logs()) {
    EXPECT_EQ(line.hostId, 1u);
    lines.push_back(std::to_string(line.level) + " " + line.message);
  }
  // Threshold 0 and only "XTR" excluded: "GEN" lines of every level reach the host, as the
  // message alone; the console targets are off.
  EXPECT_THAT(lines, ElementsAre("0 " + InitializedLine(1, "18.0.0"), "0 level 0: after init",
                                 "1 level 1: after init", "2 level 2: after init",
                                 "3 level 3: after init"));
  EXPECT_EQ(console.find("after init"), std::string::npos) << console;
  plugin.Shutdown();
  EXPECT_THAT(host.faults(), IsEmpty());
}

TEST(ModuleLifecycle, UserAgentNamesTheHostsVersionAndTheShortName) {
  DevHost host(WithVersion(18, 2, 0));
  DevPlugin plugin = LoadTestModule(host);
  ASSERT_TRUE(plugin.Init());
  // The line is written out instead of built with InitializedLine, which checks that helper's
  // format as well. ElementsAre also requires that Init logs nothing else.
  EXPECT_THAT(LogMessages(host),
              ElementsAre("vek-test-module 1: initialised, user agent OrvoClient/18.2.0 "
                          "(vek-test-module)"));
  plugin.Shutdown();
}

TEST(ModuleLifecycle, TwoModulesInOneProcessInstallTheHostLogTargetOnce) {
  DevHost host;
  DevPlugin first = LoadTestModule(host);
  DevPlugin second = LoadTestModule(host);
  ASSERT_TRUE(first.loaded() && second.loaded());
  const void* firstModule = first.record().context;
  const void* secondModule = second.record().context;
  // Loading the same library twice gives two module objects, not one that is shared.
  EXPECT_NE(firstModule, secondModule);
  ASSERT_TRUE(first.Init());
  ASSERT_TRUE(second.Init());

  // One target, the first module's: the second's line reaches the host once, through the
  // first module's function table.
  std::vector<std::string> lines;
  for (const DevLogLine& line : host.logs()) {
    lines.push_back(std::to_string(line.hostId) + " " + line.message);
  }
  // The second line names module 2 in its text but was recorded under host id 1, because it went
  // through the first module's target.
  EXPECT_THAT(
      lines, ElementsAre("1 " + InitializedLine(1, "18.0.0"), "1 " + InitializedLine(2, "18.0.0")));

  // The first module takes its target with it: the second's lines reach nobody now.
  first.Shutdown();
  // Removes the two lines from Init, so that the empty log below speaks for the event alone.
  host.ClearRecords();
  // The second module is still initialised and subscribed at this point; what it lacks is a way to
  // the host's log.
  host.SendEvent(DevEvent{test_module::kLogEvent, DevValue::String("orphan")});
  host.RunUntilIdle();
  EXPECT_THAT(host.logs(), IsEmpty());
  second.Shutdown();
  EXPECT_THAT(host.faults(), IsEmpty());
}

TEST(ModuleLifecycle, ShutdownUnsubscribesEverythingTheModuleSubscribed) {
  DevHost host;
  DevPlugin plugin = LoadTestModule(host);
  ASSERT_TRUE(plugin.Init());
  void* module = const_cast<void*>(plugin.record().context);
  std::vector<std::string> subscribed;
  for (const DevSubscription& subscription : host.subscriptions()) {
    EXPECT_EQ(subscription.hostId, 1u);
    EXPECT_EQ(subscription.context, module);
    // Joins name and flags into one text, so that a subscription with the wrong flags fails the
    // comparison too. The service proxy events use 1 and the module's own two events use 0.
    subscribed.push_back(subscription.eventName + " " + std::to_string(subscription.flags));
  }
  EXPECT_THAT(subscribed, UnorderedElementsAre(std::string(kServiceProxyUuidEvent) + " 1",
                                               std::string(kServiceProxyMethodEvent) + " 1",
                                               std::string(kServiceProxyAsyncEvent) + " 1",
                                               std::string(test_module::kAllocateEvent) + " 0",
                                               std::string(test_module::kLogEvent) + " 0"));
  // A reply event before shutdown is taken in and dropped without a fault.
  host.SendEvent(DevEvent{kServiceProxyUuidEvent, DevValue::MakeMap({})});
  host.RunUntilIdle();

  // Clears the record of earlier calls, so the unsubscribe calls counted below come from Shutdown.
  host.ClearRecords();
  plugin.Shutdown();
  std::vector<std::string> unsubscribed;
  for (const DevCall& call : host.calls()) {
    if (call.kind == DevCallKind::kUnsubscribe) unsubscribed.push_back(call.detail);
  }
  // Three service proxy events and the module's own two make five, one call for each subscription
  // listed above.
  EXPECT_EQ(unsubscribed.size(), 5u);
  EXPECT_THAT(host.subscriptions(), IsEmpty());
  EXPECT_THAT(host.faults(), IsEmpty());
  EXPECT_EQ(plugin.state(), DevPluginState::kShutDown);
}

TEST(ModuleLifecycle, MemoryStatisticsCountWhatThePluginAllocatesAndFreesOnly) {
  DevHost host;
  DevPlugin plugin = LoadTestModule(host);
  ASSERT_TRUE(plugin.Init());
  // Taken after Init, so the later differences leave out what the module needed to start.
  const DevMemoryStats before = plugin.MemoryStats();
  EXPECT_EQ(before.words[12], 0u);
  EXPECT_EQ(before.words[13], 0u);
  EXPECT_GT(before.Allocations(), 0u);  // the module itself, its registry, its tables
  // A reading that allocated would shift the totals and spoil the comparisons below.
  EXPECT_EQ(plugin.MemoryStats().words, before.words);  // reading allocates nothing

  constexpr uint64_t kBlock = 100000;
  host.SendEvent(DevEvent{test_module::kAllocateEvent, DevValue::Unsigned(kBlock)});
  host.RunUntilIdle();
  const DevMemoryStats allocated = plugin.MemoryStats();
  // The total grows by exactly the held block, so handling the event leaves no other allocation in
  // the count.
  EXPECT_EQ(allocated.Allocations(), before.Allocations() + 1);
  EXPECT_EQ(allocated.Frees(), before.Frees());
  const uint64_t blockBytes = allocated.BytesAllocated() - before.BytesAllocated();
  // For 100000 characters the block has at least 100001 bytes, and the next check leaves less than
  // 4096 bytes for rounding and bookkeeping.
  EXPECT_GE(blockBytes, kBlock + 1);  // the runtime's block holds the text and its NUL
  EXPECT_LT(blockBytes, kBlock + 4096);
  // The peak must reach what was live before, allocated minus freed, plus the new block, as both
  // existed at the same time.
  EXPECT_GE(allocated.PeakLiveBytes(), before.BytesAllocated() - before.BytesFreed() + blockBytes);

  // The host's own allocations are not the plugin's.
  std::vector<std::string> hostMemory(1000, std::string(1000, 'h'));
  // About a million bytes allocated by the test itself leave the module's totals unchanged.
  EXPECT_EQ(plugin.MemoryStats().words, allocated.words);

  // A size of 0 makes the module release the block it holds without allocating another.
  host.SendEvent(DevEvent{test_module::kAllocateEvent, DevValue::Unsigned(0)});
  host.RunUntilIdle();
  const DevMemoryStats freed = plugin.MemoryStats();
  EXPECT_EQ(freed.Allocations(), allocated.Allocations());
  EXPECT_EQ(freed.Frees(), allocated.Frees() + 1);
  // The same number of bytes is taken off as was added, so a block is counted alike when it is
  // allocated and when it is freed.
  EXPECT_EQ(freed.BytesFreed() - allocated.BytesFreed(), blockBytes);
  plugin.Shutdown();
  EXPECT_THAT(host.faults(), IsEmpty());
}

TEST(ModuleLifecycle, HostThreadsEnterTheModuleOneAtATime) {
  DevHostOptions options;
  // With several workers, events can be due on different threads at once; with one there would be
  // nothing to keep apart.
  options.workerThreads = 4;
  DevHost host(options);
  DevPlugin plugin = LoadTestModule(host);
  ASSERT_TRUE(plugin.Init());
  const DevMemoryStats before = plugin.MemoryStats();
  // Sizes run from 1001 to 1200 and no two are alike, so a block freed with the wrong size would
  // show in the byte totals. Every tenth round adds a log event, 20 in all.
  for (uint64_t i = 1; i <= 200; ++i) {
    host.SendEvent(DevEvent{test_module::kAllocateEvent, DevValue::Unsigned(1000 + i)});
    if (i % 10 == 0) host.SendEvent(DevEvent{test_module::kLogEvent, DevValue::String("busy")});
  }
  host.RunUntilIdle();
  // Workers run due work in any order: the free goes last, on its own.
  host.SendEvent(DevEvent{test_module::kAllocateEvent, DevValue::Unsigned(0)});
  host.RunUntilIdle();
  for (const DevLogLine& line : host.logs()) EXPECT_NE(line.message, test_module::kOverlapLine);
  // One line from Init and four for each of the 20 log events make 81. A lost line or an
  // additional one would change the count.
  EXPECT_EQ(host.logs().size(), 1u + 20 * 4);
  // Every block replaced or freed: as many frees as allocations since.
  const DevMemoryStats after = plugin.MemoryStats();
  // The last event left the module without a block, so frees catch up with allocations. The byte
  // totals below must balance in the same way.
  EXPECT_EQ(after.Allocations() - before.Allocations(), after.Frees() - before.Frees());
  EXPECT_EQ(after.BytesAllocated() - before.BytesAllocated(),
            after.BytesFreed() - before.BytesFreed());
  plugin.Shutdown();
  EXPECT_THAT(host.faults(), IsEmpty());
}

}  // namespace
}  // namespace vek
