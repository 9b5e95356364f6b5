// What the module does with the notices the team-builder service pushes besides game states:
// removal from the service, a failed game start, queue restrictions and the abandoned
// low-priority queue.
#include <algorithm>
#include <string>

#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/outbound_request.h"
#include "plugin_runtime/resource_events.h"
#include "team_builder/lobby_team_builder_module.h"
#include "team_builder/pushed_message_log.h"
#include "team_builder/resource_paths.h"

namespace vek {
namespace {

constexpr char kGameflowEventPath[] = "/vek-gameflow/v1/session/event";
constexpr char kGameStartFailedEvent[] = "GAMEFLOW_EVENT.GAME_START_FAILED";

bool IsChampionSelectDodge(const std::string& reason) {
  return reason == "PLAYER_LEFT_CHAMPION_SELECT" || reason == "PLAYER_TIMED_OUT_ON_REQUIRED_ACTION";
}

}  // namespace

SentrelRestricted RedactedForLog(const SentrelRestricted& notice) {
  // The copy leaves the notice itself untouched, so the handler that runs after logging still
  // receives the real access token.
  SentrelRestricted redacted = notice;
  for (SentrelRestriction& restriction : redacted.sentrelRestrictions) {
    restriction.payload = kRedactedText;
  }
  return redacted;
}

void LobbyTeamBuilderModule::OnRemovedFromService(const RemovedFromServiceV1& notice) {
  // Without a stored state there is nothing to build the final lobby from, so the notice ends here
  // and publishes no event.
  if (!latestGameDto.dto.has_value()) {
    PluginLog(kLogLevelWarn, kLogGroupDbg, 0, "%s",
              "Did not handle removed from service as we have no tbdGameDto");
    return;
  }
  // The last known lobby is built first and then marked with the removal reason, so subscribers
  // get one final lobby that says why it ended.
  Lobby lobby = BuildLobbyFromGameDto(*latestGameDto.dto);
  const std::string& reason = notice.reason;
  const std::string& backwards = notice.backwardsTransitionInfo.backwardsTransitionReason;
  const std::vector<uint64_t>& initiators = notice.backwardsTransitionInfo.initiatorSummonerIds;

  if (reason == "KICKED") {
    lobby.removalReason = LobbyRemovedFromGameReason::Kicked;
    lobby.wasKicked = true;
  } else if (reason == "QUIT") {
    lobby.removalReason = LobbyRemovedFromGameReason::Left;
  } else if (reason == "GROUP_DISBANDED") {
    lobby.removalReason = LobbyRemovedFromGameReason::Disbanded;
  } else if (reason == "TIMEOUT") {
    lobby.removalReason = LobbyRemovedFromGameReason::Timeout;
  } else if (reason == "SERVICE_ERROR") {
    lobby.removalReason = LobbyRemovedFromGameReason::ServiceError;
    PublishDefaultMatchmakingSearch(MatchmakingSearchState::ServiceError);
  } else if (reason == "GAME_START_ERROR") {
    lobby.removalReason = LobbyRemovedFromGameReason::GameStartError;
    PublishDefaultMatchmakingSearch(MatchmakingSearchState::ServiceError);
  } else if (reason == "SERVICE_SHUTDOWN") {
    lobby.removalReason = LobbyRemovedFromGameReason::ServiceShutdown;
    PublishDefaultMatchmakingSearch(MatchmakingSearchState::ServiceShutdown);
  } else if (reason == "PREMADE_CREATED_BY_PARTIES" && backwards == "AFK_CHECK_FAILED") {
    // A local record sent as an event: this branch does not write it to the matchmakingSearch
    // member. It also leaves removalReason as BuildLobbyFromGameDto set it, as do the other
    // branches that report only a search result.
    MatchmakingSearch search;
    search.readyCheck.state = MatchmakingReadyCheckState::PartyNotReady;
    search.readyCheck.declinerIds = initiators;
    SendResourceEvent(kMatchmakingPath, search);
  } else if (reason == "PREMADE_CREATED_BY_PARTIES" && IsChampionSelectDodge(backwards)) {
    MatchmakingSearch search;
    search.dodgeData.state = MatchmakingDodgeState::PartyDodged;
    const bool localPlayerDodged =
        std::find(initiators.begin(), initiators.end(), summonerId) != initiators.end();
    // The local player takes precedence over the order of the list. For initiators 11, 22 the
    // dodger is 22 when the local player is 22, and 11 when the local player is 33. An empty list
    // gives 0.
    search.dodgeData.dodgerId =
        localPlayerDodged ? summonerId : (initiators.empty() ? 0 : initiators.front());
    SendResourceEvent(kMatchmakingPath, search);
  } else if (reason == "PREMADE_CREATED_BY_PARTIES" && backwards == "PLAYER_LEFT_MATCHMAKING") {
    PublishDefaultMatchmakingSearch(MatchmakingSearchState::Canceled);
  } else if (reason == "CHAMPION_SELECT_CREATED_BY_PARTIES") {
    MatchmakingSearch search;
    search.dodgeData.state = MatchmakingDodgeState::TournamentDodged;
    SendResourceEvent(kMatchmakingPath, search);
  } else {
    // Also catches PREMADE_CREATED_BY_PARTIES with a backwards reason that none of the branches
    // above names.
    lobby.removalReason = LobbyRemovedFromGameReason::Other;
  }

  // Both publications must precede the clearing below: PublishLobbyCountdown is given the stored
  // game state, and the last call hands the pipeline an empty one.
  SendResourceEvent(kLobbyPath, lobby);
  PublishLobbyCountdown(*latestGameDto.dto);
  PluginLog(kLogLevelOkay, kLogGroupGen, 0, "Clearing TB dto info on removed from service.");
  UpdateFromTbdGameDto(TimestampedTbdGameDto{});
}

void LobbyTeamBuilderModule::OnGameStartFailed(const BindingProperty&) {
  PluginLog(kLogLevelWarn, kLogGroupDbg, 0, "Game failed to start");
  // Gameflow is told; nothing here depends on its answer.
  (void)HttpRequest(HttpMethod::Post, kGameflowEventPath, std::string(kGameStartFailedEvent));
}

void LobbyTeamBuilderModule::OnSentrelRestricted(const SentrelRestricted& notice) {
  // A notice is no phase change, so no previous state is passed; the computation reports Canceled
  // only when it has one to compare with. StartMatchmaking also comes through here when its reply
  // is a restriction.
  BuildMatchmakingSearch(std::nullopt, latestGameDto, notice);
  SendResourceEvent(kMatchmakingPath, matchmakingSearch);
}

void LobbyTeamBuilderModule::OnQuitwardenLowPriorityQueueAbandoned(const QuitwardenAbandoned&) {
  BuildMatchmakingSearch(std::nullopt, latestGameDto, std::nullopt);
  // Set after the rebuild, which derives the search state from the phase and would overwrite it.
  // Changing the member and not a copy makes GetMatchmaking return the same state that the event
  // carries.
  matchmakingSearch.searchState = MatchmakingSearchState::AbandonedLowPriorityQueue;
  SendResourceEvent(kMatchmakingPath, matchmakingSearch);
}

}  // namespace vek
