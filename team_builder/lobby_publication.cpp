// The lobby and countdown resources: built from the incoming game state when the pipeline
// accepts it. The lobby is sent only when it changed, the countdown with every state.
#include <utility>

#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/resource_events.h"
#include "team_builder/lobby_team_builder_module.h"
#include "team_builder/lobby_view.h"
#include "team_builder/resource_paths.h"

namespace vek {

Lobby LobbyTeamBuilderModule::BuildLobbyFromGameDto(const TbdGameDtoV1& game) const {
  if (UsesLastPremadeState(game)) {
    PluginLog(kLogLevelOkay, kLogGroupGen, 0, "Using last known premade state for ready check.");
  }
  return LobbyFromGameDto(game, lastPremadeState);
}

LobbyCountdownTimer LobbyTeamBuilderModule::MakeLobbyCountdownTimer(
    const TbdGameDtoV1& game) const {
  return LobbyCountdownFromGameDto(game);
}

void LobbyTeamBuilderModule::PublishLobbyCountdown(const TbdGameDtoV1& game) {
  SendResourceEvent(PluginResourceEventType::Update, kLobbyCountdownPath,
                    MakeLobbyCountdownTimer(game));
}

void LobbyTeamBuilderModule::PublishLobby(const TimestampedTbdGameDto& previous,
                                          const TimestampedTbdGameDto& incoming) {
  if (!previous.dto.has_value()) {
    // The first state of a session shows only its countdown; the lobby follows with the next.
    if (incoming.dto.has_value()) PublishLobbyCountdown(*incoming.dto);
    return;
  }
  if (!incoming.dto.has_value()) {
    publishedLobby = Lobby();
    PublishResourceDeleted(kLobbyPath);
    return;
  }

  Lobby lobby = BuildLobbyFromGameDto(*incoming.dto);
  if (!(lobby == publishedLobby)) {
    publishedLobby = std::move(lobby);
    SendResourceEvent(PluginResourceEventType::Update, kLobbyPath, publishedLobby);
  }
  PublishLobbyCountdown(*incoming.dto);
}

}  // namespace vek
