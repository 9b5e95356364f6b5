/*
 * Simulates the team-builder service behind the login proxy as a state machine that goes from
 * lobby through search, ready check and champion select to the game start. Calls, timers and the
 * test actions that use Change lock the service's mutex, run a Machine member that alters the
 * state and describes the consequences in an Outcome, then unlock and pass it to Dispatch, which
 * posts timers and sends pushes. Nothing is therefore sent while the lock is held. Timers carry an
 * epoch or a champion-select number, by which a stale one is recognised and ignored. Attach has to
 * come first, because without a host Dispatch drops the Outcome's timers and pushes.
 */
#include "host/simulated_team_builder.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include "host/dev_host.h"

namespace vek {
namespace {

constexpr char kOk[] = "OK";
constexpr char kInvalidContext[] = "Error: INVALID_CONTEXT";
constexpr char kCallFailed[] = "callFailedV1";
constexpr char kGameStateMethod[] = "tbdGameDtoV1";
constexpr char kRemovedMethod[] = "removedFromServiceV1";
constexpr char kSentrelMethod[] = "sentrelRestrictedV2";
constexpr char kGameStartFailedMethod[] = "gameStartFailedV1";
constexpr char kQuitwardenMethod[] = "quitwardenLowPriorityQueueAbandonedV1";
constexpr char kFeatureTogglesMethod[] = "featureTogglesRetrieved";
constexpr char kMaxPremadeSizeViolated[] = "MAX_PREMADE_SIZE_VIOLATED";
constexpr char kAfkCheckFailed[] = "AFK_CHECK_FAILED";

// The phases in the order a session passes through them. A failed ready check or a dodge leads
// back to DRAFT_PREMADE, a decline on the other team back to MATCHMAKING.
constexpr char kDraftPremade[] = "DRAFT_PREMADE";
constexpr char kMatchmaking[] = "MATCHMAKING";
constexpr char kAfkCheck[] = "AFK_CHECK";
constexpr char kChampionSelect[] = "CHAMPION_SELECT";

constexpr char kPlanning[] = "PLANNING";
constexpr char kBanPick[] = "BAN_PICK";
constexpr char kFinalization[] = "FINALIZATION";
constexpr char kBan[] = "BAN";
constexpr char kPick[] = "PICK";
// The states of a trade: AVAILABLE until either side asks, RECEIVED once the ally has offered,
// SENT once the local player has asked.
constexpr char kAvailable[] = "AVAILABLE";
constexpr char kReceived[] = "RECEIVED";
constexpr char kSent[] = "SENT";
constexpr char kPlayerLeftChampSelect[] = "PLAYER_LEFT_CHAMPION_SELECT";
constexpr char kPremadeCreatedByParties[] = "PREMADE_CREATED_BY_PARTIES";

constexpr int32_t kMaxPremadeSize = 5;

// Cells 0 to 4 are the allied team, 5 to 9 the enemy team. A premade's slot ids double as allied
// cell ids, so this has to agree with kMaxPremadeSize.
constexpr int32_t kCellsPerTeam = 5;
// Players invented to fill a cell get this base plus their cell id: cell 7 becomes summoner 3007.
constexpr uint64_t kFillerSummonerIdBase = 3000;

// The values index kTimerLabels, so a new kind needs a label at the same position there.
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

constexpr const char* kTimerLabels[] = {
    "teambuilder-draft match found",         "teambuilder-draft ready check answers",
    "teambuilder-draft ready check timeout", "teambuilder-draft champion select step end",
    "teambuilder-draft simulated actions",   "teambuilder-draft trade offer",
    "teambuilder-draft trade answer",        "teambuilder-draft champion select dodge"};

// The members of a request payload; a payload that is not a JSON object has none.
class Payload {
 public:
  explicit Payload(const std::string& text) {
    // The plugin's payloads are flat; the iterative parse keeps any input off the stack.
    document_.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
  }

  std::string Text(const char* name) const {
    const rapidjson::Value* value = Find(name);
    return value != nullptr && value->IsString()
               ? std::string(value->GetString(), value->GetStringLength())
               : std::string();
  }
  // Only an integral JSON number counts: the text "3" and the fraction 3.5 both give nullopt, as
  // does a missing member.
  std::optional<int64_t> Integer(const char* name) const {
    const rapidjson::Value* value = Find(name);
    if (value == nullptr || !value->IsInt64()) return std::nullopt;
    return value->GetInt64();
  }
  // An integer member that fits int32.
  std::optional<int32_t> Int32(const char* name) const {
    const std::optional<int64_t> value = Integer(name);
    if (!value.has_value() || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(*value);
  }
  std::optional<bool> Flag(const char* name) const {
    const rapidjson::Value* value = Find(name);
    if (value == nullptr || !value->IsBool()) return std::nullopt;
    return value->GetBool();
  }

 private:
  const rapidjson::Value* Find(const char* name) const {
    // FindMember may only be used on an object, so both tests come first. A broken payload then
    // looks to the getters like one without members.
    if (document_.HasParseError() || !document_.IsObject()) return nullptr;
    auto member = document_.FindMember(name);
    return member != document_.MemberEnd() ? &member->value : nullptr;
  }

  rapidjson::Document document_;
};

DevServiceReply MakeReply(std::string status, std::string payload,
                          std::optional<std::string> methodName) {
  DevServiceReply reply;
  reply.status = std::move(status);
  reply.payload = std::move(payload);
  reply.methodName = std::move(methodName);
  return reply;
}

// A method-form reply only reaches the caller under its callback name.
std::optional<std::string> ReplyMethod(const DevServiceCall& call, const char* methodName) {
  // With nullopt, DevSimulatedLogin::Reply falls back to the callback name of the call.
  if (call.methodForm) return std::nullopt;
  return std::string(methodName);
}

// The common refusal of a call that does not suit the current phase or carries unusable arguments.
// It sets no method name, so it goes out under the call's own method or callback name.
DevServiceReply InvalidContext() {
  return MakeReply(kInvalidContext, "", std::nullopt);
}

DevTbdSlot SlotOf(const DevTeamBuilderPlayer& player, int32_t slotId) {
  DevTbdSlot slot;
  slot.slotId = slotId;
  slot.summonerName = player.summonerName;
  slot.summonerId = player.summonerId;
  slot.draftPositionPreferences = player.positionPreferences;
  return slot;
}

// The lowest slot id no member holds, or -1 when the premade is full.
int32_t FreeSlotId(const DevTbdPremadeState& premade) {
  // Gaps are filled first: with slots 0, 1 and 3 taken the result is 2, so a slot freed by a kick
  // is given out again.
  for (int32_t slotId = 0; slotId < kMaxPremadeSize; ++slotId) {
    if (premade.FindSlot(slotId) == nullptr) return slotId;
  }
  return -1;
}

int64_t ElapsedMillis(double since, double now) {
  const double millis = std::floor((now - since) * 1000.0);
  // Written as a negated comparison so that NaN ends up as 0 along with negative spans. The cap
  // below keeps the conversion to int64 in range; 1.0 to 2.5 seconds gives 1500.
  if (!(millis > 0.0)) return 0;
  return millis < 9e15 ? static_cast<int64_t>(millis) : int64_t{9'000'000'000'000'000};
}

}  // namespace

// What one run of the machine wants done once the mutex is free: a reply to the call, pushes in
// sending order and timers to post. An empty one does nothing, and for a call it also means that
// no answer is sent.
struct DevTeamBuilderService::Outcome {
  struct Push {
    std::string methodName;
    std::string payload;
  };
  struct Timer {
    double seconds;
    int kind;
    // The machine's epoch when the timer was made, except for kChampSelectDodge, which stores the
    // champion select's number here.
    uint64_t epoch;
    int32_t argument = 0;
  };

  std::optional<DevServiceReply> reply;
  std::vector<Push> pushes;
  std::vector<Timer> timers;
  bool changed = false;  // for test actions: whether the service's state changed
  // Tells Dispatch to run the test's game-start function.
  bool gameStarted = false;

  // Puts the later pushes behind the ones already here, which keeps the sending order. A reply in
  // the later outcome is not taken over.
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
  // A lobby of other players that waits to be joined. Joining it takes it off the list, so it can
  // be joined once.
  struct OpenPremade {
    int32_t queueId;
    std::vector<DevTeamBuilderPlayer> members;
  };

  // A champion select in progress: the step the service is in. The state itself is
  // state.championSelectState, so that the test's changes carry on.
  struct ChampSelectRun {
    // PLANNING comes first if it has any time, then the action sets, each behind its ceremonies if
    // it has some, then FINALIZATION, whose end starts the game.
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
    // Index of the next simulated ban in options.bannedChampionIds; once past its end, simulated
    // players ban champion 0.
    size_t simulatedBans = 0;
  };

  explicit Machine(const DevTeamBuilderOptions& options)
      : options(options), champSelectOptions(options.champSelect) {
    // Send counts up before it writes the state, so starting one lower makes the first state sent
    // carry firstCounter itself.
    state.counter = options.firstCounter - 1;
  }

