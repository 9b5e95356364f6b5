// The lobby routes: read the lobby, its countdown and the enabled features; create, join and
// quit a draft premade; set position preferences; promote and kick members. Every game state a
// reply carries goes through the pipeline before the route answers, and an answer built from
// module state is read after the wait, since the host may run other handlers during it.
#include <cstdint>
#include <optional>
#include <string>

#include "binding/binding_property.h"
#include "binding/native_conversion.h"
#include "format_log/format.h"
#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/local_api/api_response.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "plugin_runtime/local_api/route_result.h"
#include "plugin_runtime/service_proxy_requests.h"
#include "team_builder/lobby_team_builder_module.h"
#include "team_builder/service_gateway.h"

namespace vek {
namespace {

constexpr char kNoLobbyText[] = "No Team Builder Lobby";
constexpr char kInvalidContextStatus[] = "Error: INVALID_CONTEXT";
constexpr char kCreatePremadeFailedText[] = "Error creating Team Builder Premade: %1";
constexpr char kJoinPremadeFailedText[] = "Error joining Team Builder Premade: %1";
constexpr char kFeatureTogglesUnavailableText[] =
    "Unable to retrieve feature toggles... Probably couldn't reach TB Service.";
constexpr int32_t kServiceUnavailableHttpStatus = 503;
constexpr int32_t kForbiddenHttpStatus = 403;
constexpr int32_t kBadRequestHttpStatus = 400;

// The slotId of the first slot of the stored premade that holds summonerId, or the error that
// answers the route: no premade is 400, no such member 404.
std::optional<int32_t> FindMemberSlotId(const TimestampedTbdGameDto& stored, uint64_t summonerId,
                                        ApiResponse& error) {
  if (!stored.dto.has_value() || !stored.dto->premadeState.has_value()) {
    error = ApiResponse::Error(kBadRequestHttpStatus, "No lobby in progress");
    return std::nullopt;
  }
  for (const TbLobbySlotResource& slot : stored.dto->premadeState->draftSlots) {
    if (slot.summonerId == summonerId) return slot.slotId;
  }
  error = ApiResponse::NotFound("Team Builder Player Not Found");
  return std::nullopt;
}

BindingProperty SlotIdPayload(int32_t slotId) {
  BindingProperty payload;
  payload["slotId"].SetSigned(slotId);
  return payload;
}

}  // namespace

RouteResult<Lobby> LobbyTeamBuilderModule::GetLobby() {
  if (!latestGameDto.dto.has_value() || !latestGameDto.dto->premadeState.has_value()) {
    return ApiResponse::NotFound(kNoLobbyText);
  }
  return BuildLobbyFromGameDto(*latestGameDto.dto);
}

RouteResult<LobbyCountdownTimer> LobbyTeamBuilderModule::GetLobbyCountdown() {
  if (!latestGameDto.dto.has_value()) return ApiResponse::NotFound(kNoLobbyText);
  return MakeLobbyCountdownTimer(*latestGameDto.dto);
}

RouteResult<TbEnabledFeatures> LobbyTeamBuilderModule::GetTbEnabledFeatures() {
  MaybeType<Failure, TbEnabledFeatures> features = CallTeamBuilderService<TbEnabledFeatures>(
      "retrieveFeatureToggles", BindingProperty(), "featureTogglesRetrieved", "");
  if (features.IsFailure()) {
    return ApiResponse::Error(kServiceUnavailableHttpStatus, kFeatureTogglesUnavailableText);
  }
  return std::move(features.Value());
}

RouteResult<Lobby> LobbyTeamBuilderModule::CreateDraftPremade(Lobby lobby) {
  const int32_t queueId = lobby.queueId;
  // Asked for its effect on the service only; the answer does not matter here.
  GetTbEnabledFeatures();

  CreatePremadeV1 payload;
  payload.queueId = queueId;
  MaybeType<Failure, ServiceProxyRawResponse> reply =
      CallTeamBuilderService<ServiceProxyRawResponse>("createDraftPremadeV1", payload);
  if (reply.IsFailure()) return MakeInternalServerError(kCreatePremadeFailedText, reply.GetFailure());
  // The service still sees us in another premade: leave it, then judge the reply as usual.
  if (reply.Value().status == kInvalidContextStatus) QuitLobby();
  if (IsServiceCallFailed(reply.Value())) {
    return MakeInternalServerError(kCreatePremadeFailedText, FormatServiceCallStatus(reply));
  }

  const std::string& method = reply.Value().methodName;
  if (method == kGameStateMethod) {
    OnTbdGameDto(GameStateFromRawReply(reply.Value(), bindingRegistry));
    // Whatever is stored now answers, also a state pushed while the reply was on its way.
    if (!latestGameDto.dto.has_value()) {
      return ApiResponse::InternalServerError(
          "Error: Didn't create lobby. No lobby state after the service's reply");
    }
    const TbdGameDtoV1 stored = *latestGameDto.dto;
    PublishLobbyCountdown(stored);
    return BuildLobbyFromGameDto(stored);
  }
  if (method == kSentrelRestrictedMethod) {
    return ApiResponse::Error(
        kForbiddenHttpStatus,
        Format("Error: Didn't create lobby. Server returned Sentrel Restricted for queueId %1",
               queueId));
  }
  return MakeInternalServerError("Error: Didn't create lobby. Server returned a non-lobby result: %1",
                                 FormatServiceCallStatus(reply));
}

HandlerResult LobbyTeamBuilderModule::SetPositionPreferencesV1(LobbyPositionPreferences prefs) {
  SpecifyPositionPreferencesV1 payload;
  payload.firstPreference = prefs.firstPreference;
  payload.secondPreference = prefs.secondPreference;
  MaybeType<Failure, TbdGameDtoV1> game =
      CallTeamBuilderService<TbdGameDtoV1>("specifyDraftPositionPreferencesV1", payload);
  if (game.IsFailure()) {
    return ApiResponse::InternalServerError(Format("Error changing position preferences to [%1, %2]",
                                                   prefs.firstPreference, prefs.secondPreference));
  }
  OnTbdGameDto(game.Value());
  return HandlerResult(EmptyHandlerResult);
}

HandlerResult LobbyTeamBuilderModule::SetPositionPreferencesV2(LobbyPositionPreferencesV2 prefs) {
  SpecifyPositionPreferencesV2 payload;
  payload.firstPreference = prefs.firstPreference;
  payload.secondPreference = prefs.secondPreference;
  payload.excludedPreference = prefs.excludedPreference;
  MaybeType<Failure, TbdGameDtoV1> game =
      CallTeamBuilderService<TbdGameDtoV1>("specifyDraftPositionPreferencesV2", payload);
  if (game.IsFailure()) {
    return ApiResponse::InternalServerError(
        Format("Error changing position preferences to [%1, %2, %3]", prefs.firstPreference,
               prefs.secondPreference, prefs.excludedPreference));
  }
  OnTbdGameDto(game.Value());
  return HandlerResult(EmptyHandlerResult);
}

void LobbyTeamBuilderModule::QuitLobby() {
  const std::string lobbyId = currentLobbyId;
  UpdateFromTbdGameDto(TimestampedTbdGameDto{});
  // Late game states of this premade must not bring it back (the pipeline drops them).
  PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "AddToAbandonedLobbyInvitationIds: %s",
            lobbyId.c_str());
  abandonedLobbyInvitationIds.insert(lobbyId);
  ServiceProxyRequestWithCallback<BindingProperty>(
      kTeamBuilderServiceName, "quitV2", BindingProperty(),
      [](MaybeType<Failure, BindingProperty> reply) {
        if (reply.HasValue()) PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "Successfully quit TB.");
      });
}

