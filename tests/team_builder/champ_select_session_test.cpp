/*
 * Checks the conversion of a champion-select state into the session published through the API. A
 * test fills a ChampionSelectStateV1, wraps it with WithChampSelect and passes it to
 * ChampSelectSessionFromState, together with converted ceremonies, a chat domain and the local
 * player's ward skin. Timer, player selections and trades are also tested through their own
 * functions, where extreme numbers are easier to cover. The type registry belongs to a
 * DeclaredApiTypes object, which must live as long as its pointer is used.
 */
#include "team_builder/champion_select/champ_select_session_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "binding/formats/json_writer.h"
#include "team_builder/champion_select/ceremonies.h"
#include "tests/team_builder/champ_select_test_states.h"
#include "tests/team_builder/declared_api_types.h"

namespace vek {
namespace {

using testing_support::Cell;
using testing_support::DeclaredApiTypes;
using testing_support::JsonList;
using testing_support::WithChampSelect;

constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();

// Two teams, two action sets whose actions arrive out of order, four kinds of trade.
ChampionSelectStateV1 RichState() {
  ChampionSelectStateV1 cs;
  cs.teamId = "team-7";
  cs.teamChatRoomId = "room-7";
  cs.subphase = "BAN_PICK";
  cs.localPlayerCellId = 2;
  cs.currentTotalTimeMillis = 30000;
  cs.currentTimeRemainingMillis = 1999;
  cs.allowSkinSelection = true;
  cs.battleBoostState.allowBattleBoost = true;
  cs.rerollState.allowRerolling = true;
  cs.rerollState.rerollsRemaining = 2;

  // The cells differ in what they leave to be derived: Ann has only a pick intent, Bo is the local
  // player with a champion but no skin, Cy has both champion and skin, and Di has negative ids.
  CellV1 intending = Cell(1, "Ann", 0, 7);
  CellV1 local = Cell(2, "Bo", 17);
  local.spell1Id = -1;
  local.spell2Id = 4;
  local.assignedPosition = "MIDDLE";
  CellV1 picked = Cell(6, "Cy", 12);
  picked.skinId = 12003;
  CellV1 negative = Cell(7, "Di");
  negative.skinId = -2;
  negative.championPickIntent = -5;
  cs.cells.alliedTeam = {intending, local};
  cs.cells.enemyTeam = {picked, negative};

  // The ids run 3, 1, 2 and then 5, 4, so the expected order can only come from sorting within
  // each set. No cell has id 9. Actions 2 and 5 lack the completed field, which is published as
  // false.
  cs.actionSetList = JsonList(R"([
    [{"actionId": 3, "actorCellId": 1, "type": "PICK", "championId": 0, "completed": false},
     {"actionId": 1, "actorCellId": 6, "type": "PICK", "championId": 0, "completed": true},
     {"actionId": 2, "actorCellId": 9, "type": "PICK", "championId": 0}],
    [{"actionId": 5, "actorCellId": 1, "type": "pick", "championId": 0},
     {"actionId": 4, "actorCellId": 2, "type": "Ban", "championId": 55, "completed": true}]
  ])");

