// The local API as the host sees it: the test plugin's routes called through their endpoint
// records in the development host, the answers copied from the response records and released
// through the plugin's release functions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/dev_host.h"
#include "host/dev_resource_plugin.h"
#include "host/endpoint_call.h"
#include "host/endpoint_table_view.h"
#include "tests/integration/local_api_plugin.h"

namespace vek {
namespace {

using ::testing::IsEmpty;
using ::testing::Optional;

std::string Path(const std::string& rest) {
  return local_api_plugin::kPrefix + rest;
}
std::string Line(const char* method, const std::string& rest) {
  return std::string(method) + " " + Path(rest);
}

// Each test gets a fresh fixture, so it loads and initialises the plugin anew and starts with no
// stored items. A test that needs items must post them itself.
class LocalApiEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = host.LoadLibrary(VEK_LOCAL_API_PLUGIN_PATH, local_api_plugin::kEntryName);
    // The two assertions stop a test whose plugin did not load or start, so no request is sent to
    // it. GoogleTest still runs TearDown after such a failure.
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    ASSERT_TRUE(plugin.Init());
  }

  void TearDown() override {
    // TearDown also runs when loading failed, hence the check. Shutdown comes before the fault and
    // log checks so that faults raised while stopping are seen as well.
    if (plugin.loaded()) plugin.Shutdown();
    EXPECT_THAT(host.faults(), IsEmpty());
    for (const DevLogLine& line : host.logs()) {
      // The plugin logs kOverlapLine when one of its handlers is entered while another is still
      // inside. Finding that line fails whichever test caused it.
      EXPECT_NE(line.message, local_api_plugin::kOverlapLine);
    }
  }

  DevResponse Send(const char* method, const std::string& rest) {
    return EndpointCall(plugin, Line(method, rest)).Send();
  }

  // The host is declared before the plugin it loads, so it is destroyed after it. Keep this order.
  DevHost host;
  DevPlugin plugin;
};

TEST_F(LocalApiEndpointTest, TheEndpointTableListsEveryRoute) {
  const DevEndpointTableView table = ReadEndpointTable(*plugin.endpointTable());
  EXPECT_THAT(table.problems, IsEmpty());
  // Must equal the number of routes that RegisterApi adds. Adding or removing a route there means
  // changing this number.
  EXPECT_EQ(table.endpoints.size(), 12u);
  const DevEndpointView* patch = table.FindEndpoint(kDevMethodPatch, Path("/items/{id}"));
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(patch->name, "PatchVekLocalApiTestV1ItemsById");
  // The size is asserted before indexing. Arguments keep their registration order: the path
  // argument "id" first, then the body argument "data", whose type is reported under its declared
  // name.
  ASSERT_EQ(patch->arguments.size(), 2u);
  EXPECT_EQ(patch->arguments[0].location, 2u);
  EXPECT_EQ(patch->arguments[1].location, 5u);
  EXPECT_EQ(patch->arguments[1].typeName, "LocalApiTestItem");
}