HandlerResult LobbyTeamBuilderModule::JoinDraftPremade(LobbyInvitation invitation) {
  BindingProperty payload;
  payload["draftPremadeId"].SetString(
      invitation.invitationMetaData.Get("groupFinderId").AsString());
  MaybeType<Failure, ServiceProxyRawResponse> reply =
      CallTeamBuilderService<ServiceProxyRawResponse>("joinDraftPremadeV1", payload);
  if (reply.IsFailure()) return MakeInternalServerError(kJoinPremadeFailedText, reply.GetFailure());
  if (reply.Value().status == kInvalidContextStatus) QuitLobby();
  if (IsServiceCallFailed(reply.Value())) {
    return MakeInternalServerError(kJoinPremadeFailedText, FormatServiceCallStatus(reply));
  }

  if (reply.Value().methodName == kGameStateMethod) {
    const TbdGameDtoV1 game = GameStateFromRawReply(reply.Value(), bindingRegistry);
    // Re-joining a premade we quit: it must leave the abandoned set before its state is
    // applied, or the pipeline would drop it.
    if (game.premadeState.has_value()) {
      const std::string& lobbyId = game.premadeState->draftPremadeId;
      PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "RemoveFromAbandonedLobbyIds: %s",
                lobbyId.c_str());
      abandonedLobbyInvitationIds.erase(lobbyId);
    }
    OnTbdGameDto(game);
    return HandlerResult(EmptyHandlerResult);
  }

  SentrelRestricted notice;
  // Whatever does not read as a restriction notice leaves it empty.
  FromBindingProperty(bindingRegistry, notice, reply.Value().payload);
  for (const SentrelRestriction& restriction : notice.sentrelRestrictions) {
    if (restriction.reason == MaxPremadeSizeViolatedText) {
      return ApiResponse::Error(kForbiddenHttpStatus, LobbyFullExceptionText);
    }
  }
  return MakeInternalServerError("Error: Didn't join lobby. Server returned a non-lobby result: %1",
                                 FormatServiceCallStatus(reply));
}

HandlerResult LobbyTeamBuilderModule::PromoteMember(uint64_t id) {
  ApiResponse error;
  const std::optional<int32_t> slotId = FindMemberSlotId(latestGameDto, id, error);
  if (!slotId.has_value()) return error;
  MaybeType<Failure, TbdGameDtoV1> game =
      CallTeamBuilderService<TbdGameDtoV1>("promoteToCaptainV1", SlotIdPayload(*slotId));
  if (game.IsFailure()) {
    return MakeInternalServerError("Unable to promote Team Builder player: %1",
                                   std::string(game.GetFailure().Message()));
  }
  OnTbdGameDto(game.Value());
  return HandlerResult(EmptyHandlerResult);
}

HandlerResult LobbyTeamBuilderModule::KickMember(uint64_t id) {
  ApiResponse error;
  const std::optional<int32_t> slotId = FindMemberSlotId(latestGameDto, id, error);
  if (!slotId.has_value()) return error;
  MaybeType<Failure, TbdGameDtoV1> game =
      CallTeamBuilderService<TbdGameDtoV1>("kickPlayerV1", SlotIdPayload(*slotId));
  if (game.IsFailure()) return ApiResponse::InternalServerError("Unable to kick Team Builder player");
  OnTbdGameDto(game.Value());
  return HandlerResult(EmptyHandlerResult);
}

}  // namespace vek
