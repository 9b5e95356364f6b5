// Running out of memory inside a call from the host: the test plugins' allocation that the test
// picks fails with std::bad_alloc, and the call ends in its own failure (an endpoint's 500
// answer, a callback's error line, init's false, a load that registers nothing) while the host
// goes on and the module serves the next call. Each sweep fails every allocation of the call in
// turn, one per round, until a round's call no longer reaches the armed one.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/dev_host.h"
#include "host/dev_resource_plugin.h"
#include "host/endpoint_call.h"
#include "tests/integration/command_event_queries.h"
#include "tests/integration/events_test_fixture.h"
#include "tests/integration/events_test_module.h"
#include "tests/integration/local_api_plugin.h"
#include "tests/integration/proxy_test_fixture.h"
#include "tests/integration/team_builder_fixture.h"
#include "tests/integration/team_builder_states.h"

namespace vek {
namespace {

using ::testing::IsEmpty;
using ::testing::Optional;

constexpr char kOutOfMemory[] = "Internal error: out of memory";
// Far more rounds than any of these calls has allocations: a sweep that gets here never ended.
constexpr uint64_t kMaxRounds = 20000;

// The injected failure of a loaded test plugin, through its vek_test_fail_allocation_after.
class InjectedFailure {
 public:
  explicit InjectedFailure(const char* path) : library_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (library_ != nullptr) {
      arm_ =
          reinterpret_cast<bool (*)(uint64_t)>(dlsym(library_, "vek_test_fail_allocation_after"));
    }
  }
  ~InjectedFailure() {
    if (arm_ != nullptr) arm_(0);
    if (library_ != nullptr) dlclose(library_);
  }
  InjectedFailure(const InjectedFailure&) = delete;
  InjectedFailure& operator=(const InjectedFailure&) = delete;

  bool ready() const { return arm_ != nullptr; }
  // The count-th allocation of the plugin from now fails; none for 0.
  void Arm(uint64_t count) { arm_(count != 0 ? count : UINT64_MAX); }
  // Disarms; true when the armed allocation came (and failed).
  bool Failed() { return !arm_(0); }

 private:
  void* library_;
  bool (*arm_)(uint64_t) = nullptr;
};

// Runs round(1), round(2), ... while they report that the allocation they armed failed; each
// round arms its own number, so every allocation of its call fails once in turn. round(0) arms
// nothing and comes first: the call runs once whole, so that what it sets up on first use
// (tables, caches) is in place and every round meets the same allocations. The number of
// rounds whose allocation failed.
uint64_t FailEachAllocationInTurn(const std::function<bool(uint64_t round)>& round) {
  EXPECT_FALSE(round(0));
  uint64_t next = 1;
  while (next < kMaxRounds && round(next)) ++next;
  EXPECT_LT(next, kMaxRounds) << "the call never got through";
  return next - 1;
}

bool Logged(const DevHost& host, const std::string& message) {
  for (const DevLogLine& line : host.logs()) {
    if (line.level == 2 && line.message == message) return true;
  }
  return false;
}

std::string LocalPath(const std::string& rest) {
  return std::string("POST ") + local_api_plugin::kPrefix + rest;
}

class LocalApiOutOfMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = host.LoadLibrary(VEK_LOCAL_API_PLUGIN_PATH, local_api_plugin::kEntryName);
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    ASSERT_TRUE(plugin.Init());
    ASSERT_TRUE(failure.ready());
  }

  void TearDown() override {
    plugin.Shutdown();
    EXPECT_THAT(host.faults(), IsEmpty());
  }

  DevResponse StoreItem(int id) {
    return EndpointCall(plugin, LocalPath("/items"))
        .Json(R"({"id": )" + std::to_string(id) + R"(, "name": "stored", "shade": "Dark"})")
        .Send();
  }

  int64_t Count(const char* name) {
    const DevResponse counts =
        EndpointCall(plugin, std::string("GET ") + local_api_plugin::kPrefix + "/counts").Send();
    return counts.result.Find(name)->AsSigned();
  }

  DevHost host;
  DevPlugin plugin;
  InjectedFailure failure{VEK_LOCAL_API_PLUGIN_PATH};
};

