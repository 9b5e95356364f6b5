// Outbound requests of a module to other plugins, through the development host: argument
// packing, the four failures, streamed bodies and telemetry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/integration/events_test_fixture.h"

namespace vek::events_test_module {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Has the module send requests to handlers registered with the host and compares both ends. A
// "request" command names the call shape, method, url and arguments, and its reply holds ok with a
// value, or the failure's message and code. Requests that reach a handler set up by Answer are
// copied into a shared list, which shows what really went out. For streamed bodies the host's
// recorded calls show the order of reads, yields and the release. Handlers must be registered
// before the command, since it returns with the request already finished.
class ModuleRequestsTest : public EventsModuleTest {
 protected:
  // Sends a request command; the module's reply.
  DevValue Request(const char* shape, uint32_t method, const char* url, DevValue::Array args = {}) {
    // "args" is sent even when the caller gives none, as an empty array.
    return Command("request", {{"shape", DevValue::String(shape)},
                               {"method", DevValue::Unsigned(method)},
                               {"url", DevValue::String(url)},
                               {"args", DevValue::MakeArray(std::move(args))}});
  }

  // Answers every request to pattern with response, and keeps what was asked.
  void Answer(uint32_t method, const char* pattern, DevResponse response) {
    // The lambda keeps its own copy of response, so the caller's may go out of scope, as the one
    // built inside a loop below does. Each request to the pattern gets the same answer.
    host.RegisterRequestHandler(method, pattern, [this, response](const DevRequest& request) {
      asked.push_back(request);
      return response;
    });
  }

  static DevResponse Streamed(DevStream stream) {
    DevResponse response;
    response.stream = std::move(stream);
    return response;
  }

  // Grows over the whole test and across patterns, in the order the requests arrived, so tests
  // check its size before indexing.
  std::vector<DevRequest> asked;
};

TEST_F(ModuleRequestsTest, ARequestWithoutArgumentsSendsNone) {
  Answer(kDevMethodPost, "/orvoclient/ux-show", DevResponse::Ok());
  const DevValue reply = Request("none", kDevMethodPost, "/orvoclient/ux-show");
  EXPECT_TRUE(Field(reply, "ok").AsBool());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method, kDevMethodPost);
  EXPECT_EQ(asked[0].path, "/orvoclient/ux-show");
  EXPECT_THAT(asked[0].arguments, IsEmpty());
  EXPECT_EQ(asked[0].callerId, plugin.hostId());
  EXPECT_THAT(asked[0].headers, IsEmpty());
  EXPECT_EQ(asked[0].body, "");
}

TEST_F(ModuleRequestsTest, AMethodCodeOutsideTheKnownOnesIsSentAsAny) {
  Answer(kDevMethodAny, "/x", DevResponse::Ok());
  // 42 is not a known method code, so it arrives as kDevMethodAny. kDevMethodCustom is a known one
  // and arrives unchanged, although the handler is registered for any method.
  Request("none", 42, "/x");
  Request("none", kDevMethodCustom, "/x");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].method, kDevMethodAny);
  EXPECT_EQ(asked[1].method, kDevMethodCustom);
}

TEST_F(ModuleRequestsTest, ArgumentsArePositionalInCallOrder) {
  // Matches urls of two segments, so one handler takes all three requests below.
  Answer(kDevMethodAny, "/*/*", DevResponse::Ok());
  // Larger than 2147483647, so a trip through a signed 32-bit integer would turn it negative.
  Request("u32", kDevMethodPost, "/async/id", {DevValue::Unsigned(4000000000u)});
  Request("string", kDevMethodPost, "/gameflow/event", {DevValue::String("GAME_START")});
  // The empty string in fourth place must still be sent, or the 7 and the JSON text would each
  // move up one position.
  Request("serviceMethod", kDevMethodPost, "/proxy/method",
          {DevValue::String("svc"), DevValue::String("m"), DevValue::String("cb"),
           DevValue::String(""), DevValue::Unsigned(7), DevValue::String("{\"a\":1}")});
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_THAT(asked[0].arguments, ElementsAre(DevArgument{{}, DevValue::Unsigned(4000000000u)}));
  EXPECT_THAT(asked[1].arguments, ElementsAre(DevArgument{{}, DevValue::String("GAME_START")}));
  EXPECT_THAT(
      asked[2].arguments,
      ElementsAre(DevArgument{{}, DevValue::String("svc")}, DevArgument{{}, DevValue::String("m")},
                  DevArgument{{}, DevValue::String("cb")}, DevArgument{{}, DevValue::String("")},
                  DevArgument{{}, DevValue::Unsigned(7)},
                  DevArgument{{}, DevValue::String("{\"a\":1}")}));
}

