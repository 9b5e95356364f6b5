// Service-proxy requests of a module through the development host: both forms in both reply
// orders, early and stray replies, failures of every kind, the three result shapes and stops
// while requests wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/integration/proxy_test_fixture.h"

namespace vek::proxy_test_module {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Prefix shared by the ordinary request lines. The refusal line starts with "2 " instead of "3 ",
// so the test that expects it spells that line out in full.
constexpr char kLine[] = "3 vek-proxy-test-module: ";

// One row of the form and timing table. The name becomes the suffix of the generated test's name,
// so it must be unique and hold only characters that gtest accepts there.
struct ReplyOrderCase {
  const char* name;
  bool methodForm;
  DevReplyTiming timing;
};

class ProxyReplyOrderTest : public ProxyModuleTest,
                            public ::testing::WithParamInterface<ReplyOrderCase> {};

TEST_P(ProxyReplyOrderTest, TheReplyIsMatchedWithItsRequestAndLoggedInOrder) {
  const ReplyOrderCase& order = GetParam();
  login.SetReplyTiming(order.timing);
  // The reply splices the request's payload text into a JSON object, so {"n":7} comes back as
  // {"echo":{"n":7}}. This only works while the payload is itself JSON; an empty one would give
  // invalid text.
  login.SetService("svc", "get", [](const DevServiceCall& call) {
    return std::optional<DevServiceReply>(
        DevServiceReply{"201", "{\"echo\":" + call.payload + "}", "", std::nullopt});
  });
  DevValue::Map fields{{"result", DevValue::String("raw")},
                       {"payload", DevValue::MakeMap({{"n", DevValue::Unsigned(7)}})}};
  // A callback name is what turns the command into a method-form request. The service answers
  // normally here, so the error name is only checked for being passed along.
  if (order.methodForm) {
    fields.emplace_back("callbackName", DevValue::String("got"));
    fields.emplace_back("errorCallbackName", DevValue::String("failed"));
  }
  const DevValue result = Command("sync", RequestFields("get", fields));

  // methodName is the name the reply was addressed to: the callback name "got" in the method form,
  // the called method "get" in the UUID form.
  EXPECT_EQ(
      result,
      DevValue::MakeMap(
          {{"ok", DevValue::Bool(true)},
           {"op", DevValue::String("sync")},
           {"value",
            DevValue::MakeMap({
                {"methodName", DevValue::String(order.methodForm ? "got" : "get")},
                {"payload",
                 DevValue::MakeMap({{"echo", DevValue::MakeMap({{"n", DevValue::Unsigned(7)}})}})},
                {"status", DevValue::String("201")},
            })}}))
      << result.ToText();
  const std::vector<DevServiceCall> calls = login.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].methodForm, order.methodForm);
  EXPECT_EQ(calls[0].payload, "{\"n\":7}");
  EXPECT_EQ(calls[0].hostId, plugin.hostId());
  if (order.methodForm) {
    EXPECT_EQ(calls[0].callbackName, "got");
    EXPECT_EQ(calls[0].errorCallbackName, "failed");
  }
  // The key that ties a reply to its request is service plus callback name in the method form, and
  // the UUID handed out for the call in the other. The "Started" line shows both the called method
  // and this key, while "Fulfilled" has the key alone.
  const std::string key = order.methodForm ? "svc.got" : calls[0].uuid;
  EXPECT_THAT(
      ProxyLogs(),
      ElementsAre(std::string(kLine) + "Preparing service proxy request: svc.get",
                  std::string(kLine) + "Started service proxy request: svc.get (" + key + ")",
                  std::string(kLine) + "Fulfilled service proxy request: " + key));
  // A reply that came before the POST returned is matched at the registration: the future is
  // ready at the first poll and nothing is waited for.
  const size_t waits = PluginCalls(DevCallKind::kBeginWait).size();
  if (order.timing == DevReplyTiming::kBeforeReturn) {
    EXPECT_EQ(waits, 0u);
    EXPECT_THAT(PluginCalls(DevCallKind::kYield), IsEmpty());
  } else {
    // Exactly one wait is opened for the late reply, and its label names the type of the future
    // being waited for.
    EXPECT_THAT(PluginCalls(DevCallKind::kBeginWait), ElementsAre(HasSubstr("Wait: future<")));
    EXPECT_THAT(PluginCalls(DevCallKind::kBeginWait)[0], HasSubstr("ServiceProxyRawResponse"));
    EXPECT_EQ(PluginCalls(DevCallKind::kEndWait).size(), 1u);
    // How many yields pass before the reply arrives depends on scheduling, so only their presence
    // is checked.
    EXPECT_FALSE(PluginCalls(DevCallKind::kYield).empty());
  }
  // Neither table may keep an entry after delivery. One left in pending would refuse the next
  // request under that key, and one left in arrived would be handed to that request as its reply.
  EXPECT_THAT(Field(Command("state"), "pending").AsArray(), IsEmpty());
  EXPECT_THAT(Field(Command("state"), "arrived").AsArray(), IsEmpty());
}

