// The champion-select routes as the client sees them: reading the session, trades and timer;
// trades, actions, reroll and team-boost purchase through the team-builder service, with the
// request each sends and its error; the player's own selection step by step; and the ward skin
// of the "wardSkins" service, fetched when a champion select starts and chosen by the
// my-selection route. Champion-select states are pushed as the service pushes them, and the
// service's answers to the champion-select methods are scripted per test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/simulated_ward_skins.h"
#include "host/team_builder_records.h"
#include "tests/integration/team_builder_fixture.h"
#include "tests/integration/team_builder_states.h"

namespace vek::team_builder_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

constexpr char kRoutes[] = "/vek-lobby-team-builder/champ-select/v1";
constexpr char kSessionPath[] = "/vek-lobby-team-builder/champ-select/v1/session";
constexpr char kNoSessionText[] = "No champ select session in progress.";
constexpr char kServiceFailure[] = "service fell over";

std::string Route(const std::string& method, const std::string& rest) {
  return method + " " + kRoutes + rest;
}

// A number may arrive as signed or unsigned, and each kind has its own accessor. Reading through
// the matching one lets the tests compare plain integers.
int64_t Int(const DevValue& value) {
  return value.kind() == DevValue::Kind::kUnsigned ? static_cast<int64_t>(value.AsUnsigned())
                                                   : value.AsSigned();
}

// Cells 0 to 4 are put in team 1 and the others in team 2, so cell 6 gets team 2 and summoner
// 1006. The name is inserted without escaping and must not contain quotes or backslashes.
std::string CellJson(int32_t cellId, const std::string& name, int32_t championId,
                     int32_t pickIntent, int32_t skinId, int32_t spell1Id, int32_t spell2Id) {
  return "{\"teamId\":" + std::to_string(cellId < 5 ? 1 : 2) +
         ",\"cellId\":" + std::to_string(cellId) + ",\"summonerName\":\"" + name +
         "\",\"championPickIntent\":" + std::to_string(pickIntent) +
         ",\"championId\":" + std::to_string(championId) + ",\"skinId\":" + std::to_string(skinId) +
         ",\"assignedPosition\":\"NONE\"" + ",\"spell1Id\":" + std::to_string(spell1Id) +
         ",\"spell2Id\":" + std::to_string(spell2Id) +
         ",\"summonerId\":" + std::to_string(1000 + cellId) + "}";
}

// The local player is cell 1 (champion 17 in skin 17003, spells 4 and 14), its ally cell 2 (no
// champion, pick intent 7), the enemy cell 6. Set 0 holds both allies' picks, set 1 a completed
// ban of the enemy and a pick by a cell nobody has.
struct ChampSelect {
  // Also part of the chat room name, so a test that changes it gets a champion select that differs
  // from the one before in both.
  std::string teamId = "team-1";
  std::string subphase = "BAN_PICK";
  int32_t localPlayerCellId = 1;
  // Set 1 has no action of the local cell, so by default it is not the player's turn. A test that
  // needs the turn selects set 0.
  int32_t currentActionSetIndex = 1;
  int64_t timeRemainingMillis = 10000;
  std::string localCell = CellJson(1, "Local", 17, 0, 17003, 4, 14);
  std::string allyCell = CellJson(2, "Ally", 0, 7, 0, 1, 2);
  std::string enemyTeam = "[" + CellJson(6, "Enemy", 33, 0, 0, 3, 4) + "]";
  // Actions 1 and 2 are open with champion 0, action 3 is completed with champion 5, and action 4
  // belongs to cell 9, which appears in neither team. The action tests depend on these
  // differences.
  std::string actionSetList =
      R"([[{"actionId":1,"actorCellId":1,"type":"PICK","championId":0,"completed":false,"duration":0},)"
      R"({"actionId":2,"actorCellId":2,"type":"PICK","championId":0,"completed":false,"duration":0}],)"
      R"([{"actionId":3,"actorCellId":6,"type":"BAN","championId":5,"completed":true,"duration":0},)"
      R"({"actionId":4,"actorCellId":9,"type":"PICK","championId":0,"completed":false,"duration":0}]])";
  std::string trades =
      R"([{"id":10,"cellId":2,"state":"AVAILABLE"},{"id":11,"cellId":6,"state":"RECEIVED"}])";

  // The cells, action sets and trades are inserted as they stand, so a test that replaces one of
  // these fields must supply valid JSON for it.
  std::string Json() const {
    return "{\"teamId\":\"" + teamId + "\",\"teamChatRoomId\":\"room-" + teamId +
           "\",\"subphase\":\"" + subphase + "\",\"actionSetList\":" + actionSetList +
           ",\"ceremoniesByActionSetIndex\":{},\"currentActionSetIndex\":" +
           std::to_string(currentActionSetIndex) + ",\"cells\":{\"alliedTeam\":[" + localCell +
           "," + allyCell + "],\"enemyTeam\":" + enemyTeam +
           "},\"localPlayerCellId\":" + std::to_string(localPlayerCellId) +
           ",\"currentTotalTimeMillis\":30000,\"currentTimeRemainingMillis\":" +
           std::to_string(timeRemainingMillis) + ",\"trades\":" + trades +
           R"(,"pickIntentClearedReason":"","allowOptingOutOfBanning":false,)"
           R"("allowSkinSelection":true,"rerollState":{"allowRerolling":true,"rerollsRemaining":2},)"
           R"("battleBoostState":{"allowBattleBoost":true,"activatorCellId":-1,)"
           R"("battleBoostActivated":false,"cost":95,"unlockedSkinIds":[]}})";
  }
};

