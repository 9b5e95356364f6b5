// The inventory lists as resources: kept from the game states, created when an inventory
// arrives, republished with every game state while it lasts and deleted with it; the bannable
// list also needs a champion select. The team boost's refresh, and the GET handlers of the
// lists and the boost.
#include "plugin_runtime/local_api/api_response.h"
#include "plugin_runtime/local_api/route_result.h"
#include "plugin_runtime/resource_events.h"
#include "team_builder/champion_select/champ_select_paths.h"
#include "team_builder/champion_select/champ_select_session_view.h"
#include "team_builder/champion_select/inventory_views.h"
#include "team_builder/lobby_team_builder_module.h"

namespace vek {
namespace {

// Turns the inventory's presence before and after an update into at most one event for path. Had
// but no longer has gives a deletion, neither gives nothing, has without had gives Create, and
// both give Update. The list comes from view, run on the module's current inventory, so the
// inventory must already be updated when this is called. T is deduced from the view, which lets
// one body serve lists of different record types.
template <typename T>
void PublishInventoryView(LobbyTeamBuilderModule& module, const char* path, bool hadInventory,
                          bool hasInventory,
                          RouteResult<T> (*view)(const std::optional<TbdInventory>& inventory)) {
  if (hadInventory && !hasInventory) {
    module.PublishResourceDeleted(path);
    return;
  }
  if (!hasInventory) return;
  RouteResult<T> list = view(module.inventory);
  // A view that answers an error has no list to send, so no event goes out for this state.
  if (!list.response.ok) return;
  module.SendResourceEvent(
      hadInventory ? PluginResourceEventType::Update : PluginResourceEventType::Create, path,
      list.value);
}

}  // namespace

void LobbyTeamBuilderModule::UpdateChampSelectInventory(const TimestampedTbdGameDto& incoming) {
  // Read before UpdateInventory changes the member; read afterwards, both flags would agree and a
  // first inventory would go out as Update instead of Create.
  const bool hadInventory = inventory.has_value();
  UpdateInventory(inventory, incoming);
  const bool hasInventory = inventory.has_value();
  PublishInventoryView(*this, kChampSelectPickableChampionsPath, hadInventory, hasInventory,
                       &PickableChampionsView);
  PublishBannableChampions(hadInventory, hasInventory, incoming);
  PublishInventoryView(*this, kChampSelectDisabledChampionsPath, hadInventory, hasInventory,
                       &DisabledChampionsView);
  PublishInventoryView(*this, kChampSelectPickableSkinsPath, hadInventory, hasInventory,
                       &PickableSkinsView);
}

void LobbyTeamBuilderModule::PublishBannableChampions(bool hadInventory, bool hasInventory,
                                                      const TimestampedTbdGameDto& game) {
  // An inventory just lost (had true, has false) fails the first test and drops to the deletion
  // below, as does a state without a champion select. With no inventory before or after, the first
  // test passes and the check inside returns without an event.
  if ((!hadInventory || hasInventory) && HasChampionSelect(game)) {
    if (!hasInventory) return;
    RouteResult<ChampSelectBannableChampions> bannable = ComputeBannableChampionIds(
        game.dto->championSelectState->actionSetList, inventory, allowOptingOutOfBanning);
    if (!bannable.response.ok) return;
    SendResourceEvent(
        hadInventory ? PluginResourceEventType::Update : PluginResourceEventType::Create,
        kChampSelectBannableChampionsPath, bannable.value);
    return;
  }
  // Also when the list was never created: a deletion of nothing is harmless.
  PublishResourceDeleted(kChampSelectBannableChampionsPath);
}

void LobbyTeamBuilderModule::PublishTeamBoost(const ChampionSelectStateV1& cs) {
  // The boost exists from StartChampSelect, which creates it, to EndChampSelect, which resets it;
  // a refresh outside that span sends nothing. Inside it the whole record is replaced, including
  // the price set at the start.
  if (teamBoost == nullptr) return;
  *teamBoost = TeamBoostFromState(cs);
  SendResourceEvent(PluginResourceEventType::Update, kChampSelectTeamBoostPath, *teamBoost);
}

RouteResult<ChampSelectPickableChampions> LobbyTeamBuilderModule::GetPickableChampions() {
  return PickableChampionsView(inventory);
}

RouteResult<ChampSelectBannableChampions> LobbyTeamBuilderModule::GetBannableChampions() {
  // Must come first: the next statement dereferences both the dto and its championSelectState.
  if (!HasChampionSelect(latestGameDto)) return MakeNotFound(kNoBannableChampionsText);
  return ComputeBannableChampionIds(latestGameDto.dto->championSelectState->actionSetList,
                                    inventory, allowOptingOutOfBanning);
}

RouteResult<ChampSelectDisabledChampions> LobbyTeamBuilderModule::GetDisabledChampions() {
  return DisabledChampionsView(inventory);
}

RouteResult<ChampSelectPickableSkins> LobbyTeamBuilderModule::GetPickableSkins() {
  return PickableSkinsView(inventory);
}

RouteResult<TeamBoost> LobbyTeamBuilderModule::GetTeamBoost() {
  if (teamBoost == nullptr) return MakeNotFound(kNoTeamBoostText);
  return *teamBoost;
}

}  // namespace vek
