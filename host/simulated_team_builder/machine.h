// The simulated team-builder service's state machine, shared by the files that simulate its
// parts: the premade and its players (premade.cpp), matchmaking and the ready check
// (matchmaking.cpp), champion select (champ_select.cpp, and champ_select_methods.cpp for the
// local player's methods in it) and scripted faults (faults.cpp); machine.cpp sends the states,
// changes phase, runs the timers and holds the table of methods. Only the service's own files
// include it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/dev_host.h"
#include "host/simulated_team_builder.h"
#include "host/simulated_team_builder/request_payload.h"
#include "host/team_builder_records.h"

namespace vek {
namespace team_builder_service_detail {

inline constexpr char kOk[] = "OK";
inline constexpr char kInvalidContext[] = "Error: INVALID_CONTEXT";
inline constexpr char kCallFailed[] = "callFailedV1";
inline constexpr char kGameStateMethod[] = "tbdGameDtoV1";
inline constexpr char kRemovedMethod[] = "removedFromServiceV1";
inline constexpr char kSentrelMethod[] = "sentrelRestrictedV2";
inline constexpr char kGameStartFailedMethod[] = "gameStartFailedV1";
inline constexpr char kQuitwardenMethod[] = "quitwardenLowPriorityQueueAbandonedV1";
inline constexpr char kFeatureTogglesMethod[] = "featureTogglesRetrieved";
inline constexpr char kMaxPremadeSizeViolated[] = "MAX_PREMADE_SIZE_VIOLATED";
inline constexpr char kAfkCheckFailed[] = "AFK_CHECK_FAILED";

inline constexpr char kDraftPremade[] = "DRAFT_PREMADE";
inline constexpr char kMatchmaking[] = "MATCHMAKING";
inline constexpr char kAfkCheck[] = "AFK_CHECK";
inline constexpr char kChampionSelect[] = "CHAMPION_SELECT";

inline constexpr char kPlanning[] = "PLANNING";
inline constexpr char kBanPick[] = "BAN_PICK";
inline constexpr char kFinalization[] = "FINALIZATION";
inline constexpr char kBan[] = "BAN";
inline constexpr char kPick[] = "PICK";
inline constexpr char kAvailable[] = "AVAILABLE";
inline constexpr char kReceived[] = "RECEIVED";
inline constexpr char kSent[] = "SENT";
inline constexpr char kPlayerLeftChampSelect[] = "PLAYER_LEFT_CHAMPION_SELECT";
inline constexpr char kPremadeCreatedByParties[] = "PREMADE_CREATED_BY_PARTIES";

enum TimerKind : int {
  kMatchFound,
  kReadyCheckAnswers,
  kReadyCheckTimeout,
  kChampSelectStepEnd,
  kSimulatedActions,
  kTradeOffer,
  kTradeAnswer,
  kChampSelectDodge,
};

inline constexpr const char* kTimerLabels[] = {
    "teambuilder-draft match found",         "teambuilder-draft ready check answers",
    "teambuilder-draft ready check timeout", "teambuilder-draft champion select step end",
    "teambuilder-draft simulated actions",   "teambuilder-draft trade offer",
    "teambuilder-draft trade answer",        "teambuilder-draft champion select dodge"};

DevServiceReply MakeReply(std::string status, std::string payload,
                          std::optional<std::string> methodName);
// A method-form reply only reaches the caller under its callback name.
std::optional<std::string> ReplyMethod(const DevServiceCall& call, const char* methodName);
DevServiceReply InvalidContext();
int64_t ElapsedMillis(double since, double now);

}  // namespace team_builder_service_detail

struct DevTeamBuilderService::Outcome {
  struct Push {
    std::string methodName;
    std::string payload;
  };
  struct Timer {
    double seconds;
    int kind;
    uint64_t epoch;
    int32_t argument = 0;
  };

  std::optional<DevServiceReply> reply;
  std::vector<Push> pushes;
  std::vector<Timer> timers;
  bool changed = false;  // for test actions: whether the service's state changed
  bool gameStarted = false;

  void Append(Outcome&& later) {
    for (Push& push : later.pushes) pushes.push_back(std::move(push));
    for (const Timer& timer : later.timers) timers.push_back(timer);
    changed = changed || later.changed;
    gameStarted = gameStarted || later.gameStarted;
  }
};

// The service's state and rules; every member runs under the service's mutex and only
// describes what to send, never sends itself.
struct DevTeamBuilderService::Machine {
  struct OpenPremade {
    int32_t queueId;
    std::vector<DevTeamBuilderPlayer> members;
  };

  // A champion select in progress: the step the service is in. The state itself is
  // state.championSelectState, so that the test's changes carry on.
  struct ChampSelectRun {
    enum class Step { kPlanning, kActionSet, kCeremony, kFinalization };