// A game state of the champion select, as the service pushes it and its replies carry it.
std::string ChampSelectStateJson(int32_t counter, const ChampSelect& cs) {
  return "{\"counter\":" + std::to_string(counter) +
         ",\"phaseName\":\"CHAMPION_SELECT\",\"queueId\":" + std::to_string(kQueueId) +
         ",\"championSelectState\":" + cs.Json() + "}";
}

// One request that a client can make, with the service call that it must cause and the start of
// the error it must answer when that call fails.
struct RouteCase {
  const char* name;
  std::string route;
  std::string body;
  const char* method;
  const char* payload;  // as sent
  // The service's own error text follows directly, so the trailing blank belongs to it.
  const char* failureText;
};

// Every route that acts through the team-builder service, against the default champion select.
std::vector<RouteCase> ActingRoutes() {
  // Some payloads are completed from the stored state. Action 2 has no champion, so completing it
  // sends 7, the pick intent of cell 2. Changing only the second spell sends the current first
  // spell 4 with it. Skin 17000, the base skin of champion 17, goes out as 0. Cancelling a trade
  // uses the same service method as declining it, and requesting the same as accepting; cancel
  // differs from decline only in its error text.
  return {
      {"accept", Route("POST", "/session/trades/5/accept"), "", "acceptTradeV1", R"({"tradeId":5})",
       "Unable to accept trade: "},
      {"decline", Route("POST", "/session/trades/5/decline"), "", "declineTradeV1",
       R"({"tradeId":5})", "Unable to decline trade: "},
      {"cancel", Route("POST", "/session/trades/5/cancel"), "", "declineTradeV1",
       R"({"tradeId":5})", "Unable to cancel trade: "},
      {"request", Route("POST", "/session/trades/10/request"), "", "acceptTradeV1",
       R"({"tradeId":10})", "Unable to accept trade: "},
      {"update action", Route("PATCH", "/session/actions/1"),
       R"({"championId": 12, "completed": false})", "updateActionV1",
       R"({"actionId":1,"championId":12,"completed":false})", "Unable to process action change: "},
      {"complete action", Route("POST", "/session/actions/2/complete"), "", "updateActionV1",
       R"({"actionId":2,"championId":7,"completed":true})", "Unable to process action change: "},
      {"reroll", Route("POST", "/session/my-selection/reroll"), "", "rerollV1", "",
       "Unable to reroll: "},
      {"team boost", Route("POST", "/team-boost/purchase"), "", "activateBattleBoostV1", "",
       "Unable to purchase team boost: "},
      {"spells", Route("PATCH", "/session/my-selection"), R"({"spell2Id": 3})", "pickSpellsV1",
       R"({"spell1Id":4,"spell2Id":3})", "ChampSelect: could not select requested spells: "},
      {"skin", Route("PATCH", "/session/my-selection"), R"({"selectedSkinId": 17005})",
       "pickSkinV2", R"({"skinId":17005})", "ChampSelect: could not select requested skin: "},
      {"base skin", Route("PATCH", "/session/my-selection"), R"({"selectedSkinId": 17000})",
       "pickSkinV2", R"({"skinId":0})", "ChampSelect: could not select requested skin: "},
  };
}

class ChampSelectRoutesTest : public TeamBuilderTest {
 protected:
  // Shared by pushed states, scripted replies and the phase changes that end a champion select.
  // Each takes the next number, so a later state carries a higher counter than the ones before it.
  int32_t counter = 10;
  size_t callsSeen = 0;  // service-proxy calls made before the test's own

  bool PushChampSelect(const ChampSelect& cs) {
    return world.teamBuilder.PushRaw("tbdGameDtoV1", ChampSelectStateJson(++counter, cs));
  }

  // Pushes the champion select as the service does and forgets what that published.
  void EnterChampSelect(const ChampSelect& cs = ChampSelect()) {
    // This assertion leaves only this helper when it fails; the calling test goes on.
    ASSERT_TRUE(PushChampSelect(cs));
    host.RunUntilIdle();
    // The records are cleared after the loop has gone idle, because events still waiting there
    // would otherwise be published into the test's own records.
    host.ClearRecords();
    // Read last, so that requests caused by entering, such as the one for the ward skin, fall
    // before the mark and do not show up in NewCalls.
    callsSeen = world.login.Calls().size();
  }

  // The service answers method with the champion select as changed by change, in a newer state.
  void AnswerWithState(
      const std::string& method, std::function<void(ChampSelect&)> change = [](ChampSelect&) {}) {
    // The handler runs later, when a route calls the service, so it holds its own copy of the
    // change. The counter is raised at that moment, which keeps the reply newer than states pushed
    // since the script was set. Every reply starts from the default champion select and not from
    // the one last pushed.
    world.login.SetService(kDevTeamBuilderServiceName, method,
                           [this, change](const DevServiceCall&) {
                             ChampSelect cs;
                             change(cs);
                             DevServiceReply reply;
                             reply.status = "OK";
                             reply.methodName = "tbdGameDtoV1";
                             reply.payload = ChampSelectStateJson(++counter, cs);
                             return std::optional<DevServiceReply>(reply);
                           });
  }

