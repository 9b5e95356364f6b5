// The ten entries of the host function table, called by a hand-written plugin.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "host/dev_host.h"
#include "tests/integration/fake_plugin.h"

namespace vek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every test here starts with one plugin loaded and initialised. FakePlugin::Entry is passed as a
// plain function pointer, so the load names no particular fake. Members are destroyed in reverse
// order of declaration: the plugin handle first, then the host, then the fake. Keep that order
// when adding members.
class HostFunctionTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = host.LoadEntry(&FakePlugin::Entry);
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the plugin
    // without checking Init again.
    ASSERT_TRUE(plugin.Init());
  }

  // The calls the plugin made into the host, in order.
  std::vector<DevCall> PluginCalls() const {
    // The host's call log can hold more than the plugin's own calls, so it is filtered by kind.
    // The relative order is kept, which lets tests match it with ElementsAre.
    std::vector<DevCall> calls;
    for (const DevCall& call : host.calls()) {
      if (IsPluginToHostCall(call.kind)) calls.push_back(call);
    }
    return calls;
  }

  FakePlugin fake;  // outlives the host, which shuts the plugin down
  DevHost host;
  DevPlugin plugin;
};

// The fields of a response record, copied out: the record is packed, so references to its
// fields may be misaligned.
struct ResponseFields {
  uint32_t status;
  const char* error;
  uint8_t ownsError;
  const char* contentType;
  uint32_t headerCount;
  const HostHeader* headers;
  HostResponseRelease release;
};

// Each field is passed by value, so no reference to a packed field is formed. The pointers still
// lead to the response's own data, so read what they point at before calling release.
ResponseFields FieldsOf(const HostResponse& response) {
  return ResponseFields{response.status,      response.error,       response.ownsError,
                        response.contentType, response.headerCount, response.headers,
                        response.release};
}

// Looks at raw bytes rather than fields, so a single field left set by a release is enough to
// fail. A size of zero counts as all zero.
bool IsAllZero(const void* bytes, size_t size) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    if (at[i] != 0) return false;
  }
  return true;
}

TEST_F(HostFunctionTableTest, RequestsReachTheirHandlerAndGetAHostOwnedResponse) {
  // Registered without a query, while the request below ends in "?full=1". The handler is still
  // found, and the two parts are checked further down as RoutePath and Query.
  host.RegisterRequestHandler(kDevMethodGet, "/vek-login/v1/session", [](const DevRequest&) {
    DevResponse response =
        DevResponse::Ok(DevValue::MakeMap({{"state", DevValue::String("SUCCEEDED")}}));
    response.status = 201;
    response.contentType = "application/json";
    response.headers = {{"X-Seen", "1"}};
    return response;
  });
  HostResponse response;
  const DevValue result =
      fake.Request(kDevMethodGet, "/vek-login/v1/session?full=1",
                   {DevValue::Unsigned(7), DevValue::String("text")}, &response);

  EXPECT_EQ(result, DevValue::MakeMap({{"state", DevValue::String("SUCCEEDED")}}));
  // The copied pointers are read before the release below. Afterwards the record is cleared, and
  // the texts and headers must not be touched.
  const ResponseFields fields = FieldsOf(response);
  EXPECT_EQ(fields.status, 201u);
  EXPECT_EQ(fields.error, nullptr);
  EXPECT_STREQ(fields.contentType, "application/json");
  ASSERT_EQ(fields.headerCount, 1u);
  EXPECT_STREQ(fields.headers[0].name, "X-Seen");
  ASSERT_NE(fields.release, nullptr);
  // Release takes the address of the original record, not of the copied fields, because it also
  // zeroes that record.
  fields.release(&response);
  EXPECT_TRUE(IsAllZero(&response, sizeof response));

  const std::vector<DevServedRequest> served = host.requests();
  // A fatal check, because the lines after it index the first element.
  ASSERT_EQ(served.size(), 1u);
  EXPECT_EQ(served[0].hostId, plugin.hostId());
  EXPECT_EQ(served[0].request.callerId, plugin.hostId());
  EXPECT_EQ(served[0].request.RoutePath(), "/vek-login/v1/session");
  EXPECT_EQ(served[0].request.Query(), "full=1");
  EXPECT_THAT(served[0].request.arguments,
              ElementsAre(DevArgument{std::nullopt, DevValue::Unsigned(7)},
                          DevArgument{std::nullopt, DevValue::String("text")}));
  EXPECT_EQ(served[0].response.status, 201u);
  EXPECT_THAT(host.faults(), IsEmpty());
}