// The steps share one plugin and build on each other: the items posted first are renamed, listed
// and cleared further down, so their order matters.
TEST_F(LocalApiEndpointTest, ValuesOfEachHandlerShape) {
  // Nothing is stored yet, so GetItem makes the answer up from the id: 12 gives the name "item 12"
  // and the shade Dark.
  const DevResponse item = Send("GET", "/items/12");
  EXPECT_EQ(item.error, std::nullopt);
  EXPECT_EQ(item.status, 0u);
  EXPECT_THAT(item.contentType, Optional(std::string()));
  EXPECT_EQ(item.result, DevValue::MakeMap({{"id", DevValue::Signed(12)},
                                            {"name", DevValue::String("item 12")},
                                            {"shade", DevValue::String("Dark")}}));

  // The field "extra" is not part of the declared structure. The call still succeeds, so unknown
  // fields in a body must be tolerated.
  const DevResponse stored =
      EndpointCall(plugin, Line("POST", "/items"))
          .Json(R"({"id": 7, "name": "seven", "shade": "Light", "extra": [1, 2]})")
          .Send();
  EXPECT_EQ(stored.error, std::nullopt);
  EXPECT_EQ(stored.result.Find("name")->AsString(), "seven");

  // The shade is sent as the number 2 and comes back as "Dark": an enumeration is accepted by
  // value here but returned by name.
  const DevResponse yaml = EndpointCall(plugin, Line("POST", "/items"))
                               .Body("application/x-yaml", "id: 8\nname: eight\nshade: 2\n")
                               .Send();
  EXPECT_EQ(yaml.error, std::nullopt);
  EXPECT_EQ(yaml.result.Find("shade")->AsString(), "Dark");

  // In MessagePack, 0x82 opens a map of two pairs, 0xa2 and 0xa4 announce strings of two and four
  // bytes, and 0x09 is the integer 9. The body therefore reads id 9, name "nine", without a shade.
  const DevResponse packed = EndpointCall(plugin, Line("POST", "/items"))
                                 .Body("application/x-msgpack", "\x82\xa2id\x09\xa4name\xa4nine")
                                 .Send();
  EXPECT_EQ(packed.error, std::nullopt);

  // The body holds just the name, so a PATCH body may leave out fields. The item is picked by the
  // 7 in the path.
  const DevResponse renamed =
      EndpointCall(plugin, Line("PATCH", "/items/7")).Json(R"({"name": "SEVEN"})").Send();
  EXPECT_EQ(renamed.error, std::nullopt);
  EXPECT_TRUE(renamed.result.IsNil());

  const DevResponse listed = Send("GET", "/items");
  ASSERT_EQ(listed.result.kind(), DevValue::Kind::kArray);
  // Ids 7, 8 and 9 were stored, one per body format. Item 12 was only made up for its answer and
  // never stored, so it does not count.
  ASSERT_EQ(listed.result.AsArray().size(), 3u);
  // The plugin lists items by ascending id, so index 0 is item 7, which now carries the name from
  // the PATCH.
  EXPECT_EQ(listed.result.AsArray()[0].Find("name")->AsString(), "SEVEN");

  const DevResponse cleared = Send("DELETE", "/items");
  EXPECT_EQ(cleared.error, std::nullopt);
  EXPECT_TRUE(cleared.result.IsNil());
  EXPECT_TRUE(Send("GET", "/items").result.AsArray().empty());

  EXPECT_EQ(Send("GET", "/active").result, DevValue::Bool(true));
  // The id is 2^64 - 1, the largest uint64 value. It would not survive a conversion through a
  // signed 64-bit integer.
  EXPECT_EQ(Send("POST", "/members/18446744073709551615/kick").error, std::nullopt);
  EXPECT_EQ(EndpointCall(plugin, Line("POST", "/token")).Json("\"secret\"").Send().error,
            std::nullopt);
}

TEST_F(LocalApiEndpointTest, FailuresWithTheirStatus) {
  // A case holds a prepared call that is not sent until the loop below runs, along with the exact
  // error text and status expected.
  struct Case {
    EndpointCall call;
    const char* error;
    uint32_t status;
  };
  // No case stores an item, since every POST to /items here fails in binding. That keeps /items/5
  // missing for the PATCH case. The id limits follow the handler parameters: 2147483648 is one
  // above the int32 maximum that RenameItem takes, and -1 is below the uint64 range of Kick. The
  // two-byte MessagePack body is built with an explicit length because its second byte is zero and
  // would otherwise end the string.
  const Case cases[] = {
      {EndpointCall(plugin, Line("GET", "/items/404")), "No item 404", 404},
      {EndpointCall(plugin, Line("PATCH", "/items/5")).Json(R"({"name": "x"})"), "Not found", 404},
      {EndpointCall(plugin, Line("POST", "/token")).Json("\"guess\""), "Bad token", 403},
      // Binding and conversion failures carry no status.
      {EndpointCall(plugin, Line("GET", "/items/x")),
       "Value x for 'id' of type int64 is in an incorrect format", 0},
      {EndpointCall(plugin, Line("POST", "/members/-1/kick")),
       "Value -1 for 'id' of type uint64 is out of range", 0},
      {EndpointCall(plugin, Line("PATCH", "/items/2147483648")).Json("{}"),
       "Value 2147483648 for 'id' of type int32 is out of range", 0},
      {EndpointCall(plugin, Line("POST", "/items")), "A value for 'item' is required.", 0},
      {EndpointCall(plugin, Line("POST", "/items")).Body("text/x-yaml", "id: 1"),
       "Unsupported body content type", 0},
      {EndpointCall(plugin, Line("POST", "/items"))
           .Body("application/x-msgpack", std::string("\x80\x00", 2)),
       "Extra MessgePack data found in body", 0},
      {EndpointCall(plugin, Line("POST", "/items")).Json("[1]"),
       "Couldn't assign value to 'item' of type LocalApiTestItem because the input not a "
       "structure.",
       0},
      {EndpointCall(plugin, Line("GET", "/items/3?id=4")),
       "Argument 'id' for 'GetVekLocalApiTestV1ItemsById' was specified in an invalid location.",
       0},
      {EndpointCall(plugin, Line("GET", "/items/3")).Argument(DevValue::Signed(1)),
       "Unknown argument '1' for 'GetVekLocalApiTestV1ItemsById'.", 0},
      // The host picked the endpoint; the path or method does not fit it.
      {EndpointCall(plugin, Line("GET", "/items/3/more")).Endpoint(Line("GET", "/items/{id}")),
       "Invalid function", 404},
      {EndpointCall(plugin, Line("GET", "/items?x=1")).Endpoint(Line("GET", "/items")),
       "Invalid function", 404},
      {EndpointCall(plugin, Line("GET", "/token")).Endpoint(Line("POST", "/token")),
       "Invalid function", 404},
  };
  for (const Case& c : cases) {
    const DevResponse response = c.call.Send();
    // The request description is printed on failure, as the line number alone would not tell which
    // case failed.
    EXPECT_THAT(response.error, Optional(std::string(c.error))) << c.call.request().Describe();
    EXPECT_EQ(response.status, c.status) << c.call.request().Describe();
  }
}

