// When the client window should come to the front during champion select: at once when the
// local player's turn begins, and ten seconds before a phase ends through window-show timers,
// of which only the last one still outstanding in its phase shows the window. The rules over
// two champion-select states; the module arms the timers and sends the requests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "team_builder/service_records.h"

namespace vek {

inline constexpr char kFinalizationSubphase[] = "FINALIZATION";
inline constexpr char kUxTimerNameFormat[] = "vek-champ-select-legacy.show-ux-%1";
// A window-show timer fires this long before the phase ends, and is armed only when at least
// kMinimumUxTimerRemainingMillis are left.
inline constexpr int64_t kUxShowLeadMillis = 10000;
inline constexpr int64_t kMinimumUxTimerRemainingMillis = 15000;

// Whether the team boost is republished: its unlocked skins changed (in length or any element),
// or it has just been activated. previous is null without an earlier champion select state,
// which counts as no unlocked skins and not activated.
bool TeamBoostInputsChanged(const TeamBuilderBoostInfo* previous,
                            const TeamBuilderBoostInfo& current);

enum class LocalPlayerTurn {
  Unchanged,       // the current action set is the one seen before
  OutOfBounds,     // the new index names no action set
  OtherPlayers,    // the new set holds no action of the local player
  LocalPlayer,     // the new set holds an action of the local player
};

// What a change of the current action set means for the local player; previous may be null.
LocalPlayerTurn FindLocalPlayerTurn(const ChampionSelectStateV1* previous,
                                    const ChampionSelectStateV1& current);

// Whether a window-show timer is armed: within one phase only for the local player's turn; on
// a phase change also for the final phase.
bool ShouldArmUxTimer(const std::string& oldPhase, const std::string& newPhase,
                      bool showRequested);

// The delay of a window-show timer with remainingMillis left in the phase; none with less than
// kMinimumUxTimerRemainingMillis left.
std::optional<int64_t> UxTimerDelayMillis(int64_t remainingMillis);

}  // namespace vek
