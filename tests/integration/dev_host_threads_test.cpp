// The host's second mode: calls into the plugin from several threads at once, with workers
// delivering events and timers meanwhile. Meant for the sanitizer builds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "host/dev_host.h"
#include "tests/integration/fake_plugin.h"

namespace vek {
namespace {

using ::testing::IsEmpty;

// Eight threads with 150 calls each make 1200 calls, the total that every record is compared with
// below.
constexpr int kThreads = 8;
constexpr int kCallsPerThread = 150;

// Global because the endpoint is a plain function and the timer callback captures nothing; atomic
// because workers may fire timers at the same time.
std::atomic<int> gTimersFired{0};

// Each call uses every kind of host function once.
void BusyEndpoint(HostResponse* out, const HostRequest* in) {
  // The context is the fake that the test passed to CallEndpointFunction along with the function.
  auto& fake = *static_cast<FakePlugin*>(in->endpointContext);
  const DevValue echoed = fake.Request(kDevMethodGet, "/stress/echo");
  fake.SendEvent("OnStress", echoed);
  fake.StartTimer("stress.tick", 0.0, [] { ++gTimersFired; });
  // The wait must be closed again before the endpoint returns, since the host reports waits still
  // open at shutdown as a fault.
  fake.table()->beginWait(fake.table(), "Wait: yield", 0);
  fake.Yield();
  fake.table()->endWait(fake.table());
  fake.Log(0, "busy");
  out->status = 200;
  // This response holds no allocated value or text, so releasing it means clearing the record and
  // nothing more.
  out->release = [](HostResponse* response) {
    memset(static_cast<void*>(response), 0, sizeof *response);
  };
}

TEST(DevHostThreads, ConcurrentCallsKeepEveryRecord) {
  gTimersFired = 0;
  FakePlugin fake;
  // Subscribing during init puts the subscription in place before the first call sends OnStress,
  // so no event is missed.
  fake.onInit = [](FakePlugin& self) {
    self.Subscribe("OnStress");
    return true;
  };
  // A subscription left after shutdown would be a fault and break the last check.
  fake.onShutdown = [](FakePlugin& self) { self.Unsubscribe("OnStress"); };
  DevHost host(DevHostOptions{.workerThreads = 4});
  std::atomic<int> served{0};
  host.RegisterRequestHandler(kDevMethodGet, "/stress/echo", [&served](const DevRequest&) {
    return DevResponse::Ok(DevValue::Signed(++served));
  });
  DevPlugin plugin = host.LoadEntry(&FakePlugin::Entry);
  ASSERT_TRUE(plugin.Init());

  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&plugin, &fake] {
      for (int i = 0; i < kCallsPerThread; ++i) {
        DevRequest request;
        request.path = "/busy";
        plugin.CallEndpointFunction(&BusyEndpoint, &fake, request);
      }
    });
  }
  // Joining comes first: once no caller can add work, RunUntilIdle can wait for the remaining
  // events and timers, and the totals below are final.
  for (std::thread& caller : callers) caller.join();
  host.RunUntilIdle();

  constexpr size_t kCalls = kThreads * kCallsPerThread;
  EXPECT_EQ(served.load(), static_cast<int>(kCalls));
  EXPECT_EQ(host.requests().size(), kCalls);
  EXPECT_EQ(host.events().size(), kCalls);
  EXPECT_EQ(host.logs().size(), kCalls);
  EXPECT_EQ(fake.received().size(), kCalls);
  EXPECT_EQ(gTimersFired.load(), static_cast<int>(kCalls));
  plugin.Shutdown();
  EXPECT_THAT(host.faults(), IsEmpty());
}

// Holds an endpoint call open on one thread while another shuts the plugin down, and checks that
// the plugin's shutdown function is not entered before the call returns.
TEST(DevHostThreads, ShutdownWaitsForCallsOnOtherThreads) {
  FakePlugin fake;
  DevHost host;
  DevPlugin plugin = host.LoadEntry(&FakePlugin::Entry);
  ASSERT_TRUE(plugin.Init());

  // Static so that the endpoint lambda can use them without a capture; a capturing lambda would
  // not convert to a function pointer.
  static std::atomic<bool> inside{false};
  static std::atomic<bool> mayReturn{false};
  static std::atomic<int> shutdownsSeenInside{-1};
  // Statics keep their values when the test is repeated in one process. The -1 tells an endpoint
  // that never got this far from one that saw zero shutdowns.
  shutdownsSeenInside = -1;
  inside = false;
  mayReturn = false;
  std::thread caller([&plugin, &fake] {
    plugin.CallEndpointFunction(
        [](HostResponse*, const HostRequest* in) {
          inside = true;
          while (!mayReturn) std::this_thread::yield();
          // Runs after the host has entered kShuttingDown but before this call returns, so 0 here
          // means Shutdown is still waiting.
          shutdownsSeenInside = static_cast<FakePlugin*>(in->endpointContext)->shutdownCalls.load();
        },
        &fake, DevRequest{});
  });
  while (!inside) std::this_thread::yield();
  std::thread stopper([&plugin] { plugin.Shutdown(); });
  while (plugin.state() != DevPluginState::kShuttingDown) std::this_thread::yield();
  // The call is let go only once the state shows that Shutdown has begun; otherwise the call could
  // end first and the test would pass without any overlap.
  mayReturn = true;
  caller.join();
  stopper.join();
  EXPECT_EQ(shutdownsSeenInside.load(), 0);
  EXPECT_EQ(fake.shutdownCalls, 1);
  EXPECT_EQ(plugin.state(), DevPluginState::kShutDown);
}

}  // namespace
}  // namespace vek