TEST_F(LocalApiEndpointTest, ErrorResponsesReachTheHostWithTypeAndHeaders) {
  const DevResponse refused = EndpointCall(plugin, Line("POST", "/token")).Json("\"x\"").Send();
  EXPECT_THAT(refused.contentType, Optional(std::string("text/plain")));
  EXPECT_EQ(refused.headers, (std::vector<DevHeader>{{"WWW-Authenticate", "Token"}}));
  // The endpoint is named explicitly because no route has this path. The call fails before a
  // handler can supply a content type or headers, so the first stays absent and the second empty.
  const DevResponse unmatched =
      EndpointCall(plugin, Line("GET", "/nowhere")).Endpoint(Line("GET", "/active")).Send();
  EXPECT_EQ(unmatched.contentType, std::nullopt);
  EXPECT_TRUE(unmatched.headers.empty());
}

// The path says 1 and the argument says 99. GetItem echoes the id it was given, so the returned id
// shows which of the two reached the handler.
TEST_F(LocalApiEndpointTest, PreBoundArgumentsReplaceThePathValue) {
  const DevResponse item =
      EndpointCall(plugin, Line("GET", "/items/1")).Argument("id", DevValue::Signed(99)).Send();
  EXPECT_EQ(item.result.Find("id")->AsSigned(), 99);
}

TEST_F(LocalApiEndpointTest, StreamedBodyIsReadAndReleased) {
  const DevResponse streamed = Send("GET", "/stream");
  EXPECT_EQ(streamed.error, std::nullopt);
  EXPECT_THAT(streamed.contentType, Optional(std::string("text/csv")));
  // Comparing the whole string checks length and content together, so a lost, repeated or short
  // chunk shows up.
  EXPECT_THAT(streamed.streamedBody, Optional(std::string(local_api_plugin::kStreamedBytes, 'v')));
}

TEST_F(LocalApiEndpointTest, MegabytePathsAreAnsweredCorrectly) {
  // 2^20 sevens, about a million digits, far beyond what the int64 parameter of GetItem can hold.
  const std::string filler(1 << 20, '7');
  const DevResponse longId = Send("GET", "/items/" + filler);
  ASSERT_TRUE(longId.error.has_value());
  // With a start position of 0, rfind tests for a prefix only. The error repeats the huge value,
  // so the full text is not compared.
  EXPECT_EQ(longId.error->rfind("Value 7777", 0), 0u);
  EXPECT_EQ(longId.status, 0u);
  // A fixed route followed by one extra, very long segment must not match.
  const DevResponse longLiteral = EndpointCall(plugin, Line("GET", "/active/" + filler))
                                      .Endpoint(Line("GET", "/active"))
                                      .Send();
  EXPECT_THAT(longLiteral.error, Optional(std::string("Invalid function")));
  // The route takes one segment after /items, and this path has two of a megabyte each.
  const DevResponse slashes = EndpointCall(plugin, Line("GET", "/items/" + filler + "/" + filler))
                                  .Endpoint(Line("GET", "/items/{id}"))
                                  .Send();
  EXPECT_THAT(slashes.error, Optional(std::string("Invalid function")));
  // A query key of many dotted parts is refused, not followed down.
  std::string deep = "/items/1?id";
  // Appends 200,000 parts of two characters, so the key has 200,001 parts with "id". Handling it
  // with one level of recursion per part could exhaust the stack.
  for (int i = 0; i < 200000; ++i) deep += ".a";
  const DevResponse nested = Send("GET", deep);
  EXPECT_TRUE(nested.error.has_value());
}

