// The champion-select routes that read: whether a champion select runs, its session, trades
// and timer, all from the stored game state. Building the session may start a ceremony timer.
#include <optional>
#include <utility>
#include <vector>

#include "format_log/format.h"
#include "plugin_runtime/local_api/api_response.h"
#include "plugin_runtime/local_api/route_result.h"
#include "team_builder/champion_select/champ_select_session_view.h"
#include "team_builder/lobby_team_builder_module.h"

namespace vek {
namespace {

// Shared by the session, trades, single-trade and timer handlers, so a client gets one text for
// the same condition.
constexpr char kNoChampSelectSessionText[] = "No champ select session in progress.";

}  // namespace

bool LobbyTeamBuilderModule::IsImplementationActive() {
  return HasChampionSelect(latestGameDto);
}

RouteResult<ChampSelectSession> LobbyTeamBuilderModule::GetChampSelectSession() {
  std::optional<ChampSelectSession> session = BuildChampSelectSession(latestGameDto);
  if (!session.has_value()) return MakeNotFound(kNoChampSelectSessionText);
  // The session is a local about to go out of scope, so moving it spares a copy of its teams,
  // trades and actions.
  return std::move(*session);
}

RouteResult<std::vector<ChampSelectTradeContract>> LobbyTeamBuilderModule::GetTrades() {
  // Guards the dereferences in the next statement. Only the trades are converted, without building
  // a session, so ceremonies are not looked at here.
  if (!HasChampionSelect(latestGameDto)) return MakeNotFound(kNoChampSelectSessionText);
  return ConvertTrades(bindingRegistry, latestGameDto.dto->championSelectState->trades);
}

RouteResult<ChampSelectTradeContract> LobbyTeamBuilderModule::GetTradeById(int64_t id) {
  // Builds a whole session to search its trades, so this lookup can start a ceremony timer, unlike
  // GetTrades.
  const std::optional<ChampSelectSession> session = BuildChampSelectSession(latestGameDto);
  if (!session.has_value()) return MakeNotFound(kNoChampSelectSessionText);
  for (const ChampSelectTradeContract& trade : session->trades) {
    if (trade.id == id) return trade;
  }
  // Reached when a champion select runs but holds no such trade: with trades 3 and 5, asking for 4
  // ends here rather than at the missing-session answer.
  return ApiResponse::NotFound(Format("No trade found for id %1", id));
}

RouteResult<ChampSelectTimer> LobbyTeamBuilderModule::GetChampSelectTimer() {
  std::optional<ChampSelectTimer> timer = BuildChampSelectTimer(latestGameDto);
  if (!timer.has_value()) return MakeNotFound(kNoChampSelectSessionText);
  return std::move(*timer);
}

}  // namespace vek