TEST_F(LocalApiOutOfMemoryTest, AnEndpointCallThatRunsOutAnswers500AndTheNextCallIsServed) {
  const uint64_t failed = FailEachAllocationInTurn([&](uint64_t round) {
    failure.Arm(round);
    const DevResponse answer = StoreItem(7);
    if (!failure.Failed()) {
      EXPECT_EQ(answer.error, std::nullopt) << "round " << round;
      return false;
    }
    EXPECT_EQ(answer.status, 500u) << "round " << round;
    EXPECT_THAT(answer.error, Optional(std::string(kOutOfMemory))) << "round " << round;
    EXPECT_TRUE(answer.result.IsNil());
    EXPECT_THAT(answer.contentType, Optional(std::string()));
    EXPECT_THAT(answer.headers, IsEmpty());

    const DevResponse next = StoreItem(8);
    EXPECT_EQ(next.error, std::nullopt) << "round " << round;
    EXPECT_EQ(next.result, DevValue::MakeMap({{"id", DevValue::Signed(8)},
                                              {"name", DevValue::String("stored")},
                                              {"shade", DevValue::String("Dark")}}));
    return true;
  });
  EXPECT_GT(failed, 2u);
}

TEST_F(LocalApiOutOfMemoryTest, AStreamedAnswerThatRunsOutAnswers500WithoutAStream) {
  const uint64_t failed = FailEachAllocationInTurn([&](uint64_t round) {
    failure.Arm(round);
    const DevResponse answer =
        EndpointCall(plugin, std::string("GET ") + local_api_plugin::kPrefix + "/stream").Send();
    if (!failure.Failed()) {
      EXPECT_THAT(answer.streamedBody,
                  Optional(std::string(local_api_plugin::kStreamedBytes, 'v')));
      return false;
    }
    EXPECT_EQ(answer.status, 500u) << "round " << round;
    EXPECT_THAT(answer.error, Optional(std::string(kOutOfMemory))) << "round " << round;
    EXPECT_EQ(answer.streamedBody, std::nullopt);
    return true;
  });
  EXPECT_GT(failed, 0u);
}

TEST_F(LocalApiOutOfMemoryTest, AnEventThatRunsOutIsLoggedAndTheNextOneHandled) {
  const std::string line =
      std::string("Event ") + local_api_plugin::kTickEvent + ": " + kOutOfMemory;
  const auto tick = [&] {
    host.SendEvent(DevEvent{local_api_plugin::kTickEvent,
                            DevResourceEventPayload("/tick", "Update", DevValue())});
    host.RunUntilIdle();
  };
  const uint64_t failed = FailEachAllocationInTurn([&](uint64_t round) {
    host.ClearRecords();
    failure.Arm(round);
    tick();
    if (!failure.Failed()) return false;
    EXPECT_TRUE(Logged(host, line)) << "round " << round;
    return true;
  });
  EXPECT_GT(failed, 1u);

  const int64_t ticks = Count("ticks");
  const int64_t timers = Count("timers");
  tick();
  EXPECT_EQ(Count("ticks"), ticks + 1);
  EXPECT_EQ(Count("timers"), timers + 1);
}

// The events test plugin: its timers, and its requests to the host.
class EventsModuleOutOfMemoryTest : public events_test_module::EventsModuleTest {
 protected:
  void SetUp() override {
    EventsModuleTest::SetUp();
    ASSERT_TRUE(failure.ready());
  }

  InjectedFailure failure{VEK_EVENTS_TEST_MODULE_PATH};
};

