// The matchmaking resource, step by step: search state, restrictions, dodge data, ready check
// and estimated queue time, each from the incoming state and, where the change matters, the
// previous one.
#include "team_builder/matchmaking_search.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "team_builder/phase_names.h"

namespace vek {
namespace {

constexpr char kLeftChampionSelect[] = "PLAYER_LEFT_CHAMPION_SELECT";
constexpr char kTimedOutOnRequiredAction[] = "PLAYER_TIMED_OUT_ON_REQUIRED_ACTION";
constexpr char kAfkCheckFailed[] = "AFK_CHECK_FAILED";
constexpr char kQuitwardened[] = "QUITWARDENED";

// The two reasons that mean a champion select ended because of a player. Any other reason,
// including an empty one, is not a dodge by itself.
bool IsChampionSelectDodge(const std::string& reason) {
  return reason == kLeftChampionSelect || reason == kTimedOutOnRequiredAction;
}

bool PhaseIs(const std::optional<TbdGameDtoV1>& game, const char* phase) {
  return game.has_value() && game->phaseName == phase;
}

// A premade's slots ordered by slotId, each slotId's slots in the premade's order, so that
// a walk over another list of slotIds finds each one's slots without going through them all.
class SlotsBySlotId {
 public:
  explicit SlotsBySlotId(const std::vector<TbLobbySlotResource>& slots) {
    ordered_.reserve(slots.size());
    for (const TbLobbySlotResource& slot : slots) ordered_.push_back(&slot);
    std::stable_sort(ordered_.begin(), ordered_.end(), BySlotId{});
  }

  // The slots with slotId, in the premade's order.
  std::span<const TbLobbySlotResource* const> Find(int32_t slotId) const {
    const auto [first, last] =
        std::equal_range(ordered_.begin(), ordered_.end(), slotId, BySlotId{});
    return {first, last};
  }
  bool Has(int32_t slotId) const { return !Find(slotId).empty(); }

 private:
  struct BySlotId {
    bool operator()(const TbLobbySlotResource* a, const TbLobbySlotResource* b) const {
      return a->slotId < b->slotId;
    }
    bool operator()(const TbLobbySlotResource* slot, int32_t slotId) const {
      return slot->slotId < slotId;
    }
    bool operator()(int32_t slotId, const TbLobbySlotResource* slot) const {
      return slotId < slot->slotId;
    }
  };

