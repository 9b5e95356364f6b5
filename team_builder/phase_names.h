// The phase names of a team-builder game state, compared exactly.
#pragma once

namespace vek {

inline constexpr char kDraftPremadePhase[] = "DRAFT_PREMADE";
inline constexpr char kMatchmakingPhase[] = "MATCHMAKING";
inline constexpr char kAfkCheckPhase[] = "AFK_CHECK";
inline constexpr char kChampionSelectPhase[] = "CHAMPION_SELECT";

}  // namespace vek