// The full cross of two forms and two timings. The name generator makes a failing row readable,
// such as MethodBeforeReturn instead of an index.
INSTANTIATE_TEST_SUITE_P(
    BothFormsBothOrders, ProxyReplyOrderTest,
    ::testing::Values(ReplyOrderCase{"UuidAfterReturn", false, DevReplyTiming::kAfterReturn},
                      ReplyOrderCase{"UuidBeforeReturn", false, DevReplyTiming::kBeforeReturn},
                      ReplyOrderCase{"MethodAfterReturn", true, DevReplyTiming::kAfterReturn},
                      ReplyOrderCase{"MethodBeforeReturn", true, DevReplyTiming::kBeforeReturn}),
    [](const ::testing::TestParamInfo<ReplyOrderCase>& info) { return info.param.name; });

TEST_F(ProxyModuleTest, OfTwoEarlyRepliesUnderOneKeyTheLaterIsDelivered) {
  Silent("get");
  // Both replies come before any request exists, so each is stored under "svc.got". The second
  // replaces the first, which is why arrived lists that key once.
  login.SendMethodReply("svc", "got", DevServiceReply{"200", "1", "", std::nullopt});
  login.SendMethodReply("svc", "got", DevServiceReply{"200", "2", "", std::nullopt});
  host.RunUntilIdle();
  EXPECT_THAT(Field(Command("state"), "arrived").AsArray(),
              ElementsAre(DevValue::String("svc.got")));

  const DevValue result =
      Command("sync", RequestFields("get", {{"callbackName", DevValue::String("got")}}));
  // The payload text "2" is converted to a number by the default result type. Taking the stored
  // reply also removes it, so it cannot satisfy a second request.
  EXPECT_EQ(Field(result, "value"), DevValue::Unsigned(2)) << result.ToText();
  EXPECT_THAT(Field(Command("state"), "arrived").AsArray(), IsEmpty());
}

// A method-form request also ends when the service answers under its error callback name:
// as a failure carrying the reply's error text, else its payload, else that name. Waiting for a
// reply under the callback name alone would leave the caller waiting for ever.
TEST_F(ProxyModuleTest, AReplyUnderTheErrorCallbackNameEndsTheRequestAsAFailure) {
  struct Case {
    const char* error;
    const char* payload;
    const char* message;
  };
  // The first row fills both texts, which shows that the error text wins over the payload. In the
  // last row both are empty, and only the error callback name "failed" remains as the message.
  const Case cases[] = {
      {"no such ward skin", "{}", "no such ward skin"},
      {"", "{\"reason\":\"x\"}", "{\"reason\":\"x\"}"},
      {"", "", "failed"},
  };
  for (const Case& c : cases) {
    // The row is captured by value because login keeps the handler beyond this loop turn.
    login.SetService("svc", "get", [c](const DevServiceCall&) {
      // The fourth member addresses the reply to the error callback name. Where it is nullopt, as
      // in the other tests, the reply goes the ordinary way.
      return std::optional<DevServiceReply>(
          DevServiceReply{"500", c.payload, c.error, std::string("failed")});
    });
    const DevValue result =
        Command("sync", RequestFields("get", {{"callbackName", DevValue::String("got")},
                                              {"errorCallbackName", DevValue::String("failed")}}));
    EXPECT_EQ(Field(result, "ok"), DevValue::Bool(false)) << result.ToText();
    EXPECT_EQ(Text(result, "message"), c.message) << result.ToText();
    // Each round reuses the same two names, so a request left in pending would make the next round
    // fail as already in flight rather than with its own message.
    EXPECT_THAT(Field(Command("state"), "pending").AsArray(), IsEmpty());
    EXPECT_THAT(Field(Command("state"), "arrived").AsArray(), IsEmpty());
  }
  // Once the request ended, a reply under the error name finds nothing to end.
  login.SendMethodReply("svc", "failed", DevServiceReply{"500", "", "late", std::nullopt});
  host.RunUntilIdle();
  // The late reply is now treated like any stray: it is stored under service plus error name,
  // which shows that the ended request no longer claims that key.
  EXPECT_THAT(Field(Command("state"), "arrived").AsArray(),
              ElementsAre(DevValue::String("svc.failed")));
}

