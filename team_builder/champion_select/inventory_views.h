// The champion and skin lists of champion select, computed from the inventory that the service
// sends with the ready check, and the team boost computed from a champion-select state. Each
// list fails with its 404 while no inventory is known.
#pragma once

#include <optional>
#include <vector>

#include "binding/binding_property.h"
#include "plugin_runtime/local_api/route_result.h"
#include "team_builder/champion_select/champ_select_records.h"
#include "team_builder/service_records.h"
#include "team_builder/timestamped_game_state.h"

namespace vek {

inline constexpr char kNoPickableChampionsText[] =
    "There is no available pickable champion data for a current team builder session";
inline constexpr char kNoBannableChampionsText[] =
    "There is no available bannable champion data for a current team builder session";
inline constexpr char kNoDisabledChampionsText[] =
    "There is no available disabled champion data for a current team builder session";
inline constexpr char kNoPickableSkinsText[] =
    "There is no available pickable skin data for a current team builder session";
inline constexpr char kNoTeamBoostText[] =
    "No team boost available for this game, or summoner is not in a game.";

inline constexpr char kBanActionType[] = "BAN";
inline constexpr char kSingleSkinUnlockMode[] = "SINGLE";
// Ends the bannable list when the player may choose to ban nobody.
inline constexpr int32_t kNoBanChampionId = -1;

// The inventory after game: none without a game state or in phase "DRAFT_PREMADE" or
// "MATCHMAKING"; the ready check's inventory when it has at least one last-selected skin;
// otherwise unchanged, so that it lasts from the ready check into champion select.
void UpdateInventory(std::optional<TbdInventory>& inventory, const TimestampedTbdGameDto& game);

// The keys of lastSelectedSkinIdByChampionId that are decimal int32 champion ids, without the
// disabled ones, in the map's order.
RouteResult<ChampSelectPickableChampions> PickableChampionsView(
    const std::optional<TbdInventory>& inventory);
// disabledChampionIds in order.
RouteResult<ChampSelectDisabledChampions> DisabledChampionsView(
    const std::optional<TbdInventory>& inventory);
// skinIds in order.
RouteResult<ChampSelectPickableSkins> PickableSkinsView(
    const std::optional<TbdInventory>& inventory);

// allChampionIds in order without the disabled ones and those of every completed "BAN" action
// of actionSetList, then -1 when the player may opt out of banning.
RouteResult<ChampSelectBannableChampions> ComputeBannableChampionIds(
    const std::vector<BindingProperty>& actionSetList, const std::optional<TbdInventory>& inventory,
    bool allowOptingOutOfBanning);

// The team boost of cs: bought by the player of the activator cell (no name when not found),
// unlocking one skin each, at the state's cost.
TeamBoost TeamBoostFromState(const ChampionSelectStateV1& cs);

}  // namespace vek
