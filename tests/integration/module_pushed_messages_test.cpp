// Pushed service messages through the development host: registration with the login plugin,
// delivery on a later turn by a timer named after the service and method, conversion to the
// handler's type, and the messages that are dropped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/integration/proxy_test_fixture.h"

namespace vek::proxy_test_module {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Pushes messages at a module from two sides: through the simulated login plugin, or as a host
// event built by hand. A command first registers a handler for a service and method, and the
// values it receives come back as kPushedEvent events. Sending only queues work, so the host has
// to run until idle before the delivered values are read. Where a registered handler's timers are
// counted, the records are cleared after registering, so that the registration's own calls stay
// out of the list.
class PushedMessagesTest : public ProxyModuleTest {
 protected:
  // The service is fixed, so the method alone tells handlers apart: "m" gives the key
  // "teambuilder-draft.m". The type picks the conversion the handler applies to the payload.
  void Register(const char* method, const char* type) {
    Command("push", {{"service", DevValue::String("teambuilder-draft")},
                     {"method", DevValue::String(method)},
                     {"type", DevValue::String(type)}});
  }
  // The pushed message as the login plugin would send it, whether or not anyone registered.
  void SendPush(const char* method, const std::string& payload) {
    DevServiceReply message;
    message.payload = payload;
    // Sent straight to the host instead of through login.Push, so a test can push even while the
    // login plugin is unreachable.
    host.SendEvent(
        DevEvent{kDevServiceProxyAsyncEvent,
                 DevSimulatedLogin::ReplyPayload("", "teambuilder-draft", method, message)});
  }
  std::vector<DevValue> Delivered() const {
    std::vector<DevValue> values;
    // Keeps the order of the events, which the back-to-back test needs to tell its first message
    // from its second.
    for (const DevValue& pushed : EventsNamed(kPushedEvent))
      values.push_back(Field(pushed, "value"));
    return values;
  }
};

TEST_F(PushedMessagesTest, RegistrationTellsTheLoginPluginWithTheModulesHostId) {
  Register("tbdGameDtoV1", "game");
  EXPECT_THAT(PluginCalls(DevCallKind::kRequest),
              ElementsAre("POST /vek-login/v1/service-proxy-async-requests/teambuilder-draft/"
                          "tbdGameDtoV1"));
  const auto registrations = login.Registrations();
  // Asserted before the lookup below, because at() throws when the key is missing.
  ASSERT_EQ(registrations.count("teambuilder-draft.tbdGameDtoV1"), 1u);
  EXPECT_THAT(registrations.at("teambuilder-draft.tbdGameDtoV1"), ElementsAre(plugin.hostId()));
}

TEST_F(PushedMessagesTest, AMessageIsHandledOnALaterTurnByATimerNamedAfterItsKey) {
  Register("tbdGameDtoV1", "game");
  host.ClearRecords();
  // Takes the login plugin's own route, so the payload that plugin builds is covered too.
  ASSERT_TRUE(login.Push("teambuilder-draft", "tbdGameDtoV1", "{\"gameId\":3,\"phase\":\"a\"}"));
  host.RunUntilIdle();
  // The event call only posts the delivery; the handler runs when the timer fires.
  EXPECT_THAT(PluginCalls(DevCallKind::kStartTimer),
              ElementsAre("teambuilder-draft.tbdGameDtoV1 0"));
  std::vector<std::string> order;
  // The host records other kinds of call as well; keeping just these two shows that the event call
  // came before the timer.
  for (const DevCall& call : host.calls()) {
    if (call.kind == DevCallKind::kEventDelivery || call.kind == DevCallKind::kTimer) {
      order.push_back(DevCallKindName(call.kind) + std::string(" ") + call.detail);
    }
  }
  EXPECT_THAT(
      order, ElementsAre("event OnServiceProxyAsyncEvent", "timer teambuilder-draft.tbdGameDtoV1"));
  EXPECT_THAT(Delivered(), ElementsAre(DevValue::MakeMap({{"gameId", DevValue::Unsigned(3)},
                                                          {"phase", DevValue::String("a")}})));
}

TEST_F(PushedMessagesTest, TwoMessagesBackToBackGiveTwoTimersAndTwoCalls) {
  Register("gameStartFailedV1", "property");
  host.ClearRecords();
  // Both messages are queued before the host runs. Their timers share one name, so the second must
  // not replace the first.
  SendPush("gameStartFailedV1", "1");
  SendPush("gameStartFailedV1", "2");
  host.RunUntilIdle();
  EXPECT_THAT(PluginCalls(DevCallKind::kStartTimer),
              ElementsAre("teambuilder-draft.gameStartFailedV1 0",
                          "teambuilder-draft.gameStartFailedV1 0"));
  EXPECT_THAT(Delivered(), ElementsAre(DevValue::Unsigned(1), DevValue::Unsigned(2)));
}

// One payload for a handler of the given type, and whether that handler should be called with it.
struct DropCase {
  const char* type;
  const char* payload;
  bool delivered;
};

class PushedPayloadTest : public PushedMessagesTest,
                          public ::testing::WithParamInterface<DropCase> {};

TEST_P(PushedPayloadTest, MessagesThatDoNotConvertAreDroppedWithoutATrace) {
  const DropCase& message = GetParam();
  Register("m", message.type);
  host.ClearRecords();
  SendPush("m", message.payload);
  host.RunUntilIdle();
  EXPECT_EQ(Delivered().size(), message.delivered ? 1u : 0u);
  // Holds for the dropped payloads too: a failed conversion is silent, unlike a message without a
  // handler, which is logged.
  EXPECT_THAT(ProxyLogs(), IsEmpty());
}

// An empty payload is a value for "property" but not for "game", and "\"text\"" is valid JSON that
// still cannot become a game.
INSTANTIATE_TEST_SUITE_P(
    EveryType, PushedPayloadTest,
    ::testing::Values(DropCase{"property", "", true}, DropCase{"property", "not json", false},
                      DropCase{"property", "{\"a\":[1]}", true}, DropCase{"game", "", false},
                      DropCase{"game", "not json", false}, DropCase{"game", "\"text\"", false},
                      DropCase{"game", "{\"gameId\":1,\"phase\":\"p\"}", true}));

TEST_F(PushedMessagesTest, AnEmptyPayloadReachesTheValueHandlerAsAnEmptyValue) {
  Register("m", "property");
  // The payload is one space, so text of nothing but whitespace counts as empty too.
  SendPush("m", " ");
  host.RunUntilIdle();
  EXPECT_THAT(Delivered(), ElementsAre(DevValue()));
}

TEST_F(PushedMessagesTest, AMessageWithoutAHandlerIsOnlyLogged) {
  SendPush("unknownV1", "{}");
  host.RunUntilIdle();
  EXPECT_THAT(ProxyLogs(), ElementsAre("2 vek-proxy-test-module: Could not find registered handler "
                                       "for async service proxy event "
                                       "teambuilder-draft.unknownV1"));
  // The handler is looked up before any delivery is posted, so an unknown key starts no timer.
  EXPECT_THAT(PluginCalls(DevCallKind::kStartTimer), IsEmpty());
  EXPECT_THAT(Delivered(), IsEmpty());
}

TEST_F(PushedMessagesTest, RegisteringWhileTheLoginPluginIsUnreachableStillKeepsTheHandler) {
  // Has to come before Register, so that the registration request itself meets the unreachable
  // plugin.
  login.SetUnreachable(true);
  Register("m", "property");
  EXPECT_THAT(ProxyLogs(), IsEmpty());
  EXPECT_THAT(Field(Command("state"), "pushHandlers").AsArray(),
              ElementsAre(DevValue::String("teambuilder-draft.m")));
  SendPush("m", "5");
  host.RunUntilIdle();
  EXPECT_THAT(Delivered(), ElementsAre(DevValue::Unsigned(5)));
}

TEST_F(PushedMessagesTest, RegisteringAgainReplacesTheHandler) {
  Register("m", "game");
  Register("m", "property");
  // An array shows which handler ran: it arrives as it is, the way the "property" type delivers a
  // value.
  SendPush("m", "[1]");
  host.RunUntilIdle();
  EXPECT_THAT(Delivered(), ElementsAre(DevValue::MakeArray({DevValue::Unsigned(1)})));
}

}  // namespace
}  // namespace vek::proxy_test_module