    // Declared, so that the optional below sees a default constructor before the enclosing
    // class is complete (some compilers judge it from the member initialisers otherwise).
    ChampSelectRun() {}

    DevChampSelectOptions options;
    uint32_t number = 0;  // the service's n-th champion select
    Step step = Step::kPlanning;
    int32_t setIndex = -1;    // the set acting, or the last one done
    int32_t pendingSet = -1;  // during a ceremony: the set (or the end) it precedes
    double stepStartedAt = 0.0;
    int64_t stepMillis = 0;
    size_t simulatedBans = 0;
  };

  explicit Machine(const DevTeamBuilderOptions& options)
      : options(options), champSelectOptions(options.champSelect) {
    state.counter = options.firstCounter - 1;
  }

  const DevTeamBuilderOptions& options;
  DevTbdGameState state;  // as last sent
  // The lobby while in a session, also while the states sent leave it out.
  std::optional<DevTbdPremadeState> premade;
  uint64_t epoch = 0;  // rises with every change of phase: timers of an earlier phase lapse
  uint32_t premadesCreated = 0;
  std::map<std::string, OpenPremade> openPremades;
  double searchStartedAt = 0.0;
  double readyCheckStartedAt = 0.0;
  bool localAccepted = false;
  bool membersAccepted = false;
  bool everyoneReady = false;
  std::optional<uint64_t> nextDecliner;
  std::function<void(DevTbdGameState&)> afterEveryoneReady;
  std::optional<DevChampSelectOptions> champSelectOptions;  // for the next champion select
  std::optional<ChampSelectRun> run;
  uint32_t champSelectsStarted = 0;
  uint32_t gamesStarted = 0;
  std::map<std::string, std::deque<DevTeamBuilderFault>> nextFaults;
  std::map<std::string, DevTeamBuilderFault> alwaysFaults;

  using Payload = team_builder_service_detail::Payload;
  using Method = Outcome (Machine::*)(const DevServiceCall&, const Payload&, double now);
  static const std::map<std::string, Method>& Methods();

  bool InSession() const { return !state.phaseName.empty(); }
  bool InPhase(const char* phase) const { return state.phaseName == phase; }
  bool LocalIsCaptain() const {
    return premade.has_value() && premade->captainSlotId == premade->localPlayerSlotId;
  }
  DevTbdSlot* LocalSlot() {
    if (!premade.has_value()) return nullptr;
    for (DevTbdSlot& slot : premade->draftSlots) {
      if (slot.slotId == premade->localPlayerSlotId) return &slot;
    }
    return nullptr;
  }

  bool InChampSelect() const;
  DevTbdChampionSelectState& Cs() { return *state.championSelectState; }
  DevTbdCell* LocalCell() { return Cs().FindCell(Cs().localPlayerCellId); }

  // --- Sending states, changes of phase, timers (machine.cpp).

  // The state of the session model with the next counter: the text that goes out.
  std::string Commit(double now);
  // The state exactly as it stands, with the next counter.
  std::string Send();
  // A change pushed on the service's own.
  Outcome Pushed(std::string json);
  // A change that the call's reply carries, pushed after it as well when so configured.
  Outcome Replied(const DevServiceCall& call, std::string json);
  static Outcome Answer(DevServiceReply reply);
  void EnterPhase(const char* phase);
  // A backwards-transition reason is told once: the next change no longer carries it.
  void ForgetTransitionReasons();
  void StartSession(int32_t queueId, DevTbdPremadeState lobby);
  void EndSession();
  Outcome OnTimer(int kind, uint64_t timerEpoch, int32_t argument, double now);
  Outcome RetrieveFeatureToggles(const DevServiceCall& call, const Payload&, double);
  Outcome Quit(const DevServiceCall& call, const Payload&, double);
  Outcome RetrieveLatestTbdGameDto(const DevServiceCall& call, const Payload&, double);

  // --- The premade and its players (premade.cpp).

  DevTbdPremadeState NewPremade(std::string draftPremadeId);
  Outcome CreateDraftPremade(const DevServiceCall& call, const Payload& payload, double now);
  Outcome JoinDraftPremade(const DevServiceCall& call, const Payload& payload, double now);
  Outcome SpecifyPositionPreferences(const DevServiceCall& call, const Payload& payload, double now,
                                     bool withExclusion);
  Outcome SpecifyPositionPreferencesV1(const DevServiceCall& call, const Payload& payload,
                                       double now);
  Outcome SpecifyPositionPreferencesV2(const DevServiceCall& call, const Payload& payload,
                                       double now);
  // The captain's slot action on another slot: kick (removes it) or promote.
  Outcome CaptainAction(const DevServiceCall& call, const Payload& payload, double now, bool kick);
  Outcome KickPlayer(const DevServiceCall& call, const Payload& payload, double now);
  Outcome PromoteToCaptain(const DevServiceCall& call, const Payload& payload, double now);

  // --- Matchmaking and the ready check (matchmaking.cpp).