// Endpoint calls from several threads while the workers deliver events and fire the timers
// they start: every call, event and timer is counted once, and no two threads are ever inside
// the module at once.
TEST(LocalApiStress, EndpointCallsEventsAndTimersFromManyThreads) {
  // Six callers make 720 calls in all. The i % 5 switch splits each caller's 120 calls evenly, 24
  // per route, so keep kCallsPerCaller a multiple of 5 or the yield total below no longer holds.
  constexpr int kCallers = 6;
  constexpr int kCallsPerCaller = 120;
  constexpr int kTicks = 300;
  DevHost host(DevHostOptions{.workerThreads = 4});
  DevPlugin plugin = host.LoadLibrary(VEK_LOCAL_API_PLUGIN_PATH, local_api_plugin::kEntryName);
  ASSERT_TRUE(plugin.loaded()) << plugin.error();
  ASSERT_TRUE(plugin.Init());

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kCallers; ++t) {
    // The caller number t is captured by value because the loop goes on changing it while the
    // threads run. The rest is captured by reference and outlives the threads, which are joined
    // below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCallsPerCaller; ++i) {
        DevResponse response;
        switch (i % 5) {
          case 0:
            response = EndpointCall(plugin, Line("POST", "/count/" + std::to_string(t))).Send();
            break;
          case 1:
            // Ids are t * 1000 + i with i below 120, so no two callers store the same id: caller 2
            // at i = 6 stores 2006.
            response = EndpointCall(plugin, Line("POST", "/items"))
                           .Json("{\"id\": " + std::to_string(t * 1000 + i) + ", \"name\": \"n\"}")
                           .Send();
            break;
          case 2:
            response = EndpointCall(plugin, Line("GET", "/items")).Send();
            break;
          case 3:
            response = EndpointCall(plugin, Line("POST", "/yield/" + std::to_string(t))).Send();
            break;
          default:
            // Here i ends in 4 or 9 and stays below 120, so it never reaches 404, the id that
            // GetItem refuses.
            response = EndpointCall(plugin, Line("GET", "/items/" + std::to_string(i))).Send();
            break;
        }
        if (response.error.has_value()) ++failures;
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kTicks; ++i) {
      host.SendEvent(DevEvent{local_api_plugin::kTickEvent,
                              DevResourceEventPayload("/tick", "Update", DevValue())});
    }
  });
  for (std::thread& thread : threads) thread.join();
  // Joining only ends the senders. Events may still be queued and timers pending, so the host must
  // run dry before the counters are read.
  host.RunUntilIdle();

  EXPECT_EQ(failures.load(), 0);
  const DevResponse counts = EndpointCall(plugin, Line("GET", "/counts")).Send();
  // GetCounts does not count itself, so the total is exactly 720.
  EXPECT_EQ(counts.result.Find("calls")->AsSigned(), kCallers * kCallsPerCaller);
  EXPECT_EQ(counts.result.Find("ticks")->AsSigned(), kTicks);
  EXPECT_EQ(counts.result.Find("timers")->AsSigned(), kTicks);
  uint32_t yields = 0;
  // A record can stand for several calls, so the repeat counts are summed instead of the records.
  // The expected sum is 720 / 5 = 144.
  for (const DevCall& call : host.calls())
    yields += call.kind == DevCallKind::kYield ? call.repeat : 0;
  EXPECT_EQ(yields, static_cast<uint32_t>(kCallers * kCallsPerCaller / 5));
  plugin.Shutdown();
  EXPECT_THAT(host.faults(), IsEmpty());
  for (const DevLogLine& line : host.logs()) {
    EXPECT_NE(line.message, local_api_plugin::kOverlapLine);
  }
}

}  // namespace
}  // namespace vek
