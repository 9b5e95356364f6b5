/*
 * Answers the champion and skin lists from a stored inventory and works out a team boost from a
 * champion-select state. UpdateInventory has to see the game states as they come: it stores, keeps
 * or clears the inventory that the list functions then read. Without an inventory each of those
 * returns its not-found result, while an inventory with an empty list still succeeds. The bannable
 * list also needs the action sets; the boost uses neither and takes its player's name through
 * FindPlayerSelection.
 */
#include "team_builder/champion_select/inventory_views.h"

#include <charconv>
#include <unordered_set>

#include "plugin_runtime/local_api/api_response.h"
#include "team_builder/champion_select/champ_select_session_view.h"
#include "team_builder/phase_names.h"

namespace vek {
namespace {

// A champion id written in decimal ("-" allowed), within int32; empty for anything else.
std::optional<int32_t> ParseChampionId(const std::string& key) {
  int32_t id = 0;
  const char* end = key.data() + key.size();
  // from_chars takes no leading space or plus sign and reports values beyond int32; comparing stop
  // with end rejects trailing text. "103" gives 103, while "103x" and "+103" give nothing.
  const auto [stop, error] = std::from_chars(key.data(), end, id);
  if (key.empty() || error != std::errc() || stop != end) return std::nullopt;
  return id;
}

// Matches the upper-case type text, so the session's published actions, with their types in lower
// case, would ban nothing here.
std::unordered_set<int32_t> BannedChampionIds(const std::vector<BindingProperty>& actionSetList) {
  std::unordered_set<int32_t> banned;
  for (const BindingProperty& set : actionSetList) {
    if (set.Kind() != BindingPropertyKind::Collection) continue;
    for (uint32_t i = 0; i < set.Size(); ++i) {
      const BindingProperty& action = set.Get(i);
      if (action.Get("type").AsString() != kBanActionType || !action.Get("completed").AsBool()) {
        continue;
      }
      // Stored as int32, as the service's ids are.
      banned.insert(static_cast<int32_t>(action.Get("championId").AsInt64(0)));
    }
  }
  return banned;
}

}  // namespace

void UpdateInventory(std::optional<TbdInventory>& inventory, const TimestampedTbdGameDto& game) {
  if (!game.dto.has_value() || game.dto->phaseName == kDraftPremadePhase ||
      game.dto->phaseName == kMatchmakingPhase) {
    inventory.reset();
    return;
  }
  // The whole inventory is replaced, not merged. A ready check with an empty skin map falls
  // through and keeps the earlier one.
  if (game.dto->afkCheckState.has_value() &&
      !game.dto->afkCheckState->inventoryDraft.lastSelectedSkinIdByChampionId.empty()) {
    inventory = game.dto->afkCheckState->inventoryDraft;
  }
}

RouteResult<ChampSelectPickableChampions> PickableChampionsView(
    const std::optional<TbdInventory>& inventory) {
  if (!inventory.has_value()) return MakeNotFound(kNoPickableChampionsText);
  const std::unordered_set<int32_t> disabled(inventory->disabledChampionIds.begin(),
                                             inventory->disabledChampionIds.end());
  ChampSelectPickableChampions pickable;
  pickable.championIds.reserve(inventory->lastSelectedSkinIdByChampionId.size());
  for (const auto& [key, skinId] : inventory->lastSelectedSkinIdByChampionId) {
    // A key that names no champion is left out; the rest of the list stands.
    const std::optional<int32_t> championId = ParseChampionId(key);
    // With keys "1", "2x" and "3" and champion 3 disabled, the list is 1 alone.
    if (!championId.has_value() || disabled.count(*championId) != 0) continue;
    pickable.championIds.push_back(*championId);
  }
  return pickable;
}

RouteResult<ChampSelectDisabledChampions> DisabledChampionsView(
    const std::optional<TbdInventory>& inventory) {
  if (!inventory.has_value()) return MakeNotFound(kNoDisabledChampionsText);
  ChampSelectDisabledChampions disabled;
  disabled.championIds = inventory->disabledChampionIds;
  return disabled;
}

RouteResult<ChampSelectPickableSkins> PickableSkinsView(
    const std::optional<TbdInventory>& inventory) {
  if (!inventory.has_value()) return MakeNotFound(kNoPickableSkinsText);
  ChampSelectPickableSkins skins;
  skins.skinIds = inventory->skinIds;
  return skins;
}

RouteResult<ChampSelectBannableChampions> ComputeBannableChampionIds(
    const std::vector<BindingProperty>& actionSetList, const std::optional<TbdInventory>& inventory,
    bool allowOptingOutOfBanning) {
  if (!inventory.has_value()) return MakeNotFound(kNoBannableChampionsText);
  const std::unordered_set<int32_t> disabled(inventory->disabledChampionIds.begin(),
                                             inventory->disabledChampionIds.end());
  const std::unordered_set<int32_t> banned = BannedChampionIds(actionSetList);
  ChampSelectBannableChampions bannable;
  // Walks the inventory's list rather than a set to keep its order: with 1, 2, 3, 4, champion 2
  // disabled and 3 banned, the result is 1, 4, and then -1 when opting out is allowed.
  for (int32_t championId : inventory->allChampionIds) {
    if (disabled.count(championId) != 0 || banned.count(championId) != 0) continue;
    bannable.championIds.push_back(championId);
  }
  // Added after the filter, so it is present even when no champion is left.
  if (allowOptingOutOfBanning) bannable.championIds.push_back(kNoBanChampionId);
  return bannable;
}

TeamBoost TeamBoostFromState(const ChampionSelectStateV1& cs) {
  const TeamBuilderBoostInfo& boost = cs.battleBoostState;
  TeamBoost teamBoost;
  // Only the name is read, so the ward skin passed does not matter.
  const std::optional<ChampSelectPlayerSelection> activator =
      FindPlayerSelection(cs, boost.activatorCellId, -1);
  // Without a match the name keeps its default, while price, skins and unlocked are filled in all
  // the same.
  if (activator.has_value()) teamBoost.summonerName = activator->displayName;
  teamBoost.skinUnlockMode = kSingleSkinUnlockMode;
  teamBoost.price = boost.cost;
  teamBoost.availableSkins = boost.unlockedSkinIds;
  teamBoost.unlocked = boost.battleBoostActivated;
  return teamBoost;
}

}  // namespace vek
