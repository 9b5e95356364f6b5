// The simulated login plugin: fresh uuids, the two request forms and their reply events in
// either timing, registrations and the pushes they let through.
#include "host/simulated_login.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/dev_host.h"
#include "tests/integration/fake_plugin.h"

namespace vek {
namespace {

// A host with the simulated login plugin and one hand-written plugin subscribed to the uuid,
// method and async events. Tests script a service on the login plugin, send a request through the
// fake one, run the host's queue and read what arrived. The login plugin is added while the
// members are initialised, so it is there before SetUp loads and initialises the fake.
class SimulatedLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = host.LoadEntry(&FakePlugin::Entry);
    // A fatal failure in SetUp keeps the test body from running against a plugin that never
    // started.
    ASSERT_TRUE(plugin.Init());
    fake.Subscribe(kDevServiceProxyUuidEvent);
    fake.Subscribe(kDevServiceProxyMethodEvent);
    fake.Subscribe(kDevServiceProxyAsyncEvent);
  }

  // Sends the form in which the login plugin picks the uuid. The returned value is that uuid, and
  // the reply event carries it again, which is how the two are matched.
  DevValue UuidRequest(const char* service, const char* method, const char* payload) {
    HostResponse response;
    DevValue result = fake.Request(kDevMethodPost, kDevServiceProxyUuidPath,
                                   {DevValue::String(service), DevValue::String(method),
                                    DevValue::Unsigned(fake.hostId()), DevValue::String(payload)},
                                   &response);
    // A response may come with a release function; it is called once when present, after the
    // request has returned.
    if (response.release != nullptr) response.release(&response);
    return result;
  }

  // Sends the form in which the caller names the callback. The reply is recognised by that name,
  // so nothing is returned. The error callback is fixed to "onError", which a test reads back from
  // the recorded call.
  void MethodRequest(const char* service, const char* method, const char* callback) {
    HostResponse response;
    fake.Request(
        kDevMethodPost, kDevServiceProxyMethodPath,
        {DevValue::String(service), DevValue::String(method), DevValue::String(callback),
         DevValue::String("onError"), DevValue::Unsigned(fake.hostId()), DevValue::String("{}")},
        &response);
    if (response.release != nullptr) response.release(&response);
  }

  // The order of these members matters: the host is destroyed before the fake plugin it loaded,
  // and the login reference can be set only once the host exists.
  FakePlugin fake;
  DevHost host;
  DevPlugin plugin;
  DevSimulatedLogin& login = host.AddSimulatedPlugin<DevSimulatedLogin>();
};

TEST_F(SimulatedLoginTest, UuidRequestsGetFreshUuidsAndTheirReplies) {
  // The handler wraps the payload in brackets, so "1" comes back as "[1]" and shows which request
  // a reply belongs to.
  login.SetService("svc", "get", [](const DevServiceCall& call) {
    return DevServiceReply{"200", "[" + call.payload + "]", "", std::nullopt};
  });
  const DevValue first = UuidRequest("svc", "get", "1");
  const DevValue second = UuidRequest("svc", "get", "2");
  ASSERT_EQ(first.kind(), DevValue::Kind::kString);
  // Same service and method, yet the uuids differ.
  EXPECT_NE(first, second);
  EXPECT_TRUE(fake.received().empty());  // replies come after the request returned
  host.RunUntilIdle();
  const std::vector<FakeReceivedEvent> received = fake.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].name, kDevServiceProxyUuidEvent);
  // The whole reply is compared with one built from the first uuid, so a missing or extra field
  // would also fail.
  EXPECT_EQ(received[0].payload,
            DevSimulatedLogin::ReplyPayload(first.AsString(), "svc", "get",
                                            DevServiceReply{"200", "[1]", "", std::nullopt}));
  // The second reply carries the second uuid: replies arrive in the order of the requests.
  EXPECT_EQ(*received[1].payload.Find("uuid"), second);
  const std::vector<DevServiceCall> calls = login.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].hostId, fake.hostId());
  EXPECT_EQ(calls[1].payload, "2");
}

TEST_F(SimulatedLoginTest, EarlyRepliesArriveBeforeTheRequestReturns) {
  // With this timing the event is delivered inside the request, so the test never runs the queue.
  login.SetReplyTiming(DevReplyTiming::kBeforeReturn);
  login.SetService("svc", "get", [](const DevServiceCall&) { return DevServiceReply{}; });
  UuidRequest("svc", "get", "");
  EXPECT_EQ(fake.received().size(), 1u);
}

TEST_F(SimulatedLoginTest, MethodRepliesCarryTheCallbackName) {
  login.SetService("svc", "do", [](const DevServiceCall&) { return DevServiceReply{}; });
  MethodRequest("svc", "do", "done");
  host.RunUntilIdle();
  const std::vector<FakeReceivedEvent> received = fake.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].name, kDevServiceProxyMethodEvent);
  // The name is the callback "done" given by the caller, not the service method "do".
  EXPECT_EQ(received[0].payload.Find("methodName")->AsString(), "done");
  EXPECT_EQ(login.Calls()[0].errorCallbackName, "onError");
}

TEST_F(SimulatedLoginTest, UnansweredRequestsCanBeAnsweredLater) {
  // No handler is set for this service, so no reply is made; the call is recorded all the same.
  UuidRequest("svc", "later", "");
  host.RunUntilIdle();
  EXPECT_TRUE(fake.received().empty());
  // The recorded call is enough to address the late reply to the request that is still waiting.
  login.Reply(login.Calls()[0], DevServiceReply{"500", "", "boom", std::nullopt});
  host.RunUntilIdle();
  ASSERT_EQ(fake.received().size(), 1u);
  EXPECT_EQ(fake.received()[0].payload.Find("error")->AsString(), "boom");
}

