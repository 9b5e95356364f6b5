// The local player's methods in champion select: hovering and completing actions, trades,
// rerolls, the battle boost, spells and skins. Each answers the state that results, or
// "Error: INVALID_CONTEXT" when it does not fit.
#include "host/simulated_team_builder/machine.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace vek {

using namespace team_builder_service_detail;

Outcome Machine::RepliedMoving(const DevServiceCall& call, double now) {
  Outcome moved = MoveOn(now);
  Outcome outcome = Replied(call, Commit(now));
  outcome.timers = std::move(moved.timers);
  return outcome;
}

Outcome Machine::AcceptTrade(const DevServiceCall& call, const Payload& payload, double now) {
  const std::optional<int32_t> tradeId = payload.Int32("tradeId");
  DevTbdTrade* trade =
      InChampSelect() && run->step == ChampSelectRun::Step::kFinalization && tradeId.has_value()
          ? Cs().FindTrade(*tradeId)
          : nullptr;
  if (trade == nullptr) return Answer(InvalidContext());
  Outcome asked;
  if (trade->state == kReceived) {
    trade->state = kAvailable;
    SwapChampions(trade->cellId);
  } else if (trade->state == kAvailable) {
    trade->state = kSent;
    asked.timers.push_back(
        {std::max(0.0, run->options.tradeAnswerSeconds), kTradeAnswer, epoch, trade->id});
  } else {
    return Answer(InvalidContext());
  }
  Outcome outcome = Replied(call, Commit(now));
  outcome.timers = std::move(asked.timers);
  return outcome;
}

Outcome Machine::DeclineTrade(const DevServiceCall& call, const Payload& payload, double now) {
  const std::optional<int32_t> tradeId = payload.Int32("tradeId");
  DevTbdTrade* trade = InChampSelect() && tradeId.has_value() ? Cs().FindTrade(*tradeId) : nullptr;
  if (trade == nullptr || (trade->state != kReceived && trade->state != kSent)) {
    return Answer(InvalidContext());
  }
  trade->state = kAvailable;
  return Replied(call, Commit(now));
}

Outcome Machine::UpdateAction(const DevServiceCall& call, const Payload& payload, double now) {
  const std::optional<int32_t> actionId = payload.Int32("actionId");
  const std::optional<int32_t> championId = payload.Int32("championId");
  const bool complete = payload.Flag("completed").value_or(false);
  if (!InChampSelect() || !actionId.has_value() || !championId.has_value() || *championId < 0) {
    return Answer(InvalidContext());
  }
  DevTbdChampionSelectState& cs = Cs();
  int32_t setIndex = -1;
  for (size_t index = 0; index < cs.actionSetList.size() && setIndex < 0; ++index) {
    for (const DevTbdAction& action : cs.actionSetList[index]) {
      if (action.actionId == *actionId) setIndex = static_cast<int32_t>(index);
    }
  }
  DevTbdAction* action = cs.FindAction(*actionId);
  if (action == nullptr || action->actorCellId != cs.localPlayerCellId || action->completed) {
    return Answer(InvalidContext());
  }
  const bool acting = run->step == ChampSelectRun::Step::kActionSet && run->setIndex == setIndex;
  if (complete &&
      (!acting || (action->type == kPick && !LocalMayPick(*championId, cs.localPlayerCellId)))) {
    return Answer(InvalidContext());
  }
  action->championId = *championId;
  if (action->type == kPick) {
    if (DevTbdCell* local = LocalCell(); local != nullptr) local->championPickIntent = *championId;
  }
  if (complete) CompleteAction(*action);
  return RepliedMoving(call, now);
}

Outcome Machine::Reroll(const DevServiceCall& call, const Payload&, double now) {
  DevTbdCell* local = InChampSelect() ? LocalCell() : nullptr;
  DevTbdRerollState* reroll = InChampSelect() ? &Cs().rerollState : nullptr;
  if (local == nullptr || !reroll->allowRerolling || reroll->rerollsRemaining == 0 ||
      local->championId == 0) {
    return Answer(InvalidContext());
  }
  const int32_t next = FirstLocalPick(local->cellId, local->championId);
  if (next == 0) return Answer(InvalidContext());
  --reroll->rerollsRemaining;
  local->championId = next;
  local->skinId = 0;
  return Replied(call, Commit(now));
}

Outcome Machine::ActivateBattleBoost(const DevServiceCall& call, const Payload&, double now) {
  if (!InChampSelect()) return Answer(InvalidContext());
  DevTbdBoostInfo& boost = Cs().battleBoostState;
  if (!boost.allowBattleBoost || boost.battleBoostActivated) return Answer(InvalidContext());
  boost.battleBoostActivated = true;
  boost.activatorCellId = Cs().localPlayerCellId;
  boost.unlockedSkinIds = run->options.boostUnlockedSkinIds;
  return Replied(call, Commit(now));
}

Outcome Machine::PickSpells(const DevServiceCall& call, const Payload& payload, double now) {
  const std::optional<int32_t> spell1 = payload.Int32("spell1Id");
  const std::optional<int32_t> spell2 = payload.Int32("spell2Id");
  DevTbdCell* local = InChampSelect() ? LocalCell() : nullptr;
  if (local == nullptr || !spell1.has_value() || !spell2.has_value() || *spell1 < 0 ||
      *spell2 < 0) {
    return Answer(InvalidContext());
  }
  local->spell1Id = *spell1;
  local->spell2Id = *spell2;
  return Replied(call, Commit(now));
}

Outcome Machine::PickSkin(const DevServiceCall& call, const Payload& payload, double now) {
  const std::optional<int32_t> skinId = payload.Int32("skinId");
  DevTbdCell* local = InChampSelect() ? LocalCell() : nullptr;
  if (local == nullptr || !skinId.has_value() || *skinId < 0 || !Cs().allowSkinSelection) {
    return Answer(InvalidContext());
  }
  const std::vector<int32_t>& owned = options.inventory.skinIds;
  const DevTbdBoostInfo& boost = Cs().battleBoostState;
  const bool unlocked = boost.battleBoostActivated &&
                        std::find(boost.unlockedSkinIds.begin(), boost.unlockedSkinIds.end(),
                                  *skinId) != boost.unlockedSkinIds.end();
  if (*skinId != 0 && !unlocked && std::find(owned.begin(), owned.end(), *skinId) == owned.end()) {
    return Answer(InvalidContext());
  }
  local->skinId = *skinId;
  return Replied(call, Commit(now));
}

}  // namespace vek
