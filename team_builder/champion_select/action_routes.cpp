// The champion-select action routes (change or complete an action), the reroll and the
// team-boost purchase, each a call of the team-builder service whose reply brings the new
// game state. The stored state is never changed here.
#include <cstdint>

#include "binding/binding_property.h"
#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/local_api/api_response.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "team_builder/champion_select/action_update.h"
#include "team_builder/champion_select/champ_select_session_view.h"
#include "team_builder/lobby_team_builder_module.h"
#include "team_builder/service_gateway.h"

namespace vek {

HandlerResult LobbyTeamBuilderModule::UpdateAction(int32_t id, ChampSelectAction data) {
  if (!HasChampionSelect(latestGameDto)) {
    return MakeNotFound("No champ select session in progress.");
  }
  // A copy: the change is only what is asked of the service; the state it sends back is the
  // one that counts, and the copy also stays valid across the wait below.
  ChampionSelectStateV1 cs = *latestGameDto.dto->championSelectState;
  RouteResult<ActionChange> change = ApplyActionUpdate(cs, id, data);
  if (!change.response.ok) return std::move(change.response);

  if (change.value.completed && uxShowPending) {
    uxShowPending = false;
    PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "Action completed, setting show ux to false.");
  }
  const MaybeType<Failure, void> sent =
      CallTeamBuilderServiceForDto("updateActionV1", ActionChangePayload(change.value));
  if (sent.IsFailure()) {
    return MakeInternalServerError("Unable to process action change: %1", sent.GetFailure());
  }
  return HandlerResult(EmptyHandlerResult);
}

HandlerResult LobbyTeamBuilderModule::CompleteAction(int32_t id) {
  ChampSelectAction data;
  data.completed = true;
  return UpdateAction(id, data);
}

HandlerResult LobbyTeamBuilderModule::Reroll() {
  const MaybeType<Failure, void> sent = CallTeamBuilderServiceForDto("rerollV1", BindingProperty());
  if (sent.IsFailure()) return MakeInternalServerError("Unable to reroll: %1", sent.GetFailure());
  return HandlerResult(EmptyHandlerResult);
}

HandlerResult LobbyTeamBuilderModule::PurchaseTeamBoost() {
  const MaybeType<Failure, void> sent =
      CallTeamBuilderServiceForDto("activateBattleBoostV1", BindingProperty());
  if (sent.IsFailure()) {
    return MakeInternalServerError("Unable to purchase team boost: %1", sent.GetFailure());
  }
  return HandlerResult(EmptyHandlerResult);
}

}  // namespace vek
