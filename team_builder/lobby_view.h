// The lobby and countdown views of one team-builder game state. During the ready check and
// champion select the service sends no premade state, so the lobby is then built from the last
// known one.
#pragma once

#include <optional>

#include "team_builder/lobby_records.h"
#include "team_builder/service_records.h"

namespace vek {

// True when game has no premade state and its phase takes the last known one instead
// ("AFK_CHECK" or "CHAMPION_SELECT").
bool UsesLastPremadeState(const TbdGameDtoV1& game);

// The lobby of game; without a premade state to build from, a default lobby with game's
// queueId.
Lobby LobbyFromGameDto(const TbdGameDtoV1& game,
                       const std::optional<TbLobbyPremadeStateResource>& lastPremadeState);

// Phase, premade timer (0 without a premade state) and counter of game.
LobbyCountdownTimer LobbyCountdownFromGameDto(const TbdGameDtoV1& game);

}  // namespace vek