  void AnswerWith(const std::string& method, DevServiceReply reply) {
    // The reply is copied into the handler and returned for each call, until the method is
    // scripted again.
    world.login.SetService(kDevTeamBuilderServiceName, method,
                           [reply](const DevServiceCall&) { return std::optional(reply); });
  }

  void FailWith(const std::string& method, const std::string& error) {
    DevServiceReply reply;
    reply.error = error;
    AnswerWith(method, reply);
  }

  // The service-proxy calls since EnterChampSelect, to both services, oldest first.
  std::vector<DevServiceCall> NewCalls() const {
    std::vector<DevServiceCall> calls = world.login.Calls();
    // Drops the first callsSeen entries, which works because the list of calls only grows during a
    // test.
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(callsSeen));
    return calls;
  }
  std::vector<std::string> NewMethods() const {
    std::vector<std::string> methods;
    for (const DevServiceCall& call : NewCalls()) methods.push_back(call.methodName);
    return methods;
  }

  // wardSkinId of each cell of the session, myTeam then theirTeam.
  static std::vector<int64_t> WardSkinIds(const DevValue& session) {
    // With the default state the order is local player, ally, enemy, so {1, -1, -1} means ward
    // skin 1 for the player and none shown for the other two.
    std::vector<int64_t> ids;
    for (const char* team : {"myTeam", "theirTeam"}) {
      for (const DevValue& cell : Member(session, team).AsArray()) {
        ids.push_back(Int(Member(cell, "wardSkinId")));
      }
    }
    return ids;
  }

  std::vector<std::vector<int64_t>> PublishedWardSkinIds() const {
    std::vector<std::vector<int64_t>> published;
    // One row per session event since the records were last cleared, so comparing the whole list
    // also checks how often the session was published.
    for (const PublishedEvent& event : Published(kSessionPath)) {
      published.push_back(WardSkinIds(event.data));
    }
    return published;
  }
};

TEST_F(ChampSelectRoutesTest, WithoutAChampionSelectOnlyTheFlagAnswers) {
  // This test does not enter a champion select, so it sets the mark itself; otherwise calls made
  // while the fixture was set up would count.
  callsSeen = world.login.Calls().size();
  const DevResponse active = Call(Route("GET", "/implementation-active"));
  EXPECT_EQ(active.error, std::nullopt);
  // A successful route leaves the status at 0 and does not set 200; the other tests rely on the
  // same convention.
  EXPECT_EQ(active.status, 0u);
  EXPECT_EQ(active.result, DevValue::Bool(false));

  struct Case {
    std::string route;
    std::string body;
    uint32_t status;
    const char* error;
  };
  // Changing the selection answers 400, because the caller is no participant, while the routes
  // that look for a session or its data answer 404.
  const Case cases[] = {
      {Route("GET", "/session"), "", 404, kNoSessionText},
      {Route("GET", "/session/trades"), "", 404, kNoSessionText},
      {Route("GET", "/session/trades/10"), "", 404, kNoSessionText},
      {Route("GET", "/session/timer"), "", 404, kNoSessionText},
      {Route("PATCH", "/session/actions/1"), R"({"championId": 3})", 404, kNoSessionText},
      {Route("POST", "/session/actions/1/complete"), "", 404, kNoSessionText},
      {Route("PATCH", "/session/my-selection"), R"({"spell1Id": 3})", 400,
       "Not an active participant in a champ select session"},
      {Route("GET", "/team-boost"), "", 404,
       "No team boost available for this game, or summoner is not in a game."},
      {Route("GET", "/pickable-champions"), "", 404,
       "There is no available pickable champion data for a current team builder session"},
      {Route("GET", "/bannable-champions"), "", 404,
       "There is no available bannable champion data for a current team builder session"},
      {Route("GET", "/disabled-champions"), "", 404,
       "There is no available disabled champion data for a current team builder session"},
      {Route("GET", "/pickable-skins"), "", 404,
       "There is no available pickable skin data for a current team builder session"},
  };
  for (const Case& c : cases) {
    const DevResponse response = Call(c.route, c.body);
    EXPECT_THAT(response.error, Optional(std::string(c.error))) << c.route;
    EXPECT_EQ(response.status, c.status) << c.route;
  }
  // The routes refuse from the stored state alone, even those that would otherwise act through the
  // service.
  EXPECT_THAT(NewCalls(), IsEmpty());
}