TEST_F(ModuleRequestsTest, NamedParametersTravelAsOneStructureInNameOrder) {
  Answer(kDevMethodPost, "/telemetry/v1/events/*", DevResponse::Ok());
  auto pair = [](const char* name, DevValue value) {
    // The command carries each named parameter as a pair in an array, the name first and the value
    // second.
    return DevValue::MakeArray({DevValue::String(name), std::move(value)});
  };
  // Passed as b and then a, so that call order differs from name order. Both end up in one
  // argument holding a map, not in two arguments.
  Request("named", kDevMethodPost, "/telemetry/v1/events/x",
          {pair("b", DevValue::String("2")), pair("a", DevValue::Unsigned(1))});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_THAT(
      asked[0].arguments,
      ElementsAre(DevArgument{
          {}, DevValue::MakeMap({{"a", DevValue::Unsigned(1)}, {"b", DevValue::String("2")}})}));
}

TEST_F(ModuleRequestsTest, TelemetryPostsTheEventWithItsParameters) {
  Answer(kDevMethodPost, "/telemetry/v1/events/*", DevResponse::Ok());
  // The url is left empty because this shape builds it from the event name: "login" becomes
  // /telemetry/v1/events/login.
  const DevValue reply =
      Request("telemetry", kDevMethodPost, "",
              {DevValue::String("login"),
               DevValue::MakeArray({DevValue::String("result"), DevValue::String("ok")})});
  EXPECT_TRUE(Field(reply, "ok").AsBool());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Describe(), "POST /telemetry/v1/events/login");
  EXPECT_THAT(
      asked[0].arguments,
      ElementsAre(DevArgument{{}, DevValue::MakeMap({{"result", DevValue::String("ok")}})}));
}

TEST_F(ModuleRequestsTest, OnlyAnErrorTextMakesAFailureWithTheStatusAsCode) {
  struct Case {
    uint32_t status;
    const char* error;  // null: none
    bool ok;
  };
  // The status never decides: 200 with a text fails, while 500 without one succeeds. The third
  // case has an empty text, which still counts as an error because it is present.
  const Case cases[] = {{200, "boom", false},
                        {503, "unavailable", false},
                        {0, "", false},
                        {500, nullptr, true},
                        {404, nullptr, true}};
  for (const Case& c : cases) {
    // Built anew for each case, so an error text from an earlier case cannot carry over into one
    // that has none.
    DevResponse response;
    response.status = c.status;
    if (c.error != nullptr) response.error = c.error;
    // Registering /r again has to take over from the previous case's answer, or the second case
    // would still be answered with 200 and "boom".
    Answer(kDevMethodPost, "/r", response);
    const DevValue reply = Request("none", kDevMethodPost, "/r");
    ASSERT_EQ(Field(reply, "ok").AsBool(), c.ok) << c.status;
    // Leaves before the message check: c.error is null in the successful cases, and a null pointer
    // must not be appended to a string.
    if (c.ok) continue;
    EXPECT_EQ(Field(reply, "message").AsString(),
              std::string("Error response for POST /r: ") + c.error);
    EXPECT_EQ(Field(reply, "code").AsSigned(), static_cast<int64_t>(c.status));
  }
}

TEST_F(ModuleRequestsTest, AFailureCarriesItsTemplateFields) {
  // No handler: the host answers 404 with its own error text.
  const DevValue reply = Request("typedProperty", kDevMethodGet, "/nowhere");
  EXPECT_FALSE(Field(reply, "ok").AsBool());
  EXPECT_EQ(Field(reply, "message").AsString(),
            "Error response for GET /nowhere: No handler for GET /nowhere");
  EXPECT_EQ(Field(reply, "code").AsSigned(), 404);
  // The failure as JSON text. It is searched piece by piece, so neither the order of the fields
  // nor further fields matter to this test.
  const std::string text = Field(reply, "text").AsString();
  // The code is written as a bare number, while the fields below are quoted strings.
  EXPECT_THAT(text, HasSubstr(R"("errorCode_int":404)"));
  EXPECT_THAT(text, HasSubstr(R"("method":"GET")"));
  EXPECT_THAT(text, HasSubstr(R"("url":"/nowhere")"));
  EXPECT_THAT(text, HasSubstr(R"("error":"No handler for GET /nowhere")"));
}