// No handler is registered, yet the plugin still gets a full record with an error text to release.
// Without the release the shutdown would report it, as the next test shows.
TEST_F(HostFunctionTableTest, AnUnroutedRequestIs404WithAnErrorText) {
  HostResponse response;
  fake.Request(kDevMethodPost, "/nobody/home", {}, &response);
  const ResponseFields fields = FieldsOf(response);
  EXPECT_EQ(fields.status, 404u);
  EXPECT_STREQ(fields.error, "No handler for POST /nobody/home");
  EXPECT_EQ(fields.ownsError, 1);
  fields.release(&response);
  EXPECT_THAT(host.faults(), IsEmpty());
}

TEST_F(HostFunctionTableTest, ResponsesNotReleasedOrReleasedTwiceAreFaults) {
  HostResponse kept;
  fake.Request(kDevMethodGet, "/kept", {}, &kept);
  HostResponse twice;
  fake.Request(kDevMethodGet, "/twice", {}, &twice);
  // Releasing a record zeroes it, its release pointer included, so calling through the same record
  // again would call a null pointer. The byte copy keeps the old contents and makes a second
  // release possible.
  HostResponse copy;
  memcpy(&copy, &twice, sizeof copy);
  twice.release(&twice);
  copy.release(&copy);
  // Unreleased responses are looked for at shutdown, so the fault about GET /kept comes second,
  // after the one the double release caused immediately.
  plugin.Shutdown();
  EXPECT_THAT(host.faults(),
              ElementsAre("release of a response record the host does not hold (released twice?)",
                          "plugin 1: response to GET /kept not released by shutdown"));
}

TEST_F(HostFunctionTableTest, TheSecondEntryIsRecordedAndAnswersZero) {
  // The two arguments show up in the recorded call as the text "5 6", and the 1 before it is the
  // id of the first plugin loaded.
  EXPECT_EQ(fake.table()->secondEntry(fake.table(), 5, 6), 0u);
  EXPECT_THAT(PluginCalls(), ElementsAre(DevCall{DevCallKind::kSecondEntry, 1, "5 6"}));
}

TEST_F(HostFunctionTableTest, SentEventsAreCopiedLoggedAndDeliveredLater) {
  ASSERT_EQ(fake.Subscribe("OnThing", 1), 1u);
  std::vector<DevEvent> seenByHost;
  host.Subscribe("OnThing", [&seenByHost](const DevEvent& event) { seenByHost.push_back(event); });
  const DevValue payload = DevValue::MakeMap(
      {{"uri", DevValue::String("/a/b")}, {"data", DevValue::MakeArray({DevValue::Signed(1)})}});

  EXPECT_EQ(fake.SendEvent("OnThing", payload), 1u);  // frees its payload at once
  EXPECT_THAT(fake.received(), IsEmpty());            // delivered on a later turn
  // The event is already in the host's log although no subscriber has received it yet; recording
  // happens at the send, delivery in RunUntilIdle.
  ASSERT_EQ(host.events().size(), 1u);
  EXPECT_EQ(host.events()[0].name, "OnThing");
  EXPECT_EQ(host.events()[0].payload, payload);
  EXPECT_EQ(host.events()[0].senderId, plugin.hostId());

  host.RunUntilIdle();
  const std::vector<FakeReceivedEvent> received = fake.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].name, "OnThing");
  EXPECT_EQ(received[0].payload, payload);
  EXPECT_EQ(received[0].context, &fake);  // the context given at subscribe
  ASSERT_EQ(seenByHost.size(), 1u);
  EXPECT_EQ(seenByHost[0].payload, payload);
}