TEST_F(ChampSelectRoutesTest, ReadsTheSessionItsTradesAndTimer) {
  EnterChampSelect();
  EXPECT_EQ(Call(Route("GET", "/implementation-active")).result, DevValue::Bool(true));

  const DevResponse session = Call(Route("GET", "/session"));
  ASSERT_EQ(session.error, std::nullopt);
  EXPECT_EQ(session.status, 0u);
  EXPECT_EQ(Int(Member(session.result, "localPlayerCellId")), 1);
  EXPECT_EQ(Int(Member(Member(session.result, "timer"), "timeLeftInPhase")), 10000);
  EXPECT_EQ(Member(session.result, "myTeam").AsArray().size(), 2u);

  const DevResponse trades = Call(Route("GET", "/session/trades"));
  ASSERT_EQ(trades.error, std::nullopt);
  ASSERT_EQ(trades.result.AsArray().size(), 2u);
  EXPECT_EQ(Int(Member(trades.result.AsArray()[1], "id")), 11);
  EXPECT_EQ(Member(trades.result.AsArray()[1], "state").AsString(), "RECEIVED");

  const DevResponse trade = Call(Route("GET", "/session/trades/10"));
  ASSERT_EQ(trade.error, std::nullopt);
  EXPECT_EQ(Int(Member(trade.result, "cellId")), 2);
  EXPECT_EQ(Member(trade.result, "state").AsString(), "AVAILABLE");
  // Neither trade of the default state has id 12, so the trade list exists but the lookup fails.
  const DevResponse missing = Call(Route("GET", "/session/trades/12"));
  EXPECT_THAT(missing.error, Optional(std::string("No trade found for id 12")));
  EXPECT_EQ(missing.status, 404u);

  const DevResponse timer = Call(Route("GET", "/session/timer"));
  ASSERT_EQ(timer.error, std::nullopt);
  // The adjusted time is 3 ms below the 10000 that the session's own timer shows for the same
  // state.
  EXPECT_EQ(Int(Member(timer.result, "adjustedTimeLeftInPhase")), 9997);
  EXPECT_EQ(Member(timer.result, "phase").AsString(), "BAN_PICK");

  const DevResponse boost = Call(Route("GET", "/team-boost"));
  ASSERT_EQ(boost.error, std::nullopt);
  EXPECT_EQ(Int(Member(boost.result, "price")), 95);
  // Reading is answered from the state last received, without asking the service.
  EXPECT_THAT(NewCalls(), IsEmpty());
}

TEST_F(ChampSelectRoutesTest, EachActingRouteSendsItsRequestAndAppliesTheReply) {
  for (const RouteCase& c : ActingRoutes()) {
    SCOPED_TRACE(c.name);
    // Entered anew for each route, because the reply to the one before has replaced the default
    // trades. This also moves the mark, so NewCalls holds just this route's request.
    EnterChampSelect();
    // The reply's state is applied before the route answers: its trade 10 is SENT.
    AnswerWithState(
        c.method, [](ChampSelect& cs) { cs.trades = R"([{"id":10,"cellId":2,"state":"SENT"}])"; });
    const DevResponse response = Call(c.route, c.body);
    EXPECT_EQ(response.error, std::nullopt);
    EXPECT_EQ(response.status, 0u);

    const std::vector<DevServiceCall> calls = NewCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].serviceName, "teambuilder-draft");
    EXPECT_EQ(calls[0].methodName, c.method);
    // These requests go out in the plain form, unlike those to the ward skin service, which are in
    // method form with callback names.
    EXPECT_FALSE(calls[0].methodForm);
    EXPECT_EQ(calls[0].payload, c.payload);
    const DevResponse trades = Call(Route("GET", "/session/trades"));
    // The default state has two trades, so a single one marked SENT shows that the reply's state
    // was stored.
    ASSERT_EQ(trades.result.AsArray().size(), 1u);
    EXPECT_EQ(Member(trades.result.AsArray()[0], "state").AsString(), "SENT");
  }
}

TEST_F(ChampSelectRoutesTest, EachActingRouteAnswersTheServicesFailure) {
  for (const RouteCase& c : ActingRoutes()) {
    SCOPED_TRACE(c.name);
    EnterChampSelect();
    FailWith(c.method, kServiceFailure);
    const DevResponse response = Call(c.route, c.body);
    // The route's text and the service's text are joined, for example "Unable to reroll: service
    // fell over".
    EXPECT_THAT(response.error, Optional(std::string(c.failureText) + kServiceFailure));
    EXPECT_EQ(response.status, 500u);
  }
}

// Only status "OK" exactly, with method "tbdGameDtoV1", brings a game state; whatever else the
// reply carries is not applied.
TEST_F(ChampSelectRoutesTest, AReplyWithoutAGameStateIsAFailure) {
  struct Case {
    const char* status;
    const char* method;
    const char* reason;
  };
  const Case cases[] = {
      {"SERVICE UNAVAILABLE", "tbdGameDtoV1",
       "Received status SERVICE UNAVAILABLE instead of expected status of OK from request to "
       "teambuilder-draft:rerollV1"},
      {"OK", "callFailedV1",
       "Did not receive the expected method tbdGameDtoV1, instead received callFailedV1"},
      {"ok", "tbdGameDtoV1",
       "Received status ok instead of expected status of OK from request to "
       "teambuilder-draft:rerollV1"},
      {"OK ", "tbdGameDtoV1",
       "Received status OK  instead of expected status of OK from request to "
       "teambuilder-draft:rerollV1"},
  };
  EnterChampSelect();
  const DevValue countdown = Call("GET /vek-lobby-team-builder/v1/lobby/countdown").result;
  for (const Case& c : cases) {
    DevServiceReply reply;
    reply.status = c.status;
    reply.methodName = c.method;
    reply.payload = ChampSelectStateJson(counter + 1, ChampSelect());
    AnswerWith("rerollV1", reply);
    const DevResponse response = Call(Route("POST", "/session/my-selection/reroll"));
    EXPECT_THAT(response.error, Optional("Unable to reroll: " + std::string(c.reason))) << c.status;
    EXPECT_EQ(response.status, 500u) << c.status;
  }
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/lobby/countdown").result, countdown);
}

