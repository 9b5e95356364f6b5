// Game states as the team-builder service sends them, for the plugin's integration tests: a
// draft premade of the local player (summoner 1001 in slot 0, its captain) with members of
// summoner 2000 + slot id, and the states of the phases after it, which carry no premade state.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/team_builder_records.h"

namespace vek::team_builder_test {

inline constexpr uint64_t kLocalSummonerId = 1001;
inline constexpr int32_t kQueueId = 420;

inline uint64_t SummonerInSlot(int32_t slotId) {
  return slotId == 0 ? kLocalSummonerId : 2000 + static_cast<uint64_t>(slotId);
}

// A premade whose slots 0 to members - 1 are taken.
inline DevTbdPremadeState PremadeOf(const std::string& draftPremadeId, int32_t members) {
  DevTbdPremadeState premade;
  premade.draftPremadeId = draftPremadeId;
  premade.premadeChatRoomId = "room-" + draftPremadeId;
  premade.captainSlotId = 0;
  premade.localPlayerSlotId = 0;
  premade.playableDraftPositions = {"TOP", "JUNGLE", "MIDDLE", "BOTTOM", "UTILITY"};
  for (int32_t slotId = 0; slotId < members; ++slotId) {
    DevTbdSlot slot;
    slot.slotId = slotId;
    slot.summonerId = SummonerInSlot(slotId);
    slot.summonerName = "Player" + std::to_string(slotId);
    slot.draftPositionPreferences = {"TOP", "JUNGLE"};
    premade.draftSlots.push_back(std::move(slot));
  }
  return premade;
}

inline DevTbdGameState DraftPremadeState(int32_t counter,
                                         const std::string& draftPremadeId = "premade-1",
                                         int32_t members = 2) {
  DevTbdGameState state;
  state.counter = counter;
  state.phaseName = "DRAFT_PREMADE";
  state.queueId = kQueueId;
  state.premadeState = PremadeOf(draftPremadeId, members);
  return state;
}

// A state of phase without premade state; "MATCHMAKING" searches with an estimate of 90 s,
// "AFK_CHECK" runs a ready check of 10 s.
inline DevTbdGameState PhaseState(int32_t counter, const std::string& phase,
                                  int32_t queueId = kQueueId) {
  DevTbdGameState state;
  state.counter = counter;
  state.phaseName = phase;
  state.queueId = queueId;
  if (phase == "MATCHMAKING") state.matchmakingState = DevTbdMatchmakingState{90000, 0, ""};
  if (phase == "AFK_CHECK") state.afkCheckState = DevTbdAfkCheckState{10000, 10000, false, {}};
  return state;
}

}  // namespace vek::team_builder_test