  // Held by reference, so the options passed in must outlive the machine.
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
  // Used up by the answers of the next ready check. Id 0, or one that is not in the premade,
  // stands for a player of the other team.
  std::optional<uint64_t> nextDecliner;
  // Runs on the live state while the service's mutex is held, so a locking member of the service
  // called from it would take the same mutex again.
  std::function<void(DevTbdGameState&)> afterEveryoneReady;
  // Not cleared by use: each later ready check starts a champion select from it too, until
  // SetChampSelect replaces it.
  std::optional<DevChampSelectOptions> champSelectOptions;  // for the next champion select
  std::optional<ChampSelectRun> run;
  uint32_t champSelectsStarted = 0;
  uint32_t gamesStarted = 0;
  // One queue per method, used up one call at a time and looked at before alwaysFaults.
  std::map<std::string, std::deque<DevTeamBuilderFault>> nextFaults;
  std::map<std::string, DevTeamBuilderFault> alwaysFaults;

  using Method = Outcome (Machine::*)(const DevServiceCall&, const Payload&, double now);
  static const std::map<std::string, Method>& Methods();

  // An empty phase name stands for no session; EndSession leaves the state that way.
  bool InSession() const { return !state.phaseName.empty(); }
  bool InPhase(const char* phase) const { return state.phaseName == phase; }
  bool LocalIsCaptain() const {
    return premade.has_value() && premade->captainSlotId == premade->localPlayerSlotId;
  }
  // Points into the premade's slot list, so the pointer must not be used after a slot was added or
  // removed.
  DevTbdSlot* LocalSlot() {
    if (!premade.has_value()) return nullptr;
    for (DevTbdSlot& slot : premade->draftSlots) {
      if (slot.slotId == premade->localPlayerSlotId) return &slot;
    }
    return nullptr;
  }

  // --- Sending states.

