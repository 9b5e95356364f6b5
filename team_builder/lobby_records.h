// The local API's records for the lobby, matchmaking and ready-check stages: the published
// lobby, countdown and matchmaking resources, the bodies of the lobby routes, the payloads sent
// to the team-builder service, and the login and gameflow sessions observed from other plugins.
// Lobby, LobbyMember and MatchmakingSearch compare equal member by member, so that a resource
// is published only when it changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding/binding_property.h"
#include "team_builder/type_ids.h"

namespace vek {

enum class LobbyRemovedFromGameReason : int32_t {
  None = 0,
  Kicked = 1,
  Disbanded = 2,
  Left = 3,
  ServiceError = 4,
  Other = 5,
  Timeout = 6,
  GameStartError = 7,
  ServiceShutdown = 8,
};

enum class MatchmakingSearchState : int32_t {
  Invalid = 0,
  AbandonedLowPriorityQueue = 1,
  Canceled = 2,
  Searching = 3,
  Found = 4,
  Error = 5,
  ServiceError = 6,
  ServiceShutdown = 7,
};

// The character codes of the digits 0 to 3.
enum class MatchmakingDodgeState : int32_t {
  Invalid = 48,
  PartyDodged = 49,
  StrangerDodged = 50,
  TournamentDodged = 51,
};

enum class MatchmakingReadyCheckState : int32_t {
  Invalid = 0,
  InProgress = 1,
  EveryoneReady = 2,
  StrangerNotReady = 3,
  PartyNotReady = 4,
  Error = 5,
};

// One byte wide; the character codes of the digits 0 to 2.
enum class MatchmakingReadyCheckResponse : uint8_t {
  None = 48,
  Accepted = 49,
  Declined = 50,
};

enum class MatchmakingDodgeWarning : int32_t {
  None = 0,
  Warning = 1,
  Penalty = 2,
};

enum class LoginSessionState : int32_t {
  IN_PROGRESS = 0,
  SUCCEEDED = 1,
  LOGGING_OUT = 2,
  ERROR = 3,
};

struct LobbyPositionPreferences {
  std::string firstPreference;
  std::string secondPreference;
};

struct LobbyPositionPreferencesV2 {
  std::string firstPreference;
  std::string secondPreference;
  std::string excludedPreference;
};

struct LobbyInvitation {
  // Kept as received; the accept route reads groupFinderId from it.
  BindingProperty invitationMetaData;
};

struct LobbyMember {
  uint64_t id = 0;
  bool isOwner = false;
  bool canInviteOthers = false;
  LobbyPositionPreferences positionPreferences;
  std::optional<std::string> excludedPositionPreference;
  bool showPositionExcluder = false;
  bool autoFillEligible = false;
  bool autoFillProtectedForStreaking = false;
  bool autoFillProtectedForPromos = false;
  bool autoFillProtectedForSoloing = false;

  friend bool operator==(const LobbyMember& left, const LobbyMember& right);
};

struct Lobby {
  int32_t queueId = -1;
  std::string invitationId;
  std::string chatRoomId;
  std::string chatRoomKey;
  std::vector<LobbyMember> members;
  LobbyMember localMember;
  std::vector<LobbyInvitation> invitations;
  bool wasKicked = false;
  LobbyRemovedFromGameReason removalReason = LobbyRemovedFromGameReason::None;
  bool canStartMatchmaking = true;
  bool showPositionSelector = false;
  bool showPositionExcluder = false;
  std::vector<std::string> specifiablePositionPreferences;
  bool autoFillEligible = false;
  bool autoFillProtectedForStreaking = false;
  bool autoFillProtectedForPromos = false;
  bool isTeamBuilderManaged = false;
  bool premadeSizeAllowed = true;
  bool requiredPositionCoverageMet = true;
  std::vector<int32_t> allowablePremadeSizes;

  friend bool operator==(const Lobby& left, const Lobby& right);
};

struct LobbyCountdownTimer {
  std::string phaseName;
  int64_t timer = 0;
  int32_t counter = 0;
};

struct MatchmakingReadyCheckResource {
  MatchmakingReadyCheckState state = MatchmakingReadyCheckState::Invalid;
  MatchmakingReadyCheckResponse playerResponse = MatchmakingReadyCheckResponse::None;
  MatchmakingDodgeWarning dodgeWarning = MatchmakingDodgeWarning::None;
  float timer = 0;
  std::vector<uint64_t> declinerIds;
};

struct MatchmakingDodgeData {
  MatchmakingDodgeState state = MatchmakingDodgeState::Invalid;
  uint64_t dodgerId = 0;
};

struct MatchmakingLowPriorityData {
  std::vector<uint64_t> penalizedSummonerIds;
  double penaltyTime = 0;
  double penaltyTimeRemaining = 0;
  std::string quitwardenedAccessToken;
};

struct MatchmakingSearchErrorResource {
  int32_t id = 0;
  std::string errorType;
  uint64_t penalizedSummonerId = 0;
  double penaltyTimeRemaining = 0;
  std::string message;
};

struct MatchmakingSearch {
  int32_t queueId = -1;
  bool isCurrentlyInQueue = false;
  std::string lobbyId;
  MatchmakingSearchState searchState = MatchmakingSearchState::Invalid;
  // Seconds.
  float timeInQueue = 0;
  float estimatedQueueTime = 0;
  MatchmakingReadyCheckResource readyCheck;
  MatchmakingDodgeData dodgeData;
  MatchmakingLowPriorityData lowPriorityData;
  std::vector<MatchmakingSearchErrorResource> errors;

  // Floats compare exactly: a search holding a NaN never equals another, so it is always
  // published again.
  friend bool operator==(const MatchmakingSearch& left, const MatchmakingSearch& right);
};

struct CreatePremadeV1 {
  int32_t queueId = 0;
};

struct SpecifyPositionPreferencesV1 {
  std::string firstPreference;
  std::string secondPreference;
};

struct SpecifyPositionPreferencesV2 {
  std::string firstPreference;
  std::string secondPreference;
  std::string excludedPreference;
};

struct TbEnabledFeatures {
  std::vector<std::string> enabledFeatures;
};

struct LoginSession {
  LoginSessionState state = LoginSessionState::IN_PROGRESS;
  uint64_t summonerId = 0;
  uint64_t accountId = 0;
  bool connected = false;
};

struct GameflowGameClient {
  bool running = false;
};

struct GameflowSession {
  GameflowGameClient gameClient;
};

}  // namespace vek