TEST_F(ChampSelectRoutesTest, PathIdsThatAreNoInt32AreRefusedBeforeTheService) {
  EnterChampSelect();
  // The two numbers lie just outside the int32 range, which ends at 2147483647 and -2147483648, so
  // the check must not wrap them into valid ids.
  for (const char* id : {"abc", "2147483648", "-2147483649"}) {
    const DevResponse response =
        Call(Route("POST", std::string("/session/trades/") + id + "/accept"));
    EXPECT_TRUE(response.error.has_value()) << id;
  }
  EXPECT_THAT(NewCalls(), IsEmpty());
}

TEST_F(ChampSelectRoutesTest, ATradeRequestAnswersTheTradeOfTheRepliedState) {
  EnterChampSelect();
  // The stored state has trade 11 as RECEIVED. The reply changes it to SENT, so the answer shows
  // which of the two states the route reads.
  AnswerWithState("acceptTradeV1",
                  [](ChampSelect& cs) { cs.trades = R"([{"id":11,"cellId":6,"state":"SENT"}])"; });
  const DevResponse requested = Call(Route("POST", "/session/trades/11/request"));
  ASSERT_EQ(requested.error, std::nullopt);
  EXPECT_EQ(Int(Member(requested.result, "id")), 11);
  EXPECT_EQ(Member(requested.result, "state").AsString(), "SENT");

  // Trade 10 is gone from the state the reply brought.
  const DevResponse gone = Call(Route("POST", "/session/trades/10/request"));
  EXPECT_THAT(gone.error, Optional(std::string("No trade found for id 10")));
  EXPECT_EQ(gone.status, 404u);
  // The second request was sent as well: the missing trade is noticed only after the service has
  // answered.
  EXPECT_THAT(NewMethods(), ElementsAre("acceptTradeV1", "acceptTradeV1"));
}

TEST_F(ChampSelectRoutesTest, ActionChangesFollowTheStoredActions) {
  struct Case {
    const char* name;
    std::string route;
    std::string body;
    const char* payload;  // nullptr: nothing is sent
    uint32_t status;
    const char* error;
  };
  // Action 2 has champion 0 both in the request and in the stored state, so the pick intent 7 of
  // cell 2 is sent. Action 3 sends its stored champion 5 and stays completed although the request
  // says false. Action 4 belongs to cell 9, which is in neither team, and action 99 does not
  // exist; both are refused before a request is made.
  const Case cases[] = {
      {"data championId 0: the actor's pick intent", Route("PATCH", "/session/actions/2"),
       R"({"championId": 0, "completed": false})",
       R"({"actionId":2,"championId":7,"completed":false})", 0, nullptr},
      {"a completed action stays completed", Route("PATCH", "/session/actions/3"),
       R"({"championId": 0, "completed": false})",
       R"({"actionId":3,"championId":5,"completed":true})", 0, nullptr},
      {"completing a completed action", Route("POST", "/session/actions/3/complete"), "",
       R"({"actionId":3,"championId":5,"completed":true})", 0, nullptr},
      {"the actor has no cell", Route("PATCH", "/session/actions/4"),
       R"({"championId": 0, "completed": true})", nullptr, 500,
       "Could not find player selection to match actor id."},
      {"no such action", Route("POST", "/session/actions/99/complete"), "", nullptr, 404,
       "Could not find action."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnterChampSelect();
    // Scripted for the refused cases too, so their result comes from the route and not from a
    // service without an answer.
    AnswerWithState("updateActionV1");
    const DevResponse response = Call(c.route, c.body);
    EXPECT_EQ(response.status, c.status);
    if (c.error == nullptr) {
      EXPECT_EQ(response.error, std::nullopt);
    } else {
      EXPECT_THAT(response.error, Optional(std::string(c.error)));
    }
    const std::vector<DevServiceCall> calls = NewCalls();
    if (c.payload == nullptr) {
      EXPECT_THAT(calls, IsEmpty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].payload, c.payload);
    }
  }
}

TEST_F(ChampSelectRoutesTest, CompletingAnActionClearsThePendingWindowShow) {
  // The local player's turn with 30 s left arms a window-show timer.
  ChampSelect cs;
  // Set 0 holds action 1 of the local cell and makes it the player's turn.
  cs.currentActionSetIndex = 0;
  cs.timeRemainingMillis = 30000;
  // Pushed directly and not through EnterChampSelect, which would clear the log line about the
  // timer that is checked next.
  ASSERT_TRUE(PushChampSelect(cs));
  host.RunUntilIdle();
  ASSERT_THAT(Logs("Creating ux timer"), ::testing::SizeIs(1));
  // The reply repeats this test's state. The default one would move on to set 1 with 10 s left,
  // and the player's turn would be over for another reason than the completed action.
  AnswerWithState("updateActionV1", [&cs](ChampSelect& replied) { replied = cs; });

  // A change that does not complete keeps it pending.
  ASSERT_EQ(Call(Route("PATCH", "/session/actions/1"), R"({"championId": 12})").error,
            std::nullopt);
  EXPECT_THAT(Logs("Action completed"), IsEmpty());
  ASSERT_EQ(Call(Route("POST", "/session/actions/1/complete")).error, std::nullopt);
  EXPECT_THAT(Logs("Action completed"),
              ElementsAre("3 Action completed, setting show ux to false."));
  ASSERT_EQ(Call(Route("POST", "/session/actions/2/complete")).error, std::nullopt);
  // Still the line of the first completion: completing the ally's action 2 logs nothing more.
  EXPECT_THAT(Logs("Action completed"), ::testing::SizeIs(1));

  // Its timer no longer shows the window when it fires.
  host.ClearRecords();
  // The records were cleared just before, so a line about showing the window could only come from
  // this step of the clock.
  host.AdvanceClock(21.0);
  EXPECT_THAT(Logs("Showing ux timer"), IsEmpty());
}