TEST_F(EventsModuleOutOfMemoryTest, ATimerThatRunsOutIsLoggedAndItsEntryGoes) {
  const std::string line = std::string("Timer: ") + kOutOfMemory;
  const uint64_t failed = FailEachAllocationInTurn([&](uint64_t round) {
    Command("startTimer", {{"name", DevValue::String("oom")}, {"delay", DevValue::Float(1.0)}});
    host.ClearRecords();
    failure.Arm(round);
    host.AdvanceClock(1.0);
    const bool ranOut = failure.Failed();
    EXPECT_THAT(Field(Command("timers"), "ids").AsArray(), IsEmpty()) << "round " << round;
    if (!ranOut) {
      EXPECT_THAT(EventsNamed(events_test_module::kTimerFiredEvent), ::testing::SizeIs(1));
      return false;
    }
    EXPECT_TRUE(Logged(host, line)) << "round " << round;
    return true;
  });
  EXPECT_GT(failed, 1u);
}

// A subscription whose registration runs out is not counted: subscribing again registers it.
TEST_F(EventsModuleOutOfMemoryTest, ASubscriptionThatRunsOutIsMadeByTheNextSubscribe) {
  const auto subscribed = [&](const std::string& eventName) {
    size_t seen = 0;
    for (const DevSubscription& each : host.subscriptions()) seen += each.eventName == eventName;
    return seen;
  };
  const uint64_t failed = FailEachAllocationInTurn([&](uint64_t round) {
    const std::string path = "/oom/" + std::to_string(round);
    const std::string eventName = "OnJsonApiEvent_oom_" + std::to_string(round);
    failure.Arm(round);
    host.SendEvent(DevEvent{events_test_module::kCommandEvent,
                            DevValue::MakeMap({{"op", DevValue::String("subscribe")},
                                               {"path", DevValue::String(path)}})});
    host.RunUntilIdle();
    const bool ranOut = failure.Failed();
    if (ranOut) Command("subscribe", {{"path", DevValue::String(path)}});
    EXPECT_EQ(subscribed(eventName), 1u) << "round " << round;
    EXPECT_EQ(Field(Field(Command("state"), "counts"), eventName.c_str()), DevValue::Unsigned(1))
        << "round " << round;
    return ranOut;
  });
  EXPECT_GT(failed, 2u);
}

// A streamed response that the plugin cannot take in: the stream and the response still go back
// to the host, once each.
TEST_F(EventsModuleOutOfMemoryTest, AStreamedResponseThatRunsOutIsStillReleased) {
  const std::string body = "\"" + std::string(9000, 'a') + "\"";
  host.RegisterRequestHandler(kDevMethodGet, "/stream", [body](const DevRequest&) {
    DevResponse answer;
    answer.stream = DevStream::Chunks({{body.substr(0, 4096), true},
                                       {body.substr(4096, 4096), true},
                                       {body.substr(8192), false}});
    return answer;
  });
  const auto count = [&](DevCallKind kind) {
    size_t seen = 0;
    for (const DevCall& call : host.calls()) seen += call.kind == kind ? 1 : 0;
    return seen;
  };
  const uint64_t failed = FailEachAllocationInTurn([&](uint64_t round) {
    host.ClearRecords();
    failure.Arm(round);
    host.SendEvent(DevEvent{events_test_module::kCommandEvent,
                            DevValue::MakeMap({
                                {"op", DevValue::String("request")},
                                {"shape", DevValue::String("typedProperty")},
                                {"method", DevValue::Unsigned(kDevMethodGet)},
                                {"url", DevValue::String("/stream")},
                                {"args", DevValue::MakeArray({})},
                            })});
    host.RunUntilIdle();
    const bool ranOut = failure.Failed();
    EXPECT_EQ(count(DevCallKind::kStreamRelease), count(DevCallKind::kRequest))
        << "round " << round;
    EXPECT_THAT(host.faults(), IsEmpty()) << "round " << round;
    EXPECT_TRUE(!ranOut || Logged(host, std::string("Command: ") + kOutOfMemory));
    return ranOut;
  });
  EXPECT_GT(failed, 5u);
  // The shutdown in TearDown finds every response and stream given back.
}

