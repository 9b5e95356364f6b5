// The trade routes: request, accept, decline and cancel a champion trade through the
// team-builder service. Requesting a trade accepts it; its answer is the trade as the state
// brought by the reply shows it, read after the wait.
#include <cstdint>

#include "binding/binding_property.h"
#include "plugin_runtime/local_api/api_response.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "plugin_runtime/local_api/route_result.h"
#include "team_builder/lobby_team_builder_module.h"
#include "team_builder/service_gateway.h"

namespace vek {
namespace {

constexpr char kAcceptTradeFailedText[] = "Unable to accept trade: %1";

BindingProperty TradeIdPayload(int32_t id) {
  BindingProperty payload;
  payload["tradeId"].SetSigned(id);
  return payload;
}

MaybeType<Failure, void> SendAcceptTrade(LobbyTeamBuilderModule& module, int32_t id) {
  return module.CallTeamBuilderServiceForDto("acceptTradeV1", TradeIdPayload(id));
}

}  // namespace

RouteResult<ChampSelectTradeContract> LobbyTeamBuilderModule::RequestTrade(int32_t id) {
  const MaybeType<Failure, void> accepted = SendAcceptTrade(*this, id);
  if (accepted.IsFailure()) {
    return MakeInternalServerError(kAcceptTradeFailedText, accepted.GetFailure());
  }
  return GetTradeById(id);
}

HandlerResult LobbyTeamBuilderModule::AcceptTrade(int32_t id) {
  const MaybeType<Failure, void> accepted = SendAcceptTrade(*this, id);
  if (accepted.IsFailure()) {
    return MakeInternalServerError(kAcceptTradeFailedText, accepted.GetFailure());
  }
  return HandlerResult(EmptyHandlerResult);
}

MaybeType<Failure, void> LobbyTeamBuilderModule::SendDeclineTrade(int32_t id) {
  return CallTeamBuilderServiceForDto("declineTradeV1", TradeIdPayload(id));
}

HandlerResult LobbyTeamBuilderModule::DeclineTrade(int32_t id) {
  const MaybeType<Failure, void> declined = SendDeclineTrade(id);
  if (declined.IsFailure()) {
    return MakeInternalServerError("Unable to decline trade: %1", declined.GetFailure());
  }
  return HandlerResult(EmptyHandlerResult);
}

HandlerResult LobbyTeamBuilderModule::CancelTrade(int32_t id) {
  // The service knows no cancel: withdrawing one's own offer is declining it.
  const MaybeType<Failure, void> cancelled = SendDeclineTrade(id);
  if (cancelled.IsFailure()) {
    return MakeInternalServerError("Unable to cancel trade: %1", cancelled.GetFailure());
  }
  return HandlerResult(EmptyHandlerResult);
}

}  // namespace vek
