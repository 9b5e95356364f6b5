// Champion select under several host threads at once: the test's own threads call every
// champion-select route while the service pushes game states (changed cells, actions, ceremonies
// and trades, a champion select left and entered again now and then, faults and ward-skin
// answers mixed in), one thread moves the virtual clock so that the ceremony and window-show
// timers fire, and the host's workers deliver all of it meanwhile. Meant for the sanitizer
// builds: whatever the interleaving, every call is answered, the plugin's events stay
// well-formed, it still works afterwards and shuts down without a fault. That no two threads are
// inside the module at once is the framework's entry lock: here it shows only in events that
// never interleave; races on module state show up under ThreadSanitizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/endpoint_call.h"
#include "host/simulated_ward_skins.h"
#include "host/team_builder_records.h"
#include "tests/integration/team_builder_fixture.h"
#include "tests/integration/team_builder_states.h"

namespace vek::team_builder_test {
namespace {

using ::testing::IsEmpty;

constexpr char kPrefix[] = "/vek-lobby-team-builder/";
constexpr char kRoutes[] = "/vek-lobby-team-builder/champ-select/v1";
constexpr char kSessionPath[] = "/vek-lobby-team-builder/champ-select/v1/session";
constexpr char kUxTimerPrefix[] = "vek-champ-select-legacy.show-ux-";

constexpr uint32_t kHostWorkers = 4;
constexpr int kCallers = 4;
constexpr int kCallsPerCaller = 150;
constexpr int kStateRounds = 200;
// A hang guard, not a measurement: the loops end by count well before it in a normal build;
// under ThreadSanitizer it cuts them short.
constexpr std::chrono::seconds kTimeBudget{3};

// The simulated champion select: the local player in cell 0 with SimPlayer1 in cell 1; the
// bans are action set 0 (action ids 1 to 10, the local player's is 1), the local pick set 1
// (action id 11).
constexpr int32_t kLocalBanActionId = 1;
constexpr int32_t kLocalPickActionId = 11;
constexpr int32_t kLocalPickSetIndex = 1;

DevTeamBuilderWorldOptions StressWorld() {
  DevTeamBuilderWorldOptions options;
  options.service.premadeMembers = {DevSimulatedPlayer(1)};
  DevChampSelectOptions champSelect;
  champSelect.planningMillis = 2000;
  champSelect.ceremonies = true;
  champSelect.ceremonyMillis = 1000;
  champSelect.reroll = DevTbdRerollState{true, 1000};
  champSelect.tradeOfferCellId = 1;
  options.service.champSelect = champSelect;
  return options;
}

struct RouteCall {
  std::string line;
  std::string body;
};

std::string Route(const char* method, const std::string& rest) {
  return std::string(method) + " " + kRoutes + rest;
}

// The n-th call of a caller: all nineteen routes in turn, with ids and values that vary, some
// fitting the champion select and some not.
RouteCall CallFor(int caller, int n) {
  const int k = caller * 7 + n;
  const std::string tradeId = std::to_string(1 + k % 6);  // trades 1 to 5 and one unknown
  const std::string actionId = std::to_string(k % 2 == 0 ? kLocalBanActionId : kLocalPickActionId);
  const std::string championId = std::to_string(1 + k % 3);
  switch (n % 19) {
    case 0: return {Route("GET", "/implementation-active"), ""};
    case 1: return {Route("GET", "/session"), ""};
    case 2: return {Route("GET", "/session/trades"), ""};
    case 3: return {Route("GET", "/session/trades/" + tradeId), ""};
    case 4: return {Route("POST", "/session/trades/" + tradeId + "/request"), ""};
    case 5: return {Route("POST", "/session/trades/" + tradeId + "/accept"), ""};
    case 6: return {Route("POST", "/session/trades/" + tradeId + "/decline"), ""};
    case 7: return {Route("POST", "/session/trades/" + tradeId + "/cancel"), ""};
    case 8:
      return {Route("PATCH", "/session/actions/" + actionId),
              "{\"championId\": " + championId +
                  ", \"completed\": " + (k % 4 == 1 ? "true" : "false") + "}"};
    case 9: return {Route("POST", "/session/actions/" + actionId + "/complete"), ""};
    case 10: return {Route("POST", "/session/my-selection/reroll"), ""};
    case 11: return {Route("POST", "/team-boost/purchase"), ""};
    case 12: {
      static const std::array<const char*, 4> kSelections{
          R"({"spell1Id": 7})", R"({"selectedSkinId": 1001})", R"({"wardSkinId": 3})",
          R"({"spell2Id": 4, "wardSkinId": 5, "selectedSkinId": 2002})"};
      return {Route("PATCH", "/session/my-selection"), kSelections[k % kSelections.size()]};
    }
    case 13: return {Route("GET", "/session/timer"), ""};
    case 14: return {Route("GET", "/pickable-champions"), ""};
    case 15: return {Route("GET", "/bannable-champions"), ""};
    case 16: return {Route("GET", "/disabled-champions"), ""};
    case 17: return {Route("GET", "/pickable-skins"), ""};
    default: return {Route("GET", "/team-boost"), ""};
  }
}

struct Answer {
  std::string line;
  DevResponse response;
};

class ChampSelectStressTest : public TeamBuilderTest {
 protected:
  ChampSelectStressTest()
      : TeamBuilderTest(StressWorld(), DevHostOptions{.workerThreads = kHostWorkers}) {}

