/*
 * Decides from old and new champion-select values whether the team boost changed, whose turn began
 * and when a window-show timer is due. The functions remember nothing between calls, so the caller
 * must supply the previous values.
 */
#include "team_builder/champion_select/ux_show_rules.h"

namespace vek {

bool TeamBoostInputsChanged(const TeamBuilderBoostInfo* previous,
                            const TeamBuilderBoostInfo& current) {
  static const TeamBuilderBoostInfo kNoBoost;
  const TeamBuilderBoostInfo& before = previous != nullptr ? *previous : kNoBoost;
  // A boost that merely stops being active does not count.
  return before.unlockedSkinIds != current.unlockedSkinIds ||
         (!before.battleBoostActivated && current.battleBoostActivated);
}

LocalPlayerTurn FindLocalPlayerTurn(const ChampionSelectStateV1* previous,
                                    const ChampionSelectStateV1& current) {
  // Without a previous state the search always runs, so the first state can already report a turn.
  if (previous != nullptr && previous->currentActionSetIndex == current.currentActionSetIndex) {
    return LocalPlayerTurn::Unchanged;
  }
  // Taken as unsigned, a negative index is out of bounds too.
  const uint64_t index = static_cast<uint32_t>(current.currentActionSetIndex);
  if (index >= current.actionSetList.size()) return LocalPlayerTurn::OutOfBounds;
  const BindingProperty& set = current.actionSetList[static_cast<size_t>(index)];
  const int64_t localPlayer = current.localPlayerCellId;
  // A set that is not a collection counts as one without actions.
  for (uint32_t i = 0; i < set.Size() && set.Kind() == BindingPropertyKind::Collection; ++i) {
    // An action without an actor (-1, as a default ActionV1) is nobody's turn.
    if (set.Get(i).Get("actorCellId").AsInt64(-1) == localPlayer) {
      return LocalPlayerTurn::LocalPlayer;
    }
  }
  return LocalPlayerTurn::OtherPlayers;
}

bool ShouldArmUxTimer(const std::string& oldPhase, const std::string& newPhase,
                      bool showRequested) {
  if (newPhase == oldPhase) return showRequested;
  return newPhase == kFinalizationSubphase || showRequested;
}

std::optional<int64_t> UxTimerDelayMillis(int64_t remainingMillis) {
  if (remainingMillis < kMinimumUxTimerRemainingMillis) return std::nullopt;
  // 15000 ms left give a delay of 5000; 14999 give none.
  return remainingMillis - kUxShowLeadMillis;
}

}  // namespace vek
