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

constexpr char kDraftPremade[] = "DRAFT_PREMADE";
constexpr char kMatchmaking[] = "MATCHMAKING";
constexpr char kAfkCheck[] = "AFK_CHECK";

constexpr int32_t kMaxPremadeSize = 5;

enum TimerKind : int { kMatchFound, kReadyCheckAnswers, kReadyCheckTimeout };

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
  std::optional<int64_t> Integer(const char* name) const {
    const rapidjson::Value* value = Find(name);
    if (value == nullptr || !value->IsInt64()) return std::nullopt;
    return value->GetInt64();
  }
  std::optional<bool> Flag(const char* name) const {
    const rapidjson::Value* value = Find(name);
    if (value == nullptr || !value->IsBool()) return std::nullopt;
    return value->GetBool();
  }

 private:
  const rapidjson::Value* Find(const char* name) const {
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
  if (call.methodForm) return std::nullopt;
  return std::string(methodName);
}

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
  for (int32_t slotId = 0; slotId < kMaxPremadeSize; ++slotId) {
    if (premade.FindSlot(slotId) == nullptr) return slotId;
  }
  return -1;
}

int64_t ElapsedMillis(double since, double now) {
  const double millis = std::floor((now - since) * 1000.0);
  if (!(millis > 0.0)) return 0;
  return millis < 9e15 ? static_cast<int64_t>(millis) : int64_t{9'000'000'000'000'000};
}

}  // namespace

struct DevTeamBuilderService::Outcome {
  struct Push {
    std::string methodName;
    std::string payload;
  };
  struct Timer {
    double seconds;
    int kind;
    uint64_t epoch;
  };

  std::optional<DevServiceReply> reply;
  std::vector<Push> pushes;
  std::vector<Timer> timers;
  bool changed = false;  // for test actions: whether the service's state changed
};

// The service's state and rules; every member runs under the service's mutex and only
// describes what to send, never sends itself.
struct DevTeamBuilderService::Machine {
  struct OpenPremade {
    int32_t queueId;
    std::vector<DevTeamBuilderPlayer> members;
  };