  // The state of the session model with the next counter: the text that goes out.
  std::string Commit(double now) {
    // With the option off, states from AFK_CHECK on leave the lobby out. The premade member still
    // holds it, so it reappears when the session falls back to the lobby or the search.
    const bool hidesPremade =
        !options.premadeStateAfterMatchFound && !InPhase(kDraftPremade) && !InPhase(kMatchmaking);
    state.premadeState = hidesPremade ? std::nullopt : premade;
    if (state.matchmakingState.has_value()) {
      state.matchmakingState->timeInMatchmakingMillis = ElapsedMillis(searchStartedAt, now);
    }
    if (state.afkCheckState.has_value()) {
      // With 10000 ms allowed and 2.5 seconds gone, 7500 ms remain. The clamp below stops at 0
      // when the commit comes after the deadline.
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

  // The state exactly as it stands, with the next counter.
  std::string Send() {
    // The counter stays at INT32_MAX instead of overflowing. Unlike Commit, this rewrites neither
    // the lobby nor the running times, so values a test sets through Update go out unchanged.
    state.counter = state.counter < INT32_MAX ? state.counter + 1 : INT32_MAX;
    return DevTbdGameStateJson(state);
  }

  // A change pushed on the service's own.
  Outcome Pushed(std::string json) {
    Outcome outcome;
    outcome.pushes.push_back({kGameStateMethod, std::move(json)});
    outcome.changed = true;
    return outcome;
  }

  // A change that the call's reply carries, pushed after it as well when so configured.
  Outcome Replied(const DevServiceCall& call, std::string json) {
    Outcome outcome;
    // Copied here because the reply takes the text by move afterwards. Both therefore carry the
    // same counter.
    if (options.pushRepliedStates) outcome.pushes.push_back({kGameStateMethod, json});
    outcome.reply = MakeReply(kOk, std::move(json), ReplyMethod(call, kGameStateMethod));
    return outcome;
  }

  static Outcome Answer(DevServiceReply reply) {
    Outcome outcome;
    outcome.reply = std::move(reply);
    return outcome;
  }

  // --- Changes of the session model (callers commit).

  void EnterPhase(const char* phase) {
    state.phaseName = phase;
    ++epoch;
    everyoneReady = false;
    // Only CHAMPION_SELECT carries a champion select.
    state.championSelectState.reset();
    run.reset();
  }

  // A backwards-transition reason is told once: the next change no longer carries it.
  void ForgetTransitionReasons() {
    // The reasons sit in two places: in the lobby after a fall back to DRAFT_PREMADE, in the
    // matchmaking state after a fall back to the search.
    if (premade.has_value()) {
      premade->backwardsTransitionReason.clear();
      premade->backwardsTransitionSlotIds.clear();
    }
    if (state.matchmakingState.has_value())
      state.matchmakingState->backwardsTransitionReason.clear();
  }

  // A lobby without slots: the caller adds the members and sets localPlayerSlotId. Slot 0 starts
  // as captain, which is the local player after a create and the first listed member after a join.
  DevTbdPremadeState NewPremade(std::string draftPremadeId) {
    DevTbdPremadeState created;
    created.draftPremadeId = std::move(draftPremadeId);
    created.premadeChatRoomId = "premade-room-" + created.draftPremadeId;
    created.playableDraftPositions = options.playableDraftPositions;
    created.captainSlotId = 0;
    return created;
  }

  void StartSession(int32_t queueId, DevTbdPremadeState lobby) {
    // The counter is the one value carried over, so a new session goes on counting where the last
    // one stopped.
    state = DevTbdGameState{state.counter, "",           queueId,     std::nullopt,
                            std::nullopt,  std::nullopt, std::nullopt};
    premade = std::move(lobby);
    EnterPhase(kDraftPremade);
  }

  void EndSession() {
    state = DevTbdGameState{state.counter, "",           -1,          std::nullopt,
                            std::nullopt,  std::nullopt, std::nullopt};
    premade.reset();
    run.reset();
    // Raised here as well, so that a search or step timer of this session lapses and does not act
    // on the next one.
    ++epoch;
    everyoneReady = false;
  }

  // Enters the search and leaves the commit to the caller. The outcome holds at most the
  // match-found timer; a negative matchFoundSeconds posts none, and the search then lasts until
  // FindMatch or a call ends it.
  Outcome StartSearch(double now, std::string backwardsTransitionReason) {
    EnterPhase(kMatchmaking);
    searchStartedAt = now;
    state.afkCheckState.reset();
    state.matchmakingState = DevTbdMatchmakingState{options.estimatedMatchmakingTimeMillis, 0,
                                                    std::move(backwardsTransitionReason)};
    Outcome outcome;
    if (options.matchFoundSeconds >= 0.0) {
      // The epoch is read after EnterPhase has raised it, which ties the timer to this search and
      // not to the phase before.
      outcome.timers.push_back({options.matchFoundSeconds, kMatchFound, epoch});
    }
    return outcome;
  }

  // Back in the lobby because the players of these slots did not accept.
  void FailReadyCheck(std::vector<int32_t> slotIds) {
    EnterPhase(kDraftPremade);
    state.afkCheckState.reset();
    state.matchmakingState.reset();
    if (premade.has_value()) {
      // Written into the lobby, from which the next Commit copies it into the state.
      // ForgetTransitionReasons removes it at the change after that.
      premade->backwardsTransitionReason = kAfkCheckFailed;
      premade->backwardsTransitionSlotIds = std::move(slotIds);
    }
  }

  std::vector<int32_t> MemberSlotIds() const {
    std::vector<int32_t> slotIds;
    if (!premade.has_value()) return slotIds;
    for (const DevTbdSlot& slot : premade->draftSlots) {
      // The local player's answer is tracked on its own in localAccepted, so that slot is left out
      // here.
      if (slot.slotId != premade->localPlayerSlotId) slotIds.push_back(slot.slotId);
    }
    return slotIds;
  }

  // Everyone accepted: the champion select and what the test set up follow, else the state
  // stays.
  Outcome CompleteReadyCheck(double now) {
    // Set before anything else, because with nothing to follow the phase and its epoch stay as
    // they are; the ready-check timeout then still fires and is stopped by this flag.
    everyoneReady = true;
    if (!champSelectOptions.has_value() && !afterEveryoneReady) return Outcome{};
    if (champSelectOptions.has_value()) BeginChampSelect(*champSelectOptions, now);
    // Comes after the champion select has been built, so the test's function can alter it,
    // complete actions in it or remove it before the first state goes out.
    if (afterEveryoneReady) afterEveryoneReady(state);
    // Raised after the test's function so that the ready-check timeout lapses, and before
    // StepTimers, which stamps the current value on its timers.
    ++epoch;
    if (!InChampSelect()) {
      // The function may have moved the state to another phase or dropped the champion select; the
      // run that belonged to it must then go too.
      run.reset();
      return Pushed(Commit(now));
    }
    SkipCompletedSets(now);  // the test may have completed sets already
    Outcome outcome = Pushed(Commit(now));
    outcome.timers = StepTimers();
    if (run->options.dodge.has_value()) {
      // Keyed by the champion select's number, since the epoch rises at each step and a dodge may
      // be due several steps later.
      outcome.timers.push_back(
          {std::max(0.0, run->options.dodge->afterSeconds), kChampSelectDodge, run->number});
    }
    return outcome;
  }

  // --- Champion select.

  bool InChampSelect() const {
    // All three are needed, as a test's Update can change the phase or drop the state while run is
    // still set. Cs() and the uses of run rely on this test having been made.
    return run.has_value() && InPhase(kChampionSelect) && state.championSelectState.has_value();
  }
  DevTbdChampionSelectState& Cs() { return *state.championSelectState; }
  DevTbdCell* LocalCell() { return Cs().FindCell(Cs().localPlayerCellId); }

  static DevTbdCell CellOf(int32_t cellId, std::string summonerName, uint64_t summonerId) {
    DevTbdCell cell;
    cell.teamId = cellId < kCellsPerTeam ? 1 : 2;
    cell.cellId = cellId;
    cell.summonerName = std::move(summonerName);
    cell.summonerId = summonerId;
    // Defaults for each cell; BeginChampSelect replaces them in the local player's cell.
    cell.spell1Id = 4;
    cell.spell2Id = 7;
    return cell;
  }

  DevTbdCells CellsOfTeams() const {
    DevTbdCells cells;
    for (int32_t cellId = 0; cellId < kCellsPerTeam; ++cellId) {
      // A premade slot fills the cell of the same number and a gap gets an invented ally: a
      // premade in slots 0 and 2 is joined by Ally1, Ally3 and Ally4.
      const DevTbdSlot* slot = premade.has_value() ? premade->FindSlot(cellId) : nullptr;
      cells.alliedTeam.push_back(
          slot != nullptr ? CellOf(cellId, slot->summonerName, slot->summonerId)
                          : CellOf(cellId, "Ally" + std::to_string(cellId),
                                   kFillerSummonerIdBase + static_cast<uint64_t>(cellId)));
    }
    for (int32_t cellId = kCellsPerTeam; cellId < 2 * kCellsPerTeam; ++cellId) {
      cells.enemyTeam.push_back(CellOf(cellId, "Enemy" + std::to_string(cellId),
                                       kFillerSummonerIdBase + static_cast<uint64_t>(cellId)));
    }
    return cells;
  }

  // Builds the turn order: an optional set in which all ten cells ban, then six pick sets of 1, 2,
  // 2, 2, 2 and 1 cells. Action ids count from 1 across the sets, so with bans cell 0 bans with
  // action 1 and picks with action 11; without bans it picks with action 1.
  static std::vector<std::vector<DevTbdAction>> ActionSets(bool bans) {
    std::vector<std::vector<int32_t>> actors;
    if (bans) actors.push_back({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Sets below this index are bans: it is 1 with bans and 0 without.
    const size_t firstPick = actors.size();
    for (std::vector<int32_t> picks :
         {std::vector<int32_t>{0}, {5, 6}, {1, 2}, {7, 8}, {3, 4}, {9}}) {
      actors.push_back(std::move(picks));
    }
    std::vector<std::vector<DevTbdAction>> sets;
    int32_t actionId = 1;
    for (size_t index = 0; index < actors.size(); ++index) {
      std::vector<DevTbdAction> set;
      for (int32_t actor : actors[index]) {
        DevTbdAction action;
        action.actionId = actionId++;
        action.actorCellId = actor;
        action.type = index < firstPick ? kBan : kPick;
        set.push_back(std::move(action));
      }
      sets.push_back(std::move(set));
    }
    return sets;
  }

  // Builds the run and the state of a new champion select and enters its first step, but commits
  // nothing. CompleteReadyCheck does that once the test's function has had its turn.
  void BeginChampSelect(const DevChampSelectOptions& csOptions, double now) {
    ForgetTransitionReasons();
    // Set directly and not through EnterPhase, which would clear everyoneReady; the epoch is
    // raised by EnterStep below.
    state.phaseName = kChampionSelect;
    state.afkCheckState.reset();
    state.matchmakingState.reset();
    run.emplace();
    // A copy, so a later SetChampSelect affects the next champion select and not the one in
    // progress.
    run->options = csOptions;
    run->number = ++champSelectsStarted;

    DevTbdChampionSelectState cs;
    // Without a configured id the teams are called team-1, team-2 and so on, which gives each
    // champion select its own chat room name.
    cs.teamId = csOptions.teamId.empty() ? "team-" + std::to_string(run->number) : csOptions.teamId;
    cs.teamChatRoomId = "room-" + cs.teamId;
    cs.actionSetList = ActionSets(csOptions.bans);
    if (csOptions.ceremonies) {
      // Set 0 holds the bans, so key "1" places this reveal between the bans and the first pick.
      if (csOptions.bans)
        cs.ceremoniesByActionSetIndex["1"] = {{"BAN_REVEAL", csOptions.ceremonyMillis}};
      // The key one past the last set, "7" with bans and "6" without, places these ceremonies
      // before FINALIZATION.
      cs.ceremoniesByActionSetIndex[std::to_string(cs.actionSetList.size())] = {
          {"TEAM_REVEAL", csOptions.ceremonyMillis}, {"SKIN_REVEAL", csOptions.ceremonyMillis}};
    }
    cs.cells = CellsOfTeams();
    cs.localPlayerCellId = premade.has_value() ? premade->localPlayerSlotId : 0;
    cs.allowOptingOutOfBanning = csOptions.allowOptingOutOfBanning;
    cs.rerollState = csOptions.reroll;
    cs.battleBoostState.allowBattleBoost = csOptions.allowBattleBoost;
    cs.battleBoostState.cost = csOptions.boostCost;
    state.championSelectState = std::move(cs);
    // LocalCell reads the state inside the machine, so this has to wait until cs has been moved
    // there. Initial spells missing from the inventory become 0.
    if (DevTbdCell* local = LocalCell(); local != nullptr) {
      const std::vector<int32_t>& spells = options.inventory.initialSpellIds;
      local->spell1Id = spells.size() > 0 ? spells[0] : 0;
      local->spell2Id = spells.size() > 1 ? spells[1] : 0;
    }
    // A planning time of zero or less skips PLANNING and goes straight to set 0, or to its
    // ceremonies if a set 0 entry exists.
    if (csOptions.planningMillis > 0) {
      EnterStep(ChampSelectRun::Step::kPlanning, -1, csOptions.planningMillis, now);
    } else {
      StartSetOrCeremony(0, now);
    }
  }

  // Makes the step current and starts its clock. Callers fetch the timers with StepTimers
  // afterwards, since these have to carry the epoch raised here. Negative durations count as zero.
  void EnterStep(ChampSelectRun::Step step, int32_t setIndex, int64_t millis, double now) {
    ++epoch;  // the last step's timers lapse
    run->step = step;
    run->stepStartedAt = now;
    run->stepMillis = std::max<int64_t>(0, millis);
    DevTbdChampionSelectState& cs = Cs();
    switch (step) {
      case ChampSelectRun::Step::kPlanning:
        cs.subphase = kPlanning;
        break;
      case ChampSelectRun::Step::kActionSet:
      // A ceremony has no subphase of its own and shows as BAN_PICK.
      case ChampSelectRun::Step::kCeremony:
        cs.subphase = kBanPick;
        break;
      case ChampSelectRun::Step::kFinalization:
        cs.subphase = kFinalization;
        break;
    }
    // A ceremony keeps the index of the set before it, so the state goes on naming the set just
    // done, or -1 if none has acted yet.
    if (step != ChampSelectRun::Step::kCeremony) run->setIndex = setIndex;
    cs.currentActionSetIndex = run->setIndex;
  }

  // The ceremonies before set index, if any, else that set, else FINALIZATION.
  void StartSetOrCeremony(int32_t index, double now) {
    DevTbdChampionSelectState& cs = Cs();
    auto ceremonies = cs.ceremoniesByActionSetIndex.find(std::to_string(index));
    // The last condition prevents a loop: when the ceremonies before set 1 end, this runs with
    // index 1 again and has to go on to the set instead of repeating them.
    if (ceremonies != cs.ceremoniesByActionSetIndex.end() && !ceremonies->second.empty() &&
        !(run->step == ChampSelectRun::Step::kCeremony && run->pendingSet == index)) {
      int64_t millis = 0;
      for (const DevTbdCeremony& ceremony : ceremonies->second) {
        // A negative duration counts as 0, so it cannot shorten the other ceremonies. All of them
        // together form a single step.
        millis += std::clamp<int64_t>(ceremony.duration, 0, INT32_MAX);
      }
      run->pendingSet = index;
      EnterStep(ChampSelectRun::Step::kCeremony, -1, millis, now);
      return;
    }
    if (index >= 0 && static_cast<size_t>(index) < cs.actionSetList.size()) {
      EnterStep(ChampSelectRun::Step::kActionSet, index, run->options.actionSetMillis, now);
      return;
    }
    EnterFinalization(now);
  }

  void EnterFinalization(double now) {
    EnterStep(ChampSelectRun::Step::kFinalization, run->setIndex, run->options.finalizationMillis,
              now);
    DevTbdChampionSelectState& cs = Cs();
    // Each ally except the local player gets one trade. Its id is the cell id plus one, so the
    // ally in cell 3 has trade 4.
    cs.trades.clear();
    for (const DevTbdCell& cell : cs.cells.alliedTeam) {
      if (cell.cellId != cs.localPlayerCellId) {
        cs.trades.push_back({1 + cell.cellId, cell.cellId, kAvailable});
      }
    }
  }

  bool SetComplete(int32_t index) {
    const std::vector<std::vector<DevTbdAction>>& sets = Cs().actionSetList;
    // An index outside the list counts as complete, and so does an empty set, because all_of over
    // nothing is true.
    if (index < 0 || static_cast<size_t>(index) >= sets.size()) return true;
    return std::all_of(sets[index].begin(), sets[index].end(),
                       [](const DevTbdAction& action) { return action.completed; });
  }

  // The step after the current one.
  void AdvanceStep(double now) {
    switch (run->step) {
      case ChampSelectRun::Step::kPlanning:
        StartSetOrCeremony(0, now);
        break;
      case ChampSelectRun::Step::kCeremony:
        // The step is still kCeremony here, by which StartSetOrCeremony knows that the ceremonies
        // of this index have been played.
        StartSetOrCeremony(run->pendingSet, now);
        break;
      case ChampSelectRun::Step::kActionSet:
        StartSetOrCeremony(run->setIndex + 1, now);
        break;
      // FINALIZATION has no successor in here; StepEnded starts the game instead.
      case ChampSelectRun::Step::kFinalization:
        break;
    }
  }

  // Moves past action sets that are complete already (or empty).
  void SkipCompletedSets(double now) {
    // Stops at the first open set, ceremony or FINALIZATION. Each round moves one set on, so the
    // number of rounds stays below the guard's limit.
    for (size_t guard = 0; guard <= 2 * Cs().actionSetList.size() + 2; ++guard) {
      if (run->step != ChampSelectRun::Step::kActionSet || !SetComplete(run->setIndex)) break;
      AdvanceStep(now);
    }
  }

  // The timers of the step just entered.
  std::vector<Outcome::Timer> StepTimers() const {
    std::vector<Outcome::Timer> timers;
    const double stepSeconds = static_cast<double>(run->stepMillis) / 1000.0;
    if (run->step == ChampSelectRun::Step::kActionSet) {
      // Clamped to the length of the step: 60 configured seconds in a 30-second step become 30,
      // and a negative setting becomes 0.
      timers.push_back({std::clamp(run->options.simulatedActionSeconds, 0.0, stepSeconds),
                        kSimulatedActions, epoch});
    }
    if (run->step == ChampSelectRun::Step::kFinalization && run->options.tradeOfferCellId) {
      timers.push_back(
          {std::clamp(run->options.tradeOfferSeconds, 0.0, stepSeconds), kTradeOffer, epoch});
    }
    // Added for each kind of step, planning and ceremonies included; StepEnded handles it.
    timers.push_back({stepSeconds, kChampSelectStepEnd, epoch});
    return timers;
  }

  bool Banned(int32_t championId) {
    for (const std::vector<DevTbdAction>& set : Cs().actionSetList) {
      for (const DevTbdAction& action : set) {
        // Only a completed ban blocks a champion; one that is merely hovered does not.
        if (action.type == kBan && action.completed && action.championId == championId) {
          return true;
        }
      }
    }
    return false;
  }
  bool PickedByAnother(int32_t championId, int32_t cellId) {
    for (const std::vector<DevTbdCell>* team : {&Cs().cells.alliedTeam, &Cs().cells.enemyTeam}) {
      for (const DevTbdCell& cell : *team) {
        // Compares the champions the cells hold and not championPickIntent, so a champion another
        // player only hovers stays free. The asking cell's own champion does not count against it.
        if (cell.cellId != cellId && cell.championId == championId) return true;
      }
    }
    return false;
  }
  bool Disabled(int32_t championId) const {
    const std::vector<int32_t>& disabled = options.inventory.disabledChampionIds;
    return std::find(disabled.begin(), disabled.end(), championId) != disabled.end();
  }
  // Whether the local player may pick the champion now.
  bool LocalMayPick(int32_t championId, int32_t cellId) {
    const std::vector<int32_t>& owned = options.inventory.allChampionIds;
    // Champion 0 means none and is refused first, even if the inventory should list it.
    return championId != 0 && std::find(owned.begin(), owned.end(), championId) != owned.end() &&
           !Disabled(championId) && !Banned(championId) && !PickedByAnother(championId, cellId);
  }
  // Goes through the inventory in its order and gives 0 when nothing is left. A reroll passes the
  // champion it holds as the exception, since LocalMayPick ignores the cell's own champion and
  // would accept it again.
  int32_t FirstLocalPick(int32_t cellId, int32_t except = 0) {
    for (int32_t championId : options.inventory.allChampionIds) {
      if (championId != except && LocalMayPick(championId, cellId)) return championId;
    }
    return 0;
  }

  // Marks the action done and, for a pick, puts its champion into the actor's cell. A ban leaves
  // the cells alone, as Banned reads it from the action itself.
  void CompleteAction(DevTbdAction& action) {
    action.completed = true;
    if (action.type != kPick) return;
    DevTbdCell* cell = Cs().FindCell(action.actorCellId);
    if (cell == nullptr) return;
    cell->championId = action.championId;
    cell->championPickIntent = 0;
    // The previous skin may belong to another champion, so it is reset before the local player's
    // last skin for this one is looked up.
    cell->skinId = 0;
    if (cell->cellId == Cs().localPlayerCellId) {
      const auto& lastSkins = options.inventory.lastSelectedSkinIdByChampionId;
      // The inventory keys these skins by the champion id written as text.
      auto skin = lastSkins.find(std::to_string(action.championId));
      if (skin != lastSkins.end()) cell->skinId = skin->second;
    }
  }

  // The simulated players of the current set act; with timeUp the local player's open
  // actions complete as they stand too. Answers whether any action completed.
  bool CompleteOpenActions(bool timeUp) {
    if (run->step != ChampSelectRun::Step::kActionSet) return false;
    bool completed = false;
    const int32_t localCellId = Cs().localPlayerCellId;
    std::vector<DevTbdAction>& set = Cs().actionSetList[static_cast<size_t>(run->setIndex)];
    for (DevTbdAction& action : set) {
      if (action.completed) continue;
      const bool local = action.actorCellId == localCellId;
      if (local && !timeUp) continue;
      if (action.type == kPick) {
        if (local) {
          const DevTbdCell* cell = LocalCell();
          const int32_t intent = cell != nullptr ? cell->championPickIntent : 0;
          // When time is up the local pick has three fallbacks: the champion on the action, then
          // the cell's intent, then the first champion still allowed. If none is left it completes
          // with 0.
          if (!LocalMayPick(action.championId, localCellId)) {
            action.championId =
                LocalMayPick(intent, localCellId) ? intent : FirstLocalPick(localCellId);
          }
        } else {
          action.championId = SimulatedPick(action.actorCellId);
        }
      } else if (action.type == kBan && !local) {
        const std::vector<int32_t>& bans = run->options.bannedChampionIds;
        // Bans are dealt out in list order across the whole set: with two ids configured, the
        // first two simulated players take them and the others ban 0.
        action.championId = run->simulatedBans < bans.size() ? bans[run->simulatedBans] : 0;
        ++run->simulatedBans;
      }
      // Completed inside the loop, so that the next simulated pick of the same set already sees
      // this champion as taken.
      CompleteAction(action);
      completed = true;
    }
    return completed;
  }

  // Takes the first free champion of the pool but passes over the one the local player hovers,
  // which keeps it free for the local turn. Gives 0 when the pool has nothing left.
  int32_t SimulatedPick(int32_t cellId) {
    const DevTbdCell* local = LocalCell();
    const int32_t localIntent = local != nullptr ? local->championPickIntent : 0;
    for (int32_t championId : run->options.simulatedPickPool) {
      if (championId != localIntent && !Disabled(championId) && !Banned(championId) &&
          !PickedByAnother(championId, cellId)) {
        return championId;
      }
    }
    return 0;
  }

  // The state after the current step's set changed: the next step when it is complete.
  Outcome MoveOn(double now) {
    // A risen epoch shows that a new step began. While the set is still open the epoch stays, the
    // timers already running remain valid, and no second lot is made.
    const uint64_t before = epoch;
    if (run->step == ChampSelectRun::Step::kActionSet && SetComplete(run->setIndex)) {
      AdvanceStep(now);
      SkipCompletedSets(now);
    }
    Outcome outcome;
    if (epoch != before) outcome.timers = StepTimers();
    return outcome;
  }

  // Ends the session without pushing a state. The outcome only marks the start, and Dispatch calls
  // the test's function once the lock is free.
  Outcome StartGame() {
    EndSession();
    ++gamesStarted;
    Outcome outcome;
    outcome.changed = true;
    outcome.gameStarted = true;
    return outcome;
  }

  Outcome StepEnded(double now) {
    if (!InChampSelect()) return Outcome{};
    if (run->step == ChampSelectRun::Step::kFinalization) return StartGame();
    // Completes what is still open before the step changes, so no action of a past set stays open.
    // During PLANNING or a ceremony it does nothing.
    CompleteOpenActions(true);
    AdvanceStep(now);
    SkipCompletedSets(now);
    Outcome outcome = Pushed(Commit(now));
    outcome.timers = StepTimers();
    return outcome;
  }

  Outcome SimulatedActions(double now) {
    if (!InChampSelect() || run->step != ChampSelectRun::Step::kActionSet) return Outcome{};
    if (!CompleteOpenActions(false)) return Outcome{};  // only the local player acts in it
    // Comes before the commit, so the state pushed already shows the next step if this completed
    // the set. The timers of that step are then added to the push.
    Outcome moved = MoveOn(now);
    Outcome outcome = Pushed(Commit(now));
    outcome.Append(std::move(moved));
    return outcome;
  }

  void SwapChampions(int32_t cellId) {
    DevTbdCell* local = LocalCell();
    DevTbdCell* other = Cs().FindCell(cellId);
    if (local == nullptr || other == nullptr) return;
    std::swap(local->championId, other->championId);
    // A skin belongs to its champion, so after the swap both cells go back to 0.
    local->skinId = 0;
    other->skinId = 0;
  }

  Outcome TradeOffered(double now) {
    if (!InChampSelect() || !run->options.tradeOfferCellId.has_value()) return Outcome{};
    for (DevTbdTrade& trade : Cs().trades) {
      // Only an available trade can turn into an offer; if the local player has already asked this
      // ally, the offer is dropped.
      if (trade.cellId == *run->options.tradeOfferCellId && trade.state == kAvailable) {
        trade.state = kReceived;
        return Pushed(Commit(now));
      }
    }
    return Outcome{};
  }

  Outcome TradeAnswered(int32_t tradeId, double now) {
    DevTbdTrade* trade = InChampSelect() ? Cs().FindTrade(tradeId) : nullptr;
    // The request may have been cancelled while the answer was on its way, and then there is
    // nothing to answer.
    if (trade == nullptr || trade->state != kSent) return Outcome{};
    // Available again whether the ally agrees or not, so a refused request can be repeated.
    trade->state = kAvailable;
    if (run->options.acceptTradeRequests) SwapChampions(trade->cellId);
    return Pushed(Commit(now));
  }

  Outcome DodgeBy(uint64_t summonerId, double now) {
    if (!InChampSelect()) return Outcome{};
    // Read ahead of EnterPhase, which destroys run and its options.
    const bool announce = run->options.announceDodge;
    std::vector<int32_t> slotIds;
    if (premade.has_value()) {
      // Only a dodger from the local premade has a slot to name; for anyone else the list stays
      // empty and the lobby gets just the reason.
      if (const DevTbdSlot* dodger = premade->FindSummoner(summonerId); dodger != nullptr) {
        slotIds.push_back(dodger->slotId);
      }
    }
    EnterPhase(kDraftPremade);
    state.afkCheckState.reset();
    state.matchmakingState.reset();
    if (premade.has_value()) {
      premade->backwardsTransitionReason = kPlayerLeftChampSelect;
      premade->backwardsTransitionSlotIds = std::move(slotIds);
    }
    Outcome outcome;
    if (announce) {
      outcome.pushes.push_back(
          {kRemovedMethod, DevRemovedFromServiceJson(kPremadeCreatedByParties,
                                                     kPlayerLeftChampSelect, {summonerId})});
    }
    // Appended behind the removal notice, so the plugin is told who left before it receives the
    // lobby state.
    outcome.Append(Pushed(Commit(now)));
    return outcome;
  }

  // --- Timers.

  Outcome OnTimer(int kind, uint64_t timerEpoch, int32_t argument, double now) {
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

  Outcome MatchFound(double now) {
    if (!InPhase(kMatchmaking)) return Outcome{};
    ForgetTransitionReasons();
    // Raises the epoch, so when a test finds the match by hand the match-found timer still pending
    // will lapse.
    EnterPhase(kAfkCheck);
    readyCheckStartedAt = now;
    // Both answers are cleared so that those of an earlier ready check do not count for this one.
    localAccepted = false;
    membersAccepted = false;
    state.matchmakingState.reset();
    state.afkCheckState = DevTbdAfkCheckState{options.maxAfkMillis, 0, false, options.inventory};
    Outcome outcome = Pushed(Commit(now));
    outcome.timers.push_back(
        {std::max(0.0, options.readyCheckAnswerSeconds), kReadyCheckAnswers, epoch});
    // Divided as floating point, so 2500 ms becomes 2.5 seconds and not 2.
    outcome.timers.push_back({options.maxAfkMillis / 1000.0, kReadyCheckTimeout, epoch});
    return outcome;
  }

  Outcome ReadyCheckAnswers(double now) {
    if (!InPhase(kAfkCheck)) return Outcome{};
    // A planned decline is used up here, so the following ready check runs normally unless another
    // one is set.
    if (nextDecliner.has_value()) {
      const uint64_t declinerId = *nextDecliner;
      nextDecliner.reset();
      const DevTbdSlot* decliner =
          premade.has_value() && declinerId != 0 ? premade->FindSummoner(declinerId) : nullptr;
      if (decliner == nullptr) {
        // The other team's player declined: the premade searches on.
        Outcome outcome = StartSearch(now, kAfkCheckFailed);
        // Committed after StartSearch so that the state pushed shows the new search, its clock
        // back at 0. The match-found timer is then moved over from the first outcome.
        Outcome pushed = Pushed(Commit(now));
        pushed.timers = std::move(outcome.timers);
        return pushed;
      }
      FailReadyCheck({decliner->slotId});
      return Pushed(Commit(now));
    }
    membersAccepted = true;
    // If the local player has not accepted yet, the check stays open until that answer or the
    // timeout comes.
    return localAccepted ? CompleteReadyCheck(now) : Outcome{};
  }

  Outcome ReadyCheckTimeout(double now) {
    if (!InPhase(kAfkCheck) || everyoneReady) return Outcome{};
    // Collects the slots that have not accepted: with the local player in slot 0, members in 1 and
    // 2 and only the members ready, the list is {0}.
    std::vector<int32_t> slotIds;
    if (!localAccepted && premade.has_value()) slotIds.push_back(premade->localPlayerSlotId);
    if (!membersAccepted) {
      for (int32_t slotId : MemberSlotIds()) slotIds.push_back(slotId);
    }
    FailReadyCheck(std::move(slotIds));
    return Pushed(Commit(now));
  }

  // --- Methods of the service.

  Outcome CreateDraftPremade(const DevServiceCall& call, const Payload& payload, double now) {
    if (InSession()) return Answer(InvalidContext());
    // A missing or non-integer queue id becomes -1 and does not fail the call.
    const int64_t queueId = payload.Integer("queueId").value_or(-1);
    DevTbdPremadeState lobby = NewPremade("draft-premade-" + std::to_string(++premadesCreated));
    lobby.localPlayerSlotId = 0;
    lobby.draftSlots.push_back(SlotOf(options.localPlayer, 0));
    for (const DevTeamBuilderPlayer& member : options.premadeMembers) {
      const int32_t slotId = FreeSlotId(lobby);
      // The local player already holds slot 0, so at most four configured members fit; the rest
      // are left out.
      if (slotId < 0) break;
      lobby.draftSlots.push_back(SlotOf(member, slotId));
    }
    // The JSON number may lie outside int32, so it is clamped rather than wrapped around.
    StartSession(static_cast<int32_t>(std::clamp<int64_t>(queueId, INT32_MIN, INT32_MAX)),
                 std::move(lobby));
    return Replied(call, Commit(now));
  }

  Outcome JoinDraftPremade(const DevServiceCall& call, const Payload& payload, double now) {
    if (InSession()) return Answer(InvalidContext());
    const std::string draftPremadeId = payload.Text("draftPremadeId");
    auto found = openPremades.find(draftPremadeId);
    if (found == openPremades.end()) {
      DevServiceReply reply = MakeReply("ERROR", "", std::nullopt);
      reply.error = "PREMADE_NOT_FOUND: no draft premade " + draftPremadeId;
      return Answer(std::move(reply));
    }
    // A full premade stays on the list, and the refusal comes as a restriction notice with status
    // OK, not as an error. No session starts.
    if (found->second.members.size() >= static_cast<size_t>(kMaxPremadeSize)) {
      DevSentrelRestriction full;
      full.summonerId = options.localPlayer.summonerId;
      full.reason = kMaxPremadeSizeViolated;
      full.queueId = found->second.queueId;
      return Answer(
          MakeReply(kOk, DevSentrelRestrictedJson({full}), ReplyMethod(call, kSentrelMethod)));
    }
    DevTbdPremadeState lobby = NewPremade(draftPremadeId);
    for (const DevTeamBuilderPlayer& member : found->second.members) {
      // The size test above leaves at least one slot free, so neither a member nor the local
      // player can receive -1 here.
      lobby.draftSlots.push_back(SlotOf(member, FreeSlotId(lobby)));
    }
    lobby.localPlayerSlotId = FreeSlotId(lobby);
    lobby.draftSlots.push_back(SlotOf(options.localPlayer, lobby.localPlayerSlotId));
    // Read before the erase, which destroys the entry that found points to.
    const int32_t queueId = found->second.queueId;
    openPremades.erase(found);
    StartSession(queueId, std::move(lobby));
    return Replied(call, Commit(now));
  }

  // Answered in any phase and without a session; the state and its counter are not touched.
  Outcome RetrieveFeatureToggles(const DevServiceCall& call, const Payload&, double) {
    return Answer(MakeReply(kOk, DevEnabledFeaturesJson(options.enabledFeatures),
                            ReplyMethod(call, kFeatureTogglesMethod)));
  }

  Outcome SpecifyPositionPreferences(const DevServiceCall& call, const Payload& payload, double now,
                                     bool withExclusion) {
    // Outside DRAFT_PREMADE the slot is not looked up at all, so the one null test below covers
    // both the wrong phase and a missing slot.
    DevTbdSlot* local = InPhase(kDraftPremade) ? LocalSlot() : nullptr;
    if (local == nullptr) return Answer(InvalidContext());
    ForgetTransitionReasons();
    local->draftPositionPreferences = {payload.Text("firstPreference"),
                                       payload.Text("secondPreference")};
    // V1 leaves an exclusion made by an earlier V2 call in place, while V2 with an empty or
    // missing exclusion clears it.
    if (withExclusion) {
      const std::string excluded = payload.Text("excludedPreference");
      local->excludedPositionPreference =
          excluded.empty() ? std::nullopt : std::optional<std::string>(excluded);
    }
    return Replied(call, Commit(now));
  }
  Outcome SpecifyPositionPreferencesV1(const DevServiceCall& call, const Payload& payload,
                                       double now) {
    return SpecifyPositionPreferences(call, payload, now, false);
  }
  Outcome SpecifyPositionPreferencesV2(const DevServiceCall& call, const Payload& payload,
                                       double now) {
    return SpecifyPositionPreferences(call, payload, now, true);
  }

  // The captain's slot action on another slot: kick (removes it) or promote.
  Outcome CaptainAction(const DevServiceCall& call, const Payload& payload, double now, bool kick) {
    const std::optional<int64_t> slotId = payload.Integer("slotId");
    // The order of the tests matters: LocalIsCaptain proves that premade is set before it is
    // dereferenced, and the range tests precede the narrowing cast. Captains cannot kick
    // themselves.
    if (!InPhase(kDraftPremade) || !LocalIsCaptain() || !slotId.has_value() ||
        *slotId < INT32_MIN || *slotId > INT32_MAX ||
        premade->FindSlot(static_cast<int32_t>(*slotId)) == nullptr ||
        (kick && *slotId == premade->localPlayerSlotId)) {
      return Answer(InvalidContext());
    }
    ForgetTransitionReasons();
    const int32_t target = static_cast<int32_t>(*slotId);
    if (kick) {
      std::erase_if(premade->draftSlots,
                    [target](const DevTbdSlot& slot) { return slot.slotId == target; });
    } else {
      premade->captainSlotId = target;
    }
    return Replied(call, Commit(now));
  }
  Outcome KickPlayer(const DevServiceCall& call, const Payload& payload, double now) {
    return CaptainAction(call, payload, now, true);
  }
  Outcome PromoteToCaptain(const DevServiceCall& call, const Payload& payload, double now) {
    return CaptainAction(call, payload, now, false);
  }

  Outcome StartMatchmaking(const DevServiceCall& call, const Payload&, double now) {
    if (!InPhase(kDraftPremade) || !LocalIsCaptain() || !premade->readyToMatchmake) {
      return Answer(InvalidContext());
    }
    ForgetTransitionReasons();
    // Started ahead of the commit so that the reply shows MATCHMAKING. The reason is empty, unlike
    // after a decline on the other team, because this search follows no failure.
    Outcome search = StartSearch(now, "");
    Outcome outcome = Replied(call, Commit(now));
    outcome.timers = std::move(search.timers);
    return outcome;
  }

  Outcome LeaveMatchmaking(const DevServiceCall& call, const Payload&, double now) {
    if (!InPhase(kMatchmaking)) return Answer(InvalidContext());
    ForgetTransitionReasons();
    // Raises the epoch, without which the match-found timer could still act on a search started
    // afterwards.
    EnterPhase(kDraftPremade);
    state.matchmakingState.reset();
    return Replied(call, Commit(now));
  }

  Outcome AbandonLowPriorityQueue(const DevServiceCall& call, const Payload&, double now) {
    if (!InPhase(kMatchmaking) && !InPhase(kDraftPremade)) return Answer(InvalidContext());
    ForgetTransitionReasons();
    // A call from the lobby keeps the phase and its epoch as they are; only a running search is
    // ended.
    if (InPhase(kMatchmaking)) EnterPhase(kDraftPremade);
    state.matchmakingState.reset();
    // Committed once, so the reply and the push below carry the same state and counter.
    const std::string json = Commit(now);
    Outcome outcome;
    outcome.reply = MakeReply(kOk, json, ReplyMethod(call, kGameStateMethod));
    // The plugin learns of it from the pushes, not from the reply.
    outcome.pushes.push_back(
        {kQuitwardenMethod, DevQuitwardenAbandonedJson(options.localPlayer.summonerName)});
    outcome.pushes.push_back({kGameStateMethod, json});
    return outcome;
  }

  Outcome IndicateAfkReadiness(const DevServiceCall& call, const Payload& payload, double now) {
    const std::optional<bool> afkReady = payload.Flag("afkReady");
    if (!InPhase(kAfkCheck) || !afkReady.has_value()) return Answer(InvalidContext());
    if (!*afkReady) {
      // One refusal by the local player sends the premade back to the lobby at once, naming the
      // local slot, without waiting for the other answers.
      FailReadyCheck({premade.has_value() ? premade->localPlayerSlotId : -1});
      return Replied(call, Commit(now));
    }
    localAccepted = true;
    state.afkCheckState->afkReady = true;
    // Committed before the ready check is completed, so the reply still shows AFK_CHECK with
    // afkReady set, and whatever follows has a later counter.
    Outcome outcome = Replied(call, Commit(now));
    if (membersAccepted && !everyoneReady) {
      Outcome next = CompleteReadyCheck(now);
      for (Outcome::Push& push : next.pushes) outcome.pushes.push_back(std::move(push));
    }
    return outcome;
  }

  // Works in any phase and without a session. The removal notice is the reply itself, and no state
  // goes out.
  Outcome Quit(const DevServiceCall& call, const Payload&, double) {
    EndSession();
    return Answer(MakeReply(kOk, DevRemovedFromServiceJson("QUIT", "", {}),
                            ReplyMethod(call, kRemovedMethod)));
  }

  // Reads without committing: the counter does not rise, and the running times are those of the
  // last commit.
  Outcome RetrieveLatestTbdGameDto(const DevServiceCall& call, const Payload&, double) {
    return Answer(MakeReply(kOk, DevTbdGameStateJson(state), ReplyMethod(call, kGameStateMethod)));
  }

  // --- Champion-select methods; each answers the state that results.

  // The call's reply with the state, and the timers of a step it entered.
  Outcome RepliedMoving(const DevServiceCall& call, double now) {
    // Moves on before the commit, so a call that completes the set is answered with the next step
    // already in the state.
    Outcome moved = MoveOn(now);
    Outcome outcome = Replied(call, Commit(now));
    outcome.timers = std::move(moved.timers);
    return outcome;
  }

  // Accepts a trade offered to the local player (the champions swap), or asks for one.
  Outcome AcceptTrade(const DevServiceCall& call, const Payload& payload, double now) {
    const std::optional<int32_t> tradeId = payload.Int32("tradeId");
    DevTbdTrade* trade =
        InChampSelect() && run->step == ChampSelectRun::Step::kFinalization && tradeId.has_value()
            ? Cs().FindTrade(*tradeId)
            : nullptr;
    if (trade == nullptr) return Answer(InvalidContext());
    Outcome asked;
    // An offer is accepted on the spot. An available trade only becomes a request, which the ally
    // answers when the timer fires; one already asked for is refused.
    if (trade->state == kReceived) {
      trade->state = kAvailable;
      SwapChampions(trade->cellId);
    } else if (trade->state == kAvailable) {
      trade->state = kSent;
      // The trade id travels in the timer's argument, because requests to several allies can be
      // open at the same time.
      asked.timers.push_back(
          {std::max(0.0, run->options.tradeAnswerSeconds), kTradeAnswer, epoch, trade->id});
    } else {
      return Answer(InvalidContext());
    }
    Outcome outcome = Replied(call, Commit(now));
    outcome.timers = std::move(asked.timers);
    return outcome;
  }

  // Declines a trade offered, or cancels one asked for.
  Outcome DeclineTrade(const DevServiceCall& call, const Payload& payload, double now) {
    const std::optional<int32_t> tradeId = payload.Int32("tradeId");
    DevTbdTrade* trade =
        InChampSelect() && tradeId.has_value() ? Cs().FindTrade(*tradeId) : nullptr;
    if (trade == nullptr || (trade->state != kReceived && trade->state != kSent)) {
      return Answer(InvalidContext());
    }
    trade->state = kAvailable;
    return Replied(call, Commit(now));
  }

  // A hover or the completion of one of the local player's actions; an action of a later set
  // (or any during PLANNING) only takes the hover.
  Outcome UpdateAction(const DevServiceCall& call, const Payload& payload, double now) {
    const std::optional<int32_t> actionId = payload.Int32("actionId");
    const std::optional<int32_t> championId = payload.Int32("championId");
    const bool complete = payload.Flag("completed").value_or(false);
    // Champion 0 is let through, which clears a hover. Completing a pick with it is refused
    // further down by LocalMayPick.
    if (!InChampSelect() || !actionId.has_value() || !championId.has_value() || *championId < 0) {
      return Answer(InvalidContext());
    }
    DevTbdChampionSelectState& cs = Cs();
    int32_t setIndex = -1;
    // Finds the set the action belongs to; the outer loop ends once it is known. The index then
    // decides whether it is this action's turn.
    for (size_t index = 0; index < cs.actionSetList.size() && setIndex < 0; ++index) {
      for (const DevTbdAction& action : cs.actionSetList[index]) {
        if (action.actionId == *actionId) setIndex = static_cast<int32_t>(index);
      }
    }
    DevTbdAction* action = cs.FindAction(*actionId);
    if (action == nullptr || action->actorCellId != cs.localPlayerCellId || action->completed) {
      return Answer(InvalidContext());
    }
    // While set 1 acts, an action of set 3 has this false: it can take a hover but cannot be
    // completed.
    const bool acting = run->step == ChampSelectRun::Step::kActionSet && run->setIndex == setIndex;
    if (complete &&
        (!acting || (action->type == kPick && !LocalMayPick(*championId, cs.localPlayerCellId)))) {
      return Answer(InvalidContext());
    }
    action->championId = *championId;
    if (action->type == kPick) {
      // A hovered pick also shows as the cell's intent, which SimulatedPick passes over and the
      // time-up fallback uses. CompleteAction clears it again.
      if (DevTbdCell* local = LocalCell(); local != nullptr)
        local->championPickIntent = *championId;
    }
    if (complete) CompleteAction(*action);
    return RepliedMoving(call, now);
  }

  Outcome Reroll(const DevServiceCall& call, const Payload&, double now) {
    DevTbdCell* local = InChampSelect() ? LocalCell() : nullptr;
    DevTbdRerollState* reroll = InChampSelect() ? &Cs().rerollState : nullptr;
    // reroll is null only when local is null as well, so the first test protects both pointers.
    if (local == nullptr || !reroll->allowRerolling || reroll->rerollsRemaining == 0 ||
        local->championId == 0) {
      return Answer(InvalidContext());
    }
    // Looked up before the count is lowered, so a reroll that finds no other champion is refused
    // without costing one.
    const int32_t next = FirstLocalPick(local->cellId, local->championId);
    if (next == 0) return Answer(InvalidContext());
    --reroll->rerollsRemaining;
    local->championId = next;
    local->skinId = 0;
    return Replied(call, Commit(now));
  }

  Outcome ActivateBattleBoost(const DevServiceCall& call, const Payload&, double now) {
    if (!InChampSelect()) return Answer(InvalidContext());
    DevTbdBoostInfo& boost = Cs().battleBoostState;
    if (!boost.allowBattleBoost || boost.battleBoostActivated) return Answer(InvalidContext());
    boost.battleBoostActivated = true;
    boost.activatorCellId = Cs().localPlayerCellId;
    // PickSkin accepts these in addition to the skins in the inventory while the boost is active.
    boost.unlockedSkinIds = run->options.boostUnlockedSkinIds;
    return Replied(call, Commit(now));
  }

  Outcome PickSpells(const DevServiceCall& call, const Payload& payload, double now) {
    const std::optional<int32_t> spell1 = payload.Int32("spell1Id");
    const std::optional<int32_t> spell2 = payload.Int32("spell2Id");
    DevTbdCell* local = InChampSelect() ? LocalCell() : nullptr;
    // Both spells are needed: if one is missing or negative, the call is refused and neither
    // changes.
    if (local == nullptr || !spell1.has_value() || !spell2.has_value() || *spell1 < 0 ||
        *spell2 < 0) {
      return Answer(InvalidContext());
    }
    local->spell1Id = *spell1;
    local->spell2Id = *spell2;
    return Replied(call, Commit(now));
  }

  // Skin 0 is the champion's base skin; any other must be owned or unlocked by the boost.
  Outcome PickSkin(const DevServiceCall& call, const Payload& payload, double now) {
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
    if (*skinId != 0 && !unlocked &&
        std::find(owned.begin(), owned.end(), *skinId) == owned.end()) {
      return Answer(InvalidContext());
    }
    local->skinId = *skinId;
    return Replied(call, Commit(now));
  }

  // --- Calls.

  Outcome Call(const DevServiceCall& call, double now) {
    std::optional<DevTeamBuilderFault> fault;
    // A queued fault goes before a standing one and is used up by this call, even if the method
    // would have refused it anyway.
    auto next = nextFaults.find(call.methodName);
    if (next != nextFaults.end() && !next->second.empty()) {
      fault = std::move(next->second.front());
      next->second.pop_front();
    } else if (auto always = alwaysFaults.find(call.methodName); always != alwaysFaults.end()) {
      fault = always->second;
    }
    // An unanswered call does not run its method either, so the state stays as it was.
    if (fault.has_value() && !fault->answer) return Outcome{};
    // The reply is made from the fault alone and the state does not change. Fields not set become
    // status OK, an empty payload and the call's own name.
    if (fault.has_value() && !fault->performMethod) {
      DevServiceReply reply =
          MakeReply(fault->status.value_or(kOk), fault->payload.value_or(""), fault->methodName);
      reply.error = fault->error;
      return Answer(std::move(reply));
    }
    Outcome outcome;
    auto method = Methods().find(call.methodName);
    if (method != Methods().end()) {
      outcome = (this->*method->second)(call, Payload(call.payload), now);
    } else {
      outcome = Answer(MakeReply(kOk, "", ReplyMethod(call, kCallFailed)));
    }
    // Here the method has run, so its state change, pushes and timers stand; the fault only
    // rewrites parts of the reply.
    if (fault.has_value() && outcome.reply.has_value()) {
      if (fault->status.has_value()) outcome.reply->status = *fault->status;
      if (fault->methodName.has_value()) outcome.reply->methodName = fault->methodName;
      if (fault->payload.has_value()) outcome.reply->payload = *fault->payload;
      outcome.reply->error = fault->error;
    }
    return outcome;
  }
};

// The callable methods by name. Attach registers a handler for each key, so a new method needs an
// entry here and a Machine member with the signature of Method. The table is built once, on first
// use.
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

// Index 3 gives summoner 2003 named SimPlayer3. Indexes from 0 to 999 stay clear of the filler ids
// that start at 3000.
DevTeamBuilderPlayer DevSimulatedPlayer(int index) {
  return DevTeamBuilderPlayer{2000 + static_cast<uint64_t>(index),
                              "SimPlayer" + std::to_string(index),
                              {"FILL", "UNSELECTED"}};
}

DevTeamBuilderFault DevTeamBuilderFault::NoAnswer() {
  DevTeamBuilderFault fault;
  fault.answer = false;
  return fault;
}

DevTeamBuilderFault DevTeamBuilderFault::Status(std::string status) {
  DevTeamBuilderFault fault;
  fault.status = std::move(status);
  return fault;
}

// By its status the call looks successful; the failure shows only in the reply's method name.
DevTeamBuilderFault DevTeamBuilderFault::CallFailed() {
  DevTeamBuilderFault fault;
  fault.status = kOk;
  fault.methodName = kCallFailed;
  return fault;
}

DevTeamBuilderFault DevTeamBuilderFault::Error(std::string error) {
  DevTeamBuilderFault fault;
  fault.error = std::move(error);
  return fault;
}

DevTeamBuilderFault DevTeamBuilderFault::Reply(std::string status, std::string methodName,
                                               std::string payload) {
  DevTeamBuilderFault fault;
  fault.status = std::move(status);
  fault.methodName = std::move(methodName);
  fault.payload = std::move(payload);
  return fault;
}

DevTeamBuilderFault DevTeamBuilderFault::SentrelRestricted(
    std::vector<DevSentrelRestriction> restrictions) {
  return Reply(kOk, kSentrelMethod, DevSentrelRestrictedJson(restrictions));
}

// The machine keeps a reference to the options it is given, so it gets the options_ member and not
// the parameter, which ends with the constructor. This relies on options_ being declared before
// machine_.
DevTeamBuilderService::DevTeamBuilderService(DevSimulatedLogin& login,
                                             DevTeamBuilderOptions options)
    : login_(login), options_(std::move(options)), machine_(std::make_unique<Machine>(options_)) {}

// Defined here because deleting the machine needs its complete type.
DevTeamBuilderService::~DevTeamBuilderService() = default;

void DevTeamBuilderService::Attach(DevHost& host) {
  {
    std::lock_guard lock(mutex_);
    host_ = &host;
  }
  for (const auto& [methodName, method] : Machine::Methods()) {
    // The handler captures this, so the service must live as long as the login may still call it.
    login_.SetService(kDevTeamBuilderServiceName, methodName,
                      [this](const DevServiceCall& call) { return OnCall(call); });
  }
}

std::optional<DevServiceReply> DevTeamBuilderService::OnCall(const DevServiceCall& call) {
  Outcome outcome;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    // Before Attach there is no clock, and time stands at 0.
    const double now = host_ != nullptr ? host_->Now() : 0.0;
    outcome = machine_->Call(call, now);
  }
  // Taken out before the outcome is moved away. Returning it makes the login send the reply event;
  // without a value the call stays unanswered.
  std::optional<DevServiceReply> reply = std::move(outcome.reply);
  Dispatch(std::move(outcome), true);
  return reply;
}

// Posted timers are not cancelled. Each one arrives here, and the machine decides by the epoch or
// number it carries whether it still counts.
void DevTeamBuilderService::OnTimer(int kind, uint64_t epoch, int32_t argument) {
  Outcome outcome;
  {
    std::lock_guard lock(mutex_);
    const double now = host_ != nullptr ? host_->Now() : 0.0;
    outcome = machine_->OnTimer(kind, epoch, argument, now);
  }
  Dispatch(std::move(outcome), false);
}

// Carries out an Outcome without the mutex: timers first, then the game-start function, then the
// pushes, at once or posted to the host. Answers false without a host or when a push sent at once
// was refused by the login; deferred pushes are reported as delivered.
bool DevTeamBuilderService::Dispatch(Outcome outcome, bool deferPushes) {
  DevHost* host;
  std::function<void()> startGame;
  {
    std::lock_guard lock(mutex_);
    host = host_;
    // Copied under the lock and run after it, so the function may itself use the service.
    if (outcome.gameStarted) startGame = onGameStart_;
  }
  if (host == nullptr) return false;
  for (const Outcome::Timer& timer : outcome.timers) {
    host->Post(timer.seconds, kTimerLabels[timer.kind],
               [this, kind = timer.kind, epoch = timer.epoch, argument = timer.argument] {
                 OnTimer(kind, epoch, argument);
               });
  }
  if (startGame) startGame();
  if (outcome.pushes.empty()) return true;
  auto send = [this, pushes = std::move(outcome.pushes)] {
    bool delivered = true;
    for (const Outcome::Push& push : pushes) {
      // The Push call stands left of && so that each push is tried even after an earlier one was
      // refused.
      delivered =
          login_.Push(kDevTeamBuilderServiceName, push.methodName, push.payload, kOk) && delivered;
    }
    return delivered;
  };
  if (!deferPushes) return send();
  // Posted from inside a call, the pushes run after the reply event, which is queued next.
  host->Post(0.0, "teambuilder-draft push", [send = std::move(send)] { send(); });
  return true;
}

// The common path of test actions: runs the change on the machine under the mutex, then dispatches
// the outcome with its pushes sent at once. It returns both whether the state changed and whether
// the pushes got through, and callers report the one that suits them.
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

DevTbdGameState DevTeamBuilderService::State() const {
  std::lock_guard lock(mutex_);
  return machine_->state;
}

bool DevTeamBuilderService::EveryoneReady() const {
  std::lock_guard lock(mutex_);
  return machine_->everyoneReady;
}

int32_t DevTeamBuilderService::AddPlayer(DevTeamBuilderPlayer player) {
  int32_t slotId = -1;
  Change([&](Machine& machine, double now) {
    if (!machine.premade.has_value() || !machine.InPhase(kDraftPremade)) return Outcome{};
    slotId = FreeSlotId(*machine.premade);
    // slotId is captured by reference, so a full premade hands -1 to the caller and pushes
    // nothing.
    if (slotId < 0) return Outcome{};
    machine.ForgetTransitionReasons();
    machine.premade->draftSlots.push_back(SlotOf(player, slotId));
    return machine.Pushed(machine.Commit(now));
  });
  return slotId;
}

bool DevTeamBuilderService::RemovePlayer(uint64_t summonerId) {
  return Change([&](Machine& machine, double now) {
           // The local player is refused here; that removal has its own path in RemoveLocalPlayer,
           // which can also end the session.
           if (!machine.premade.has_value() ||
               summonerId == machine.options.localPlayer.summonerId ||
               machine.premade->FindSummoner(summonerId) == nullptr) {
             return Outcome{};
           }
           machine.ForgetTransitionReasons();
           DevTbdPremadeState& lobby = *machine.premade;
           // Copied out because the slot it comes from is erased next, while the captain test
           // still needs the id.
           const int32_t slotId = lobby.FindSummoner(summonerId)->slotId;
           std::erase_if(lobby.draftSlots,
                         [slotId](const DevTbdSlot& slot) { return slot.slotId == slotId; });
           // A captain who leaves hands the premade to the first member left.
           if (lobby.captainSlotId == slotId && !lobby.draftSlots.empty()) {
             lobby.captainSlotId = lobby.draftSlots.front().slotId;
           }
           return machine.Pushed(machine.Commit(now));
         })
      .changed;
}

void DevTeamBuilderService::AddOpenPremade(std::string draftPremadeId, int32_t queueId,
                                           std::vector<DevTeamBuilderPlayer> members) {
  std::lock_guard lock(mutex_);
  // A premade already listed under this id is replaced.
  machine_->openPremades[std::move(draftPremadeId)] =
      Machine::OpenPremade{queueId, std::move(members)};
}

bool DevTeamBuilderService::RemoveLocalPlayer(const DevTeamBuilderRemoval& removal) {
  return Change([&](Machine& machine, double) {
           // With endSession false the plugin is told of its removal while the service keeps the
           // session, so the two sides disagree from then on.
           if (removal.endSession) machine.EndSession();
           Outcome outcome;
           outcome.pushes.push_back(
               {kRemovedMethod,
                DevRemovedFromServiceJson(removal.reason, removal.backwardsTransitionReason,
                                          removal.initiatorSummonerIds)});
           outcome.changed = true;
           return outcome;
         })
      .delivered;
}

bool DevTeamBuilderService::KickLocalPlayer() {
  return RemoveLocalPlayer(DevTeamBuilderRemoval{});
}

bool DevTeamBuilderService::Update(const std::function<void(DevTbdGameState& state)>& change) {
  return Change([&](Machine& machine, double) {
           const std::string phase = machine.state.phaseName;
           DevTbdGameState next = machine.state;
           change(next);
           // The lobby is kept apart from the state, so an edited premade is copied back;
           // otherwise the next Commit would overwrite it. A state without one leaves the lobby
           // alone.
           if (next.premadeState.has_value()) machine.premade = next.premadeState;
           machine.state = std::move(next);
           // Only a new phase name makes the running timers lapse. An edit within the phase leaves
           // the current search, ready check or step going.
           if (machine.state.phaseName != phase) {
             ++machine.epoch;
             machine.everyoneReady = false;
           }
           return machine.Pushed(machine.Send());
         })
      .delivered;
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

// Stays in force for each later ready check; an empty function turns it off.
void DevTeamBuilderService::SetAfterEveryoneReady(
    std::function<void(DevTbdGameState& state)> next) {
  std::lock_guard lock(mutex_);
  machine_->afterEveryoneReady = std::move(next);
}

// With nullopt, a completed ready check leaves the state in AFK_CHECK unless a function was set
// through SetAfterEveryoneReady.
void DevTeamBuilderService::SetChampSelect(std::optional<DevChampSelectOptions> options) {
  std::lock_guard lock(mutex_);
  machine_->champSelectOptions = std::move(options);
}

// Takes any summoner id, also one outside the premade. Outside champion select nothing happens and
// the answer is false.
bool DevTeamBuilderService::Dodge(uint64_t summonerId) {
  return Change([summonerId](Machine& machine, double now) {
           return machine.DodgeBy(summonerId, now);
         })
      .changed;
}

void DevTeamBuilderService::SetOnGameStart(std::function<void()> start) {
  std::lock_guard lock(mutex_);
  onGameStart_ = std::move(start);
}

uint32_t DevTeamBuilderService::GamesStarted() const {
  std::lock_guard lock(mutex_);
  return machine_->gamesStarted;
}

// Faults for one method queue up: two of them hit its next two calls, in the order they were
// added.
void DevTeamBuilderService::FailNext(const std::string& methodName, DevTeamBuilderFault fault) {
  std::lock_guard lock(mutex_);
  machine_->nextFaults[methodName].push_back(std::move(fault));
}

void DevTeamBuilderService::FailAlways(const std::string& methodName, DevTeamBuilderFault fault) {
  std::lock_guard lock(mutex_);
  machine_->alwaysFaults[methodName] = std::move(fault);
}

void DevTeamBuilderService::ClearFaults() {
  std::lock_guard lock(mutex_);
  machine_->nextFaults.clear();
  machine_->alwaysFaults.clear();
}

// Sends the given state as it stands, without touching the service's own state or its counter.
bool DevTeamBuilderService::PushState(const DevTbdGameState& state) {
  return PushRaw(kGameStateMethod, DevTbdGameStateJson(state));
}

// Goes straight to the login, past the machine and its mutex. The answer is false when no plugin
// registered for this method.
bool DevTeamBuilderService::PushRaw(const std::string& methodName, const std::string& payload,
                                    const std::string& status) {
  return login_.Push(kDevTeamBuilderServiceName, methodName, payload, status);
}

bool DevTeamBuilderService::PushSentrelRestricted(
    const std::vector<DevSentrelRestriction>& restrictions) {
  return PushRaw(kSentrelMethod, DevSentrelRestrictedJson(restrictions));
}

bool DevTeamBuilderService::PushGameStartFailed() {
  return PushRaw(kGameStartFailedMethod, "{}");
}

bool DevTeamBuilderService::PushQuitwardenAbandoned(const std::string& abandonerName) {
  return PushRaw(kQuitwardenMethod, DevQuitwardenAbandonedJson(abandonerName));
}

std::vector<DevServiceCall> DevTeamBuilderService::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// In order of arrival, including calls that were refused or hit by a fault, since OnCall logs a
// call before the machine sees it.
std::vector<std::string> DevTeamBuilderService::Payloads(const std::string& methodName) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> payloads;
  for (const DevServiceCall& call : calls_) {
    if (call.methodName == methodName) payloads.push_back(call.payload);
  }
  return payloads;
}

}  // namespace vek
