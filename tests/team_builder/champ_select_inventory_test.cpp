/*
 * Checks the functions that maintain an optional champion and skin inventory and answer requests
 * from it. A game state passes through UpdateInventory, which sets, keeps or clears that optional;
 * the views and ComputeBannableChampionIds then read it and return a RouteResult with a response
 * and a value. Several tests share the sample from Inventory(), whose lists differ, so a result
 * shows which list it came from. TeamBoostFromState is checked separately, on a champion-select
 * state.
 */
#include "team_builder/champion_select/inventory_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/team_builder/champ_select_test_states.h"

namespace vek {
namespace {

using testing_support::Cell;
using testing_support::JsonList;

// Champion 4 is in allChampionIds but has no last skin, so it can be banned but not picked;
// champion 9 is the reverse. A last skin of 0 does not keep champion 3 from being pickable.
// Champion 2 is disabled and drops out of both results.
TbdInventory Inventory() {
  TbdInventory inventory;
  inventory.lastSelectedSkinIdByChampionId = {{"1", 1000}, {"2", 2001}, {"3", 0}, {"9", 9000}};
  inventory.skinIds = {2001, 1000, 9000};
  inventory.allChampionIds = {1, 2, 3, 4};
  inventory.disabledChampionIds = {2};
  return inventory;
}

// With readyCheck empty, afkCheckState stays unset and the state brings no inventory.
TimestampedTbdGameDto Game(const char* phase, std::optional<TbdInventory> readyCheck) {
  TimestampedTbdGameDto game;
  game.dto.emplace();
  game.dto->queueId = 420;
  game.dto->phaseName = phase;
  if (readyCheck.has_value()) {
    game.dto->afkCheckState.emplace();
    game.dto->afkCheckState->inventoryDraft = *readyCheck;
  }
  return game;
}

TEST(UpdateInventory, KeepsTheReadyChecksInventoryUntilPremadeOrMatchmaking) {
  TbdInventory other;
  other.skinIds = {77};
  other.lastSelectedSkinIdByChampionId = {{"5", 5000}};
  // Only the map of last skins is cleared; skinIds keeps its three entries. With nothing held
  // before, such a draft still leaves the optional empty.
  TbdInventory emptySkins = Inventory();
  emptySkins.lastSelectedSkinIdByChampionId.clear();
  struct Case {
    const char* name;
    std::optional<TbdInventory> before;
    TimestampedTbdGameDto game;
    std::optional<std::vector<int32_t>> skinsAfter;  // none: no inventory
  };
  // DRAFT_PREMADE clears the inventory even when the same state carries a ready-check draft. Phase
  // names are compared with their case, so "matchmaking" clears nothing.
  const Case cases[] = {
      {"no game state", Inventory(), TimestampedTbdGameDto(), std::nullopt},
      {"premade", Inventory(), Game("DRAFT_PREMADE", other), std::nullopt},
      {"matchmaking", Inventory(), Game("MATCHMAKING", std::nullopt), std::nullopt},
      {"ready check brings one", std::nullopt, Game("AFK_CHECK", other), std::vector<int32_t>{77}},
      {"ready check replaces", Inventory(), Game("AFK_CHECK", other), std::vector<int32_t>{77}},
      {"no last skins: kept", Inventory(), Game("AFK_CHECK", emptySkins),
       std::vector<int32_t>{2001, 1000, 9000}},
      {"no last skins: still none", std::nullopt, Game("AFK_CHECK", emptySkins), std::nullopt},
      {"champion select keeps it", Inventory(), Game("CHAMPION_SELECT", std::nullopt),
       std::vector<int32_t>{2001, 1000, 9000}},
      {"phase compared exactly", Inventory(), Game("matchmaking", std::nullopt),
       std::vector<int32_t>{2001, 1000, 9000}},
  };
  for (const Case& c : cases) {
    // UpdateInventory changes its argument in place, so each case works on a copy.
    std::optional<TbdInventory> inventory = c.before;
    UpdateInventory(inventory, c.game);
    // This has to be an ASSERT: it leaves the test on a mismatch, before *c.skinsAfter could be
    // read from an empty optional.
    ASSERT_EQ(inventory.has_value(), c.skinsAfter.has_value()) << c.name;
    if (inventory.has_value()) {
      EXPECT_EQ(inventory->skinIds, *c.skinsAfter) << c.name;
    }
  }
}

TEST(InventoryViews, AnswerTheirNotFoundWithoutInventory) {
  const std::optional<TbdInventory> none;
  struct Case {
    ApiResponse response;
    const char* text;
  };
  // The last case opts out and still expects the 404: without an inventory, the -1 for opting out
  // is not returned as a list of its own.
  Case cases[] = {
      {std::move(PickableChampionsView(none).response), kNoPickableChampionsText},
      {std::move(DisabledChampionsView(none).response), kNoDisabledChampionsText},
      {std::move(PickableSkinsView(none).response), kNoPickableSkinsText},
      {std::move(ComputeBannableChampionIds({}, none, true).response), kNoBannableChampionsText},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.response.ok) << c.text;
    EXPECT_EQ(c.response.meta.status, 404) << c.text;
    EXPECT_EQ(c.response.errorMessage, c.text);
  }
  // The loop compares with the header's constants, so a reworded constant would pass there; this
  // pins one text literally. std::string makes it compare characters, not pointers.
  EXPECT_EQ(std::string(kNoPickableChampionsText),
            "There is no available pickable champion data for a current team builder session");
}

TEST(InventoryViews, ListTheInventory) {
  const std::optional<TbdInventory> inventory = Inventory();
  RouteResult<ChampSelectDisabledChampions> disabled = DisabledChampionsView(inventory);
  ASSERT_TRUE(disabled.response.ok);
  EXPECT_EQ(disabled.value.championIds, (std::vector<int32_t>{2}));
  RouteResult<ChampSelectPickableSkins> skins = PickableSkinsView(inventory);
  ASSERT_TRUE(skins.response.ok);
  EXPECT_EQ(skins.value.skinIds, (std::vector<int32_t>{2001, 1000, 9000}));
}

// The sample's keys are 1, 2, 3 and 9, and 2 is disabled. 9 stays although allChampionIds lacks
// it.
TEST(PickableChampionsView, TakesTheKeysOfLastSelectedSkinsWithoutTheDisabled) {
  std::optional<TbdInventory> inventory = Inventory();
  // Keys that are no int32 in decimal are left out; the rest stands.
  for (const char* key : {"abc", "", "99999999999", "4x", "+5", " 6"}) {
    inventory->lastSelectedSkinIdByChampionId[key] = 1;
  }
  // Negative ids and the largest int32 are valid keys, while 99999999999 above is dropped, not
  // clamped.
  inventory->lastSelectedSkinIdByChampionId["-8"] = 1;
  inventory->lastSelectedSkinIdByChampionId["2147483647"] = 1;
  RouteResult<ChampSelectPickableChampions> pickable = PickableChampionsView(inventory);
  ASSERT_TRUE(pickable.response.ok);
  std::vector<int32_t> ids = pickable.value.championIds;
  std::sort(ids.begin(), ids.end());  // the map's order: no order is promised
  EXPECT_EQ(ids, (std::vector<int32_t>{-8, 1, 3, 9, 2147483647}));
}

// The result is allChampionIds {1, 2, 3, 4} without the disabled 2 and without completed bans;
// with 3 banned, {1, 4} is left. Opting out adds -1 at the end. The lists are compared unsorted,
// so their order is checked too.
TEST(ComputeBannableChampionIds, LeavesOutDisabledAndCompletedBans) {
  const std::optional<TbdInventory> inventory = Inventory();
  struct Case {
    const char* name;
    const char* actionSets;
    bool optingOut;
    std::vector<int32_t> bannable;
  };
  // Only the exact type "BAN" counts. Its values are read leniently: "1" and 4.0 name champions 1
  // and 4, and both 1 and "true" mean completed, which leaves {3}. An outer entry that is no list
  // is skipped, even if it looks like a ban.
  const Case cases[] = {
      {"one completed ban", R"([[{"type": "BAN", "championId": 3, "completed": true}]])", false,
       {1, 4}},
      {"opting out", R"([[{"type": "BAN", "championId": 3, "completed": true}]])", true,
       {1, 4, -1}},
      {"ban not completed", R"([[{"type": "BAN", "championId": 3, "completed": false}]])", false,
       {1, 3, 4}},
      {"lower-case ban", R"([[{"type": "ban", "championId": 3, "completed": true}]])", false,
       {1, 3, 4}},
      {"completed pick", R"([[{"type": "PICK", "championId": 4, "completed": true}]])", false,
       {1, 3, 4}},
      {"bans in several sets, lenient readers",
       R"([[{"type": "BAN", "championId": "1", "completed": 1}], [],
           [{"type": "BAN", "championId": 4.0, "completed": "true"}]])",
       false, {3}},
      {"sets that are no lists", R"([{"type": "BAN", "championId": 1, "completed": true}, 5])",
       false, {1, 3, 4}},
      {"no actions", "[]", true, {1, 3, 4, -1}},
  };
  for (const Case& c : cases) {
    RouteResult<ChampSelectBannableChampions> bannable =
        ComputeBannableChampionIds(JsonList(c.actionSets), inventory, c.optingOut);
    ASSERT_TRUE(bannable.response.ok) << c.name;
    EXPECT_EQ(bannable.value.championIds, c.bannable) << c.name;
  }
}

