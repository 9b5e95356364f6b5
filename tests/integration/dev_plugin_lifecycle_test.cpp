// Init, memory statistics, endpoint calls and shutdown, as the host drives them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "host/dev_host.h"
#include "host/host_value_copy.h"
#include "tests/integration/fake_plugin.h"

namespace vek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Leaves the plugin loaded but not initialised, so that a test can set the fake's callbacks or
// memory words first and call Init itself.
class DevPluginLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = host.LoadEntry(&FakePlugin::Entry);
    ASSERT_TRUE(plugin.loaded());
  }

  // The order of these members matters: they are destroyed from last to first, and the host shuts
  // down plugins that are still loaded as it goes. The fake must therefore outlive the host.
  FakePlugin fake;
  DevHost host;
  DevPlugin plugin;
};

TEST_F(DevPluginLifecycleTest, MemoryStatisticsAreFourteenWordsLowWordFirst) {
  // Seven 64-bit counters, each as two words with the low one first. The pair 5, 1 is 5 + 1 * 2^32
  // = 0x100000005; the pair 2, 0 is just 2.
  const uint32_t words[14] = {5, 1, 2, 0, 300, 0, 4, 0, 200, 0, 2, 0, 0, 0};
  memcpy(fake.memoryWords, words, sizeof words);
  const DevMemoryStats stats = plugin.MemoryStats();
  EXPECT_EQ(stats.PeakLiveBytes(), 0x100000005u);
  EXPECT_EQ(stats.LiveAllocationsAtPeak(), 2u);
  EXPECT_EQ(stats.BytesAllocated(), 300u);
  EXPECT_EQ(stats.Allocations(), 4u);
  EXPECT_EQ(stats.BytesFreed(), 200u);
  EXPECT_EQ(stats.Frees(), 2u);
  EXPECT_EQ(stats.words[12], 0u);
}

// Queues two timers and an event, shuts down before any of them runs, and then tries each way into
// the plugin. The host must drop the queued work quietly but record a fault for each later call.
TEST_F(DevPluginLifecycleTest, AfterShutdownNothingReachesThePlugin) {
  fake.onInit = [](FakePlugin& self) {
    self.Subscribe("OnLate");
    return true;
  };
  // Giving the subscription back here keeps the fault list empty, so the faults checked at the end
  // come from the late calls alone.
  fake.onShutdown = [](FakePlugin& self) { self.Unsubscribe("OnLate"); };
  ASSERT_TRUE(plugin.Init());
  int fired = 0;
  fake.StartTimer("later", 1.0, [&fired] { ++fired; });
  fake.StartTimer("now", 0.0, [&fired] { ++fired; });
  host.SendEvent(DevEvent{"OnLate"});
  // Kept from before shutdown, to call the host through it afterwards as a stray plugin thread
  // might.
  HostFunctionTable* table = fake.table();

  plugin.Shutdown();
  EXPECT_EQ(plugin.state(), DevPluginState::kShutDown);
  EXPECT_THAT(host.PendingWork(), IsEmpty());  // the plugin never cancels; the host drops them
  // Ten seconds is past both deadlines, 0.0 and 1.0, so a timer that had survived would fire now.
  host.AdvanceClock(10);
  EXPECT_EQ(fired, 0);
  EXPECT_THAT(fake.received(), IsEmpty());
  EXPECT_THAT(host.faults(), IsEmpty());

  // From here on every call is refused and adds one fault, in the order of the list below.
  EXPECT_FALSE(plugin.Init());
  // A refused query answers with zeroed statistics rather than the plugin's last ones.
  EXPECT_EQ(plugin.MemoryStats().Allocations(), 0u);
  const DevResponse refused = plugin.CallEndpointFunction(
      [](HostResponse*, const HostRequest*) { ADD_FAILURE() << "endpoint called"; }, nullptr,
      DevRequest{});
  EXPECT_TRUE(refused.error.has_value());
  // The late log call is turned into a fault and its message is not kept, hence the empty log
  // below.
  table->log(table, 0, "still here");
  plugin.Shutdown();
  EXPECT_THAT(host.logs(), IsEmpty());
  EXPECT_EQ(fake.initCalls, 1);
  EXPECT_EQ(fake.shutdownCalls, 1);
  // The second Shutdown is refused too, so the plugin has seen one init and one shutdown in all.
  EXPECT_THAT(host.faults(), ElementsAre("plugin 1: init refused: the plugin is shut down",
                                         "plugin 1: memoryStats refused: the plugin is shut down",
                                         "plugin 1: endpoint refused: the plugin is shut down",
                                         "plugin 1: log called after shutdown",
                                         "plugin 1: shutdown refused: the plugin is shut down"));
}

