// Service-proxy requests, replies and pushed messages on several host threads at once. Meant
// for the sanitizer builds: results must match their requests whatever the interleaving.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/proxy_test_fixture.h"

namespace vek::proxy_test_module {
namespace {

using ::testing::UnorderedElementsAre;

TEST_F(ProxyModuleTest, OfTwoRequestsUnderOneKeyFromTwoThreadsOnlyOneIsSent) {
  Silent("get");
  std::vector<std::thread> threads;
  for (const char* tag : {"a", "b"}) {
    // Each thread both queues its command and runs the host, so the two requests can reach the key
    // check at the same moment.
    threads.emplace_back([this, tag] {
      host.SendEvent(DevEvent{
          kCommandEvent,
          CommandPayload("request", RequestFields("get", {{"callbackName", DevValue::String("got")},
                                                          {"tag", DevValue::String(tag)}}))});
      host.RunUntilIdle();
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Picks up whatever is still queued after both threads have finished.
  host.RunUntilIdle();
  std::vector<std::string> errors;
  for (const DevValue& reply : EventsNamed(kReplyEvent)) errors.push_back(Text(reply, "error"));
  // Either thread may win, so the order is left open. Exactly one must be refused: two empty
  // errors would mean that both requests had claimed "svc.got".
  EXPECT_THAT(errors, UnorderedElementsAre("", "Request already in flight"));
  EXPECT_EQ(login.Calls().size(), 1u);
}

// 6 callers with 40 requests each make 240 requests. The number per caller must stay a multiple of
// 4, because the test expects exactly a quarter of all requests to use the callback form.
// Likewise, the number of pushes must stay a multiple of 10 for the count of strays.
constexpr int kCallers = 6;
constexpr int kRequestsPerCaller = 40;
constexpr int kPushes = 200;

class ProxyStressTest : public ProxyModuleTest {
 protected:
  ProxyStressTest() : ProxyModuleTest(DevHostOptions{.workerThreads = 4}) {}

  // Runs on the calling thread too until the module sent count events of that name; a hang
  // guard, not a measurement.
  void RunUntil(const char* eventName, size_t count) {
    // When idle, a round sleeps 1 ms, so the limit allows about a minute or more. Running out of
    // rounds is not reported here; the counts checked afterwards have to show it.
    for (int round = 0; round < 60000 && EventsNamed(eventName).size() < count; ++round) {
      if (host.RunUntilIdle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(ProxyStressTest, EveryResultReachesItsOwnRequestUnderManyThreads) {
  // Every service answers with what it was sent; some at once, some from another turn.
  login.SetService("svc", "echo", [](const DevServiceCall& call) {
    return std::optional<DevServiceReply>(DevServiceReply{"200", call.payload, "", std::nullopt});
  });
  std::atomic<int> late{0};
  login.SetService("svc", "later", [this, &late](const DevServiceCall& call) {
    ++late;
    // The call is copied into the posted task, since that task runs after this handler has
    // returned.
    host.Post(0.0, "late reply", [this, call] {
      login.Reply(call, DevServiceReply{"200", call.payload, "", std::nullopt});
    });
    return std::optional<DevServiceReply>();
  });
  Command("push", {{"service", DevValue::String("svc")},
                   {"method", DevValue::String("news")},
                   {"type", DevValue::String("property")}});
  // Removes the reply event of the "push" command, which would otherwise count towards the 240
  // replies waited for below.
  host.ClearRecords();

  std::vector<std::thread> threads;
  for (int caller = 0; caller < kCallers; ++caller) {
    threads.emplace_back([this, caller] {
      for (int i = 0; i < kRequestsPerCaller; ++i) {
        // The tag, such as "3/17", is also the payload. The services echo it, so a result that
        // reached the wrong request shows up as a value that differs from its tag.
        const std::string tag = std::to_string(caller) + "/" + std::to_string(i);
        DevValue::Map fields{{"payload", DevValue::String(tag)}, {"tag", DevValue::String(tag)}};
        // Method-form keys are the caller's own, so none is refused.
        if (i % 2 == 1) {
          fields.emplace_back("callbackName", DevValue::String("cb" + tag));
        }
        const char* method = i % 3 == 0 ? "later" : "echo";
        // Every i with i % 4 == 3 is odd, so all callback requests use the method form, while the
        // synchronous ones use both. For example, i = 3 is a late method-form callback and i = 4
        // an immediate UUID-form sync.
        const char* op = i % 4 == 3 ? "callback" : "sync";
        host.SendEvent(DevEvent{kCommandEvent, CommandPayload(op, RequestFields(method, fields))});
      }
    });
  }
  threads.emplace_back([this] {
    for (int i = 0; i < kPushes; ++i) {
      login.Push("svc", "news", std::to_string(i));
      // Replies nobody asked for, mixed in.
      if (i % 10 == 0) {
        login.SendUuidReply("stray-" + std::to_string(i), "svc", "echo",
                            DevServiceReply{"200", "0", "", std::nullopt});
      }
    }
  });
  for (std::thread& thread : threads) thread.join();

  constexpr size_t kRequests = kCallers * kRequestsPerCaller;
  RunUntil(kReplyEvent, kRequests);
  // Each caller sends 10 callback requests, 60 in all. Every command, including these, also has a
  // reply event, hence the full 240 above.
  RunUntil(kCallbackEvent, kRequests / 4);
  RunUntil(kPushedEvent, kPushes);
  host.RunUntilIdle();

  std::map<std::string, int> answered;
  auto check = [&answered](const DevValue& result) {
    const std::string tag = Text(result, "tag");
    ++answered[tag];
    EXPECT_EQ(Field(result, "ok"), DevValue::Bool(true)) << tag << " " << result.ToText();
    EXPECT_EQ(Field(result, "value"), DevValue::String(tag)) << result.ToText();
  };
  for (const DevValue& reply : EventsNamed(kReplyEvent)) {
    // A callback command's reply event only says that the request was started, so its result is
    // taken from the callback event: 180 synchronous replies and 60 callbacks are checked.
    if (Text(reply, "op") == "sync") check(reply);
  }
  for (const DevValue& callback : EventsNamed(kCallbackEvent)) check(callback);
  // 240 different tags, each counted once, rule out both lost and doubled results.
  EXPECT_EQ(answered.size(), kRequests);
  for (const auto& [tag, count] : answered) EXPECT_EQ(count, 1) << tag;
  EXPECT_EQ(EventsNamed(kPushedEvent).size(), static_cast<size_t>(kPushes));

  // Only the strays are left.
  const DevValue state = Command("state");
  EXPECT_TRUE(Field(state, "pending").AsArray().empty()) << state.ToText();
  // One stray for every tenth push leaves 20 stored replies, each under its own "stray-" key, so
  // none replaces another.
  EXPECT_EQ(Field(state, "arrived").AsArray().size(), static_cast<size_t>(kPushes / 10));
}

}  // namespace
}  // namespace vek::proxy_test_module