TEST_F(ProxyModuleTest, AReplyThatFindsNoRequestStaysStoredWithoutALogLine) {
  // A UUID reply is stored under the bare UUID, without service or method, unlike the "svc.got"
  // style of key.
  login.SendUuidReply("never-asked", "svc", "get", DevServiceReply{"200", "{}", "", std::nullopt});
  host.RunUntilIdle();
  EXPECT_THAT(Field(Command("state"), "arrived").AsArray(),
              ElementsAre(DevValue::String("never-asked")));
  EXPECT_THAT(ProxyLogs(), IsEmpty());
}

TEST_F(ProxyModuleTest, AnErrorReplyFailsWithItsTextEvenWithAValidPayload) {
  // The payload would convert to the game type by itself, so a failure here can only come from the
  // error text being looked at before the payload is converted.
  login.SetService("svc", "get", [](const DevServiceCall&) {
    return std::optional<DevServiceReply>(
        DevServiceReply{"500", "{\"gameId\":1,\"phase\":\"x\"}", "service says no", std::nullopt});
  });
  for (const char* result : {"raw", "property", "game"}) {
    const DevValue reply =
        Command("sync", RequestFields("get", {{"result", DevValue::String(result)}}));
    EXPECT_EQ(Field(reply, "ok"), DevValue::Bool(false)) << result;
    EXPECT_EQ(Text(reply, "message"), "service says no") << result;
    // Code 0 marks a failure that comes from the reply's text; the tests below expect the same
    // code for an unreachable service and for a payload that does not convert.
    EXPECT_EQ(Field(reply, "code"), DevValue::Signed(0)) << result;
  }
}

TEST_F(ProxyModuleTest, ASecondMethodRequestUnderAWaitingKeyIsRefusedAndSendsNothing) {
  Silent("get");
  const DevValue::Map fields{{"callbackName", DevValue::String("got")},
                             {"tag", DevValue::String("first")}};
  // The "request" command answers at once with an error text that is empty when the request was
  // started. The service's reply follows later as a separate callback event.
  EXPECT_EQ(Text(Command("request", RequestFields("get", fields)), "error"), "");
  // Drops the first request's log lines and events, so that the log check below sees the second
  // request alone.
  host.ClearRecords();
  // Another method, same callback name: the key is "svc.got" all the same.
  Silent("other");
  const DevValue second =
      Command("request", RequestFields("other", {{"callbackName", DevValue::String("got")}}));
  EXPECT_EQ(Text(second, "error"), "Request already in flight");
  // This one call is the first request's: clearing the host's records leaves the list kept by
  // login as it was.
  EXPECT_EQ(login.Calls().size(), 1u);
  // The "Preparing" line is written before the key is checked, so a refused request still logs it.
  // No "Started" line follows, since nothing was sent.
  EXPECT_THAT(ProxyLogs(),
              ElementsAre(std::string(kLine) + "Preparing service proxy request: svc.other",
                          "2 vek-proxy-test-module: Could not invoke service proxy as request is "
                          "already in flight"));
  // The first still waits, and gets its reply.
  EXPECT_THAT(Field(Command("state"), "pending").AsArray(),
              ElementsAre(DevValue::String("svc.got")));
  // Answers the recorded first call. Its completion must still carry the tag "first", which shows
  // that the refused request did not take over the entry.
  login.Reply(login.Calls()[0], DevServiceReply{"200", "5", "", std::nullopt});
  host.RunUntilIdle();
  const std::vector<DevValue> completions = EventsNamed(kCallbackEvent);
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(Text(completions[0], "tag"), "first");
  // This form hands over the reply unconverted, so the payload is the text "5" and not a number.
  EXPECT_EQ(Text(Field(completions[0], "reply"), "payload"), "5");
}