  // Each entry is trade id, cell id and state name. The names must match exactly: "available"
  // fails by its case, and "1" is not taken as a number.
  cs.trades = {{1, 6, "AVAILABLE"}, {2, 7, "SENT"}, {3, 1, "bogus"}, {4, 1, "available"},
               {5, 1, "1"}};
  return cs;
}

// Writes one line of JSON for each action set, so the newlines show where a set ends. The expected
// strings also rely on the member order of the output, which is alphabetical.
std::string ActionsJson(const ChampSelectSession& session, const DeclaredApiTypes& types) {
  std::string json;
  for (const BindingProperty& set : session.actions) {
    json += PropertyToJson(set, types.Registry(), nullptr) + "\n";
  }
  return json;
}

TEST(ChampSelectSessionFromState, BuildsEveryMemberFromTheState) {
  DeclaredApiTypes types;
  const TimestampedTbdGameDto game = WithChampSelect(RichState(), 17'000'000'000'123'456);
  // This refers into game, which has to stay alive while cs is used.
  const ChampionSelectStateV1& cs = *game.dto->championSelectState;
  // The final 7 is the ward skin id of the local player. It appears only in Bo's selection; the
  // other cells checked below have -1.
  std::optional<ChampSelectSession> session = ChampSelectSessionFromState(
      types.Registry(), game, ConvertCeremonies(types.Registry(), {}, 100, cs), "cs-domain", 7);
  ASSERT_TRUE(session.has_value());

  EXPECT_EQ(session->teamId, "team-7");
  EXPECT_EQ(session->chatDetails.chatRoomName,
            std::string("room-7@cs-domain") + kChatDomainSuffix);
  EXPECT_FALSE(session->chatDetails.chatRoomPassword.has_value());
  EXPECT_EQ(session->localPlayerCellId, 2);
  EXPECT_TRUE(session->allowSkinSelection);
  EXPECT_TRUE(session->allowBattleBoost);
  EXPECT_TRUE(session->allowRerolling);
  EXPECT_EQ(session->rerollsRemaining, 2u);

  EXPECT_EQ(session->timer.timeLeftInPhase, 1999);
  // 1999 ms hold one whole second; the remaining 999 ms are dropped, not rounded up.
  EXPECT_EQ(session->timer.timeLeftInPhaseInSec, 1);
  EXPECT_EQ(session->timer.totalTimeInPhase, 30000);
  EXPECT_EQ(session->timer.phase, "BAN_PICK");
  // At 10'000 ticks to a millisecond, 17'000'000'000'123'456 ticks are 1'700'000'000'012.3456 ms,
  // and the fraction is cut off.
  EXPECT_EQ(session->timer.internalNowInEpochMs, 1'700'000'000'012u);

  // Sorted by id, types in lower case; a PICK takes its actor's champion (cell 6), else the
  // actor's pick intent (cell 1), and stays without an actor (cell 9). "pick" is no PICK.
  EXPECT_EQ(ActionsJson(*session, types),
            R"([{"actorCellId":6,"championId":12,"completed":true,"id":1,"type":"pick"},)"
            R"({"actorCellId":9,"championId":0,"completed":false,"id":2,"type":"pick"},)"
            R"({"actorCellId":1,"championId":7,"completed":false,"id":3,"type":"pick"}])"
            "\n"
            R"([{"actorCellId":2,"championId":55,"completed":true,"id":4,"type":"ban"},)"
            R"({"actorCellId":1,"championId":0,"completed":false,"id":5,"type":"pick"}])"
            "\n");

  ASSERT_EQ(session->myTeam.size(), 2u);
  ASSERT_EQ(session->theirTeam.size(), 2u);
  const ChampSelectPlayerSelection& local = session->myTeam[1];
  EXPECT_EQ(local.cellId, 2);
  EXPECT_EQ(local.displayName, "Bo");
  // Bo's skin id is 0, so it is derived from the champion: 17 * 1000 = 17000.
  EXPECT_EQ(local.selectedSkinId, 17000);
  EXPECT_EQ(local.wardSkinId, 7);
  // The state has -1 here; negative spell ids are published as 0.
  EXPECT_EQ(local.spell1Id, 0u);
  EXPECT_EQ(local.spell2Id, 4u);
  EXPECT_EQ(local.assignedPosition, "MIDDLE");
  EXPECT_EQ(local.summonerId, 1002u);
  EXPECT_EQ(local.team, 1);
  EXPECT_EQ(session->myTeam[0].wardSkinId, -1);
  // Cell() sets the position to "NONE", which is published as an empty string.
  EXPECT_EQ(session->myTeam[0].assignedPosition, "");
  EXPECT_EQ(session->myTeam[0].championPickIntent, 7);
  EXPECT_EQ(session->theirTeam[0].selectedSkinId, 12003);
  EXPECT_EQ(session->theirTeam[0].wardSkinId, -1);
  // Di's skin of -2 and intent of -5 are both cleared to 0.
  EXPECT_EQ(session->theirTeam[1].selectedSkinId, 0);
  EXPECT_EQ(session->theirTeam[1].championPickIntent, 0);
  EXPECT_EQ(session->theirTeam[1].team, 2);

  ASSERT_EQ(session->trades.size(), 5u);
  // Trades with an unknown state stay in the list as INVALID instead of being dropped, so ids and
  // positions still match the received list. The size assertion above makes the indexing in the
  // loop valid.
  const ChampSelectTradeState states[] = {
      ChampSelectTradeState::AVAILABLE, ChampSelectTradeState::SENT,
      ChampSelectTradeState::INVALID, ChampSelectTradeState::INVALID,
      ChampSelectTradeState::INVALID};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(session->trades[i].id, static_cast<int64_t>(i + 1));
    EXPECT_EQ(session->trades[i].state, states[i]) << cs.trades[i].state;
  }
  EXPECT_EQ(session->trades[0].cellId, 6);
}

// There are two ways to have no champion select: no dto at all, and a dto whose
// championSelectState is unset. Both must give an empty optional rather than a session with
// default values.
TEST(ChampSelectSessionFromState, IsEmptyWithoutAChampionSelect) {
  DeclaredApiTypes types;
  TimestampedTbdGameDto none;
  EXPECT_FALSE(ChampSelectSessionFromState(types.Registry(), none, {}, "d", 1).has_value());
  none.dto.emplace();
  none.dto->queueId = 420;
  EXPECT_FALSE(ChampSelectSessionFromState(types.Registry(), none, {}, "d", 1).has_value());
  EXPECT_FALSE(BuildChampSelectTimer(none).has_value());
}

TEST(ChampSelectSessionFromState, EmptyActionSetsGiveEmptyActions) {
  DeclaredApiTypes types;
  const TimestampedTbdGameDto game = WithChampSelect(ChampionSelectStateV1());
  std::optional<ChampSelectSession> session =
      ChampSelectSessionFromState(types.Registry(), game, {}, "d", 1);
  ASSERT_TRUE(session.has_value());
  EXPECT_TRUE(session->actions.empty());
}

// The ceremony is stored under set index "0" while actionSetList is empty, so the one published
// set comes from the ceremony alone. Its name becomes the type in lower case, the missing actor is
// published as -1 and the missing champion as 0.
TEST(ChampSelectSessionFromState, ACeremonyIsPublishedWithoutActorOrChampion) {
  DeclaredApiTypes types;
  ChampionSelectStateV1 cs;
  cs.ceremoniesByActionSetIndex["0"] =
      testing_support::Json(R"([{"name": "TEAM_INTRO", "duration": 4000}])");
  const TimestampedTbdGameDto game = WithChampSelect(cs);
  std::optional<ChampSelectSession> session = ChampSelectSessionFromState(
      types.Registry(), game, ConvertCeremonies(types.Registry(), {100}, 100, cs), "d", 1);
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(ActionsJson(*session, types),
            R"([{"actorCellId":-1,"championId":0,"completed":true,"id":100,"type":"team_intro"}])"
            "\n");
}

TEST(BuildChampSelectTimer, CountsSecondsInSinglePrecisionAndClamps) {
  struct Case {
    int64_t remaining;
    int32_t seconds;
    int64_t adjusted;
    int32_t adjustedSeconds;
  };
  // The adjusted time is the remaining time less 3 ms, but not below 0: 15000 gives 14997, hence
  // 14 seconds instead of 15. Seconds round down, so -1 ms is -1 s, and they stop at the int32
  // limits. For 2'147'483'647'000 the nearest float is 2'147'483'648'000, one second past the
  // limit, so the clamp applies there too.
  const Case cases[] = {
      {2, 0, 0, 0},
      {3, 0, 0, 0},
      {1000, 1, 997, 0},
      {1999, 1, 1996, 1},
      {15000, 15, 14997, 14},
      {-1, -1, 0, 0},
      // Single precision rounds 999999999 up to 1e9 before the seconds are taken.
      {999'999'999, 1'000'000, 999'999'996, 1'000'000},
      {2'147'483'647'000, kI32Max, 2'147'483'646'997, kI32Max},
      {kI64Max, kI32Max, kI64Max - 3, kI32Max},
      {kI64Min, kI32Min, 0, 0},
  };
  for (const Case& c : cases) {
    ChampionSelectStateV1 cs;
    cs.currentTimeRemainingMillis = c.remaining;
    cs.currentTotalTimeMillis = 90000;
    cs.subphase = "FINALIZATION";
    // 10000 ticks are exactly 1 ms, the value expected of internalNowInEpochMs below.
    const std::optional<ChampSelectTimer> timer = BuildChampSelectTimer(WithChampSelect(cs, 10000));
    ASSERT_TRUE(timer.has_value());
    EXPECT_EQ(timer->timeLeftInPhase, c.remaining);
    EXPECT_EQ(timer->timeLeftInPhaseInSec, c.seconds) << c.remaining;
    EXPECT_EQ(timer->adjustedTimeLeftInPhase, c.adjusted) << c.remaining;
    EXPECT_EQ(timer->adjustedTimeLeftInPhaseInSec, c.adjustedSeconds) << c.remaining;
    EXPECT_EQ(timer->totalTimeInPhase, 90000);
    EXPECT_EQ(timer->phase, "FINALIZATION");
    EXPECT_FALSE(timer->isInfinite);
    EXPECT_EQ(timer->internalNowInEpochMs, 1u);
  }
}

TEST(ConvertPlayerSelection, DerivesTheSkinFromTheChampion) {
  struct Case {
    int32_t skinId;
    int32_t championId;
    int32_t selectedSkinId;
  };
  // A positive skin id is used as it is, a negative one gives 0 without a look at the champion,
  // and 0 means champion * 1000. The product must not overflow int32: 2'147'483 still fits as
  // 2'147'483'000, while 2'147'484 would give 2'147'484'000 and is held at the maximum. -3'000'000
  // is held at the minimum in the same way.
  const Case cases[] = {
      {12003, 12, 12003}, {0, 17, 17000},          {0, 0, 0},
      {-2, 17, 0},        {0, -5, -5000},          {0, 2'147'483, 2'147'483'000},
      {0, 2'147'484, kI32Max}, {0, -3'000'000, kI32Min},
  };
  for (const Case& c : cases) {
    CellV1 cell = Cell(3, "Eve", c.championId);
    cell.skinId = c.skinId;
    EXPECT_EQ(ConvertPlayerSelection(cell, 5).selectedSkinId, c.selectedSkinId)
        << c.skinId << " " << c.championId;
  }
}

TEST(ConvertPlayerSelection, ClearsNegativeSpellsAndIntentAndTheNonePosition) {
  struct Case {
    int32_t spell;
    uint64_t published;
  };
  // Negative values become 0 and the others pass unchanged, up to the int32 maximum. The pick
  // intent follows the same rule as the spells, so one table serves all three fields.
  const Case spells[] = {{-1, 0}, {kI32Min, 0}, {0, 0}, {4, 4}, {kI32Max, 2'147'483'647u}};
  for (const Case& c : spells) {
    CellV1 cell = Cell(3, "Eve");
    cell.spell1Id = c.spell;
    cell.spell2Id = c.spell;
    cell.championPickIntent = c.spell;
    const ChampSelectPlayerSelection selection = ConvertPlayerSelection(cell, 5);
    EXPECT_EQ(selection.spell1Id, c.published) << c.spell;
    EXPECT_EQ(selection.spell2Id, c.published) << c.spell;
    EXPECT_EQ(selection.championPickIntent, static_cast<int32_t>(c.published)) << c.spell;
  }
  // Only the exact "NONE" is cleared; "none" passes through like a real position.
  const std::pair<const char*, const char*> positions[] = {
      {"NONE", ""}, {"none", "none"}, {"TOP", "TOP"}, {"", ""}};
  for (const auto& [received, published] : positions) {
    CellV1 cell = Cell(3, "Eve");
    cell.assignedPosition = received;
    const ChampSelectPlayerSelection selection = ConvertPlayerSelection(cell, 5);
    EXPECT_EQ(selection.assignedPosition, published) << received;
    EXPECT_EQ(selection.wardSkinId, 5);
    EXPECT_EQ(selection.playerType, "");
  }
}

TEST(FindPlayerSelection, SearchesAlliesFirstThenEnemies) {
  ChampionSelectStateV1 cs;
  cs.localPlayerCellId = 1;
  cs.cells.alliedTeam = {Cell(1, "Ann"), Cell(4, "Ally")};
  cs.cells.enemyTeam = {Cell(4, "Enemy"), Cell(8, "Fay")};
  struct Case {
    int64_t cellId;
    const char* name;  // null: not found
    int64_t wardSkinId;
  };
  // Cell id 4 is in both teams, and the ally must win. Ward skin 9 goes to cell 1 only, as that is
  // the local player; the others found get -1.
  const Case cases[] = {
      {1, "Ann", 9}, {4, "Ally", -1}, {8, "Fay", -1}, {5, nullptr, 0}, {int64_t{1} << 32, nullptr, 0},
  };
  for (const Case& c : cases) {
    const std::optional<ChampSelectPlayerSelection> found = FindPlayerSelection(cs, c.cellId, 9);
    if (c.name == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.cellId;
      continue;
    }
    ASSERT_TRUE(found.has_value()) << c.cellId;
    EXPECT_EQ(found->displayName, c.name);
    EXPECT_EQ(found->wardSkinId, c.wardSkinId);
  }
}

// State names are resolved through the registry, so with a null one even AVAILABLE becomes
// INVALID. The contract is still made, and its ids are copied unchanged, negative ones included.
TEST(ConvertTrades, WithoutTheEnumerationEveryStateIsInvalid) {
  const std::vector<ChampSelectTradeContract> contracts =
      ConvertTrades(nullptr, {{-1, -2, "AVAILABLE"}});
  ASSERT_EQ(contracts.size(), 1u);
  EXPECT_EQ(contracts[0].id, -1);
  EXPECT_EQ(contracts[0].cellId, -2);
  EXPECT_EQ(contracts[0].state, ChampSelectTradeState::INVALID);
}

// A PICK action per cell and as many cells: one lookup each, not a search of both teams.
TEST(ChampSelectSessionFromState, BuildsHugeStatesInLinearTime) {
  DeclaredApiTypes types;
  // Searching the cells for each action could take 100'000 * 100'000, or 10 billion, comparisons.
  // No time is asserted, so a slow lookup would show only as a very long run.
  constexpr int32_t kCount = 100'000;
  ChampionSelectStateV1 cs;
  BindingProperty set;
  set.MakeCollection();
  for (int32_t i = 0; i < kCount; ++i) {
    // Champion 0 makes each PICK fall back to the pick intent, which is different for each cell
    // and so reveals a wrong lookup.
    cs.cells.enemyTeam.push_back(Cell(i, "p", 0, i + 1));
    BindingProperty& action = set.Append();
    // The ids fall as i rises, so sorting has to reverse the whole set.
    action["actionId"].SetSigned(kCount - i);
    action["actorCellId"].SetSigned(i);
    action["type"].SetString("PICK");
  }
  cs.actionSetList.push_back(set);
  const TimestampedTbdGameDto game = WithChampSelect(cs);
  std::optional<ChampSelectSession> session = ChampSelectSessionFromState(
      types.Registry(), game, ConvertCeremonies(types.Registry(), {}, 100, cs), "d", 1);
  ASSERT_TRUE(session.has_value());
  ASSERT_EQ(session->actions.size(), 1u);
  ASSERT_EQ(session->actions[0].Size(), static_cast<uint32_t>(kCount));
  // Sorted: id 1 belongs to the last cell, whose intent is kCount.
  EXPECT_EQ(session->actions[0].Get(0u).Get("id").GetSigned(0), 1);
  EXPECT_EQ(session->actions[0].Get(0u).Get("championId").GetSigned(0), kCount);
  EXPECT_EQ(session->theirTeam.size(), static_cast<size_t>(kCount));
}

TEST(ChampSelectSessionFromState, SurvivesDeepAndMisshapenActionSets) {
  DeclaredApiTypes types;
  // Json() expects the parse to succeed, so this depth plus the lists around it must stay within
  // what the reader accepts.
  constexpr int kDepth = 900;
  std::string nested;
  for (int i = 0; i < kDepth; ++i) nested += R"({"a":)";
  nested += "1";
  for (int i = 0; i < kDepth; ++i) nested += "}";
  std::string deepList(kDepth, '[');
  deepList += std::string(kDepth, ']');

  ChampionSelectStateV1 cs;
  // The outer list has six entries: a set of four elements, the deep list, and then an object, a
  // number, a string and null. Each keeps its place in actions, even the four that are no lists,
  // so set indexes stay the same.
  cs.actionSetList = JsonList("[[{\"actionId\": 1, \"type\": " + nested + ", \"championId\": " +
                              nested + "}, " + nested + ", 5, \"text\"], " + deepList +
                              R"(, {"actionId": 3}, 7, "PICK", null])");
  const TimestampedTbdGameDto game = WithChampSelect(cs);
  std::optional<ChampSelectSession> session = ChampSelectSessionFromState(
      types.Registry(), game, ConvertCeremonies(types.Registry(), {}, 100, cs), "d", 1);
  ASSERT_TRUE(session.has_value());
  ASSERT_EQ(session->actions.size(), 6u);
  // The first set's objects and scalars become actions with what converted; the other
  // entries are no lists and hold no actions.
  EXPECT_EQ(session->actions[0].Size(), 4u);
  EXPECT_EQ(session->actions[1].Size(), 1u);  // the nested list is one element
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(session->actions[i].Size(), 0u) << i;
}

}  // namespace
}  // namespace vek