TEST_F(HostFunctionTableTest, SubscriptionsAreHeldPerHostId) {
  // Being local, the second handle and its fake are destroyed before the fixture's host, and the
  // handle goes before the fake.
  FakePlugin other;  // the current fake from here: the next load registers it
  DevPlugin second = host.LoadEntry(&FakePlugin::Entry);
  ASSERT_TRUE(second.Init());
  fake.Subscribe("OnShared");
  other.Subscribe("OnShared");
  other.Subscribe("OnShared", 1);  // again: replaces, does not add
  // The entry for host 2 carries the argument 1 of the later Subscribe call, not the default 0 of
  // the earlier one, so the replacement took over the new values.
  EXPECT_THAT(host.subscriptions(), ElementsAre(DevSubscription{"OnShared", 1, 0, &fake},
                                                DevSubscription{"OnShared", 2, 1, &other}));

  host.SendEvent(DevEvent{"OnShared"});
  host.RunUntilIdle();
  EXPECT_EQ(fake.received().size(), 1u);
  EXPECT_EQ(other.received().size(), 1u);

  // The first Unsubscribe removes the entry and answers 1, the second finds nothing and answers 0.
  // Neither counts as a fault.
  EXPECT_EQ(fake.Unsubscribe("OnShared"), 1u);
  EXPECT_EQ(fake.Unsubscribe("OnShared"), 0u);
  host.SendEvent(DevEvent{"OnShared"});
  other.Unsubscribe("OnShared");  // after the event was queued: it is not delivered
  host.SendEvent(DevEvent{"OnShared"});
  host.RunUntilIdle();
  // Both counts stay at 1 from the first round. The fake had left before either send; the other
  // left between the two, so the first event was queued while it was still subscribed and was
  // dropped at delivery.
  EXPECT_EQ(fake.received().size(), 1u);
  EXPECT_EQ(other.received().size(), 1u);
  second.Shutdown();
  EXPECT_THAT(host.faults(), IsEmpty());
}

TEST_F(HostFunctionTableTest, TimersFireOnTheVirtualClockInDeadlineOrder) {
  std::vector<std::string> fired;
  // Started in the order c, a, b, so firing in start order would not pass the checks below.
  for (auto [name, seconds] : {std::pair{"c", 3.0}, {"a", 1.0}, {"b", 2.0}}) {
    // The name is copied into the callback because the loop variable is gone by the time the timer
    // fires.
    fake.StartTimer(name, seconds, [this, &fired, name = std::string(name)] {
      // Records the clock as the callback sees it. One advance of 2.5 gives "a@1" and "b@2", so
      // the clock stops at each deadline on the way instead of jumping to the end.
      fired.push_back(name + "@" + std::to_string(static_cast<int>(host.Now())));
    });
  }
  // Running until idle does not move the virtual clock, so timers with a delay stay pending.
  host.RunUntilIdle();
  EXPECT_THAT(fired, IsEmpty());
  host.AdvanceClock(2.5);
  EXPECT_THAT(fired, ElementsAre("a@1", "b@2"));
  // The clock goes from 2.5 to 12.5, and c still fires at its own deadline of 3.
  host.AdvanceClock(10);
  EXPECT_THAT(fired, ElementsAre("a@1", "b@2", "c@3"));
}

TEST_F(HostFunctionTableTest, ZeroDelayTimersRunOnTheNextTurn) {
  std::vector<std::string> steps;
  fake.StartTimer("outer", 0.0, [this, &steps] {
    steps.push_back("outer begins");
    // Started from inside a running callback: the inner timer is queued and runs after the outer
    // one has returned, never nested in it.
    fake.StartTimer("inner", 0.0, [&steps] { steps.push_back("inner"); });
    steps.push_back("outer ends");
  });
  EXPECT_THAT(steps, IsEmpty());  // not inside startTimer
  host.RunUntilIdle();
  EXPECT_THAT(steps, ElementsAre("outer begins", "outer ends", "inner"));
  EXPECT_EQ(host.Now(), 0.0);
}

TEST_F(HostFunctionTableTest, TimerIdsDifferAndABadDelayIsAFaultThatRunsAtOnce) {
  int ran = 0;
  const uint32_t first = fake.StartTimer("t", 1.0, [&ran] { ++ran; });
  // The negative delay is reported but the callback is not lost, and the timer still gets an id of
  // its own.
  const uint32_t second = fake.StartTimer("t", -1.0, [&ran] { ++ran; });
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  host.RunUntilIdle();
  // One run, from the timer with the bad delay. The other waits for second 1.0, which the clock
  // never reaches here.
  EXPECT_EQ(ran, 1);
  EXPECT_THAT(host.faults(), ElementsAre("plugin 1: startTimer t with delay -1"));
}