TEST_F(ProxyModuleTest, ARequestStartedWhileTheFirstOnesPostRunsIsRefusedToo) {
  // The service's handler runs inside the first request's POST and runs the queue there, which
  // delivers a second command with the same key before the POST returns.
  bool queued = false;
  // The nested command can only be refused if the method form claims its key before it sends its
  // POST. Were the key entered after the POST returned, the second request would find it free and
  // be sent as well.
  login.SetService("svc", "get", [this, &queued](const DevServiceCall&) {
    // The guard queues the second command once. Without it, a nested request that did get sent
    // would enter this handler again and queue yet another.
    if (!queued) {
      queued = true;
      host.SendEvent(DevEvent{
          kCommandEvent,
          CommandPayload("request", RequestFields("get", {{"callbackName", DevValue::String("got")},
                                                          {"tag", DevValue::String("second")}}))});
      host.RunUntilIdle();
    }
    // An empty optional means that the service gives no reply, so the first request stays pending
    // for the checks below.
    return std::optional<DevServiceReply>();
  });
  Command("request", RequestFields("get", {{"callbackName", DevValue::String("got")},
                                           {"tag", DevValue::String("first")}}));
  std::vector<std::string> errors;
  for (const DevValue& reply : EventsNamed(kReplyEvent)) {
    errors.push_back(Text(reply, "tag") + ":" + Text(reply, "error"));
  }
  // The nested one answers first: it ran inside the first one's POST.
  EXPECT_THAT(errors, ElementsAre("second:Request already in flight", "first:"));
  EXPECT_EQ(login.Calls().size(), 1u);
  EXPECT_THAT(Field(Command("state"), "pending").AsArray(),
              ElementsAre(DevValue::String("svc.got")));
}

TEST_F(ProxyModuleTest, AUuidGivenOutTwiceStaysWithTheFirstRequest) {
  // The existing handler is taken away first, so that the one registered next is the one that
  // answers the path and gives every request the same UUID.
  ASSERT_TRUE(host.RemoveRequestHandler(kDevMethodPost, kDevServiceProxyUuidPath));
  host.RegisterRequestHandler(kDevMethodPost, kDevServiceProxyUuidPath, [](const DevRequest&) {
    return DevResponse::Ok(DevValue::String("same-uuid"));
  });
  EXPECT_EQ(
      Text(Command("request", RequestFields("get", {{"tag", DevValue::String("first")}})), "error"),
      "");
  // The UUID form learns its key only from the answer to its POST, so a clash shows up when the
  // request is registered and not before it is sent.
  EXPECT_EQ(Text(Command("request", RequestFields("get", {{"tag", DevValue::String("second")}})),
                 "error"),
            "Request already in flight");
  login.SendUuidReply("same-uuid", "svc", "get", DevServiceReply{"200", "1", "", std::nullopt});
  host.RunUntilIdle();
  const std::vector<DevValue> completions = EventsNamed(kCallbackEvent);
  // Exactly one completion, tagged "first", means that the second request neither replaced the
  // waiting entry nor was completed along with it.
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(Text(completions[0], "tag"), "first");
}

TEST_F(ProxyModuleTest, AFailedMethodPostFreesItsKey) {
  login.SetUnreachable(true);
  const DevValue::Map fields{{"callbackName", DevValue::String("got")}};
  const DevValue failed = Command("request", RequestFields("get", fields));
  EXPECT_THAT(Text(failed, "error"),
              StartsWith("Error response for POST /vek-login/v1/service-proxy-method-requests: "));
  // The method form takes its key before the POST, so a failed POST has to give it back. Otherwise
  // no reply would ever come to release it.
  EXPECT_THAT(Field(Command("state"), "pending").AsArray(), IsEmpty());
  login.SetUnreachable(false);
  Silent("get");
  // The same fields are accepted now. A key left behind by the failed attempt would give "Request
  // already in flight" here.
  EXPECT_EQ(Text(Command("request", RequestFields("get", fields)), "error"), "");
}

TEST_F(ProxyModuleTest, AFailedUuidPostIsTheRequestsFailure) {
  login.SetUnreachable(true);
  const DevValue result = Command("sync", RequestFields("get"));
  EXPECT_EQ(Field(result, "ok"), DevValue::Bool(false));
  EXPECT_THAT(Text(result, "message"),
              StartsWith("Error response for POST /vek-login/v1/service-proxy-uuid-requests: "));
  EXPECT_EQ(Field(result, "code"), DevValue::Signed(0));
  // The failure is known when the POST returns, so the future is ready at once and even the
  // synchronous form opens no wait.
  EXPECT_THAT(PluginCalls(DevCallKind::kBeginWait), IsEmpty());
  // "Started" is logged only after a successful POST, so the log stops at the "Preparing" line.
  EXPECT_THAT(ProxyLogs(),
              ElementsAre(std::string(kLine) + "Preparing service proxy request: svc.get"));
}