  // From the lobby through the ready check into the service's champion select; then the first
  // state is kept to enter again from.
  void EnterChampSelect() {
    ASSERT_EQ(Call("POST /vek-lobby-team-builder/v1/lobby", R"({"queueId": 420})").error,
              std::nullopt);
    ASSERT_EQ(Call("POST /vek-lobby-team-builder/v1/matchmaking/search", R"("")").error,
              std::nullopt);
    host.AdvanceClock(5.0);
    host.RunUntilIdle();
    ASSERT_EQ(world.teamBuilder.State().phaseName, "AFK_CHECK");
    ASSERT_EQ(Call("POST /vek-lobby-team-builder/v1/ready-check/accept").error, std::nullopt);
    host.AdvanceClock(1.0);
    host.RunUntilIdle();
    const DevTbdGameState state = world.teamBuilder.State();
    ASSERT_EQ(state.phaseName, "CHAMPION_SELECT");
    ASSERT_TRUE(state.championSelectState.has_value());
    entered = *state.championSelectState;
    ASSERT_EQ(Call(Route("GET", "/session")).error, std::nullopt);
  }

  // A change of the service's state for one round of the pushing thread; it runs under the
  // service's lock.
  void ChangeState(DevTbdGameState& state, int round) const {
    const int step = round % 20;
    if (step == 10) {  // the champion select ends (the search goes on)
      state.phaseName = "MATCHMAKING";
      state.championSelectState.reset();
      state.matchmakingState = DevTbdMatchmakingState{90000, 0, ""};
      return;
    }
    if (step == 11 || step == 12) return;  // still searching
    if (step == 13 || !state.championSelectState.has_value()) {
      EnterAgain(state, "stress-" + std::to_string(round));
      return;
    }
    DevTbdChampionSelectState& cs = *state.championSelectState;
    switch (round % 5) {
      case 0:  // another champion hovered by the ally
        if (cs.cells.alliedTeam.size() > 1) {
          cs.cells.alliedTeam[1].championPickIntent = 10 + round % 7;
        }
        break;
      case 1:  // the local player's turn, long enough to arm a window-show timer
        cs.subphase = "BAN_PICK";
        cs.currentActionSetIndex = kLocalPickSetIndex;
        cs.currentTotalTimeMillis = cs.currentTimeRemainingMillis = 30000;
        break;
      case 2:  // a ceremony before the first set (timed while the bans are open) or the current
        cs.subphase = "BAN_PICK";
        cs.ceremoniesByActionSetIndex[round % 2 == 0 ? "0"
                                                     : std::to_string(cs.currentActionSetIndex)] =
            {{round % 2 == 0 ? "INTRO" : "TEAM_REVEAL", 500 + 100 * (round % 5)}};
        break;
      case 3:  // finalization with trades offered and available
        cs.subphase = "FINALIZATION";
        cs.currentTotalTimeMillis = cs.currentTimeRemainingMillis = 30000;
        cs.trades = {{2, 1, "RECEIVED"}, {3, 2, "AVAILABLE"}, {4, 3, "SENT"}};
        break;
      default:  // an action of someone changes
        if (!cs.actionSetList.empty() && !cs.actionSetList[0].empty()) {
          DevTbdAction& action = cs.actionSetList[0][static_cast<size_t>(round) %
                                                     cs.actionSetList[0].size()];
          action.championId = 1 + round % 4;
          action.completed = round % 3 == 0;
        }
        cs.currentTimeRemainingMillis = 1000 * (round % 40);
        break;
    }
  }

  void EnterAgain(DevTbdGameState& state, const std::string& teamId) const {
    state.phaseName = "CHAMPION_SELECT";
    state.queueId = kQueueId;  // also after a game started and the service forgot the session
    state.matchmakingState.reset();
    state.championSelectState = entered;
    state.championSelectState->teamId = teamId;
    state.championSelectState->teamChatRoomId = "room-" + teamId;
  }