TEST_F(ModuleRequestsTest, TypedResponsesConvertOrFailWithTheConversionsText) {
  Answer(kDevMethodPost, "/uuid", DevResponse::Ok(DevValue::String("1234-abcd")));
  Answer(kDevMethodPost, "/number", DevResponse::Ok(DevValue::Unsigned(5)));
  const DevValue::Array uuidArgs = {DevValue::String("svc"), DevValue::String("m"),
                                    DevValue::Unsigned(1), DevValue::String("{}")};
  const DevValue uuid = Request("typedString", kDevMethodPost, "/uuid", uuidArgs);
  EXPECT_TRUE(Field(uuid, "ok").AsBool());
  EXPECT_EQ(Field(uuid, "value").AsString(), "1234-abcd");
  // The request itself succeeds here; 5 is then refused because a number is not turned into a
  // string.
  const DevValue number = Request("typedString", kDevMethodPost, "/number", uuidArgs);
  EXPECT_FALSE(Field(number, "ok").AsBool());
  EXPECT_EQ(Field(number, "message").AsString(),
            "Error converting response for POST /number: Couldn't assign value to '<result>' "
            "because the input is not a string.");
  // A failed conversion has code 0, unlike an error response, whose code is the response's status.
  EXPECT_EQ(Field(number, "code").AsSigned(), 0);
  // The uuid form's four arguments went out positional, in call order.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_THAT(
      asked[0].arguments,
      ElementsAre(DevArgument{{}, DevValue::String("svc")}, DevArgument{{}, DevValue::String("m")},
                  DevArgument{{}, DevValue::Unsigned(1)}, DevArgument{{}, DevValue::String("{}")}));
}

TEST_F(ModuleRequestsTest, ATooDeepResponseValueIsRefusedNotFollowed) {
  DevValue deep = DevValue::Unsigned(1);
  // Each round wraps the previous value in one more array, so the 1 ends up 1001 arrays deep.
  for (int i = 0; i < 1001; ++i) deep = DevValue::MakeArray({deep});
  Answer(kDevMethodGet, "/deep", DevResponse::Ok(deep));
  const DevValue reply = Request("typedProperty", kDevMethodGet, "/deep");
  EXPECT_FALSE(Field(reply, "ok").AsBool());
  // Checks the start of the message only, leaving the wording of the depth error open.
  EXPECT_THAT(Field(reply, "message").AsString(),
              HasSubstr("Error converting response for GET /deep: "));
  EXPECT_EQ(Field(reply, "code").AsSigned(), 0);
}

TEST_F(ModuleRequestsTest, FullChunksAreReadWithoutYielding) {
  // 8200 letters and two quotes make 8202 bytes, which split into two full chunks of 4096 and a
  // last one of 10.
  const std::string body = "\"" + std::string(8200, 'a') + "\"";  // 8202 bytes of JSON
  ASSERT_EQ(body.size(), 8202u);
  DevStream stream = DevStream::Chunks(
      {{body.substr(0, 4096), true}, {body.substr(4096, 4096), true}, {body.substr(8192), false}});
  Answer(kDevMethodGet, "/stream", Streamed(stream));
  const DevValue reply = Request("typedProperty", kDevMethodGet, "/stream");
  EXPECT_TRUE(Field(reply, "ok").AsBool());
  // The quotes are gone and no letter is missing, so the chunks were joined before the JSON was
  // read.
  EXPECT_EQ(Field(reply, "value").AsString(), std::string(8200, 'a'));
  // The list is exact: a wait or yield between the full chunks would add entries and fail the
  // test.
  EXPECT_THAT(PluginCalls(),
              ElementsAre("request GET /stream", "streamRead GET /stream: 4096 bytes, more",
                          "streamRead GET /stream: 4096 bytes, more",
                          "streamRead GET /stream: 10 bytes, end", "streamRelease GET /stream"));
}

TEST_F(ModuleRequestsTest, AShortChunkWithMoreToComeYieldsBeforeTheNextRead) {
  // The first chunk holds 3 bytes, far fewer than 4096, and says that more will follow. Neither
  // chunk is valid JSON alone, so the value also proves that they were joined.
  Answer(kDevMethodGet, "/stream", Streamed(DevStream::Chunks({{"[1,", true}, {"2]", false}})));
  const DevValue reply = Request("typedProperty", kDevMethodGet, "/stream");
  EXPECT_TRUE(Field(reply, "ok").AsBool());
  EXPECT_EQ(Field(reply, "value"),
            DevValue::MakeArray({DevValue::Unsigned(1), DevValue::Unsigned(2)}));
  // The yield sits between beginWait and endWait, and the second read starts only after the wait
  // has ended.
  EXPECT_THAT(PluginCalls(),
              ElementsAre("request GET /stream", "streamRead GET /stream: 3 bytes, more",
                          "beginWait Wait: yield", "yield", "endWait",
                          "streamRead GET /stream: 2 bytes, end", "streamRelease GET /stream"));
}