// The subscription is never removed and the wait never ended; Shutdown still completes and reports
// both, the subscription first.
TEST_F(DevPluginLifecycleTest, WhatThePluginLeavesBehindAtShutdownIsAFault) {
  ASSERT_TRUE(plugin.Init());
  fake.Subscribe("OnLeft");
  fake.table()->beginWait(fake.table(), "Wait: future<int>", 0);
  plugin.Shutdown();
  EXPECT_THAT(host.faults(), ElementsAre("plugin 1: subscription to OnLeft left after shutdown",
                                         "plugin 1: 1 waits still open at shutdown"));
}

// The second Init returns false without reaching the plugin, whose count stays at 1, and the first
// one keeps running.
TEST_F(DevPluginLifecycleTest, InitTwiceIsAFault) {
  ASSERT_TRUE(plugin.Init());
  EXPECT_FALSE(plugin.Init());
  EXPECT_EQ(fake.initCalls, 1);
  EXPECT_THAT(host.faults(), ElementsAre("plugin 1: init refused: the plugin is running"));
}

// After a failed init the host refuses endpoint calls but still passes Shutdown on, so the plugin
// can clean up what it had begun. That shutdown is not a fault: the list holds the endpoint call
// alone.
TEST_F(DevPluginLifecycleTest, AFailedInitLeavesOnlyShutdown) {
  fake.onInit = [](FakePlugin&) { return false; };
  EXPECT_FALSE(plugin.Init());
  EXPECT_EQ(plugin.state(), DevPluginState::kInitFailed);
  plugin.CallEndpointFunction([](HostResponse*, const HostRequest*) {}, nullptr, DevRequest{});
  plugin.Shutdown();
  EXPECT_EQ(fake.shutdownCalls, 1);
  EXPECT_THAT(host.faults(),
              ElementsAre("plugin 1: endpoint refused: the plugin is stopped by a failed init"));
}

// The inner scope destroys the host while the fake lives on to be counted. Two plugins share the
// fake, one running and one merely loaded, and both get a shutdown, which makes 2.
TEST(DevPluginLifecycle, TheHostShutsDownWhatIsStillLoaded) {
  FakePlugin fake;
  {
    DevHost host;
    DevPlugin running = host.LoadEntry(&FakePlugin::Entry);
    ASSERT_TRUE(running.Init());
    host.LoadEntry(&FakePlugin::Entry);  // loaded, never initialised
  }
  EXPECT_EQ(fake.shutdownCalls, 2);
}

// An endpoint of the fake: echoes the request into its response, made the plugin's way, with
// its own release function.
std::atomic<int> gReleases{0};

// Undoes what EchoEndpoint allocated. The response begins with the result value, so its leading
// bytes are copied into a local HostValue to be freed. The content type must be freed before the
// record is cleared, or its pointer would be lost.
void ReleaseEchoResponse(HostResponse* response) {
  HostValue result;
  memcpy(&result, response, sizeof result);
  FreeHostMadeValue(&result);
  FreeHostText(response->contentType);
  memset(static_cast<void*>(response), 0, sizeof *response);
  ++gReleases;
}

// The first argument and the first header are read without looking at the counts, so a request
// sent here needs at least one of each.
void EchoEndpoint(HostResponse* out, const HostRequest* in) {
  std::string fault;
  DevValue::Map echo{
      {"path", DevValue::String(in->path)},
      {"context", DevValue::Unsigned(reinterpret_cast<uintptr_t>(in->endpointContext))},
      {"argument", CopyFromHostValue(in->arguments[0].value, &fault)},
      {"header", DevValue::String(in->headers[0].value)},
      {"contentType", DevValue::String(in->contentType)},
      {"body", DevValue::String(std::string(in->body, in->bodyLength))},
  };
  // The value is built in a local and its bytes copied to the start of the response. From then on
  // the response owns what it points to, and ReleaseEchoResponse frees it.
  const HostValue result = MakeHostValue(DevValue::MakeMap(std::move(echo)));
  memcpy(out, &result, sizeof result);
  out->status = 200;
  out->contentType = MakeHostText("application/json");
  out->release = &ReleaseEchoResponse;
}