// A request without a payload must not turn into "null" or "{}" on its way to the service. The
// first call below is the UUID form, the second the method form.
TEST_F(ProxyModuleTest, AnEmptyPayloadIsSentAsEmptyText) {
  Answering("get", "");
  Command("sync", RequestFields("get"));
  Command("sync", RequestFields("get", {{"callbackName", DevValue::String("got")}}));
  const std::vector<DevServiceCall> calls = login.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].payload, "");
  EXPECT_EQ(calls[1].payload, "");
}

TEST_F(ProxyModuleTest, ADeclaredPayloadIsWrittenThroughItsTypeAndAnUndeclaredOneFails) {
  Answering("get", "{}");
  Command("sync", RequestFields(
                      "get", {{"payloadType", DevValue::String("typed")},
                              {"payload", DevValue::MakeMap({{"name", DevValue::String("ann")},
                                                             {"count", DevValue::Unsigned(3)}})}}));
  ASSERT_EQ(login.Calls().size(), 1u);
  // The fields arrive as count before name although the command lists name first, and the text is
  // compact. A changed field order in the written text would break this comparison.
  EXPECT_EQ(login.Calls()[0].payload, "{\"count\":3,\"name\":\"ann\"}");

  host.ClearRecords();
  const DevValue failed =
      Command("sync", RequestFields("get", {{"payloadType", DevValue::String("undeclared")}}));
  EXPECT_EQ(Field(failed, "ok"), DevValue::Bool(false));
  EXPECT_THAT(Text(failed, "message"), StartsWith("Failed to convert type "));
  // Only a part of the type's name is matched, so the test does not depend on how the rest of it
  // is spelled.
  EXPECT_THAT(Text(failed, "message"), HasSubstr("UndeclaredPayload"));
  EXPECT_THAT(Text(failed, "message"), EndsWith(" to BindingProperty for serialization"));
  EXPECT_EQ(login.Calls().size(), 1u);  // nothing more sent
  // The payload is converted before anything is logged, so this failure leaves not even the
  // "Preparing" line.
  EXPECT_THAT(ProxyLogs(), IsEmpty());
}

// One reply payload and the result type it should convert to. When ok is false the value is never
// read, and the test checks the failure message instead.
struct PayloadCase {
  const char* result;
  const char* payload;
  bool ok;
  DevValue value;  // the result's value when ok
};

class ProxyPayloadTest : public ProxyModuleTest,
                         public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(ProxyPayloadTest, TheReplyPayloadConvertsToTheResultTypeOrNamesBoth) {
  const PayloadCase& payload = GetParam();
  Answering("get", payload.payload);
  const DevValue result =
      Command("sync", RequestFields("get", {{"result", DevValue::String(payload.result)}}));
  // Asserted rather than expected, because the checks that follow read either a value or a message
  // depending on this flag.
  ASSERT_EQ(Field(result, "ok"), DevValue::Bool(payload.ok)) << result.ToText();
  if (payload.ok) {
    EXPECT_EQ(Field(result, "value"), payload.value) << result.ToText();
  } else {
    // The message quotes the payload exactly as it was received, even when it is empty. The text
    // after "to a " is left unchecked.
    EXPECT_THAT(Text(result, "message"),
                StartsWith(std::string("Failed to deserialize response payload \"") +
                           payload.payload + "\" to a "));
    EXPECT_EQ(Field(result, "code"), DevValue::Signed(0));
  }
}

// The raw result for an empty payload: the payload becomes null while the status and the method
// name are still passed on. Without a callback name, methodName is the called method "get".
const DevValue kEmptyRaw = DevValue::MakeMap({{"methodName", DevValue::String("get")},
                                              {"payload", DevValue()},
                                              {"status", DevValue::String("200")}});