TEST_F(HostFunctionTableTest, YieldRunsPendingWorkOnTheCallingThread) {
  std::thread::id ranOn;
  // Posted by the host rather than the plugin, to show that a yield also runs work the plugin did
  // not start.
  host.Post(0.0, "work", [&ranOn] { ranOn = std::this_thread::get_id(); });
  fake.SendEvent("OnNobody", DevValue());
  fake.Yield();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_THAT(host.PendingWork(), IsEmpty());
}

TEST_F(HostFunctionTableTest, WaitsAreRecordedInOrder) {
  fake.table()->beginWait(fake.table(), "Wait: yield", 0);
  fake.Yield();
  fake.Yield();
  fake.table()->endWait(fake.table());
  fake.table()->endWait(fake.table());
  // Two yields in a row are kept as one record with a count of 2. The surplus endWait is recorded
  // like the first and reported as a fault as well.
  EXPECT_THAT(PluginCalls(), ElementsAre(DevCall{DevCallKind::kBeginWait, 1, "Wait: yield"},
                                         DevCall{DevCallKind::kYield, 1, "", 2},
                                         DevCall{DevCallKind::kEndWait, 1, ""},
                                         DevCall{DevCallKind::kEndWait, 1, ""}));
  EXPECT_THAT(host.faults(), ElementsAre("plugin 1: endWait without beginWait"));
}

TEST_F(HostFunctionTableTest, LogLinesAreCapturedWithTheirLevel) {
  for (uint32_t level = 0; level < 4; ++level) {
    fake.Log(level, ("line " + std::to_string(level)).c_str());
  }
  std::vector<std::string> lines;
  for (const DevLogLine& line : host.logs()) {
    EXPECT_EQ(line.hostId, plugin.hostId());
    lines.push_back(DevLogLevelName(line.level) + "| " + line.message);
  }
  // The level names are padded on the left to six characters, so the bars line up; the spaces are
  // part of the expected text.
  EXPECT_THAT(lines,
              ElementsAre("  OKAY| line 0", "  WARN| line 1", " ERROR| line 2", "ALWAYS| line 3"));
}

// A simulated plugin: a login session that answers GET and announces itself when asked.
class FakeLoginPlugin : public DevSimulatedPlugin {
 public:
  explicit FakeLoginPlugin(std::string state) : state_(std::move(state)) {}
  void Attach(DevHost& host) override {
    // The handler holds a pointer to this object, so the object must live as long as the host can
    // route requests to it.
    host.RegisterRequestHandler(kDevMethodGet, "/vek-login/v1/session", [this](const DevRequest&) {
      return DevResponse::Ok(DevValue::MakeMap({{"state", DevValue::String(state_)}}));
    });
    host.RegisterRequestHandler(
        kDevMethodPost, "/vek-login/v1/announce/*", [&host](const DevRequest& request) {
          // The payload is the full path that was requested, so the subscriber can tell what the
          // wildcard matched.
          host.SendEvent(DevEvent{"OnLoginAnnounce", DevValue::String(request.path)});
          return DevResponse::Ok();
        });
  }

 private:
  std::string state_;
};

TEST_F(HostFunctionTableTest, SimulatedPluginsServeRequestsAndSendEvents) {
  host.AddSimulatedPlugin<FakeLoginPlugin>("SUCCEEDED");
  fake.Subscribe("OnLoginAnnounce");
  // The answer comes back within the call itself, while the event sent by the announce route needs
  // the host to run first.
  EXPECT_EQ(fake.Request(kDevMethodGet, "/vek-login/v1/session"),
            DevValue::MakeMap({{"state", DevValue::String("SUCCEEDED")}}));
  fake.Request(kDevMethodPost, "/vek-login/v1/announce/me");
  host.RunUntilIdle();
  ASSERT_EQ(fake.received().size(), 1u);
  EXPECT_EQ(fake.received()[0].payload, DevValue::String("/vek-login/v1/announce/me"));
  EXPECT_THAT(host.faults(), IsEmpty());
}

}  // namespace
}  // namespace vek
