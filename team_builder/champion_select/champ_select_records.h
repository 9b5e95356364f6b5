// The local API's records for champion select: the session resource with its timer, chat room,
// teams, trades and actions; the champion and skin lists; the team boost; and the bodies of the
// PATCH routes. ChampSelectSession compares equal member by member, its undeclared teamId
// included, so that a session is published only when it changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding/binding_property.h"
#include "team_builder/type_ids.h"

namespace vek {

// There is no value 0.
enum class ChampSelectTradeState : int32_t {
  AVAILABLE = 1,
  BUSY = 2,
  INVALID = 3,
  RECEIVED = 4,
  SENT = 5,
};

struct ChampSelectTimer {
  int64_t timeLeftInPhase = 0;
  int64_t adjustedTimeLeftInPhase = 0;
  int32_t timeLeftInPhaseInSec = 0;
  int32_t adjustedTimeLeftInPhaseInSec = 0;
  int64_t totalTimeInPhase = 0;
  std::string phase;
  bool isInfinite = false;
  // Milliseconds since the Unix epoch at which the game state arrived.
  uint64_t internalNowInEpochMs = 0;
};

struct ChampSelectChatRoomDetails {
  std::string chatRoomName;
  std::optional<std::string> chatRoomPassword;
};

struct ChampSelectPlayerSelection {
  int64_t cellId = 0;
  std::string displayName;
  int32_t championId = 0;
  int32_t selectedSkinId = 0;
  int64_t wardSkinId = -1;
  uint64_t spell1Id = 0;
  uint64_t spell2Id = 0;
  int32_t team = 0;
  std::string assignedPosition;
  int32_t championPickIntent = 0;
  std::string playerType;
  uint64_t summonerId = 0;
};

struct ChampSelectTradeContract {
  int64_t id = 0;
  int64_t cellId = 0;
  ChampSelectTradeState state = ChampSelectTradeState::INVALID;
};

struct ChampSelectAction {
  int64_t id = 0;
  int64_t actorCellId = 0;
  int32_t championId = 0;
  std::string type;
  bool completed = false;
};

// An absent member leaves that choice unchanged.
struct ChampSelectMySelection {
  std::optional<int32_t> selectedSkinId;
  std::optional<uint64_t> spell1Id;
  std::optional<uint64_t> spell2Id;
  std::optional<int64_t> wardSkinId;
};

struct ChampSelectSession {
  // Never sent (not declared), but a session of another champion select is another session.
  std::string teamId;
  ChampSelectTimer timer;
  ChampSelectChatRoomDetails chatDetails;
  std::vector<ChampSelectPlayerSelection> myTeam;
  std::vector<ChampSelectPlayerSelection> theirTeam;
  std::vector<ChampSelectTradeContract> trades;
  // Each entry is a list of ChampSelectAction objects.
  std::vector<BindingProperty> actions;
  int64_t localPlayerCellId = 0;
  bool allowSkinSelection = false;
  bool allowBattleBoost = false;
  bool allowRerolling = false;
  uint32_t rerollsRemaining = 0;

  friend bool operator==(const ChampSelectSession& left, const ChampSelectSession& right);
};

struct ChampSelectPickableChampions {
  std::vector<int32_t> championIds;
};

struct ChampSelectBannableChampions {
  std::vector<int32_t> championIds;
};

struct ChampSelectDisabledChampions {
  std::vector<int32_t> championIds;
};

struct ChampSelectPickableSkins {
  std::vector<int32_t> skinIds;
};

struct TeamBoost {
  std::string summonerName;
  std::string skinUnlockMode;
  int64_t price = 95;
  int64_t ipReward = 0;
  int64_t ipRewardForPurchaser = 0;
  std::vector<int64_t> availableSkins;
  bool unlocked = false;
};

}  // namespace vek