// The price comes from cost and unlocked from battleBoostActivated; the skin ids keep their order.
TEST(TeamBoostFromState, NamesTheActivatorAndCopiesTheBoost) {
  ChampionSelectStateV1 cs;
  cs.cells.alliedTeam = {Cell(1, "Ann"), Cell(2, "Bo")};
  cs.cells.enemyTeam = {Cell(6, "Cy")};
  cs.battleBoostState.activatorCellId = 2;
  cs.battleBoostState.cost = 120;
  cs.battleBoostState.unlockedSkinIds = {17001, 17002};
  cs.battleBoostState.battleBoostActivated = true;
  TeamBoost boost = TeamBoostFromState(cs);
  EXPECT_EQ(boost.summonerName, "Bo");
  EXPECT_EQ(boost.skinUnlockMode, "SINGLE");
  EXPECT_EQ(boost.price, 120);
  EXPECT_EQ(boost.ipReward, 0);
  EXPECT_EQ(boost.ipRewardForPurchaser, 0);
  EXPECT_EQ(boost.availableSkins, (std::vector<int64_t>{17001, 17002}));
  EXPECT_TRUE(boost.unlocked);

  // An activator without a cell gives an empty name. 1 << 33 lies beyond the int32 ids the cells
  // are built from.
  for (int64_t activator : {int64_t{9}, int64_t{1} << 33}) {
    cs.battleBoostState.activatorCellId = activator;
    EXPECT_EQ(TeamBoostFromState(cs).summonerName, "") << activator;
  }
  // The enemy team is searched as well.
  cs.battleBoostState.activatorCellId = 6;
  EXPECT_EQ(TeamBoostFromState(cs).summonerName, "Cy");
}

}  // namespace
}  // namespace vek