TEST_F(ChampSelectRoutesTest, MySelectionSendsNothingForTheCurrentValues) {
  EnterChampSelect();
  // The first body names nothing. The second repeats what is current: spells 4 and 14, skin 17003
  // and the initial ward skin 1.
  for (const char* body :
       {R"({})", R"({"spell1Id": 4, "spell2Id": 14, "selectedSkinId": 17003, "wardSkinId": 1})"}) {
    const DevResponse response = Call(Route("PATCH", "/session/my-selection"), body);
    EXPECT_EQ(response.error, std::nullopt) << body;
    EXPECT_EQ(response.status, 0u) << body;
  }
  EXPECT_THAT(NewCalls(), IsEmpty());
}

TEST_F(ChampSelectRoutesTest, MySelectionRunsSpellsWardSkinAndSkinInOrder) {
  EnterChampSelect();
  AnswerWithState("pickSpellsV1");
  AnswerWithState("pickSkinV2");
  const DevResponse response = Call(Route("PATCH", "/session/my-selection"),
                                    R"({"selectedSkinId": 17002, "spell1Id": 6, "wardSkinId": 9})");
  EXPECT_EQ(response.error, std::nullopt);
  EXPECT_EQ(response.status, 0u);
  // The body names the skin first, yet the requests go out as spells, ward skin, skin. The missing
  // second spell is filled in with the current 14.
  const std::vector<DevServiceCall> calls = NewCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].methodName, "pickSpellsV1");
  EXPECT_EQ(calls[0].payload, R"({"spell1Id":6,"spell2Id":14})");
  EXPECT_EQ(calls[1].serviceName, "wardSkins");
  EXPECT_EQ(calls[1].methodName, "selectWardSkin");
  EXPECT_EQ(calls[2].methodName, "pickSkinV2");
  EXPECT_EQ(calls[2].payload, R"({"skinId":17002})");
  // The simulated ward skin service answers by itself, so this step needed no script, and it has
  // kept the chosen id.
  EXPECT_EQ(world.wardSkins.SelectedWardSkinId(), 9);
}