// Empty or blank text counts as null, which the property and raw types accept and the two
// structured types refuse. "[1,2]" is valid JSON of the wrong shape and fails too. The rows have
// no name generator, so the tests are numbered 0 to 10 in this order, and inserting a row shifts
// those after it.
INSTANTIATE_TEST_SUITE_P(
    EveryResultType, ProxyPayloadTest,
    ::testing::Values(PayloadCase{"property", "", true, DevValue()},
                      PayloadCase{"property", "  \n", true, DevValue()},
                      PayloadCase{"property", "not json", false, {}},
                      PayloadCase{"raw", "", true, kEmptyRaw},
                      PayloadCase{"raw", "not json", false, {}}, PayloadCase{"game", "", false, {}},
                      PayloadCase{"game", "not json", false, {}},
                      PayloadCase{"game", "[1,2]", false, {}},
                      PayloadCase{"game", "{\"gameId\":4,\"phase\":\"lobby\"}", true,
                                  DevValue::MakeMap({{"gameId", DevValue::Unsigned(4)},
                                                     {"phase", DevValue::String("lobby")}})},
                      PayloadCase{"removed", "", false, {}},
                      PayloadCase{"removed", "{\"reason\":\"kicked\"}", true,
                                  DevValue::MakeMap({{"reason", DevValue::String("kicked")}})}));

// ---- the callback form ----

TEST_F(ProxyModuleTest, TheCallbackRunsFromAZeroDelayTimerNamedAfterTheMethod) {
  // The reply is there before the POST returns, so the result could be delivered inside the call.
  // The test shows that the callback still waits for its timer.
  login.SetReplyTiming(DevReplyTiming::kBeforeReturn);
  Answering("get", "{\"gameId\":9,\"phase\":\"draft\"}");
  host.SendEvent(DevEvent{
      kCommandEvent,
      CommandPayload("callback", RequestFields("get", {{"result", DevValue::String("game")},
                                                       {"callbackName", DevValue::String("got")},
                                                       {"tag", DevValue::String("t")}}))});
  host.RunUntilIdle();
  // The method form's key uses the callback name; the timer keeps the method's name.
  EXPECT_THAT(PluginCalls(DevCallKind::kStartTimer), ElementsAre("svc.get 0"));
  std::vector<std::string> order;
  for (const DevEvent& event : host.events()) {
    if (event.name == kReplyEvent || event.name == kCallbackEvent) order.push_back(event.name);
  }
  // The command's own reply comes first, so the callback did not run inside the call that started
  // the request.
  EXPECT_THAT(order, ElementsAre(kReplyEvent, kCallbackEvent));
  const std::vector<DevValue> results = EventsNamed(kCallbackEvent);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(Field(results[0], "value"), DevValue::MakeMap({{"gameId", DevValue::Unsigned(9)},
                                                           {"phase", DevValue::String("draft")}}));
}

TEST_F(ProxyModuleTest, AFailedPostReachesTheCallbackOnlyFromTheTimer) {
  // The POST fails inside the call itself, which makes an immediate callback the tempting
  // shortcut. Callers may rely on the callback never running before the call has returned, on
  // failure as on success.
  login.SetUnreachable(true);
  host.SendEvent(
      DevEvent{kCommandEvent,
               CommandPayload("callback", RequestFields("get", {{"tag", DevValue::String("t")}}))});
  host.RunUntilIdle();
  std::vector<std::string> order;
  for (const DevEvent& event : host.events()) {
    if (event.name == kReplyEvent || event.name == kCallbackEvent) order.push_back(event.name);
  }
  EXPECT_THAT(order, ElementsAre(kReplyEvent, kCallbackEvent));
  EXPECT_THAT(PluginCalls(DevCallKind::kStartTimer), ElementsAre("svc.get 0"));
  // at() throws when no callback event came, so a missing event fails the test instead of reading
  // past the end.
  const DevValue result = EventsNamed(kCallbackEvent).at(0);
  EXPECT_EQ(Field(result, "ok"), DevValue::Bool(false));
  EXPECT_THAT(Text(result, "message"), StartsWith("Error response for POST "));
  EXPECT_EQ(Field(result, "code"), DevValue::Signed(0));
}

TEST_F(ProxyModuleTest, AnErrorReplyReachesTheCallbackAsItsText) {
  login.SetService("svc", "quit", [](const DevServiceCall&) {
    // The empty braces are the same as nullopt: the reply goes the ordinary way, and its error
    // text alone makes it a failure. The status "409" does not show up in the message.
    return std::optional<DevServiceReply>(DevServiceReply{"409", "{}", "not in a lobby", {}});
  });
  Command("callback", RequestFields("quit", {{"result", DevValue::String("removed")}}));
  const std::vector<DevValue> results = EventsNamed(kCallbackEvent);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(Field(results[0], "ok"), DevValue::Bool(false));
  EXPECT_EQ(Text(results[0], "message"), "not in a lobby");
}