TEST_F(SimulatedLoginTest, PushesGoOutOnlyOnceRegistered) {
  // Nobody has registered yet, so the push is refused and the caller is told by the false result.
  EXPECT_FALSE(login.Push("svc", "news", "{}"));
  HostResponse response;
  // Registering is a request of its own: service and push name stand in the path, and the host id
  // is the argument.
  fake.Request(kDevMethodPost, "/vek-login/v1/service-proxy-async-requests/svc/news",
               {DevValue::Unsigned(fake.hostId())}, &response);
  if (response.release != nullptr) response.release(&response);
  // The key joins service and name with a dot, and the set holds the ids of the registered
  // plugins.
  EXPECT_EQ(login.Registrations().at("svc.news"), std::set<uint32_t>{fake.hostId()});
  EXPECT_TRUE(login.Push("svc", "news", "{\"a\":1}"));
  host.RunUntilIdle();
  ASSERT_EQ(fake.received().size(), 1u);
  EXPECT_EQ(fake.received()[0].name, kDevServiceProxyAsyncEvent);
  EXPECT_EQ(fake.received()[0].payload.Find("payload")->AsString(), "{\"a\":1}");
}

TEST_F(SimulatedLoginTest, UnreachableAnswersFailures) {
  login.SetUnreachable(true);
  HostResponse response;
  fake.Request(kDevMethodPost, "/vek-login/v1/service-proxy-async-requests/svc/news",
               {DevValue::Unsigned(fake.hostId())}, &response);
  const uint32_t status = response.status;  // a packed field: copied before comparing
  EXPECT_EQ(status, 503u);
  if (response.release != nullptr) response.release(&response);
  // The failed request must leave no registration behind.
  EXPECT_TRUE(login.Registrations().empty());
}

}  // namespace
}  // namespace vek

namespace vek {
namespace {

// Requests, replies and pushes from several threads while the host's workers deliver: every
// request gets its own uuid and exactly one reply event, every push reaches the plugin.
TEST(SimulatedLoginThreads, ManyRequestsAndPushesAtOnce) {
  FakePlugin fake;
  DevHostOptions options;
  options.workerThreads = 4;
  DevHost host(options);
  DevPlugin plugin = host.LoadEntry(&FakePlugin::Entry);
  ASSERT_TRUE(plugin.Init());
  DevSimulatedLogin& login = host.AddSimulatedPlugin<DevSimulatedLogin>();
  // Replies are made within the requesting threads, while pushes go out at the same time from
  // another one.
  login.SetReplyTiming(DevReplyTiming::kBeforeReturn);
  // The handler captures nothing, so calls from several threads share no state through it.
  login.SetService("svc", "get", [](const DevServiceCall& call) {
    return DevServiceReply{"200", call.payload, "", std::nullopt};
  });
  fake.Subscribe(kDevServiceProxyUuidEvent);
  fake.Subscribe(kDevServiceProxyAsyncEvent);
  {
    // Registered before any thread starts; otherwise early pushes would be refused and the count
    // at the end would fall short.
    HostResponse response;
    fake.Request(kDevMethodPost, "/vek-login/v1/service-proxy-async-requests/svc/news",
                 {DevValue::Unsigned(fake.hostId())}, &response);
    if (response.release != nullptr) response.release(&response);
  }

  constexpr int kThreads = 4;
  constexpr int kRequests = 100;
  std::vector<std::thread> threads;
  std::mutex uuidsMutex;
  std::set<std::string> uuids;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by copy because the loop variable changes while the threads
    // run; the rest is shared by reference.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequests; ++i) {
        HostResponse response;
        const DevValue uuid = fake.Request(
            kDevMethodPost, kDevServiceProxyUuidPath,
            {DevValue::String("svc"), DevValue::String("get"), DevValue::Unsigned(fake.hostId()),
             DevValue::String(std::to_string(t * kRequests + i))},
            &response);
        if (response.release != nullptr) response.release(&response);
        // The lock is taken after the request, so it guards the set without making the requests
        // wait for each other.
        std::lock_guard lock(uuidsMutex);
        uuids.insert(uuid.AsString());
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kRequests; ++i) login.Push("svc", "news", std::to_string(i));
  });
  // All threads must have ended before the set is read without the lock and the host is drained.
  for (std::thread& thread : threads) thread.join();
  host.RunUntilIdle();

  // A set drops duplicates, so it reaches 4 * 100 = 400 only if no uuid was given out twice.
  EXPECT_EQ(uuids.size(), static_cast<size_t>(kThreads * kRequests));
  size_t replies = 0;
  size_t pushes = 0;
  for (const FakeReceivedEvent& event : fake.received()) {
    if (event.name == kDevServiceProxyUuidEvent) ++replies;
    if (event.name == kDevServiceProxyAsyncEvent) ++pushes;
  }
  EXPECT_EQ(replies, static_cast<size_t>(kThreads * kRequests));
  EXPECT_EQ(pushes, static_cast<size_t>(kRequests));
  EXPECT_EQ(login.Calls().size(), static_cast<size_t>(kThreads * kRequests));
}

}  // namespace
}  // namespace vek