TEST_F(ChampSelectRoutesTest, MySelectionStopsAtTheFirstFailureKeepingTheStepsBefore) {
  struct Case {
    const char* name;
    std::function<void()> script;
    std::vector<std::string> methods;
    const char* error;
    // The ward skin that the session must show after the failure: 1 is the initial one, 9 the one
    // requested and confirmed.
    int64_t wardSkinAfter;
  };
  // Each value differs from the current one, so all three steps have something to send if none
  // fails.
  const std::string body = R"({"spell1Id": 6, "wardSkinId": 9, "selectedSkinId": 17002})";
  // The order of the cases matters. Only the last one gets ward skin 9 confirmed, and that id
  // stays known afterwards; a case behind it would ask for the current ward skin and skip the step
  // it wants to test.
  const Case cases[] = {
      {"spells fail",
       [this] { FailWith("pickSpellsV1", kServiceFailure); },
       {"pickSpellsV1"},
       "ChampSelect: could not select requested spells: service fell over",
       1},
      {"ward skin fails",
       [this] {
         AnswerWithState("pickSpellsV1");
         world.wardSkins.SetBehaviour(kDevSelectWardSkinMethod,
                                      {DevWardSkinsAnswer::kError, 0.0, "no such ward skin"});
       },
       {"pickSpellsV1", "selectWardSkin"},
       "ChampSelect: could not select requested ward skin: no such ward skin",
       1},
      {"ward skin refused under the error callback name",
       [this] {
         AnswerWithState("pickSpellsV1");
         world.wardSkins.SetBehaviour(
             kDevSelectWardSkinMethod,
             {DevWardSkinsAnswer::kErrorCallbackReply, 0.0, "ward skin not owned"});
       },
       {"pickSpellsV1", "selectWardSkin"},
       "ChampSelect: could not select requested ward skin: ward skin not owned",
       1},
      {"ward skin reply without its id",
       [this] {
         AnswerWithState("pickSpellsV1");
         world.wardSkins.SetBehaviour(kDevSelectWardSkinMethod, {DevWardSkinsAnswer::kWithoutId});
       },
       {"pickSpellsV1", "selectWardSkin"},
       "Invalid ward skin payload",
       1},
      {"skin fails",
       [this] {
         AnswerWithState("pickSpellsV1");
         FailWith("pickSkinV2", kServiceFailure);
       },
       {"pickSpellsV1", "selectWardSkin", "pickSkinV2"},
       "ChampSelect: could not select requested skin: service fell over",
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings back spells 4 and 14 and skin 17003, so the body asks for a change in each case
    // again.
    EnterChampSelect();
    // A scripted behaviour lasts until it is replaced. The default must be restored first, because
    // the cases that fail at the spells or at the skin do not set one.
    world.wardSkins.SetBehaviour(kDevSelectWardSkinMethod, {});
    c.script();
    const DevResponse response = Call(Route("PATCH", "/session/my-selection"), body);
    EXPECT_THAT(response.error, Optional(std::string(c.error)));
    EXPECT_EQ(response.status, 500u);
    // The list ends with the step that failed, which shows that no later step was sent.
    EXPECT_EQ(NewMethods(), c.methods);
    // The session shows the ward skin the service confirmed, and only that.
    const DevResponse session = Call(Route("GET", "/session"));
    // In the last case the ward skin stays 9 although the request as a whole failed: steps that
    // succeeded are not undone.
    EXPECT_EQ(WardSkinIds(session.result), (std::vector<int64_t>{c.wardSkinAfter, -1, -1}));
  }
}

TEST_F(ChampSelectRoutesTest, MySelectionComparesWithTheSelectionFoundAtItsStart) {
  EnterChampSelect();
  // The spells' reply brings a state in which the local player's skin changed to 17005: asking
  // for 17003, the skin at the start, still sends nothing.
  AnswerWithState("pickSpellsV1", [](ChampSelect& cs) {
    cs.localCell = CellJson(1, "Local", 17, 0, 17005, 6, 14);
  });
  AnswerWithState("pickSkinV2");
  const DevResponse response =
      Call(Route("PATCH", "/session/my-selection"), R"({"spell1Id": 6, "selectedSkinId": 17003})");
  EXPECT_EQ(response.error, std::nullopt);
  // The spells' reply alone would make 17003 a change from 17005. No skin request follows, so the
  // comparison uses the values read before the first step.
  EXPECT_THAT(NewMethods(), ElementsAre("pickSpellsV1"));
}

TEST_F(ChampSelectRoutesTest, MySelectionOfAPlayerWithoutACellIsABadRequest) {
  ChampSelect cs;
  // The default cells are 1, 2 and 6, so no cell belongs to player 4. A session exists, yet the
  // answer is the same as without one.
  cs.localPlayerCellId = 4;
  EnterChampSelect(cs);
  const DevResponse response = Call(Route("PATCH", "/session/my-selection"), R"({"spell1Id": 6})");
  EXPECT_THAT(response.error,
              Optional(std::string("Not an active participant in a champ select session")));
  EXPECT_EQ(response.status, 400u);
  EXPECT_THAT(NewCalls(), IsEmpty());
}

TEST_F(ChampSelectRoutesTest, AChampionSelectAsksForTheWardSkinBeforeItsSession) {
  // An id other than the initial 1, so the arrival of the answer can be seen in the session.
  world.wardSkins.SetSelectedWardSkinId(7);
  // The delay of 2 s leaves time to look at the session before the answer.
  world.wardSkins.SetBehaviour(kDevRequestSelectedWardSkinMethod, {DevWardSkinsAnswer::kLate, 2.0});
  // Pushed directly, because EnterChampSelect would clear the host records that are searched
  // below.
  ASSERT_TRUE(PushChampSelect(ChampSelect()));
  host.RunUntilIdle();

  const std::vector<DevServiceCall> calls = world.wardSkins.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].methodName, "requestSelectedWardSkin");
  EXPECT_TRUE(calls[0].methodForm);
  EXPECT_EQ(calls[0].callbackName, "receiveSelectedWardSkin");
  EXPECT_EQ(calls[0].errorCallbackName, "");
  EXPECT_EQ(calls[0].payload, "");
  // Asked before the session was announced.
  const std::vector<DevCall> hostCalls = host.calls();
  const auto asked = std::find_if(hostCalls.begin(), hostCalls.end(), [](const DevCall& call) {
    return call.detail.find("service-proxy-method-requests") != std::string::npos;
  });
  const auto created = std::find_if(hostCalls.begin(), hostCalls.end(), [](const DevCall& call) {
    return call.detail.find("Creating champ select session.") != std::string::npos;
  });
  ASSERT_NE(asked, hostCalls.end());
  // Must hold before the comparison: a line that was not found would be end(), which lies behind
  // the request and would let the check pass.
  ASSERT_NE(created, hostCalls.end());
  EXPECT_LT(asked - hostCalls.begin(), created - hostCalls.begin());

  // Until the service answers, the local player shows the initial ward skin, the others -1.
  EXPECT_THAT(PublishedWardSkinIds(), ElementsAre(ElementsAre(1, -1, -1)));
  EXPECT_EQ(WardSkinIds(Call(Route("GET", "/session")).result), (std::vector<int64_t>{1, -1, -1}));
  host.AdvanceClock(2.0);
  // The answer causes one more event, with the player's cell changed from 1 to 7 and the other
  // cells untouched.
  EXPECT_THAT(PublishedWardSkinIds(), ElementsAre(ElementsAre(1, -1, -1), ElementsAre(7, -1, -1)));
  EXPECT_EQ(Published(kSessionPath).back().eventType, "Update");
  EXPECT_EQ(WardSkinIds(Call(Route("GET", "/session")).result), (std::vector<int64_t>{7, -1, -1}));
}

