// The local player's own selection: spells, ward skin and skin, in that order. What to send is
// decided once, against the selection found at the start, since the waits between the steps
// let other game states arrive; the first failing step answers and the ones before it stay.
#include <optional>

#include "binding/binding_property.h"
#include "plugin_runtime/local_api/api_response.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "team_builder/champion_select/champ_select_session_view.h"
#include "team_builder/champion_select/my_selection_plan.h"
#include "team_builder/lobby_team_builder_module.h"
#include "team_builder/service_gateway.h"

namespace vek {
namespace {

constexpr int32_t kBadRequestStatus = 400;

BindingProperty SpellsPayload(const SpellChoice& spells) {
  BindingProperty payload;
  payload["spell1Id"].SetUnsigned(spells.spell1Id);
  payload["spell2Id"].SetUnsigned(spells.spell2Id);
  return payload;
}

BindingProperty SkinPayload(int32_t skinId) {
  BindingProperty payload;
  payload["skinId"].SetSigned(skinId);
  return payload;
}

}  // namespace

HandlerResult LobbyTeamBuilderModule::PatchMySelection(ChampSelectMySelection selection) {
  std::optional<ChampSelectPlayerSelection> current;
  if (HasChampionSelect(latestGameDto)) {
    const ChampionSelectStateV1& cs = *latestGameDto.dto->championSelectState;
    current = FindPlayerSelection(cs, cs.localPlayerCellId, selectedWardSkinId);
  }
  if (!current.has_value()) {
    return MakeErrorResponse(kBadRequestStatus,
                             "Not an active participant in a champ select session");
  }
  const MySelectionPlan plan = PlanMySelection(*current, selection);

  if (plan.spells.has_value()) {
    const MaybeType<Failure, void> sent =
        CallTeamBuilderServiceForDto("pickSpellsV1", SpellsPayload(*plan.spells));
    if (sent.IsFailure()) {
      return MakeInternalServerError("ChampSelect: could not select requested spells: %1",
                                     sent.GetFailure());
    }
  }
  if (plan.wardSkinId.has_value()) {
    HandlerResult selected = SelectWardSkin(*plan.wardSkinId);
    if (!selected.Ok()) return selected;
  }
  if (plan.skinId.has_value()) {
    const MaybeType<Failure, void> sent =
        CallTeamBuilderServiceForDto("pickSkinV2", SkinPayload(*plan.skinId));
    if (sent.IsFailure()) {
      return MakeInternalServerError("ChampSelect: could not select requested skin: %1",
                                     sent.GetFailure());
    }
  }
  return HandlerResult(EmptyHandlerResult);
}

}  // namespace vek