  Outcome StartSearch(double now, std::string backwardsTransitionReason);
  // Back in the lobby because the players of these slots did not accept.
  void FailReadyCheck(std::vector<int32_t> slotIds);
  std::vector<int32_t> MemberSlotIds() const;
  // Everyone accepted: the champion select and what the test set up follow, else the state
  // stays.
  Outcome CompleteReadyCheck(double now);
  Outcome MatchFound(double now);
  Outcome ReadyCheckAnswers(double now);
  Outcome ReadyCheckTimeout(double now);
  Outcome StartMatchmaking(const DevServiceCall& call, const Payload&, double now);
  Outcome LeaveMatchmaking(const DevServiceCall& call, const Payload&, double now);
  Outcome AbandonLowPriorityQueue(const DevServiceCall& call, const Payload&, double now);
  Outcome IndicateAfkReadiness(const DevServiceCall& call, const Payload& payload, double now);

  // --- Champion select (champ_select.cpp).

  static DevTbdCell CellOf(int32_t cellId, std::string summonerName, uint64_t summonerId);
  DevTbdCells CellsOfTeams() const;
  static std::vector<std::vector<DevTbdAction>> ActionSets(bool bans);
  void BeginChampSelect(const DevChampSelectOptions& csOptions, double now);
  void EnterStep(ChampSelectRun::Step step, int32_t setIndex, int64_t millis, double now);
  // The ceremonies before set index, if any, else that set, else FINALIZATION.
  void StartSetOrCeremony(int32_t index, double now);
  void EnterFinalization(double now);
  bool SetComplete(int32_t index);
  // The step after the current one.
  void AdvanceStep(double now);
  // Moves past action sets that are complete already (or empty).
  void SkipCompletedSets(double now);
  // The timers of the step just entered.
  std::vector<Outcome::Timer> StepTimers() const;
  bool Banned(int32_t championId);
  bool PickedByAnother(int32_t championId, int32_t cellId);
  bool Disabled(int32_t championId) const;
  // Whether the local player may pick the champion now.
  bool LocalMayPick(int32_t championId, int32_t cellId);
  int32_t FirstLocalPick(int32_t cellId, int32_t except = 0);
  void CompleteAction(DevTbdAction& action);
  // The simulated players of the current set act; with timeUp the local player's open
  // actions complete as they stand too. Answers whether any action completed.
  bool CompleteOpenActions(bool timeUp);
  int32_t SimulatedPick(int32_t cellId);
  // The state after the current step's set changed: the next step when it is complete.
  Outcome MoveOn(double now);
  Outcome StartGame();
  Outcome StepEnded(double now);
  Outcome SimulatedActions(double now);
  void SwapChampions(int32_t cellId);
  Outcome TradeOffered(double now);
  Outcome TradeAnswered(int32_t tradeId, double now);
  Outcome DodgeBy(uint64_t summonerId, double now);

  // --- The local player's champion-select methods; each answers the state that results
  // (champ_select_methods.cpp).

  // The call's reply with the state, and the timers of a step it entered.
  Outcome RepliedMoving(const DevServiceCall& call, double now);
  // Accepts a trade offered to the local player (the champions swap), or asks for one.
  Outcome AcceptTrade(const DevServiceCall& call, const Payload& payload, double now);
  // Declines a trade offered, or cancels one asked for.
  Outcome DeclineTrade(const DevServiceCall& call, const Payload& payload, double now);
  // A hover or the completion of one of the local player's actions; an action of a later set
  // (or any during PLANNING) only takes the hover.
  Outcome UpdateAction(const DevServiceCall& call, const Payload& payload, double now);
  Outcome Reroll(const DevServiceCall& call, const Payload&, double now);
  Outcome ActivateBattleBoost(const DevServiceCall& call, const Payload&, double now);
  Outcome PickSpells(const DevServiceCall& call, const Payload& payload, double now);
  // Skin 0 is the champion's base skin; any other must be owned or unlocked by the boost.
  Outcome PickSkin(const DevServiceCall& call, const Payload& payload, double now);

  // --- A call: its scripted fault, else the method (faults.cpp).

  Outcome Call(const DevServiceCall& call, double now);
};

namespace team_builder_service_detail {
using Machine = DevTeamBuilderService::Machine;
using Outcome = DevTeamBuilderService::Outcome;
}  // namespace team_builder_service_detail

template <typename ChangeFunction>
DevTeamBuilderService::ChangeResult DevTeamBuilderService::Change(ChangeFunction&& change) {
  Outcome outcome;
  {
    std::lock_guard lock(mutex_);
    const double now = host_ != nullptr ? host_->Now() : 0.0;
    outcome = change(*machine_, now);
  }
  const bool changed = outcome.changed;
  const bool delivered = Dispatch(std::move(outcome), false);
  return {changed, delivered};
}

}  // namespace vek
