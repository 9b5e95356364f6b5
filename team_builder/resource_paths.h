// The paths of the resources the team builder publishes; the lobby routes and the matchmaking
// routes answer under the same paths.
#pragma once

namespace vek {

inline constexpr char kLobbyPath[] = "/vek-lobby-team-builder/v1/lobby";
inline constexpr char kLobbyCountdownPath[] = "/vek-lobby-team-builder/v1/lobby/countdown";
inline constexpr char kMatchmakingPath[] = "/vek-lobby-team-builder/v1/matchmaking";

}  // namespace vek