// A pushed message goes from the service-proxy event through a zero-delay timer to its handler:
// running out anywhere on that way loses that message alone, with an error line.
class PushedMessageOutOfMemoryTest : public proxy_test_module::ProxyModuleTest {
 protected:
  void Push(int64_t gameId) {
    DevServiceReply message;
    message.payload = R"({"gameId": )" + std::to_string(gameId) + R"(, "phase": "LOBBY"})";
    host.SendEvent(DevEvent{
        kDevServiceProxyAsyncEvent,
        DevSimulatedLogin::ReplyPayload("", "teambuilder-draft", "tbdGameDtoV1", message)});
    host.RunUntilIdle();
  }
  size_t Delivered() const { return EventsNamed(proxy_test_module::kPushedEvent).size(); }
  bool LoggedFailure() const {
    return Logged(host, std::string("Event ") + kDevServiceProxyAsyncEvent + ": " + kOutOfMemory) ||
           Logged(host, std::string("Timer: ") + kOutOfMemory);
  }

  InjectedFailure failure{VEK_PROXY_TEST_MODULE_PATH};
};

TEST_F(PushedMessageOutOfMemoryTest, AMessageThatRunsOutIsLoggedAndTheNextOneDelivered) {
  ASSERT_TRUE(failure.ready());
  Command("push", {{"service", DevValue::String("teambuilder-draft")},
                   {"method", DevValue::String("tbdGameDtoV1")},
                   {"type", DevValue::String("game")}});
  const uint64_t failed = FailEachAllocationInTurn([&](uint64_t round) {
    host.ClearRecords();
    failure.Arm(round);
    Push(static_cast<int64_t>(round));
    if (!failure.Failed()) {
      EXPECT_EQ(Delivered(), 1u);
      return false;
    }
    EXPECT_TRUE(LoggedFailure()) << "round " << round;
    EXPECT_EQ(Delivered(), 0u) << "round " << round;
    host.ClearRecords();
    Push(1000);
    EXPECT_EQ(Delivered(), 1u) << "round " << round;
    return true;
  });
  EXPECT_GT(failed, 5u);
}

// The team builder itself, built with the second export, in the world it talks to.
class TeamBuilderOutOfMemoryTest : public team_builder_test::TeamBuilderTest {
 protected:
  void SetUp() override {
    plugin = host.LoadLibrary(VEK_TEAM_BUILDER_OOM_PLUGIN_PATH);
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    ASSERT_TRUE(plugin.Init());
    ASSERT_TRUE(failure.ready());
    host.RunUntilIdle();
    PushState(team_builder_test::DraftPremadeState(counter++, "premade-1", 5));
    host.ClearRecords();
  }

  std::string InvitationId() {
    const DevResponse lobby = Call("GET /vek-lobby-team-builder/v1/lobby");
    const DevValue* id = lobby.result.Find("invitationId");
    return lobby.error.has_value() || id == nullptr ? "" : id->AsString();
  }

  InjectedFailure failure{VEK_TEAM_BUILDER_OOM_PLUGIN_PATH};
  int32_t counter = 1;
};

TEST_F(TeamBuilderOutOfMemoryTest, APushedGameStateThatRunsOutIsLoggedAndTheNextOneServed) {
  const uint64_t failed = FailEachAllocationInTurn([&](uint64_t round) {
    host.ClearRecords();
    failure.Arm(round);
    PushState(team_builder_test::DraftPremadeState(counter++, "premade-2", 5));
    if (!failure.Failed()) {
      EXPECT_EQ(InvitationId(), "premade-2");
      return false;
    }
    EXPECT_THAT(Logs(kOutOfMemory), ::testing::SizeIs(1)) << "round " << round;
    PushState(team_builder_test::DraftPremadeState(counter++, "premade-1", 5));
    EXPECT_EQ(InvitationId(), "premade-1") << "round " << round;
    return true;
  });
  EXPECT_GT(failed, 10u);
}

