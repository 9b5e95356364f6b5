// The matchmaking resource as the game-state path publishes it: created by the first state of
// a session, updated when it changed, deleted when the session ends. Notices publish their own
// computation without comparing.
#include <optional>
#include <utility>

#include "plugin_runtime/resource_events.h"
#include "team_builder/lobby_team_builder_module.h"
#include "team_builder/matchmaking_search.h"
#include "team_builder/resource_paths.h"

namespace vek {

MatchmakingSearch LobbyTeamBuilderModule::BuildMatchmakingSearch(
    const std::optional<TbdGameDtoV1>& previous, const TimestampedTbdGameDto& incoming,
    const std::optional<SentrelRestricted>& restriction) {
  MatchmakingSearchContext context;
  context.lastPremadeState = lastPremadeState.has_value() ? &*lastPremadeState : nullptr;
  context.summonerId = summonerId;
  context.retrievingLatestGameDto = retrievingLatestGameDto;
  // A notice may arrive while no session is stored; it then computes from a default game state
  // (queueId -1, no phase).
  const TbdGameDtoV1 noGameState;
  const TbdGameDtoV1& game = incoming.dto.has_value() ? *incoming.dto : noGameState;
  matchmakingSearch = ComputeMatchmakingSearch(previous, game, restriction, context);
  return matchmakingSearch;
}

void LobbyTeamBuilderModule::PublishMatchmakingSearch(const TimestampedTbdGameDto& previous,
                                                      const TimestampedTbdGameDto& incoming) {
  if (!previous.dto.has_value()) {
    if (!incoming.dto.has_value()) return;
    // The creation is not recorded, so the session's second state is always sent as an update.
    BuildMatchmakingSearch(std::nullopt, incoming, std::nullopt);
    SendResourceEvent(PluginResourceEventType::Create, kMatchmakingPath, matchmakingSearch);
    return;
  }
  if (!incoming.dto.has_value()) {
    publishedMatchmakingSearch = MatchmakingSearch();
    PublishResourceDeleted(kMatchmakingPath);
    return;
  }
  MatchmakingSearch search = BuildMatchmakingSearch(previous.dto, incoming, std::nullopt);
  if (search == publishedMatchmakingSearch) return;
  publishedMatchmakingSearch = std::move(search);
  SendResourceEvent(PluginResourceEventType::Update, kMatchmakingPath, publishedMatchmakingSearch);
}

void LobbyTeamBuilderModule::PublishDefaultMatchmakingSearch(MatchmakingSearchState searchState) {
  MatchmakingSearch search;
  search.searchState = searchState;
  SendResourceEvent(PluginResourceEventType::Update, kMatchmakingPath, search);
}

}  // namespace vek
