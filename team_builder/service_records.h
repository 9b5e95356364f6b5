// The records in which the team-builder service describes the local player's session (the
// game state TbdGameDtoV1 with its optional lobby, matchmaking, ready-check and champion-select
// parts) and the notices it pushes besides. Plain values, filled from the service's JSON
// payloads through their declared types; members missing from a payload keep these defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "binding/binding_property.h"
#include "team_builder/type_ids.h"

namespace vek {

struct TbLobbySlotResource {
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

struct TbLobbyBackwardsToPremadeTransitionResource {
  std::string backwardsTransitionReason;
  std::vector<int32_t> slotIds;
};

struct ReadyStateV1 {
  bool readyToMatchmake = false;
  bool premadeSizeAllowed = false;
  bool requiredPositionCoverageMet = false;
  std::vector<int32_t> allowablePremadeSizes;
};

struct TbLobbyPremadeStateResource {
  int64_t timer = 0;
  std::string draftPremadeId;
  std::string premadeChatRoomId;
  int32_t captainSlotId = -1;
  bool showPositionSelector = false;
  bool showPositionExcluder = false;
  bool readyToMatchmake = false;
  std::vector<TbLobbySlotResource> draftSlots;
  std::vector<std::string> playableDraftPositions;
  int32_t localPlayerSlotId = -1;
  TbLobbyBackwardsToPremadeTransitionResource backwardsToPremadeTransitionReason;
  bool autoFillEligible = false;
  bool autoFillProtectedForStreaking = false;
  bool autoFillProtectedForPromos = false;
  // A premade whose payload says nothing of its readiness is not held back by size or
  // position coverage.
  ReadyStateV1 readyState{.readyToMatchmake = false,
                          .premadeSizeAllowed = true,
                          .requiredPositionCoverageMet = true,
                          .allowablePremadeSizes = {}};
};

struct TBDMatchmakingState {
  int64_t estimatedMatchmakingTimeMillis = 0;
  int64_t timeInMatchmakingMillis = 0;
  std::string backwardsTransitionReason;
};

struct TbdInventory {
  // Keyed by the champion id in decimal.
  std::unordered_map<std::string, int32_t> lastSelectedSkinIdByChampionId;
  std::vector<int32_t> skinIds;
  std::vector<int32_t> spellIds;
  std::vector<int32_t> initialSpellIds;
  std::vector<int32_t> allChampionIds;
  std::vector<int32_t> disabledChampionIds;
};

struct AfkCheckStateV1 {
  uint32_t maxAfkMillis = 0;
  int32_t remainingAfkMillis = 0;
  bool afkReady = false;
  TbdInventory inventoryDraft;
};

struct ActionV1 {
  int32_t actionId = -1;
  int32_t actorCellId = -1;
  std::string type;
  int32_t championId = 0;
  bool completed = false;
  // Milliseconds; set for ceremonies.
  int64_t duration = 0;
};

struct CeremonyV1 {
  std::string name;
  int64_t duration = 0;
};

struct CellV1 {
  int32_t teamId = 0;
  int32_t cellId = 0;
  std::string summonerName;
  int32_t championPickIntent = 0;
  int32_t championId = 0;
  int32_t skinId = 0;
  // "NONE" when there is none.
  std::string assignedPosition;
  int32_t spell1Id = 0;
  int32_t spell2Id = 0;
  uint64_t summonerId = 0;
};

struct CellsV1 {
  std::vector<CellV1> alliedTeam;
  std::vector<CellV1> enemyTeam;
};

struct TradeV1 {
  int32_t id = 0;
  int32_t cellId = 0;
  // A ChampSelectTradeState value name.
  std::string state;
};

struct RerollStateV1 {
  bool allowRerolling = false;
  uint32_t rerollsRemaining = 0;
};

struct TeamBuilderBoostInfo {
  bool allowBattleBoost = false;
  int64_t activatorCellId = 0;
  bool battleBoostActivated = false;
  int64_t cost = 0;
  std::vector<int64_t> unlockedSkinIds;
};

struct ChampionSelectStateV1 {
  std::string teamId;
  std::string teamChatRoomId;
  std::string subphase;
  // Each entry is a list of ActionV1 objects, converted when needed.
  std::vector<BindingProperty> actionSetList;
  // Keyed by the action-set index in decimal; each value is a list of CeremonyV1 objects.
  std::unordered_map<std::string, BindingProperty> ceremoniesByActionSetIndex;
  int32_t currentActionSetIndex = 0;
  CellsV1 cells;
  int32_t localPlayerCellId = 0;
  int64_t currentTotalTimeMillis = 0;
  int64_t currentTimeRemainingMillis = 0;
  std::vector<TradeV1> trades;
  std::string pickIntentClearedReason;
  bool allowOptingOutOfBanning = false;
  bool allowSkinSelection = false;
  RerollStateV1 rerollState;
  TeamBuilderBoostInfo battleBoostState;
};

// The whole game state of a team-builder session.
struct TbdGameDtoV1 {
  int32_t counter = 0;
  std::string phaseName;
  // -1 marks an invalid state.
  int32_t queueId = -1;
  std::optional<TbLobbyPremadeStateResource> premadeState;
  std::optional<TBDMatchmakingState> matchmakingState;
  std::optional<AfkCheckStateV1> afkCheckState;
  std::optional<ChampionSelectStateV1> championSelectState;
};

struct BackwardsTransitionInfoV1 {
  std::string backwardsTransitionReason;
  std::vector<uint64_t> initiatorSummonerIds;
};

struct RemovedFromServiceV1 {
  std::string reason;
  BackwardsTransitionInfoV1 backwardsTransitionInfo;
};

struct SentrelRestriction {
  uint64_t summonerId = 0;
  std::string reason;
  uint32_t remainingMillis = 0;
  std::string payload;
  int32_t queueId = 0;
};

struct SentrelRestricted {
  std::vector<SentrelRestriction> sentrelRestrictions;
};

struct QuitwardenAbandoned {
  std::string abandonerName;
};

}  // namespace vek