  // Faults and ward-skin answers of the service that a round mixes in; none leaves a call
  // without an answer.
  void ScriptService(int round) {
    static const std::array<const char*, 6> kMethods{"updateActionV1",        "acceptTradeV1",
                                                     "declineTradeV1",        "rerollV1",
                                                     "activateBattleBoostV1", "pickSpellsV1"};
    const std::string method = kMethods[static_cast<size_t>(round) % kMethods.size()];
    if (round % 7 == 0) {
      world.teamBuilder.FailNext(method, DevTeamBuilderFault::Status("SERVICE UNAVAILABLE"));
    } else if (round % 7 == 3) {
      world.teamBuilder.FailNext(method, DevTeamBuilderFault::CallFailed());
    } else if (round % 7 == 5) {
      world.teamBuilder.FailNext(method, DevTeamBuilderFault::Error("service fell over"));
    }
    if (round % 9 == 0) {
      static const std::array<DevWardSkinsAnswer, 5> kAnswers{
          DevWardSkinsAnswer::kAtOnce, DevWardSkinsAnswer::kLate, DevWardSkinsAnswer::kWithoutId,
          DevWardSkinsAnswer::kError, DevWardSkinsAnswer::kErrorCallbackReply};
      const DevWardSkinsAnswer answer = kAnswers[static_cast<size_t>(round / 9) % kAnswers.size()];
      world.wardSkins.SetBehaviour(kDevSelectWardSkinMethod, {answer, 0.5, "ward skins are down"});
      world.wardSkins.SetBehaviour(kDevRequestSelectedWardSkinMethod,
                                   {answer, 0.5, "ward skins are down"});
    }
  }

  // The plugin's host calls of one kind; those whose detail starts with prefix when given.
  size_t CountCalls(DevCallKind kind, const std::string& prefix = "") const {
    size_t count = 0;
    for (const DevCall& call : host.calls()) {
      count += call.hostId == plugin.hostId() && call.kind == kind &&
               call.detail.rfind(prefix, 0) == 0;
    }
    return count;
  }