TEST_F(DevPluginLifecycleTest, EndpointCallsPassTheRequestAndReleaseTheResponse) {
  ASSERT_TRUE(plugin.Init());
  DevRequest request;
  request.method = kDevMethodPost;
  request.path = "/vek-lobby-team-builder/v1/lobby?x=1";
  request.arguments = {DevArgument{"id", DevValue::Signed(42)}};
  request.headers = {{"Accept", "application/json"}};
  request.contentType = "application/json";
  request.body = "{\"a\":1}";
  // Only the address of marker is used: the endpoint echoes it as a number, which shows that the
  // context arrives unchanged.
  int marker = 0;
  gReleases = 0;
  const DevResponse response = plugin.CallEndpointFunction(&EchoEndpoint, &marker, request);

  EXPECT_EQ(response.status, 200u);
  EXPECT_EQ(response.contentType, "application/json");
  EXPECT_EQ(response.result,
            DevValue::MakeMap({
                {"path", DevValue::String("/vek-lobby-team-builder/v1/lobby?x=1")},
                {"context", DevValue::Unsigned(reinterpret_cast<uintptr_t>(&marker))},
                {"argument", DevValue::Signed(42)},
                {"header", DevValue::String("application/json")},
                {"contentType", DevValue::String("application/json")},
                {"body", DevValue::String("{\"a\":1}")},
            }));
  EXPECT_FALSE(response.streamedBody.has_value());
  // The result is compared after the plugin has already freed its memory, so DevResponse has to
  // hold a copy of its own.
  EXPECT_EQ(gReleases, 1);
  EXPECT_EQ(host.calls().back(),
            (DevCall{DevCallKind::kEndpoint, 1, "POST /vek-lobby-team-builder/v1/lobby?x=1"}));
  EXPECT_THAT(host.faults(), IsEmpty());
}

// A scripted body with its read position and a count of releases; it is the context passed to both
// stream functions.
struct Stream {
  const char* chunks[3] = {"hello", " ", "world"};
  int next = 0;
  int releases = 0;
};

// Hands out one chunk per call and sets the more flag from the advanced index: 1 after the first
// and second chunk, 0 after the third. The host must stop at 0, since there is no fourth chunk to
// read.
bool ReadChunk(void* context, char* buffer, uint32_t* length, uint8_t* more) {
  auto& stream = *static_cast<Stream*>(context);
  const char* chunk = stream.chunks[stream.next++];
  *length = static_cast<uint32_t>(strlen(chunk));
  memcpy(buffer, chunk, *length);
  *more = stream.next < 3 ? 1 : 0;
  return true;
}

// Global because the test passes a null endpoint context, so the endpoint has no other way to
// reach the stream.
Stream gStream;

void StreamingEndpoint(HostResponse* out, const HostRequest*) {
  out->status = 200;
  out->streamRead = &ReadChunk;
  // The stream has its own release function, separate from the one for the response record, and
  // this count shows how often the host calls it.
  out->streamRelease = [](void* context) { ++static_cast<Stream*>(context)->releases; };
  out->streamContext = &gStream;
  out->release = [](HostResponse* response) {
    memset(static_cast<void*>(response), 0, sizeof *response);
  };
}

TEST_F(DevPluginLifecycleTest, AStreamedBodyIsReadToItsEndAndReleasedOnce) {
  ASSERT_TRUE(plugin.Init());
  // Puts the read position and the release count back to zero, as the global outlives a single run
  // of the test.
  gStream = Stream{};
  const DevResponse response = plugin.CallEndpointFunction(&StreamingEndpoint, nullptr, {});
  // The three chunks are joined in order: 5 + 1 + 5 bytes.
  EXPECT_EQ(response.streamedBody, "hello world");
  EXPECT_EQ(gStream.releases, 1);
  EXPECT_THAT(host.faults(), IsEmpty());
}

// The request has no arguments or headers for EchoEndpoint to read, which does no harm because the
// host refuses the call before the endpoint runs.
TEST_F(DevPluginLifecycleTest, EndpointCallsBeforeInitAreFaults) {
  plugin.CallEndpointFunction(&EchoEndpoint, nullptr, DevRequest{});
  EXPECT_THAT(host.faults(), ElementsAre("plugin 1: endpoint refused: the plugin is loaded"));
}

}  // namespace
}  // namespace vek