TEST_F(TeamBuilderOutOfMemoryTest, AnEndpointCallThatRunsOutAnswers500AndTheNextCallIsServed) {
  const uint64_t failed = FailEachAllocationInTurn([&](uint64_t round) {
    failure.Arm(round);
    const DevResponse lobby = EndpointCall(plugin, "GET /vek-lobby-team-builder/v1/lobby").Send();
    if (!failure.Failed()) {
      EXPECT_EQ(lobby.error, std::nullopt);
      return false;
    }
    EXPECT_EQ(lobby.status, 500u) << "round " << round;
    EXPECT_THAT(lobby.error, Optional(std::string(kOutOfMemory))) << "round " << round;
    host.RunUntilIdle();
    EXPECT_EQ(InvitationId(), "premade-1") << "round " << round;
    return true;
  });
  EXPECT_GT(failed, 5u);
}

// Load and init, each round with a fresh host (init runs once in a module's life) and the world
// the team builder talks to: the framework's test plugin, and the team builder, whose
// registration and init run far more of its own code.
struct StartCase {
  const char* name;
  const char* path;
  const char* entry;
};

class StartOutOfMemoryTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartOutOfMemoryTest, ALoadThatRunsOutRegistersNothingAndTheNextLoadWorks) {
  InjectedFailure failure(GetParam().path);
  ASSERT_TRUE(failure.ready());
  const uint64_t failed = FailEachAllocationInTurn([&](uint64_t round) {
    DevHost host;
    DevTeamBuilderWorld world(host, {});
    failure.Arm(round);
    DevPlugin plugin = host.LoadLibrary(GetParam().path, GetParam().entry);
    if (!failure.Failed()) {
      EXPECT_TRUE(plugin.loaded()) << plugin.error();
      EXPECT_TRUE(plugin.Init());
      plugin.Shutdown();
      return false;
    }
    EXPECT_FALSE(plugin.loaded()) << "round " << round;
    EXPECT_THAT(plugin.error(), ::testing::HasSubstr("did not register"));
    EXPECT_THAT(host.faults(), IsEmpty()) << "round " << round;
    return true;
  });
  EXPECT_GT(failed, 5u);
}

TEST_P(StartOutOfMemoryTest, InitThatRunsOutReturnsFalseAndGivesEveryResponseBack) {
  InjectedFailure failure(GetParam().path);
  ASSERT_TRUE(failure.ready());
  const uint64_t failed = FailEachAllocationInTurn([&](uint64_t round) {
    DevHost host;
    DevTeamBuilderWorld world(host, {});
    DevPlugin plugin = host.LoadLibrary(GetParam().path, GetParam().entry);
    EXPECT_TRUE(plugin.loaded()) << plugin.error();
    if (!plugin.loaded()) return false;
    failure.Arm(round);
    const bool initialised = plugin.Init();
    const bool ranOut = failure.Failed();
    EXPECT_NE(initialised, ranOut) << "round " << round;
    EXPECT_EQ(plugin.state(), ranOut ? DevPluginState::kInitFailed : DevPluginState::kRunning);
    host.RunUntilIdle();
    plugin.Shutdown();
    EXPECT_THAT(host.faults(), IsEmpty()) << "round " << round;
    return ranOut;
  });
  EXPECT_GT(failed, 5u);
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, StartOutOfMemoryTest,
    ::testing::Values(
        StartCase{"LocalApiPlugin", VEK_LOCAL_API_PLUGIN_PATH, local_api_plugin::kEntryName},
        StartCase{"TeamBuilder", VEK_TEAM_BUILDER_OOM_PLUGIN_PATH, kDevPluginEntryName}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vek
