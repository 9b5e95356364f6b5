// The paths of the champion-select resources the team builder publishes, and of the requests it
// sends to other plugins when a champion select begins or needs the client window.
#pragma once

namespace vek {

inline constexpr char kChampSelectSessionPath[] = "/vek-lobby-team-builder/champ-select/v1/session";
inline constexpr char kChampSelectImplementationActivePath[] =
    "/vek-lobby-team-builder/champ-select/v1/implementation-active";
inline constexpr char kChampSelectTeamBoostPath[] =
    "/vek-lobby-team-builder/champ-select/v1/team-boost";
inline constexpr char kChampSelectPickableChampionsPath[] =
    "/vek-lobby-team-builder/champ-select/v1/pickable-champions";
inline constexpr char kChampSelectBannableChampionsPath[] =
    "/vek-lobby-team-builder/champ-select/v1/bannable-champions";
inline constexpr char kChampSelectDisabledChampionsPath[] =
    "/vek-lobby-team-builder/champ-select/v1/disabled-champions";
inline constexpr char kChampSelectPickableSkinsPath[] =
    "/vek-lobby-team-builder/champ-select/v1/pickable-skins";

inline constexpr char kGameflowSessionEventPath[] = "/vek-gameflow/v1/session/event";
inline constexpr char kEnteredChampSelectEvent[] = "GAMEFLOW_EVENT.ENTERED_CHAMP_SELECT";
inline constexpr char kUxShowPath[] = "/orvoclient/ux-show";

}  // namespace vek
