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

// One action of an action set: a ban or a pick of the cell actorCellId.
struct DevTbdAction {
  int32_t actionId = -1;
  int32_t actorCellId = -1;
  std::string type;  // "BAN" or "PICK"
  int32_t championId = 0;
  bool completed = false;
  int64_t duration = 0;
};

// A ceremony shown before an action set.
struct DevTbdCeremony {
  std::string name;
  int64_t duration = 0;  // milliseconds
};

// One player of a champion select.
struct DevTbdCell {
  int32_t teamId = 1;
  int32_t cellId = -1;
  std::string summonerName;
  int32_t championPickIntent = 0;
  int32_t championId = 0;
  int32_t skinId = 0;
  std::string assignedPosition = "NONE";
  int32_t spell1Id = 0;
  int32_t spell2Id = 0;
  uint64_t summonerId = 0;
};

struct DevTbdCells {
  std::vector<DevTbdCell> alliedTeam;
  std::vector<DevTbdCell> enemyTeam;
};

// A champion trade with the player of cellId; state "AVAILABLE", "BUSY", "INVALID", "RECEIVED"
// (offered to the local player) or "SENT" (asked by the local player).
struct DevTbdTrade {
  int32_t id = 0;
  int32_t cellId = -1;
  std::string state;
};

struct DevTbdRerollState {
  bool allowRerolling = false;
  uint32_t rerollsRemaining = 0;
};

struct DevTbdBoostInfo {
  bool allowBattleBoost = false;
  int64_t activatorCellId = -1;
  bool battleBoostActivated = false;
  int64_t cost = 95;
  std::vector<int64_t> unlockedSkinIds;
};

// The champion select. The ceremonies' keys are action-set indexes in decimal.
struct DevTbdChampionSelectState {
  std::string teamId;
  std::string teamChatRoomId;
  std::string subphase;  // "PLANNING", "BAN_PICK", "FINALIZATION"
  std::vector<std::vector<DevTbdAction>> actionSetList;
  std::map<std::string, std::vector<DevTbdCeremony>> ceremoniesByActionSetIndex;
  int32_t currentActionSetIndex = -1;
  DevTbdCells cells;
  int32_t localPlayerCellId = -1;
  int64_t currentTotalTimeMillis = 0;
  int64_t currentTimeRemainingMillis = 0;
  std::vector<DevTbdTrade> trades;
  std::string pickIntentClearedReason;
  bool allowOptingOutOfBanning = false;
  bool allowSkinSelection = true;
  DevTbdRerollState rerollState;
  DevTbdBoostInfo battleBoostState;

  // In the allied team first, then the enemy team; nullptr when no cell has the id.
  DevTbdCell* FindCell(int32_t cellId);
  const DevTbdCell* FindCell(int32_t cellId) const;
  DevTbdAction* FindAction(int32_t actionId);
  DevTbdTrade* FindTrade(int32_t tradeId);
};

// The whole game state. An empty phaseName with queueId -1 is "no session".
struct DevTbdGameState {
  int32_t counter = 0;
  std::string phaseName;
  int32_t queueId = -1;
  std::optional<DevTbdPremadeState> premadeState;
  std::optional<DevTbdMatchmakingState> matchmakingState;
  std::optional<DevTbdAfkCheckState> afkCheckState;
  std::optional<DevTbdChampionSelectState> championSelectState;
};

struct DevSentrelRestriction {
  uint64_t summonerId = 0;
  std::string reason;
  uint32_t remainingMillis = 0;
  std::string payload;  // the access token of a low-priority queue
  int32_t queueId = -1;
};

std::string DevTbdGameStateJson(const DevTbdGameState& state);
std::string DevTbdChampionSelectStateJson(const DevTbdChampionSelectState& state);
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
