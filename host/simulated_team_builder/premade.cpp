// The premade and its players: creating and joining a premade, the local player's position
// preferences, the captain's kick and promotion, and the other players the tests add and remove.
#include "host/simulated_team_builder/machine.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vek {

using namespace team_builder_service_detail;

namespace {

constexpr int32_t kMaxPremadeSize = 5;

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

}  // namespace

DevTeamBuilderPlayer DevSimulatedPlayer(int index) {
  return DevTeamBuilderPlayer{2000 + static_cast<uint64_t>(index),
                              "SimPlayer" + std::to_string(index),
                              {"FILL", "UNSELECTED"}};
}

DevTbdPremadeState Machine::NewPremade(std::string draftPremadeId) {
  DevTbdPremadeState created;
  created.draftPremadeId = std::move(draftPremadeId);
  created.premadeChatRoomId = "premade-room-" + created.draftPremadeId;
  created.playableDraftPositions = options.playableDraftPositions;
  created.captainSlotId = 0;
  return created;
}

Outcome Machine::CreateDraftPremade(const DevServiceCall& call, const Payload& payload,
                                    double now) {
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

Outcome Machine::JoinDraftPremade(const DevServiceCall& call, const Payload& payload, double now) {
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

Outcome Machine::SpecifyPositionPreferences(const DevServiceCall& call, const Payload& payload,
                                            double now, bool withExclusion) {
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

Outcome Machine::SpecifyPositionPreferencesV1(const DevServiceCall& call, const Payload& payload,
                                              double now) {
  return SpecifyPositionPreferences(call, payload, now, false);
}

Outcome Machine::SpecifyPositionPreferencesV2(const DevServiceCall& call, const Payload& payload,
                                              double now) {
  return SpecifyPositionPreferences(call, payload, now, true);
}

Outcome Machine::CaptainAction(const DevServiceCall& call, const Payload& payload, double now,
                               bool kick) {
  const std::optional<int64_t> slotId = payload.Integer("slotId");
  if (!InPhase(kDraftPremade) || !LocalIsCaptain() || !slotId.has_value() || *slotId < INT32_MIN ||
      *slotId > INT32_MAX || premade->FindSlot(static_cast<int32_t>(*slotId)) == nullptr ||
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

Outcome Machine::KickPlayer(const DevServiceCall& call, const Payload& payload, double now) {
  return CaptainAction(call, payload, now, true);
}

Outcome Machine::PromoteToCaptain(const DevServiceCall& call, const Payload& payload, double now) {
  return CaptainAction(call, payload, now, false);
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

}  // namespace vek
