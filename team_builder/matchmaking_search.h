// The matchmaking resource of a game state: the search, the ready check, who dodged or failed
// the ready check (found by comparing the premade's slots with the previous premade state) and
// the queue restrictions of a restriction notice.
#pragma once

#include <cstdint>
#include <optional>

#include "team_builder/lobby_records.h"
#include "team_builder/service_records.h"

namespace vek {

// What the computation reads besides the two game states.
struct MatchmakingSearchContext {
  // The premade state of the last stored game state that had one; null when none.
  const TbLobbyPremadeStateResource* lastPremadeState = nullptr;
  // The local player.
  uint64_t summonerId = 0;
  // The incoming state is the one fetched after a reconnect.
  bool retrievingLatestGameDto = false;
};

// The matchmaking resource of incoming, which follows previous (none at the start of a
// session or for a notice); restriction adds its penalties and errors.
MatchmakingSearch ComputeMatchmakingSearch(const std::optional<TbdGameDtoV1>& previous,
                                           const TbdGameDtoV1& incoming,
                                           const std::optional<SentrelRestricted>& restriction,
                                           const MatchmakingSearchContext& context);

}  // namespace vek