TEST_F(ModuleRequestsTest, AStreamReadErrorFailsAndStillReleasesTheStream) {
  // The first chunk is full, so no yield appears in the list below. Its spaces are valid JSON
  // whitespace, which leaves the read error as the only reason to fail.
  DevStream stream = DevStream::Chunks({{std::string(4096, ' '), true}, {"1", false}});
  // Counted from zero: the first read still gives its 4096 bytes and the second one fails.
  stream.failAtRead = 1;
  Answer(kDevMethodGet, "/stream", Streamed(stream));
  const DevValue reply = Request("typedProperty", kDevMethodGet, "/stream");
  EXPECT_FALSE(Field(reply, "ok").AsBool());
  EXPECT_EQ(Field(reply, "message").AsString(),
            "Error reading streamed response for GET /stream: Stream read error");
  EXPECT_EQ(Field(reply, "code").AsSigned(), 0);
  EXPECT_THAT(PluginCalls(),
              ElementsAre("request GET /stream", "streamRead GET /stream: 4096 bytes, more",
                          "streamRead GET /stream: read error", "streamRelease GET /stream"));
}

TEST_F(ModuleRequestsTest, AStreamedBodyThatIsNotJsonFailsWithTheReadersText) {
  // The first body ends in the middle of an object. The second is well-formed but nested 1001
  // deep, and its 2002 bytes fit in one chunk.
  const std::string bodies[] = {"{\"a\":", std::string(1001, '[') + std::string(1001, ']')};
  for (const std::string& body : bodies) {
    Answer(kDevMethodGet, "/stream", Streamed(DevStream::Split(body, 4096)));
    const DevValue reply = Request("typedProperty", kDevMethodGet, "/stream");
    EXPECT_FALSE(Field(reply, "ok").AsBool());
    // The two bodies fail for different reasons, so just the part of the message they share is
    // compared.
    EXPECT_THAT(Field(reply, "message").AsString(),
                HasSubstr("Error reading streamed response for GET /stream: Error: "))
        << body.substr(0, 10);
  }
}

TEST_F(ModuleRequestsTest, AStreamThatNeverEndsIsCutOffAtTheCap) {
  // The open bracket followed by whitespace stays a valid beginning of JSON, so the text gives no
  // cause to stop before the cap.
  DevStream stream = DevStream::Chunks({{"[", true}, {std::string(4096, ' '), true}});
  // Repeats the 4096 spaces, still marked as having more to come. With the first byte, 16384 such
  // chunks make 67108865 bytes, one more than the cap.
  stream.repeatLast = true;
  Answer(kDevMethodGet, "/endless", Streamed(stream));
  const DevValue reply = Request("typedProperty", kDevMethodGet, "/endless");
  EXPECT_FALSE(Field(reply, "ok").AsBool());
  EXPECT_EQ(Field(reply, "message").AsString(),
            "Error reading streamed response for GET /endless: Streamed body longer than "
            "67108864 bytes");
  // Thousands of reads come before this, so only the last call is compared: the stream is released
  // even when it is cut off.
  EXPECT_EQ(PluginCalls().back(), "streamRelease GET /endless");
}

TEST_F(ModuleRequestsTest, AStreamNobodyReadsIsReleasedUnread) {
  // The "none" shape asks for no value, so the body is not read, but the stream must still be
  // given back.
  Answer(kDevMethodPost, "/ux-show", Streamed(DevStream::Split("ignored", 4096)));
  EXPECT_TRUE(Field(Request("none", kDevMethodPost, "/ux-show"), "ok").AsBool());
  DevResponse failed = Streamed(DevStream::Split("ignored", 4096));
  // An error text alone makes the failure, so the body that comes with it is not read either.
  failed.status = 500;
  failed.error = "broken";
  Answer(kDevMethodGet, "/broken", failed);
  EXPECT_FALSE(Field(Request("typedProperty", kDevMethodGet, "/broken"), "ok").AsBool());
  // Neither request has a streamRead entry; each release directly follows its own request.
  EXPECT_THAT(PluginCalls(), ElementsAre("request POST /ux-show", "streamRelease POST /ux-show",
                                         "request GET /broken", "streamRelease GET /broken"));
}

TEST_F(ModuleRequestsTest, TheCallersResponseStaysFilledUntilItReleasesIt) {
  Answer(kDevMethodGet, "/kept", DevResponse::Ok(DevValue::String("kept")));
  const DevValue reply = Request("withResponse", kDevMethodGet, "/kept");
  EXPECT_TRUE(Field(reply, "ok").AsBool());
  // The value comes from the response held by the caller, so it has to outlast the request call.
  EXPECT_EQ(Field(reply, "value").AsString(), "kept");
  // Released once, by the module after reading it: a second release would be a host fault.
}

}  // namespace
}  // namespace vek::events_test_module
