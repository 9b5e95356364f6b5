/*
 * Edits one action object in place inside the given state, then reads the outgoing change back
 * from that object, so what is sent matches what the state now holds. The champion is settled
 * before the completed flag, and both error returns come before anything is written.
 */
#include "team_builder/champion_select/action_update.h"

#include <optional>

#include "plugin_runtime/local_api/api_response.h"
#include "team_builder/champion_select/champ_select_session_view.h"

namespace vek {
namespace {

// Not a cell id of any team: an action object without an actor finds no selection.
constexpr int64_t kNoActorCellId = -1;

// The pointer aims into cs.actionSetList, so that list must not grow or shrink while it is in use.
BindingProperty* FindActionObject(ChampionSelectStateV1& cs, int32_t id) {
  // Widened with its sign, so -1 is compared as 18446744073709551615.
  const uint64_t wanted = static_cast<uint64_t>(static_cast<int64_t>(id));
  for (BindingProperty& actionSet : cs.actionSetList) {
    if (actionSet.Kind() != BindingPropertyKind::Collection) continue;
    for (uint32_t i = 0; i < actionSet.Size(); ++i) {
      BindingProperty& action = actionSet[i];
      if (action.Kind() != BindingPropertyKind::Structure || !action.HasField("actionId")) continue;
      if (action.Get("actionId").AsUInt64(0) == wanted) return &action;
    }
  }
  return nullptr;
}

}  // namespace

RouteResult<ActionChange> ApplyActionUpdate(ChampionSelectStateV1& cs, int32_t id,
                                            const ChampSelectAction& data) {
  BindingProperty* action = FindActionObject(cs, id);
  if (action == nullptr) return MakeNotFound(kActionNotFoundText);

  // A requested champion of 0 leaves the action's own. With action 0, request 0 and pick intent 64
  // the action ends with 64; an intent of 0 leaves it at 0.
  if (data.championId != 0) (*action)["championId"].SetSigned(data.championId);
  if (action->Get("championId").AsInt64(0) == 0) {
    // The selection's ward skin does not matter here, only its pick intent.
    const std::optional<ChampSelectPlayerSelection> actor = FindPlayerSelection(
        cs, action->Get("actorCellId").AsInt64(kNoActorCellId), /*selectedWardSkinId=*/-1);
    if (!actor.has_value()) {
      return MakeErrorResponse(kInternalServerErrorStatus, kActorSelectionNotFoundText);
    }
    (*action)["championId"].SetSigned(actor->championPickIntent);
  }
  // A completed action stays completed.
  if (!action->Get("completed").AsBool()) (*action)["completed"].SetBool(data.completed);

  ActionChange change;
  change.actionId = id;
  // Read from the object, not from data: completed false asked of a completed action still gives
  // true.
  change.championId = action->Get("championId").AsInt64(0);
  change.completed = action->Get("completed").AsBool();
  return change;
}

BindingProperty ActionChangePayload(const ActionChange& change) {
  BindingProperty payload;
  payload["actionId"].SetSigned(change.actionId);
  payload["championId"].SetSigned(change.championId);
  payload["completed"].SetBool(change.completed);
  return payload;
}

}  // namespace vek
