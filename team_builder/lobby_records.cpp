/*
 * Decides whether two lobby or matchmaking snapshots are the same, so that a resource goes out
 * only on a real change. The comparisons nest: the operators for a lobby and a search call
 * file-local helpers for parts that have no equality operator of their own, while a lobby's member
 * list goes through the member operator. A field added to one of these records has to be added
 * here too, or a change in that field alone counts as no change.
 */
#include "team_builder/lobby_records.h"

#include <algorithm>

namespace vek {
namespace {

bool SameInvitations(const std::vector<LobbyInvitation>& left,
                     const std::vector<LobbyInvitation>& right) {
  // The four-iterator form also compares lengths, so a list that is a prefix of the other is
  // unequal and neither range is overrun. Order counts: the same invitations in another order
  // compare as different.
  return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                    [](const LobbyInvitation& a, const LobbyInvitation& b) {
                      return a.invitationMetaData == b.invitationMetaData;
                    });
}

bool SameReadyCheck(const MatchmakingReadyCheckResource& left,
                    const MatchmakingReadyCheckResource& right) {
  // The timer is a float compared exactly, so a moving timer alone makes two ready checks differ,
  // as 9.5 and 9.0 do. The decliner ids must match in order as well.
  return left.state == right.state && left.playerResponse == right.playerResponse &&
         left.dodgeWarning == right.dodgeWarning && left.timer == right.timer &&
         left.declinerIds == right.declinerIds;
}

bool SameDodgeData(const MatchmakingDodgeData& left, const MatchmakingDodgeData& right) {
  return left.state == right.state && left.dodgerId == right.dodgerId;
}

bool SameLowPriorityData(const MatchmakingLowPriorityData& left,
                         const MatchmakingLowPriorityData& right) {
  return left.penalizedSummonerIds == right.penalizedSummonerIds &&
         left.penaltyTime == right.penaltyTime &&
         left.penaltyTimeRemaining == right.penaltyTimeRemaining &&
         left.quitwardenedAccessToken == right.quitwardenedAccessToken;
}

// Used as the element predicate when a search's error lists are compared, since the error record
// has no equality operator that the vectors could use.
bool SameError(const MatchmakingSearchErrorResource& left,
               const MatchmakingSearchErrorResource& right) {
  return left.id == right.id && left.errorType == right.errorType &&
         left.penalizedSummonerId == right.penalizedSummonerId &&
         left.penaltyTimeRemaining == right.penaltyTimeRemaining && left.message == right.message;
}

}  // namespace

bool operator==(const LobbyMember& left, const LobbyMember& right) {
  // The position preferences are compared field by field because their struct has no equality
  // operator. An absent excludedPositionPreference differs from one that holds an empty string.
  return left.id == right.id && left.isOwner == right.isOwner &&
         left.canInviteOthers == right.canInviteOthers &&
         left.positionPreferences.firstPreference == right.positionPreferences.firstPreference &&
         left.positionPreferences.secondPreference == right.positionPreferences.secondPreference &&
         left.excludedPositionPreference == right.excludedPositionPreference &&
         left.showPositionExcluder == right.showPositionExcluder &&
         left.autoFillEligible == right.autoFillEligible &&
         left.autoFillProtectedForStreaking == right.autoFillProtectedForStreaking &&
         left.autoFillProtectedForPromos == right.autoFillProtectedForPromos &&
         left.autoFillProtectedForSoloing == right.autoFillProtectedForSoloing;
}

bool operator==(const Lobby& left, const Lobby& right) {
  // PublishLobby compares a freshly built lobby with publishedLobby, which it resets to a default
  // Lobby on deletion; a lobby holding nothing but default values would therefore not be sent
  // after that.
  return left.queueId == right.queueId && left.invitationId == right.invitationId &&
         left.chatRoomId == right.chatRoomId && left.chatRoomKey == right.chatRoomKey &&
         left.members == right.members && left.localMember == right.localMember &&
         SameInvitations(left.invitations, right.invitations) &&
         left.wasKicked == right.wasKicked && left.removalReason == right.removalReason &&
         left.canStartMatchmaking == right.canStartMatchmaking &&
         left.showPositionSelector == right.showPositionSelector &&
         left.showPositionExcluder == right.showPositionExcluder &&
         left.specifiablePositionPreferences == right.specifiablePositionPreferences &&
         left.autoFillEligible == right.autoFillEligible &&
         left.autoFillProtectedForStreaking == right.autoFillProtectedForStreaking &&
         left.autoFillProtectedForPromos == right.autoFillProtectedForPromos &&
         left.isTeamBuilderManaged == right.isTeamBuilderManaged &&
         left.premadeSizeAllowed == right.premadeSizeAllowed &&
         left.requiredPositionCoverageMet == right.requiredPositionCoverageMet &&
         left.allowablePremadeSizes == right.allowablePremadeSizes;
}

bool operator==(const MatchmakingSearch& left, const MatchmakingSearch& right) {
  // A change in timeInQueue alone, say from 12 to 13 seconds, makes two searches unequal. The
  // errors must match in number and order.
  return left.queueId == right.queueId && left.isCurrentlyInQueue == right.isCurrentlyInQueue &&
         left.lobbyId == right.lobbyId && left.searchState == right.searchState &&
         left.timeInQueue == right.timeInQueue &&
         left.estimatedQueueTime == right.estimatedQueueTime &&
         SameReadyCheck(left.readyCheck, right.readyCheck) &&
         SameDodgeData(left.dodgeData, right.dodgeData) &&
         SameLowPriorityData(left.lowPriorityData, right.lowPriorityData) &&
         std::equal(left.errors.begin(), left.errors.end(), right.errors.begin(),
                    right.errors.end(), SameError);
}

}  // namespace vek