TEST_F(ChampSelectRoutesTest, AWardSkinThatCannotBeFetchedIsOnlyLogged) {
  struct Case {
    const char* name;
    DevWardSkinsBehaviour behaviour;
    std::vector<std::string> logs;
  };
  const Case cases[] = {
      {"no id",
       {DevWardSkinsAnswer::kWithoutId},
       {"2 Failed to get ward skin id: Invalid ward skin payload."}},
      {"error",
       {DevWardSkinsAnswer::kError, 0.0, "ward skins are down"},
       {"2 Failed to get ward skin id: ward skins are down"}},
      {"never", {DevWardSkinsAnswer::kNever}, {}},
  };
  int teams = 0;
  size_t requests = 0;
  world.wardSkins.SetSelectedWardSkinId(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.wardSkins.SetBehaviour(kDevRequestSelectedWardSkinMethod, c.behaviour);
    ChampSelect cs;
    cs.teamId = "team-" + std::to_string(++teams);
    ASSERT_TRUE(PushChampSelect(cs));
    host.AdvanceClock(5.0);
    // A request answered, even by a failure, is over: each of these champion selects asks anew.
    EXPECT_EQ(world.wardSkins.Calls().size(), ++requests);
    EXPECT_EQ(Logs("Failed to get ward skin id"), c.logs);
    EXPECT_THAT(PublishedWardSkinIds(), ElementsAre(ElementsAre(1, -1, -1)));
    // The champion select ends.
    ASSERT_TRUE(world.teamBuilder.PushState(PhaseState(++counter, "MATCHMAKING")));
    host.RunUntilIdle();
    host.ClearRecords();
  }

  // The request that was never answered still waits for its reply, champion selects ending
  // or not: the next champion select's request is not sent, fails at once and is only logged,
  // and its session shows the last known ward skin, however the service would answer now.
  world.wardSkins.SetBehaviour(kDevRequestSelectedWardSkinMethod, {DevWardSkinsAnswer::kAtOnce});
  ChampSelect cs;
  cs.teamId = "team-" + std::to_string(++teams);
  ASSERT_TRUE(PushChampSelect(cs));
  host.AdvanceClock(5.0);
  EXPECT_EQ(world.wardSkins.Calls().size(), requests);
  EXPECT_THAT(Logs("already in flight"),
              ElementsAre("2 vek-lobby-team-builder: Could not invoke service proxy as request is "
                          "already in flight",
                          "2 Failed to get ward skin id: Request already in flight"));
  EXPECT_THAT(PublishedWardSkinIds(), ElementsAre(ElementsAre(1, -1, -1)));
}

TEST_F(ChampSelectRoutesTest, ALateWardSkinRepublishesWhateverIsStoredThen) {
  world.wardSkins.SetSelectedWardSkinId(7);
  world.wardSkins.SetBehaviour(kDevRequestSelectedWardSkinMethod, {DevWardSkinsAnswer::kLate, 2.0});
  ASSERT_TRUE(PushChampSelect(ChampSelect()));
  host.RunUntilIdle();
  // The champion select ends before the answer: the Update carries no session.
  ASSERT_TRUE(world.teamBuilder.PushState(PhaseState(++counter, "MATCHMAKING")));
  host.RunUntilIdle();
  // Removes the events of the start and the end, so the only one left to find is caused by the
  // late answer.
  host.ClearRecords();
  host.AdvanceClock(2.0);
  const std::vector<PublishedEvent> published = Published(kSessionPath);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].eventType, "Update");
  EXPECT_TRUE(published[0].data.IsNil());

  // The next champion select shows the id known from the last one until its own answer.
  world.wardSkins.SetBehaviour(kDevRequestSelectedWardSkinMethod, {DevWardSkinsAnswer::kNever});
  ChampSelect next;
  next.teamId = "team-2";
  ASSERT_TRUE(PushChampSelect(next));
  host.RunUntilIdle();
  EXPECT_EQ(WardSkinIds(Call(Route("GET", "/session")).result), (std::vector<int64_t>{7, -1, -1}));
}

TEST_F(ChampSelectRoutesTest, SelectingAWardSkinRepublishesTheSession) {
  EnterChampSelect();
  const DevResponse response =
      Call(Route("PATCH", "/session/my-selection"), R"({"wardSkinId": 9})");
  EXPECT_EQ(response.error, std::nullopt);
  EXPECT_EQ(response.status, 0u);

  const std::vector<DevServiceCall> calls = NewCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].serviceName, "wardSkins");
  EXPECT_EQ(calls[0].methodName, "selectWardSkin");
  // Unlike the plain form used for the team builder, this form names one callback for the
  // confirmation and another for an error.
  EXPECT_TRUE(calls[0].methodForm);
  EXPECT_EQ(calls[0].callbackName, "receiveSelectionConfirmation");
  EXPECT_EQ(calls[0].errorCallbackName, "receiveWardSkinServiceError");
  EXPECT_EQ(calls[0].payload, R"({"wardSkinId":9})");
  // No champion-select state was pushed since entering, so this single event comes from the
  // service's confirmation.
  EXPECT_THAT(PublishedWardSkinIds(), ElementsAre(ElementsAre(9, -1, -1)));
  EXPECT_EQ(Published(kSessionPath)[0].eventType, "Update");

  // The same id again sends nothing.
  ASSERT_EQ(Call(Route("PATCH", "/session/my-selection"), R"({"wardSkinId": 9})").error,
            std::nullopt);
  // Still the one call from before: the confirmed id has become the current one, with which the
  // next request is compared.
  EXPECT_EQ(NewCalls().size(), 1u);
}

}  // namespace
}  // namespace vek::team_builder_test
