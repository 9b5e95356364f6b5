// Matchmaking and the ready check: the search and the match it finds, the simulated players'
// answers, the local player's, the timeout, and what follows a ready check everyone accepted.
#include "host/simulated_team_builder/machine.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vek {

using namespace team_builder_service_detail;

Outcome Machine::StartSearch(double now, std::string backwardsTransitionReason) {
  EnterPhase(kMatchmaking);
  searchStartedAt = now;
  state.afkCheckState.reset();
  state.matchmakingState = DevTbdMatchmakingState{options.estimatedMatchmakingTimeMillis, 0,
                                                  std::move(backwardsTransitionReason)};
  Outcome outcome;
  if (options.matchFoundSeconds >= 0.0) {
    outcome.timers.push_back({options.matchFoundSeconds, kMatchFound, epoch});
  }
  return outcome;
}

void Machine::FailReadyCheck(std::vector<int32_t> slotIds) {
  EnterPhase(kDraftPremade);
  state.afkCheckState.reset();
  state.matchmakingState.reset();
  if (premade.has_value()) {
    premade->backwardsTransitionReason = kAfkCheckFailed;
    premade->backwardsTransitionSlotIds = std::move(slotIds);
  }
}

std::vector<int32_t> Machine::MemberSlotIds() const {
  std::vector<int32_t> slotIds;
  if (!premade.has_value()) return slotIds;
  for (const DevTbdSlot& slot : premade->draftSlots) {
    if (slot.slotId != premade->localPlayerSlotId) slotIds.push_back(slot.slotId);
  }
  return slotIds;
}

Outcome Machine::CompleteReadyCheck(double now) {
  everyoneReady = true;
  if (!champSelectOptions.has_value() && !afterEveryoneReady) return Outcome{};
  if (champSelectOptions.has_value()) BeginChampSelect(*champSelectOptions, now);
  if (afterEveryoneReady) afterEveryoneReady(state);
  ++epoch;
  if (!InChampSelect()) {
    run.reset();
    return Pushed(Commit(now));
  }
  SkipCompletedSets(now);  // the test may have completed sets already
  Outcome outcome = Pushed(Commit(now));
  outcome.timers = StepTimers();
  if (run->options.dodge.has_value()) {
    outcome.timers.push_back(
        {std::max(0.0, run->options.dodge->afterSeconds), kChampSelectDodge, run->number});
  }
  return outcome;
}

Outcome Machine::MatchFound(double now) {
  if (!InPhase(kMatchmaking)) return Outcome{};
  ForgetTransitionReasons();
  EnterPhase(kAfkCheck);
  readyCheckStartedAt = now;
  localAccepted = false;
  membersAccepted = false;
  state.matchmakingState.reset();
  state.afkCheckState = DevTbdAfkCheckState{options.maxAfkMillis, 0, false, options.inventory};
  Outcome outcome = Pushed(Commit(now));
  outcome.timers.push_back(
      {std::max(0.0, options.readyCheckAnswerSeconds), kReadyCheckAnswers, epoch});
  outcome.timers.push_back({options.maxAfkMillis / 1000.0, kReadyCheckTimeout, epoch});
  return outcome;
}

Outcome Machine::ReadyCheckAnswers(double now) {
  if (!InPhase(kAfkCheck)) return Outcome{};
  if (nextDecliner.has_value()) {
    const uint64_t declinerId = *nextDecliner;
    nextDecliner.reset();
    const DevTbdSlot* decliner =
        premade.has_value() && declinerId != 0 ? premade->FindSummoner(declinerId) : nullptr;
    if (decliner == nullptr) {
      // The other team's player declined: the premade searches on.
      Outcome outcome = StartSearch(now, kAfkCheckFailed);
      Outcome pushed = Pushed(Commit(now));
      pushed.timers = std::move(outcome.timers);
      return pushed;
    }
    FailReadyCheck({decliner->slotId});
    return Pushed(Commit(now));
  }
  membersAccepted = true;
  return localAccepted ? CompleteReadyCheck(now) : Outcome{};
}

