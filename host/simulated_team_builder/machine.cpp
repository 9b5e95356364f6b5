// The machine's core: the states it sends and how (pushed, or carried by a reply), the changes
// of phase and of session, the timers by kind, the methods of any phase, and the table that
// maps each method's name to its rule.
#include "host/simulated_team_builder/machine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace vek {
namespace team_builder_service_detail {

DevServiceReply MakeReply(std::string status, std::string payload,
                          std::optional<std::string> methodName) {
  DevServiceReply reply;
  reply.status = std::move(status);
  reply.payload = std::move(payload);
  reply.methodName = std::move(methodName);
  return reply;
}

std::optional<std::string> ReplyMethod(const DevServiceCall& call, const char* methodName) {
  if (call.methodForm) return std::nullopt;
  return std::string(methodName);
}

DevServiceReply InvalidContext() {
  return MakeReply(kInvalidContext, "", std::nullopt);
}

int64_t ElapsedMillis(double since, double now) {
  const double millis = std::floor((now - since) * 1000.0);
  if (!(millis > 0.0)) return 0;
  return millis < 9e15 ? static_cast<int64_t>(millis) : int64_t{9'000'000'000'000'000};
}

}  // namespace team_builder_service_detail

using namespace team_builder_service_detail;

std::string Machine::Commit(double now) {
  const bool hidesPremade =
      !options.premadeStateAfterMatchFound && !InPhase(kDraftPremade) && !InPhase(kMatchmaking);
  state.premadeState = hidesPremade ? std::nullopt : premade;
  if (state.matchmakingState.has_value()) {
    state.matchmakingState->timeInMatchmakingMillis = ElapsedMillis(searchStartedAt, now);
  }
  if (state.afkCheckState.has_value()) {
    const int64_t remaining = static_cast<int64_t>(state.afkCheckState->maxAfkMillis) -
                              ElapsedMillis(readyCheckStartedAt, now);
    state.afkCheckState->remainingAfkMillis =
        static_cast<int32_t>(std::clamp<int64_t>(remaining, 0, INT32_MAX));
  }
  if (InChampSelect()) {
    state.championSelectState->currentTotalTimeMillis = run->stepMillis;
    state.championSelectState->currentTimeRemainingMillis =
        std::max<int64_t>(0, run->stepMillis - ElapsedMillis(run->stepStartedAt, now));
  }
  return Send();
}

std::string Machine::Send() {
  state.counter = state.counter < INT32_MAX ? state.counter + 1 : INT32_MAX;
  return DevTbdGameStateJson(state);
}

Outcome Machine::Pushed(std::string json) {
  Outcome outcome;
  outcome.pushes.push_back({kGameStateMethod, std::move(json)});
  outcome.changed = true;
  return outcome;
}

Outcome Machine::Replied(const DevServiceCall& call, std::string json) {
  Outcome outcome;
  if (options.pushRepliedStates) outcome.pushes.push_back({kGameStateMethod, json});
  outcome.reply = MakeReply(kOk, std::move(json), ReplyMethod(call, kGameStateMethod));
  return outcome;
}

Outcome Machine::Answer(DevServiceReply reply) {
  Outcome outcome;
  outcome.reply = std::move(reply);
  return outcome;
}

void Machine::EnterPhase(const char* phase) {
  state.phaseName = phase;
  ++epoch;
  everyoneReady = false;
  // Only CHAMPION_SELECT carries a champion select.
  state.championSelectState.reset();
  run.reset();
}

void Machine::ForgetTransitionReasons() {
  if (premade.has_value()) {
    premade->backwardsTransitionReason.clear();
    premade->backwardsTransitionSlotIds.clear();
  }
  if (state.matchmakingState.has_value()) state.matchmakingState->backwardsTransitionReason.clear();
}

void Machine::StartSession(int32_t queueId, DevTbdPremadeState lobby) {
  state = DevTbdGameState{state.counter, "",           queueId,     std::nullopt,
                          std::nullopt,  std::nullopt, std::nullopt};
  premade = std::move(lobby);
  EnterPhase(kDraftPremade);
}

void Machine::EndSession() {
  state = DevTbdGameState{state.counter, "",           -1,          std::nullopt,
                          std::nullopt,  std::nullopt, std::nullopt};
  premade.reset();
  run.reset();
  ++epoch;
  everyoneReady = false;
}

Outcome Machine::OnTimer(int kind, uint64_t timerEpoch, int32_t argument, double now) {
  if (kind == kChampSelectDodge) {
    // Counted by champion select, not by step.
    if (!InChampSelect() || run->number != timerEpoch || !run->options.dodge) return Outcome{};
    return DodgeBy(run->options.dodge->summonerId, now);
  }
  if (timerEpoch != epoch) return Outcome{};  // the phase it was meant for is over
  switch (kind) {
    case kChampSelectStepEnd:
      return StepEnded(now);
    case kSimulatedActions:
      return SimulatedActions(now);
    case kTradeOffer:
      return TradeOffered(now);
    case kTradeAnswer:
      return TradeAnswered(argument, now);
    case kMatchFound:
      return MatchFound(now);
    case kReadyCheckAnswers:
      return ReadyCheckAnswers(now);
    case kReadyCheckTimeout:
      return ReadyCheckTimeout(now);
    default:
      return Outcome{};
  }
}

Outcome Machine::RetrieveFeatureToggles(const DevServiceCall& call, const Payload&, double) {
  return Answer(MakeReply(kOk, DevEnabledFeaturesJson(options.enabledFeatures),
                          ReplyMethod(call, kFeatureTogglesMethod)));
}

Outcome Machine::Quit(const DevServiceCall& call, const Payload&, double) {
  EndSession();
  return Answer(
      MakeReply(kOk, DevRemovedFromServiceJson("QUIT", "", {}), ReplyMethod(call, kRemovedMethod)));
}

Outcome Machine::RetrieveLatestTbdGameDto(const DevServiceCall& call, const Payload&, double) {
  return Answer(MakeReply(kOk, DevTbdGameStateJson(state), ReplyMethod(call, kGameStateMethod)));
}

const std::map<std::string, DevTeamBuilderService::Machine::Method>&
DevTeamBuilderService::Machine::Methods() {
  static const std::map<std::string, Method> methods{
      {"createDraftPremadeV1", &Machine::CreateDraftPremade},
      {"joinDraftPremadeV1", &Machine::JoinDraftPremade},
      {"retrieveFeatureToggles", &Machine::RetrieveFeatureToggles},
      {"specifyDraftPositionPreferencesV1", &Machine::SpecifyPositionPreferencesV1},
      {"specifyDraftPositionPreferencesV2", &Machine::SpecifyPositionPreferencesV2},
      {"kickPlayerV1", &Machine::KickPlayer},
      {"promoteToCaptainV1", &Machine::PromoteToCaptain},
      {"startMatchmakingV1", &Machine::StartMatchmaking},
      {"leaveMatchmakingV1", &Machine::LeaveMatchmaking},
      {"abandonQuitwardenLowPriorityQueueV1", &Machine::AbandonLowPriorityQueue},
      {"indicateAfkReadinessV1", &Machine::IndicateAfkReadiness},
      {"quitV2", &Machine::Quit},
      {"retrieveLatestTbdGameDtoV1", &Machine::RetrieveLatestTbdGameDto},
      {"acceptTradeV1", &Machine::AcceptTrade},
      {"declineTradeV1", &Machine::DeclineTrade},
      {"updateActionV1", &Machine::UpdateAction},
      {"rerollV1", &Machine::Reroll},
      {"activateBattleBoostV1", &Machine::ActivateBattleBoost},
      {"pickSpellsV1", &Machine::PickSpells},
      {"pickSkinV2", &Machine::PickSkin},
  };
  return methods;
}

}  // namespace vek
