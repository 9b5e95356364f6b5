// The local player's ward skin, kept by the "wardSkins" service rather than in the game state:
// asked for when a champion select starts, chosen through the my-selection route. Both replies
// carry the selected id; the session is republished with it (for the local player's cell only).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "binding/binding_property.h"
#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/local_api/api_response.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "plugin_runtime/resource_events.h"
#include "plugin_runtime/service_proxy_requests.h"
#include "team_builder/champion_select/champ_select_paths.h"
#include "team_builder/lobby_team_builder_module.h"

namespace vek {
namespace {

constexpr char kWardSkinServiceName[] = "wardSkins";
constexpr char kSelectedWardSkinIdMember[] = "selectedWardSkinId";

// The reply's "selectedWardSkinId"; empty when the payload has none, or only a null, a list or
// an object there, none of which is an id.
std::optional<int64_t> SelectedWardSkinIdOf(const BindingProperty& payload) {
  if (payload.Kind() != BindingPropertyKind::Structure ||
      !payload.HasField(kSelectedWardSkinIdMember)) {
    return std::nullopt;
  }
  const BindingProperty& id = payload.Get(kSelectedWardSkinIdMember);
  switch (id.Kind()) {
    case BindingPropertyKind::Empty:
    case BindingPropertyKind::Collection:
    case BindingPropertyKind::Structure:
      return std::nullopt;
    default:
      return id.AsInt64(0);
  }
}

}  // namespace

void LobbyTeamBuilderModule::RequestSelectedWardSkin() {
  ServiceProxyRequestWithCallback<BindingProperty>(
      kWardSkinServiceName, "requestSelectedWardSkin", BindingProperty(), "receiveSelectedWardSkin",
      "", [this](MaybeType<Failure, BindingProperty> result) {
        OnSelectedWardSkin(std::move(result));
      });
}

void LobbyTeamBuilderModule::OnSelectedWardSkin(MaybeType<Failure, BindingProperty> result) {
  std::string error;
  if (result.IsFailure()) {
    error = result.GetFailure().ToString();
  } else if (const std::optional<int64_t> id = SelectedWardSkinIdOf(result.Value())) {
    selectedWardSkinId = *id;
    // Built from the state stored now, which may be newer than the one that asked (or none).
    SendResourceEvent(PluginResourceEventType::Update, kChampSelectSessionPath,
                      BuildChampSelectSession(latestGameDto));
    return;
  } else {
    error = "Invalid ward skin payload.";
  }
  if (!error.empty()) {
    PluginLog(kLogLevelError, kLogGroupDbg, 0, "Failed to get ward skin id: %s", error.c_str());
  }
}

HandlerResult LobbyTeamBuilderModule::SelectWardSkin(int64_t wardSkinId) {
  BindingProperty payload;
  payload["wardSkinId"].SetSigned(wardSkinId);
  MaybeType<Failure, BindingProperty> reply = SyncServiceProxyRequest<BindingProperty>(
      kWardSkinServiceName, "selectWardSkin", payload, "receiveSelectionConfirmation",
      "receiveWardSkinServiceError");
  if (reply.IsFailure()) {
    return MakeInternalServerError("ChampSelect: could not select requested ward skin: %s",
                                   reply.GetFailure());
  }
  const std::optional<int64_t> id = SelectedWardSkinIdOf(reply.Value());
  if (!id.has_value()) return ApiResponse::InternalServerError("Invalid ward skin payload");
  selectedWardSkinId = *id;
  SendResourceEvent(PluginResourceEventType::Update, kChampSelectSessionPath,
                    BuildChampSelectSession(latestGameDto));
  return HandlerResult(EmptyHandlerResult);
}

}  // namespace vek