Outcome Machine::ReadyCheckTimeout(double now) {
  if (!InPhase(kAfkCheck) || everyoneReady) return Outcome{};
  std::vector<int32_t> slotIds;
  if (!localAccepted && premade.has_value()) slotIds.push_back(premade->localPlayerSlotId);
  if (!membersAccepted) {
    for (int32_t slotId : MemberSlotIds()) slotIds.push_back(slotId);
  }
  FailReadyCheck(std::move(slotIds));
  return Pushed(Commit(now));
}

Outcome Machine::StartMatchmaking(const DevServiceCall& call, const Payload&, double now) {
  if (!InPhase(kDraftPremade) || !LocalIsCaptain() || !premade->readyToMatchmake) {
    return Answer(InvalidContext());
  }
  ForgetTransitionReasons();
  Outcome search = StartSearch(now, "");
  Outcome outcome = Replied(call, Commit(now));
  outcome.timers = std::move(search.timers);
  return outcome;
}

Outcome Machine::LeaveMatchmaking(const DevServiceCall& call, const Payload&, double now) {
  if (!InPhase(kMatchmaking)) return Answer(InvalidContext());
  ForgetTransitionReasons();
  EnterPhase(kDraftPremade);
  state.matchmakingState.reset();
  return Replied(call, Commit(now));
}

Outcome Machine::AbandonLowPriorityQueue(const DevServiceCall& call, const Payload&, double now) {
  if (!InPhase(kMatchmaking) && !InPhase(kDraftPremade)) return Answer(InvalidContext());
  ForgetTransitionReasons();
  if (InPhase(kMatchmaking)) EnterPhase(kDraftPremade);
  state.matchmakingState.reset();
  const std::string json = Commit(now);
  Outcome outcome;
  outcome.reply = MakeReply(kOk, json, ReplyMethod(call, kGameStateMethod));
  // The plugin learns of it from the pushes, not from the reply.
  outcome.pushes.push_back(
      {kQuitwardenMethod, DevQuitwardenAbandonedJson(options.localPlayer.summonerName)});
  outcome.pushes.push_back({kGameStateMethod, json});
  return outcome;
}

Outcome Machine::IndicateAfkReadiness(const DevServiceCall& call, const Payload& payload,
                                      double now) {
  const std::optional<bool> afkReady = payload.Flag("afkReady");
  if (!InPhase(kAfkCheck) || !afkReady.has_value()) return Answer(InvalidContext());
  if (!*afkReady) {
    FailReadyCheck({premade.has_value() ? premade->localPlayerSlotId : -1});
    return Replied(call, Commit(now));
  }
  localAccepted = true;
  state.afkCheckState->afkReady = true;
  Outcome outcome = Replied(call, Commit(now));
  // The last to accept: the champion select begins with this call, its timers with it.
  if (membersAccepted && !everyoneReady) outcome.Append(CompleteReadyCheck(now));
  return outcome;
}

bool DevTeamBuilderService::EveryoneReady() const {
  std::lock_guard lock(mutex_);
  return machine_->everyoneReady;
}

bool DevTeamBuilderService::FindMatch() {
  return Change([](Machine& machine, double now) {
           if (!machine.InPhase(kMatchmaking)) return Outcome{};
           return machine.MatchFound(now);
         })
      .changed;
}

void DevTeamBuilderService::DeclineNextReadyCheck(uint64_t summonerId) {
  std::lock_guard lock(mutex_);
  machine_->nextDecliner = summonerId;
}

void DevTeamBuilderService::SetAfterEveryoneReady(
    std::function<void(DevTbdGameState& state)> next) {
  std::lock_guard lock(mutex_);
  machine_->afterEveryoneReady = std::move(next);
}

}  // namespace vek