// ---- "Finalizing" ----

TEST_F(ProxyModuleTest, OnceFinalizingEveryFormFailsWithoutSendingOrLogging) {
  // The service is set up to answer, so the failures below can only come from finalizing.
  Answering("get", "{}");
  Command("finalize");
  host.ClearRecords();
  const DevValue::Map method{{"callbackName", DevValue::String("got")}};
  // The first round runs the UUID form, the second the method form, each through all four
  // commands.
  for (const DevValue::Map& fields : {DevValue::Map{}, method}) {
    const DevValue sync = Command("sync", RequestFields("get", fields));
    EXPECT_EQ(Text(sync, "message"), "Finalizing");
    DevValue::Map tagged = fields;
    tagged.emplace_back("tag", DevValue::String("a"));
    // The future is ready as soon as it is returned. The tag is what lets the "await" command find
    // it again.
    EXPECT_EQ(Field(Command("async", RequestFields("get", tagged)), "ready"), DevValue::Bool(true));
    EXPECT_EQ(Text(Command("await", {{"tag", DevValue::String("a")}}), "message"), "Finalizing");
    EXPECT_EQ(Text(Command("request", RequestFields("get", fields)), "error"), "Finalizing");
    Command("callback", RequestFields("get", tagged));
  }
  EXPECT_THAT(PluginCalls(DevCallKind::kBeginWait), IsEmpty());
  // One timer for each round: even a request refused while finalizing reports to its callback
  // through the zero-delay timer, named after the method in both forms.
  EXPECT_THAT(PluginCalls(DevCallKind::kStartTimer), ElementsAre("svc.get 0", "svc.get 0"));
  const std::vector<DevValue> callbacks = EventsNamed(kCallbackEvent);
  ASSERT_EQ(callbacks.size(), 2u);
  for (const DevValue& callback : callbacks) EXPECT_EQ(Text(callback, "message"), "Finalizing");
  EXPECT_THAT(login.Calls(), IsEmpty());
  EXPECT_THAT(ProxyLogs(), IsEmpty());
}

TEST_F(ProxyModuleTest, StopCompletesWaitingRequestsOfEveryShapeWithFinalizing) {
  Silent("get");
  // The kept future and the callback request wait first; the synchronous request waits in its
  // yields while the queued stop runs.
  Command("async", RequestFields("get", {{"tag", DevValue::String("kept")}}));
  // The three waiting requests need different keys: a UUID for the first, "svc.cb" here and
  // "svc.got" for the synchronous one. A shared key would be refused as in flight and never reach
  // the stop.
  Command("callback", RequestFields("get", {{"callbackName", DevValue::String("cb")},
                                            {"tag", DevValue::String("cb")}}));
  // Both events are queued before the host runs. The synchronous request has no reply to end it,
  // so the stop must already be in the queue for its yields to deliver it.
  host.SendEvent(DevEvent{
      kCommandEvent,
      CommandPayload("sync", RequestFields("get", {{"tag", DevValue::String("sync")},
                                                   {"callbackName", DevValue::String("got")}}))});
  host.SendEvent(DevEvent{kCommandEvent, CommandPayload("stop", {})});
  host.RunUntilIdle();

  const std::vector<DevValue> replies = EventsNamed(kReplyEvent);
  std::vector<std::string> results;
  for (const DevValue& reply : replies) {
    // The earlier commands sent reply events as well, so only those of the "sync" operation are
    // collected.
    if (Text(reply, "op") == "sync") results.push_back(Text(reply, "message"));
  }
  EXPECT_THAT(results, ElementsAre("Finalizing"));
  // The module still answers commands after the stop, and the kept future was completed by it, so
  // this await returns instead of waiting for a reply that will not come.
  EXPECT_EQ(Text(Command("await", {{"tag", DevValue::String("kept")}}), "message"), "Finalizing");
  const std::vector<DevValue> callbacks = EventsNamed(kCallbackEvent);
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_EQ(Text(callbacks[0], "message"), "Finalizing");
  // One wait opened and closed around the synchronous request's yields.
  EXPECT_EQ(PluginCalls(DevCallKind::kBeginWait).size(), 1u);
  EXPECT_EQ(PluginCalls(DevCallKind::kEndWait).size(), 1u);
}

}  // namespace
}  // namespace vek::proxy_test_module
