/*
 * Judges raw replies from the team-builder service and turns them into game states. Callers that
 * accept several kinds of reply use the loose failure test and the lenient conversion themselves.
 * CallTeamBuilderServiceForDto instead sends a request and passes the reply to
 * ApplyTbdGameDtoReply, which insists on an OK status and the game-state method before
 * OnTbdGameDto sees the payload.
 */
#include "team_builder/service_gateway.h"

#include "format_log/format.h"
#include "plugin_runtime/service_proxy_requests.h"

namespace vek {
namespace {

constexpr char kUnexpectedStatusText[] =
    "Received status %1 instead of expected status of OK from request to %2:%3";
constexpr char kUnexpectedMethodText[] =
    "Did not receive the expected method %1, instead received %2";

}  // namespace

bool IsServiceCallFailed(const ServiceProxyRawResponse& reply) {
  return reply.status == kServiceUnavailableStatus || reply.status == kServiceUnknownStatus ||
         reply.methodName == kCallFailedMethod;
}

std::string FormatServiceCallStatus(const MaybeType<Failure, ServiceProxyRawResponse>& result) {
  if (result.IsFailure()) return result.GetFailure().Message();
  return Format("methodName=%1, status=%2", result.Value().methodName, result.Value().status);
}

TbdGameDtoV1 GameStateFromRawReply(const ServiceProxyRawResponse& reply,
                                   BindingRegistry* registry) {
  TbdGameDtoV1 game;
  // Deliberately lenient: a partly converted state is still a state, and one without a
  // queueId is dropped by the pipeline as invalid.
  FromBindingProperty(registry, game, reply.payload);
  return game;
}

MaybeType<Failure, void> LobbyTeamBuilderModule::CallTeamBuilderServiceForDto(
    const std::string& method, const BindingProperty& payload) {
  MaybeType<Failure, ServiceProxyRawResponse> reply =
      CallTeamBuilderService<ServiceProxyRawResponse>(method, payload);
  return ApplyTbdGameDtoReply(reply, method);
}

MaybeType<Failure, void> LobbyTeamBuilderModule::ApplyTbdGameDtoReply(
    const MaybeType<Failure, ServiceProxyRawResponse>& reply, const std::string& method) {
  if (reply.IsFailure()) return reply.GetFailure();
  const ServiceProxyRawResponse& raw = reply.Value();
  // Stricter than IsServiceCallFailed: any status but OK is a failure, and the stored state stays
  // untouched.
  if (raw.status != kStatusOk) {
    return Failure(Format(kUnexpectedStatusText, raw.status, kTeamBuilderServiceName, method));
  }
  // The conversion below would accept any payload, so the method name is checked first. A
  // restriction notice therefore comes back as a failure here.
  if (raw.methodName != kGameStateMethod) {
    return Failure(Format(kUnexpectedMethodText, kGameStateMethod, raw.methodName));
  }
  OnTbdGameDto(GameStateFromRawReply(raw, bindingRegistry));
  return MaybeType<Failure, void>::Success();
}

}  // namespace vek