  DevTbdChampionSelectState entered;
};

TEST_F(ChampSelectStressTest, RoutesStatesAndTimersOnManyThreadsKeepThePluginSound) {
  EnterChampSelect();
  if (HasFatalFailure()) return;
  host.ClearRecords();

  const auto deadline = std::chrono::steady_clock::now() + kTimeBudget;
  auto inTime = [deadline] { return std::chrono::steady_clock::now() < deadline; };
  std::array<std::vector<Answer>, kCallers> answers;
  std::array<int, kCallers> sent{};
  std::atomic<int> running{kCallers + 1};  // the callers and the pushing thread

  std::vector<std::thread> threads;
  for (int caller = 0; caller < kCallers; ++caller) {
    threads.emplace_back([&, caller] {
      for (int n = 0; n < kCallsPerCaller && inTime(); ++n) {
        const RouteCall route = CallFor(caller, n);
        EndpointCall call(plugin, route.line);
        if (!route.body.empty()) call.Json(route.body);
        ++sent[caller];
        answers[caller].push_back({route.line, call.Send()});
      }
      --running;
    });
  }
  threads.emplace_back([&] {
    for (int round = 0; round < kStateRounds && inTime(); ++round) {
      ScriptService(round);
      world.teamBuilder.Update([this, round](DevTbdGameState& state) { ChangeState(state, round); });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    --running;
  });
  // The clock moves until everyone else is done, so that nothing waits on it afterwards.
  threads.emplace_back([&] {
    while (running > 0) {
      host.AdvanceClock(0.5);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  for (std::thread& thread : threads) thread.join();
  host.RunUntilIdle();

  // Every call came back with a result or a failure of its own.
  size_t calls = 0;
  size_t succeeded = 0;
  for (int caller = 0; caller < kCallers; ++caller) {
    ASSERT_EQ(answers[caller].size(), static_cast<size_t>(sent[caller]));
    calls += answers[caller].size();
    for (const Answer& answer : answers[caller]) {
      const DevResponse& response = answer.response;
      if (response.error.has_value()) {
        EXPECT_TRUE(response.status == 400 || response.status == 404 || response.status == 500)
            << answer.line << ": " << response.status << " " << *response.error;
        EXPECT_FALSE(response.error->empty()) << answer.line;
      } else {
        ++succeeded;
        EXPECT_EQ(response.status, 0u) << answer.line;
      }
    }
  }
  EXPECT_GT(succeeded, 0u);
  // Each reached the plugin once, and every wait it began inside ended.
  EXPECT_EQ(CountCalls(DevCallKind::kEndpoint), calls);
  EXPECT_EQ(CountCalls(DevCallKind::kBeginWait), CountCalls(DevCallKind::kEndWait));

  // Each resource event went out whole under its path's name, then under "OnJsonApiEvent",
  // the two next to each other: one thread at a time sends the module's events.
  std::vector<DevEvent> sentByPlugin;
  for (DevEvent& event : host.events()) {
    if (event.senderId == plugin.hostId()) sentByPlugin.push_back(std::move(event));
  }
  ASSERT_EQ(sentByPlugin.size() % 2, 0u);
  for (size_t i = 0; i < sentByPlugin.size(); i += 2) {
    const DevEvent& byPath = sentByPlugin[i];
    const DevEvent& general = sentByPlugin[i + 1];
    EXPECT_EQ(byPath.name.rfind(std::string(kDevJsonApiEvent) + "_", 0), 0u) << byPath.name;
    EXPECT_EQ(general.name, kDevJsonApiEvent) << byPath.name;
    EXPECT_EQ(general.payload, byPath.payload) << byPath.name;
  }

  // The resource events are well-formed, and the session is created only when there is none.
  bool sessionExists = true;  // created before the records were cleared
  const std::vector<PublishedEvent> published = Published();
  EXPECT_FALSE(published.empty());
  for (const PublishedEvent& event : published) {
    EXPECT_EQ(event.uri.rfind(kPrefix, 0), 0u) << event.uri;
    EXPECT_TRUE(event.eventType == "Create" || event.eventType == "Update" ||
                event.eventType == "Delete")
        << event.eventType << " " << event.uri;
    if (event.eventType == "Create") {
      EXPECT_FALSE(event.data.IsNil()) << event.uri;
    }
    if (event.uri != kSessionPath) continue;
    if (event.eventType == "Create") {
      EXPECT_FALSE(sessionExists) << "a second Create of the session";
      sessionExists = true;
    } else if (event.eventType == "Delete") {
      sessionExists = false;
    }
    if (!event.data.IsNil()) {
      EXPECT_EQ(event.data.kind(), DevValue::Kind::kMap);
      EXPECT_NE(event.data.Find("timer"), nullptr);
      EXPECT_NE(event.data.Find("myTeam"), nullptr);
    }
  }

  // Afterwards, with the test's threads gone: the pending timers fire, then a new champion
  // select with a ceremony and the local player's turn works as it would without the stress.
  world.teamBuilder.ClearFaults();
  world.SetGameClientRunning(false);  // a game the service started meanwhile is over
  for (const char* method : {kDevSelectWardSkinMethod, kDevRequestSelectedWardSkinMethod}) {
    world.wardSkins.SetBehaviour(method, {});
  }
  ASSERT_TRUE(world.teamBuilder.Update([this](DevTbdGameState& state) { ChangeState(state, 10); }));
  host.RunUntilIdle();
  host.AdvanceClock(40.0);
  EXPECT_EQ(Call(Route("GET", "/session")).status, 404u);
  host.ClearRecords();
  const size_t shownBefore = world.clientWindow.ShowTimes().size();

  ASSERT_TRUE(world.teamBuilder.Update([this](DevTbdGameState& state) {
    EnterAgain(state, "after-stress");
    DevTbdChampionSelectState& cs = *state.championSelectState;
    cs.subphase = "BAN_PICK";
    cs.currentActionSetIndex = kLocalPickSetIndex;
    cs.currentTotalTimeMillis = cs.currentTimeRemainingMillis = 30000;
    cs.ceremoniesByActionSetIndex["0"] = {{"INTRO", 2000}};
  }));
  host.RunUntilIdle();
  EXPECT_THAT(PublishedLines(kSessionPath),
              ::testing::Contains(std::string("Create ") + kSessionPath));
  const DevResponse timer = Call(Route("GET", "/session/timer"));
  ASSERT_EQ(timer.error, std::nullopt);
  EXPECT_EQ(TextAt(timer.result, {"phase"}), "BAN_PICK");
  host.AdvanceClock(25.0);
  EXPECT_EQ(CountCalls(DevCallKind::kTimer, "INTRO"), 1u);
  EXPECT_EQ(CountCalls(DevCallKind::kTimer, kUxTimerPrefix), 1u);
  EXPECT_GT(world.clientWindow.ShowTimes().size(), shownBefore);

  plugin.Shutdown();
  EXPECT_EQ(plugin.state(), DevPluginState::kShutDown);
  EXPECT_THAT(host.faults(), IsEmpty());
  for (const DevSubscription& subscription : host.subscriptions()) {
    EXPECT_NE(subscription.hostId, plugin.hostId()) << subscription.eventName;
  }
  plugin = DevPlugin();  // shut down here, not again by the fixture
}

}  // namespace
}  // namespace vek::team_builder_test