  explicit Machine(const DevTeamBuilderOptions& options) : options(options) {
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
  std::map<std::string, std::deque<DevTeamBuilderFault>> nextFaults;
  std::map<std::string, DevTeamBuilderFault> alwaysFaults;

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

  // --- Sending states.

  // The state of the session model with the next counter: the text that goes out.
  std::string Commit(double now) {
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
    return Send();
  }

  // The state exactly as it stands, with the next counter.
  std::string Send() {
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
  }

  // A backwards-transition reason is told once: the next change no longer carries it.
  void ForgetTransitionReasons() {
    if (premade.has_value()) {
      premade->backwardsTransitionReason.clear();
      premade->backwardsTransitionSlotIds.clear();
    }
    if (state.matchmakingState.has_value())
      state.matchmakingState->backwardsTransitionReason.clear();
  }

  DevTbdPremadeState NewPremade(std::string draftPremadeId) {
    DevTbdPremadeState created;
    created.draftPremadeId = std::move(draftPremadeId);
    created.premadeChatRoomId = "premade-room-" + created.draftPremadeId;
    created.playableDraftPositions = options.playableDraftPositions;
    created.captainSlotId = 0;
    return created;
  }

  void StartSession(int32_t queueId, DevTbdPremadeState lobby) {
    state = DevTbdGameState{state.counter, "",           queueId,     std::nullopt,
                            std::nullopt,  std::nullopt, std::nullopt};
    premade = std::move(lobby);
    EnterPhase(kDraftPremade);
  }

  void EndSession() {
    state = DevTbdGameState{state.counter, "",           -1,          std::nullopt,
                            std::nullopt,  std::nullopt, std::nullopt};
    premade.reset();
    ++epoch;
    everyoneReady = false;
  }

  Outcome StartSearch(double now, std::string backwardsTransitionReason) {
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

  // Back in the lobby because the players of these slots did not accept.
  void FailReadyCheck(std::vector<int32_t> slotIds) {
    EnterPhase(kDraftPremade);
    state.afkCheckState.reset();
    state.matchmakingState.reset();
    if (premade.has_value()) {
      premade->backwardsTransitionReason = kAfkCheckFailed;
      premade->backwardsTransitionSlotIds = std::move(slotIds);
    }
  }

  std::vector<int32_t> MemberSlotIds() const {
    std::vector<int32_t> slotIds;
    if (!premade.has_value()) return slotIds;
    for (const DevTbdSlot& slot : premade->draftSlots) {
      if (slot.slotId != premade->localPlayerSlotId) slotIds.push_back(slot.slotId);
    }
    return slotIds;
  }

  // Everyone accepted: what the test set up follows, else the state stays.
  Outcome CompleteReadyCheck(double now) {
    everyoneReady = true;
    if (!afterEveryoneReady) return Outcome{};
    afterEveryoneReady(state);
    ++epoch;
    return Pushed(Commit(now));
  }

  // --- Timers.

  Outcome OnTimer(int kind, uint64_t timerEpoch, double now) {
    if (timerEpoch != epoch) return Outcome{};  // the phase it was meant for is over
    switch (kind) {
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

  Outcome ReadyCheckAnswers(double now) {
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

  Outcome ReadyCheckTimeout(double now) {
    if (!InPhase(kAfkCheck) || everyoneReady) return Outcome{};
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
    const int64_t queueId = payload.Integer("queueId").value_or(-1);
    DevTbdPremadeState lobby = NewPremade("draft-premade-" + std::to_string(++premadesCreated));
    lobby.localPlayerSlotId = 0;
    lobby.draftSlots.push_back(SlotOf(options.localPlayer, 0));
    for (const DevTeamBuilderPlayer& member : options.premadeMembers) {
      const int32_t slotId = FreeSlotId(lobby);
      if (slotId < 0) break;
      lobby.draftSlots.push_back(SlotOf(member, slotId));
    }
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
      lobby.draftSlots.push_back(SlotOf(member, FreeSlotId(lobby)));
    }
    lobby.localPlayerSlotId = FreeSlotId(lobby);
    lobby.draftSlots.push_back(SlotOf(options.localPlayer, lobby.localPlayerSlotId));
    const int32_t queueId = found->second.queueId;
    openPremades.erase(found);
    StartSession(queueId, std::move(lobby));
    return Replied(call, Commit(now));
  }

  Outcome RetrieveFeatureToggles(const DevServiceCall& call, const Payload&, double) {
    return Answer(MakeReply(kOk, DevEnabledFeaturesJson(options.enabledFeatures),
                            ReplyMethod(call, kFeatureTogglesMethod)));
  }

  Outcome SpecifyPositionPreferences(const DevServiceCall& call, const Payload& payload, double now,
                                     bool withExclusion) {
    DevTbdSlot* local = InPhase(kDraftPremade) ? LocalSlot() : nullptr;
    if (local == nullptr) return Answer(InvalidContext());
    ForgetTransitionReasons();
    local->draftPositionPreferences = {payload.Text("firstPreference"),
                                       payload.Text("secondPreference")};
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
    Outcome search = StartSearch(now, "");
    Outcome outcome = Replied(call, Commit(now));
    outcome.timers = std::move(search.timers);
    return outcome;
  }

  Outcome LeaveMatchmaking(const DevServiceCall& call, const Payload&, double now) {
    if (!InPhase(kMatchmaking)) return Answer(InvalidContext());
    ForgetTransitionReasons();
    EnterPhase(kDraftPremade);
    state.matchmakingState.reset();
    return Replied(call, Commit(now));
  }

  Outcome AbandonLowPriorityQueue(const DevServiceCall& call, const Payload&, double now) {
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

  Outcome IndicateAfkReadiness(const DevServiceCall& call, const Payload& payload, double now) {
    const std::optional<bool> afkReady = payload.Flag("afkReady");
    if (!InPhase(kAfkCheck) || !afkReady.has_value()) return Answer(InvalidContext());
    if (!*afkReady) {
      FailReadyCheck({premade.has_value() ? premade->localPlayerSlotId : -1});
      return Replied(call, Commit(now));
    }
    localAccepted = true;
    state.afkCheckState->afkReady = true;
    Outcome outcome = Replied(call, Commit(now));
    if (membersAccepted && !everyoneReady) {
      Outcome next = CompleteReadyCheck(now);
      for (Outcome::Push& push : next.pushes) outcome.pushes.push_back(std::move(push));
    }
    return outcome;
  }

  Outcome Quit(const DevServiceCall& call, const Payload&, double) {
    EndSession();
    return Answer(MakeReply(kOk, DevRemovedFromServiceJson("QUIT", "", {}),
                            ReplyMethod(call, kRemovedMethod)));
  }

  Outcome RetrieveLatestTbdGameDto(const DevServiceCall& call, const Payload&, double) {
    return Answer(MakeReply(kOk, DevTbdGameStateJson(state), ReplyMethod(call, kGameStateMethod)));
  }

  // --- Calls.

  Outcome Call(const DevServiceCall& call, double now) {
    std::optional<DevTeamBuilderFault> fault;
    auto next = nextFaults.find(call.methodName);
    if (next != nextFaults.end() && !next->second.empty()) {
      fault = std::move(next->second.front());
      next->second.pop_front();
    } else if (auto always = alwaysFaults.find(call.methodName); always != alwaysFaults.end()) {
      fault = always->second;
    }
    if (fault.has_value() && !fault->answer) return Outcome{};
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
    if (fault.has_value() && outcome.reply.has_value()) {
      if (fault->status.has_value()) outcome.reply->status = *fault->status;
      if (fault->methodName.has_value()) outcome.reply->methodName = fault->methodName;
      if (fault->payload.has_value()) outcome.reply->payload = *fault->payload;
      outcome.reply->error = fault->error;
    }
    return outcome;
  }
};

const std::map<std::string, DevTeamBuilderService::Machine::Method>&
DevTeamBuilderService::Machine::Methods() {
  // Champion-select methods join this table.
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
  };
  return methods;
}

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

DevTeamBuilderService::DevTeamBuilderService(DevSimulatedLogin& login,
                                             DevTeamBuilderOptions options)
    : login_(login), options_(std::move(options)), machine_(std::make_unique<Machine>(options_)) {}

DevTeamBuilderService::~DevTeamBuilderService() = default;

void DevTeamBuilderService::Attach(DevHost& host) {
  {
    std::lock_guard lock(mutex_);
    host_ = &host;
  }
  for (const auto& [methodName, method] : Machine::Methods()) {
    login_.SetService(kDevTeamBuilderServiceName, methodName,
                      [this](const DevServiceCall& call) { return OnCall(call); });
  }
}

std::optional<DevServiceReply> DevTeamBuilderService::OnCall(const DevServiceCall& call) {
  Outcome outcome;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    const double now = host_ != nullptr ? host_->Now() : 0.0;
    outcome = machine_->Call(call, now);
  }
  std::optional<DevServiceReply> reply = std::move(outcome.reply);
  Dispatch(std::move(outcome), true);
  return reply;
}

void DevTeamBuilderService::OnTimer(int kind, uint64_t epoch) {
  Outcome outcome;
  {
    std::lock_guard lock(mutex_);
    const double now = host_ != nullptr ? host_->Now() : 0.0;
    outcome = machine_->OnTimer(kind, epoch, now);
  }
  Dispatch(std::move(outcome), false);
}

bool DevTeamBuilderService::Dispatch(Outcome outcome, bool deferPushes) {
  DevHost* host;
  {
    std::lock_guard lock(mutex_);
    host = host_;
  }
  if (host == nullptr) return false;
  for (const Outcome::Timer& timer : outcome.timers) {
    static const char* const kLabels[] = {"teambuilder-draft match found",
                                          "teambuilder-draft ready check answers",
                                          "teambuilder-draft ready check timeout"};
    host->Post(timer.seconds, kLabels[timer.kind],
               [this, kind = timer.kind, epoch = timer.epoch] { OnTimer(kind, epoch); });
  }
  if (outcome.pushes.empty()) return true;
  auto send = [this, pushes = std::move(outcome.pushes)] {
    bool delivered = true;
    for (const Outcome::Push& push : pushes) {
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
    if (slotId < 0) return Outcome{};
    machine.ForgetTransitionReasons();
    machine.premade->draftSlots.push_back(SlotOf(player, slotId));
    return machine.Pushed(machine.Commit(now));
  });
  return slotId;
}

bool DevTeamBuilderService::RemovePlayer(uint64_t summonerId) {
  return Change([&](Machine& machine, double now) {
           if (!machine.premade.has_value() ||
               summonerId == machine.options.localPlayer.summonerId ||
               machine.premade->FindSummoner(summonerId) == nullptr) {
             return Outcome{};
           }
           machine.ForgetTransitionReasons();
           DevTbdPremadeState& lobby = *machine.premade;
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
  machine_->openPremades[std::move(draftPremadeId)] =
      Machine::OpenPremade{queueId, std::move(members)};
}

bool DevTeamBuilderService::RemoveLocalPlayer(const DevTeamBuilderRemoval& removal) {
  return Change([&](Machine& machine, double) {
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
           if (next.premadeState.has_value()) machine.premade = next.premadeState;
           machine.state = std::move(next);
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

void DevTeamBuilderService::SetAfterEveryoneReady(
    std::function<void(DevTbdGameState& state)> next) {
  std::lock_guard lock(mutex_);
  machine_->afterEveryoneReady = std::move(next);
}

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

bool DevTeamBuilderService::PushState(const DevTbdGameState& state) {
  return PushRaw(kGameStateMethod, DevTbdGameStateJson(state));
}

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

std::vector<std::string> DevTeamBuilderService::Payloads(const std::string& methodName) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> payloads;
  for (const DevServiceCall& call : calls_) {
    if (call.methodName == methodName) payloads.push_back(call.payload);
  }
  return payloads;
}

}  // namespace vek
