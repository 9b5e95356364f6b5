/*
 * Decides whether two champion-select sessions are equal, which UpdateChampSelectSession uses to
 * drop a game state that changes nothing. The comparison works from the top down: the session's
 * operator== compares its plain members itself and hands the timer, chat room, teams and trades to
 * file-local helpers, which use nothing beyond their two arguments. Members are listed by hand, so
 * one added to a record has no effect on equality until it is added here as well.
 */
#include "team_builder/champion_select/champ_select_records.h"

#include <algorithm>

namespace vek {
namespace {

// The arrival time counts too, so timers with the same remaining time but from states that arrived
// at different milliseconds are unequal, and so are their sessions.
bool SameTimer(const ChampSelectTimer& left, const ChampSelectTimer& right) {
  return left.timeLeftInPhase == right.timeLeftInPhase &&
         left.adjustedTimeLeftInPhase == right.adjustedTimeLeftInPhase &&
         left.timeLeftInPhaseInSec == right.timeLeftInPhaseInSec &&
         left.adjustedTimeLeftInPhaseInSec == right.adjustedTimeLeftInPhaseInSec &&
         left.totalTimeInPhase == right.totalTimeInPhase && left.phase == right.phase &&
         left.isInfinite == right.isInfinite &&
         left.internalNowInEpochMs == right.internalNowInEpochMs;
}

bool SameChatDetails(const ChampSelectChatRoomDetails& left,
                     const ChampSelectChatRoomDetails& right) {
  // An absent password differs from an empty one, because comparing optionals takes presence into
  // account.
  return left.chatRoomName == right.chatRoomName &&
         left.chatRoomPassword == right.chatRoomPassword;
}

bool SamePlayer(const ChampSelectPlayerSelection& left, const ChampSelectPlayerSelection& right) {
  return left.cellId == right.cellId && left.displayName == right.displayName &&
         left.championId == right.championId && left.selectedSkinId == right.selectedSkinId &&
         left.wardSkinId == right.wardSkinId && left.spell1Id == right.spell1Id &&
         left.spell2Id == right.spell2Id && left.team == right.team &&
         left.assignedPosition == right.assignedPosition &&
         left.championPickIntent == right.championPickIntent &&
         left.playerType == right.playerType && left.summonerId == right.summonerId;
}

bool SameTeam(const std::vector<ChampSelectPlayerSelection>& left,
              const std::vector<ChampSelectPlayerSelection>& right) {
  // Passing both ends makes a difference in length unequal instead of reading past the shorter
  // list. Order counts, so the same players in another order differ.
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), SamePlayer);
}

bool SameTrade(const ChampSelectTradeContract& left, const ChampSelectTradeContract& right) {
  return left.id == right.id && left.cellId == right.cellId && left.state == right.state;
}

}  // namespace

bool operator==(const ChampSelectSession& left, const ChampSelectSession& right) {
  return left.teamId == right.teamId && SameTimer(left.timer, right.timer) &&
         SameChatDetails(left.chatDetails, right.chatDetails) &&
         SameTeam(left.myTeam, right.myTeam) && SameTeam(left.theirTeam, right.theirTeam) &&
         std::equal(left.trades.begin(), left.trades.end(), right.trades.begin(),
                    right.trades.end(), SameTrade) &&
         left.actions == right.actions && left.localPlayerCellId == right.localPlayerCellId &&
         left.allowSkinSelection == right.allowSkinSelection &&
         left.allowBattleBoost == right.allowBattleBoost &&
         left.allowRerolling == right.allowRerolling &&
         left.rerollsRemaining == right.rerollsRemaining;
}

}  // namespace vek
