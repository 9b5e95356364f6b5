// The matchmaking and ready-check routes: read the matchmaking resource, start and leave
// matchmaking, abandon the low-priority queue, accept or decline the ready check. A game state
// in a reply goes through the pipeline before the route answers; the matchmaking answer is read
// after the wait, so it includes whatever was pushed meanwhile.
#include <string>

#include "binding/binding_property.h"
#include "binding/native_conversion.h"
#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/local_api/api_response.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "plugin_runtime/local_api/route_result.h"
#include "team_builder/lobby_team_builder_module.h"
#include "team_builder/phase_names.h"
#include "team_builder/service_gateway.h"

namespace vek {
namespace {

// Stands in for the phase name in the ready-check error texts when no game state is stored.
constexpr char kNotInAPhaseText[] = "Not in a phase";

BindingProperty AccessTokenPayload(const std::string& token) {
  BindingProperty payload;
  payload["accessTokenStr"].SetString(token);
  return payload;
}

// An absent state matches no phase, so the routes guarded by this test refuse until a game state
// has arrived. phaseName is a std::string, so the comparison is by text, not by pointer.
bool IsInPhase(const TimestampedTbdGameDto& stored, const char* phase) {
  return stored.dto.has_value() && stored.dto->phaseName == phase;
}

std::string PhaseText(const TimestampedTbdGameDto& stored) {
  return stored.dto.has_value() ? stored.dto->phaseName : std::string(kNotInAPhaseText);
}

}  // namespace

RouteResult<MatchmakingSearch> LobbyTeamBuilderModule::GetMatchmaking() {
  return matchmakingSearch;
}

RouteResult<MatchmakingSearch> LobbyTeamBuilderModule::StartMatchmaking(std::string token) {
  // Checked before the service is called: with no stored state, or one in another phase, the token
  // is not sent and the resource stays as it was.
  if (!IsInPhase(latestGameDto, kDraftPremadePhase)) {
    return ApiResponse::InternalServerError(
        "Lobby needs to be in premade state before entering matchmaking");
  }
  MaybeType<Failure, ServiceProxyRawResponse> reply =
      CallTeamBuilderService<ServiceProxyRawResponse>("startMatchmakingV1",
                                                      AccessTokenPayload(token));
  // The failure test must come first, because only a successful result holds a reply whose Value()
  // can be judged. FormatServiceCallStatus accepts both cases, so one error path serves a request
  // that failed and a reply that reports a failed call.
  if (reply.IsFailure() || IsServiceCallFailed(reply.Value())) {
    return MakeInternalServerError("Error starting team builder matchmaking: %1",
                                   FormatServiceCallStatus(reply));
  }
  // A restricted player gets an ordinary reply that differs only by its method name. It takes the
  // same path as a pushed notice, so the penalties are also published as an event and the caller
  // receives them in a normal answer, not as an error.
  if (reply.Value().methodName == kSentrelRestrictedMethod) {
    SentrelRestricted notice;
    // Whatever does not read as a restriction stays out of the notice.
    FromBindingProperty(bindingRegistry, notice, reply.Value().payload);
    OnSentrelRestricted(notice);
  } else {
    // Every other method name is read as a game state. A payload that does not convert leaves
    // queueId at -1, which the pipeline drops as invalid.
    OnTbdGameDto(GameStateFromRawReply(reply.Value(), bindingRegistry));
  }
  return matchmakingSearch;
}

HandlerResult LobbyTeamBuilderModule::LeaveMatchmaking() {
  MaybeType<Failure, ServiceProxyRawResponse> reply =
      CallTeamBuilderService<ServiceProxyRawResponse>("leaveMatchmakingV1", BindingProperty());
  if (reply.IsFailure() || IsServiceCallFailed(reply.Value())) {
    return MakeInternalServerError("Failed to leave team builder matchmaking: %1",
                                   FormatServiceCallStatus(reply));
  }
  // A reply can pass IsServiceCallFailed and still carry a status other than OK. Its payload is
  // then logged as ignored and not applied, yet the route answers with success.
  if (reply.Value().status == kStatusOk) {
    OnTbdGameDto(GameStateFromRawReply(reply.Value(), bindingRegistry));
  } else {
    PluginLog(kLogLevelOkay, kLogGroupGen, 0,
              "Ignoring TB dto because of leaveMatchmakingV1 response: %s",
              reply.Value().status.c_str());
  }
  return HandlerResult(EmptyHandlerResult);
}

HandlerResult LobbyTeamBuilderModule::AbandonLowPriorityQueue(std::string token) {
  MaybeType<Failure, ServiceProxyRawResponse> reply =
      CallTeamBuilderService<ServiceProxyRawResponse>("abandonQuitwardenLowPriorityQueueV1",
                                                      AccessTokenPayload(token));
  if (reply.IsFailure() || IsServiceCallFailed(reply.Value())) {
    return MakeInternalServerError("Failed to leave team builder low priority queue: %1",
                                   FormatServiceCallStatus(reply));
  }
  // The service's following game state or notice updates the resources.
  return HandlerResult(EmptyHandlerResult);
}

HandlerResult LobbyTeamBuilderModule::AcceptAfkCheck() {
  // The guard keeps a late click from reaching the service once the ready check is over. The error
  // names the stored phase, for example MATCHMAKING.
  if (IsInPhase(latestGameDto, kAfkCheckPhase)) return IndicateAfkReadiness(true);
  return MakeInternalServerError(
      "Cannot accept team builder AFK check because the current phase is: %s",
      PhaseText(latestGameDto));
}

HandlerResult LobbyTeamBuilderModule::DeclineAfkCheck() {
  if (IsInPhase(latestGameDto, kAfkCheckPhase)) return IndicateAfkReadiness(false);
  return MakeInternalServerError(
      "Cannot decline team builder AFK check because the current phase is: %s",
      PhaseText(latestGameDto));
}

// Shared by accept and decline, which differ only in the flag they send. Both callers have already
// checked the phase, so it is not tested again here.
HandlerResult LobbyTeamBuilderModule::IndicateAfkReadiness(bool afkReady) {
  BindingProperty payload;
  payload["afkReady"].SetBool(afkReady);
  MaybeType<Failure, ServiceProxyRawResponse> reply =
      CallTeamBuilderService<ServiceProxyRawResponse>("indicateAfkReadinessV1", payload);
  if (reply.IsFailure() || IsServiceCallFailed(reply.Value())) {
    return MakeInternalServerError("Failed to indicate team builder ready check readiness: %1",
                                   FormatServiceCallStatus(reply));
  }
  // The game state in the reply is applied before the route answers, so the caller need not wait
  // for a push to see the effect of its choice.
  OnTbdGameDto(GameStateFromRawReply(reply.Value(), bindingRegistry));
  return HandlerResult(EmptyHandlerResult);
}

}  // namespace vek
