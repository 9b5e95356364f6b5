// The team-builder service's messages as the simulated service keeps them: the game state it
// sends as "tbdGameDtoV1" and the notices it pushes besides, with their JSON text as the
// service writes it (member names are the field names on the wire; absent parts are left out).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vek {

struct DevTbdSlot {
  int32_t slotId = -1;
  std::string summonerName;
  uint64_t summonerId = 0;
  std::vector<std::string> draftPositionPreferences;
  std::optional<std::string> excludedPositionPreference;
  bool showPositionExcluder = false;
  bool autoFillEligible = false;
  bool autoFillProtectedForStreaking = false;
  bool autoFillProtectedForPromos = false;
  bool autoFillProtectedForSoloing = false;
};

struct DevTbdReadyState {
  bool readyToMatchmake = true;
  bool premadeSizeAllowed = true;
  bool requiredPositionCoverageMet = true;
  std::vector<int32_t> allowablePremadeSizes{1, 2, 3, 4, 5};
};

struct DevTbdPremadeState {
  int64_t timer = 0;
  std::string draftPremadeId;
  std::string premadeChatRoomId;
  int32_t captainSlotId = -1;
  bool showPositionSelector = true;
  bool showPositionExcluder = false;
  bool readyToMatchmake = true;
  std::vector<DevTbdSlot> draftSlots;
  std::vector<std::string> playableDraftPositions;
  int32_t localPlayerSlotId = -1;
  // backwardsToPremadeTransitionReason
  std::string backwardsTransitionReason;
  std::vector<int32_t> backwardsTransitionSlotIds;
  bool autoFillEligible = false;
  bool autoFillProtectedForStreaking = false;
  bool autoFillProtectedForPromos = false;
  DevTbdReadyState readyState;

  const DevTbdSlot* FindSlot(int32_t slotId) const;
  const DevTbdSlot* FindSummoner(uint64_t summonerId) const;
};

struct DevTbdMatchmakingState {
  int64_t estimatedMatchmakingTimeMillis = 0;
  int64_t timeInMatchmakingMillis = 0;
  std::string backwardsTransitionReason;
};

struct DevTbdInventory {
  std::map<std::string, int32_t> lastSelectedSkinIdByChampionId;
  std::vector<int32_t> skinIds;
  std::vector<int32_t> spellIds;
  std::vector<int32_t> initialSpellIds;
  std::vector<int32_t> allChampionIds;
  std::vector<int32_t> disabledChampionIds;
};

struct DevTbdAfkCheckState {
  uint32_t maxAfkMillis = 0;
  int32_t remainingAfkMillis = 0;
  bool afkReady = false;
  DevTbdInventory inventoryDraft;
};

// The whole game state. An empty phaseName with queueId -1 is "no session".
struct DevTbdGameState {
  int32_t counter = 0;
  std::string phaseName;
  int32_t queueId = -1;
  std::optional<DevTbdPremadeState> premadeState;
  std::optional<DevTbdMatchmakingState> matchmakingState;
  std::optional<DevTbdAfkCheckState> afkCheckState;
  // Written as it stands under "championSelectState": the JSON text of an object.
  std::optional<std::string> championSelectStateJson;
};

struct DevSentrelRestriction {
  uint64_t summonerId = 0;
  std::string reason;
  uint32_t remainingMillis = 0;
  std::string payload;  // the access token of a low-priority queue
  int32_t queueId = -1;
};

std::string DevTbdGameStateJson(const DevTbdGameState& state);
// {"sentrelRestrictions": [...]}
std::string DevSentrelRestrictedJson(const std::vector<DevSentrelRestriction>& restrictions);
// {"reason", "backwardsTransitionInfo": {"backwardsTransitionReason", "initiatorSummonerIds"}}
std::string DevRemovedFromServiceJson(const std::string& reason,
                                      const std::string& backwardsTransitionReason,
                                      const std::vector<uint64_t>& initiatorSummonerIds);
// {"abandonerName"}
std::string DevQuitwardenAbandonedJson(const std::string& abandonerName);
// {"enabledFeatures": [...]}
std::string DevEnabledFeaturesJson(const std::vector<std::string>& enabledFeatures);

}  // namespace vek