  std::vector<const TbLobbySlotResource*> ordered_;
};

// The previous premade's slots that the new premade no longer has, in the previous order;
// only when the slot counts differ (a premade that kept its size lost nobody).
std::vector<const TbLobbySlotResource*> SlotsThatLeft(const TbLobbyPremadeStateResource* last,
                                                      const TbLobbyPremadeStateResource& premade,
                                                      const SlotsBySlotId& newSlots) {
  std::vector<const TbLobbySlotResource*> gone;
  if (last == nullptr || last->draftSlots.size() == premade.draftSlots.size()) return gone;
  for (const TbLobbySlotResource& slot : last->draftSlots) {
    if (!newSlots.Has(slot.slotId)) gone.push_back(&slot);
  }
  return gone;
}

double SecondsOf(uint32_t millis) {
  return static_cast<double>(millis) * 0.001;
}

MatchmakingSearchState SearchStateOf(const std::optional<TbdGameDtoV1>& previous,
                                     const TbdGameDtoV1& incoming) {
  // The incoming phase decides first. Canceled needs a known previous state outside the premade,
  // so AFK_CHECK followed by DRAFT_PREMADE is Canceled, while a premade that follows a premade, or
  // nothing, is Invalid. A champion select is Invalid too.
  if (incoming.phaseName == kMatchmakingPhase) return MatchmakingSearchState::Searching;
  if (incoming.phaseName == kAfkCheckPhase) return MatchmakingSearchState::Found;
  if (previous.has_value() && previous->phaseName != kDraftPremadePhase &&
      incoming.phaseName == kDraftPremadePhase) {
    return MatchmakingSearchState::Canceled;
  }
  return MatchmakingSearchState::Invalid;
}

void ApplyRestrictions(const SentrelRestricted& notice, MatchmakingSearch& search) {
  for (const SentrelRestriction& entry : notice.sentrelRestrictions) {
    if (entry.reason == kQuitwardened) {
      // The ids accumulate over the entries, but there is one penaltyTime, so the last
      // low-priority entry sets it. With 60000 and then 90000 milliseconds, both summoners are
      // listed and the time is 90.0 seconds.
      search.lowPriorityData.penalizedSummonerIds.push_back(entry.summonerId);
      search.lowPriorityData.penaltyTime = SecondsOf(entry.remainingMillis);
    } else {
      // Every other reason becomes one error per entry. The reason serves as both type and
      // message, and the id is the constant -1, so it cannot tell errors apart.
      MatchmakingSearchErrorResource error;
      error.id = -1;
      error.errorType = entry.reason;
      error.penalizedSummonerId = entry.summonerId;
      error.penaltyTimeRemaining = SecondsOf(entry.remainingMillis);
      error.message = entry.reason;
      search.errors.push_back(std::move(error));
    }
    // Outside the branch on purpose of the data flow: an entry of either kind can carry the token.
    // The last non-empty payload wins, and an empty one does not erase a token found earlier.
    if (!entry.payload.empty()) search.lowPriorityData.quitwardenedAccessToken = entry.payload;
  }
}

// Back in the premade after a champion select: who left it, when the service says so.
MatchmakingDodgeData PremadeDodgeOf(const std::optional<TbdGameDtoV1>& previous,
                                    const TbLobbyPremadeStateResource& premade,
                                    const MatchmakingSearchContext& context) {
  MatchmakingDodgeData dodge;
  const TbLobbyBackwardsToPremadeTransitionResource& transition =
      premade.backwardsToPremadeTransitionReason;
  if (IsChampionSelectDodge(transition.backwardsTransitionReason)) {
    dodge.state = MatchmakingDodgeState::StrangerDodged;
    const TbLobbyPremadeStateResource* last = context.lastPremadeState;
    const SlotsBySlotId newSlots(premade.draftSlots);
    if (last != nullptr && last->draftSlots.size() != premade.draftSlots.size()) {
      const std::vector<const TbLobbySlotResource*> gone = SlotsThatLeft(last, premade, newSlots);
      if (!gone.empty()) {
        dodge.dodgerId = gone.front()->summonerId;
        dodge.state = MatchmakingDodgeState::PartyDodged;
      }
      return dodge;
    }
    for (int32_t slotId : transition.slotIds) {
      const std::span<const TbLobbySlotResource* const> slots = newSlots.Find(slotId);
      if (slots.empty()) continue;
      dodge.dodgerId = slots.front()->summonerId;
      dodge.state = MatchmakingDodgeState::PartyDodged;
      break;
    }
    return dodge;
  }
  if (PhaseIs(previous, kChampionSelectPhase)) {
    // Without a reason the fetch after a reconnect is the only hint: the local player's client
    // was the one gone from the champion select.
    if (context.retrievingLatestGameDto) {
      dodge.state = MatchmakingDodgeState::PartyDodged;
      dodge.dodgerId = context.summonerId;
    } else {
      dodge.state = MatchmakingDodgeState::StrangerDodged;
    }
  }
  return dodge;
}

MatchmakingDodgeData DodgeDataOf(const std::optional<TbdGameDtoV1>& previous,
                                 const TbdGameDtoV1& incoming,
                                 const MatchmakingSearchContext& context) {
  if (incoming.phaseName == kDraftPremadePhase && incoming.premadeState.has_value()) {
    return PremadeDodgeOf(previous, *incoming.premadeState, context);
  }
  MatchmakingDodgeData dodge;
  // A return to searching, not to the premade, means that this party was kept, so the dodger is a
  // stranger and no dodgerId is set. Either the service's reason or a previous champion select is
  // enough.
  if (incoming.phaseName == kMatchmakingPhase && incoming.matchmakingState.has_value() &&
      (IsChampionSelectDodge(incoming.matchmakingState->backwardsTransitionReason) ||
       PhaseIs(previous, kChampionSelectPhase))) {
    dodge.state = MatchmakingDodgeState::StrangerDodged;
  }
  return dodge;
}

// Back in the premade after a failed ready check: the players who left the premade, then the
// service's slots, each marking the party as not ready; a player can so be named twice. A
// premade whose slots share a slotId would name its players once for every time the service
// lists that slotId: the list keeps at most one entry per old slot, new slot and listed slotId,
// which every premade with distinct slotIds stays within.
void ApplyPremadeReadyCheckFailure(const TbLobbyPremadeStateResource& premade,
                                   const MatchmakingSearchContext& context,
                                   MatchmakingReadyCheckResource& readyCheck) {
  readyCheck.state = MatchmakingReadyCheckState::StrangerNotReady;
  const SlotsBySlotId newSlots(premade.draftSlots);
  const std::vector<int32_t>& namedSlotIds = premade.backwardsToPremadeTransitionReason.slotIds;
  const uint64_t oldSlotCount =
      context.lastPremadeState == nullptr ? 0 : context.lastPremadeState->draftSlots.size();
  const uint64_t limit = oldSlotCount + premade.draftSlots.size() + namedSlotIds.size();
  std::vector<uint64_t>& declinerIds = readyCheck.declinerIds;
  for (const TbLobbySlotResource* slot :
       SlotsThatLeft(context.lastPremadeState, premade, newSlots)) {
    declinerIds.push_back(slot->summonerId);
    readyCheck.state = MatchmakingReadyCheckState::PartyNotReady;
  }
  uint64_t dropped = 0;
  for (int32_t slotId : namedSlotIds) {
    const std::span<const TbLobbySlotResource* const> slots = newSlots.Find(slotId);
    if (slots.empty()) continue;
    readyCheck.state = MatchmakingReadyCheckState::PartyNotReady;
    const uint64_t room = limit - declinerIds.size();
    const size_t kept = static_cast<size_t>(std::min<uint64_t>(room, slots.size()));
    for (size_t index = 0; index < kept; ++index) declinerIds.push_back(slots[index]->summonerId);
    dropped += slots.size() - kept;
  }
  if (dropped > 0) {
    PluginLog(kLogLevelWarn, kLogGroupDbg, 0,
              "Ready check failure: dropped %llu decliner ids past the first %llu; the "
              "premade's slots share slotIds",
              static_cast<unsigned long long>(dropped),
              static_cast<unsigned long long>(declinerIds.size()));
  }
}

void ApplyReadyCheck(const std::optional<TbdGameDtoV1>& previous, const TbdGameDtoV1& incoming,
                     const MatchmakingSearchContext& context,
                     MatchmakingReadyCheckResource& readyCheck) {
  if (incoming.phaseName == kAfkCheckPhase) {
    readyCheck.state = MatchmakingReadyCheckState::InProgress;
  } else if (incoming.phaseName == kChampionSelectPhase) {
    readyCheck.state = MatchmakingReadyCheckState::EveryoneReady;
  } else if (incoming.phaseName == kDraftPremadePhase) {
    // Returning to the premade for another reason, such as a canceled search, leaves the ready
    // check at its defaults.
    if (incoming.premadeState.has_value() &&
        incoming.premadeState->backwardsToPremadeTransitionReason.backwardsTransitionReason ==
            kAfkCheckFailed) {
      ApplyPremadeReadyCheckFailure(*incoming.premadeState, context, readyCheck);
    }
  } else if (incoming.phaseName == kMatchmakingPhase) {
    const bool failedByReason =
        incoming.matchmakingState.has_value() &&
        incoming.matchmakingState->backwardsTransitionReason == kAfkCheckFailed;
    // Back to searching with a newer state after a ready check: somebody did not accept.
    const bool newerAfterReadyCheck =
        PhaseIs(previous, kAfkCheckPhase) && incoming.counter > previous->counter;
    // PhaseIs is false without a previous state, and the short circuit then keeps previous from
    // being dereferenced. The counter must be strictly higher: 7 followed by 8 counts as a failed
    // ready check, while a repeated 7 does not unless the service gives the reason.
    if (failedByReason || newerAfterReadyCheck) {
      readyCheck.state = MatchmakingReadyCheckState::StrangerNotReady;
    }
  }
}

// Seconds in single precision: the milliseconds through double to float, times 0.001f; never
// below 0.
float EstimatedSecondsOf(int64_t millis) {
  // For example, 90500 milliseconds give about 90.5 seconds. A negative estimate such as -1000
  // gives -1 and is raised to 0 by the next line.
  const float seconds = static_cast<float>(static_cast<double>(millis)) * 0.001f;
  return std::max(0.0f, seconds);
}

}  // namespace

MatchmakingSearch ComputeMatchmakingSearch(const std::optional<TbdGameDtoV1>& previous,
                                           const TbdGameDtoV1& incoming,
                                           const std::optional<SentrelRestricted>& restriction,
                                           const MatchmakingSearchContext& context) {
  // Starts from a fresh record on each call, so old errors, penalties and decliners do not linger:
  // a call without a restriction clears those of the one before. Earlier events count only through
  // previous and context.
  MatchmakingSearch search;
  search.queueId = incoming.queueId;
  search.isCurrentlyInQueue = incoming.phaseName == kMatchmakingPhase;
  search.searchState = SearchStateOf(previous, incoming);
  if (restriction.has_value()) ApplyRestrictions(*restriction, search);
  search.dodgeData = DodgeDataOf(previous, incoming, context);
  ApplyReadyCheck(previous, incoming, context, search.readyCheck);
  // Only a state with a matchmaking part has an estimate. In the others estimatedQueueTime keeps
  // its default.
  if (incoming.matchmakingState.has_value()) {
    search.estimatedQueueTime =
        EstimatedSecondsOf(incoming.matchmakingState->estimatedMatchmakingTimeMillis);
  }
  return search;
}

}  // namespace vek
