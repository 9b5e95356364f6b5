// The lobby view: one member per premade slot, the lobby's flags from the premade state.
#include "team_builder/lobby_view.h"

#include <string>
#include <vector>

#include "team_builder/phase_names.h"

namespace vek {
namespace {

// Order carries the meaning: entry 0 is the first preference, entry 1 the second, and later
// entries are ignored. A list with one entry leaves secondPreference at its default, an empty list
// leaves both.
LobbyPositionPreferences PreferencesOf(const std::vector<std::string>& preferences) {
  LobbyPositionPreferences result;
  if (preferences.size() > 0) result.firstPreference = preferences[0];
  if (preferences.size() > 1) result.secondPreference = preferences[1];
  return result;
}

LobbyMember MemberOf(const TbLobbySlotResource& slot, const TbLobbyPremadeStateResource& premade) {
  LobbyMember member;
  member.id = slot.summonerId;
  // Ownership compares slot ids, not summoner ids: with captainSlotId 3, the slot whose slotId is
  // 3 becomes the owner.
  member.isOwner = slot.slotId == premade.captainSlotId;
  // Fixed for every member, the captain included.
  member.canInviteOthers = false;
  member.positionPreferences = PreferencesOf(slot.draftPositionPreferences);
  member.excludedPositionPreference = slot.excludedPositionPreference;
  member.showPositionExcluder = slot.showPositionExcluder;
  member.autoFillEligible = slot.autoFillEligible;
  member.autoFillProtectedForStreaking = slot.autoFillProtectedForStreaking;
  member.autoFillProtectedForPromos = slot.autoFillProtectedForPromos;
  member.autoFillProtectedForSoloing = slot.autoFillProtectedForSoloing;
  return member;
}

}  // namespace

// A premade state inside game takes precedence even in these two phases. In any other phase its
// absence gives false, so an old premade is not shown again.
bool UsesLastPremadeState(const TbdGameDtoV1& game) {
  return !game.premadeState.has_value() &&
         (game.phaseName == kAfkCheckPhase || game.phaseName == kChampionSelectPhase);
}

Lobby LobbyFromGameDto(const TbdGameDtoV1& game,
                       const std::optional<TbLobbyPremadeStateResource>& lastPremadeState) {
  Lobby lobby;
  lobby.queueId = game.queueId;
  // Both choices are const lvalues of the same type, so this binds to one of them without copying
  // the premade state; it stays valid as long as the arguments do.
  const std::optional<TbLobbyPremadeStateResource>& chosen =
      UsesLastPremadeState(game) ? lastPremadeState : game.premadeState;
  // Also reached in the ready check or champion select when no earlier premade state is known;
  // isTeamBuilderManaged is then not set here.
  if (!chosen.has_value()) return lobby;
  const TbLobbyPremadeStateResource& premade = *chosen;

  for (const TbLobbySlotResource& slot : premade.draftSlots) {
    // The member is appended first because localMember is copied from the end of the list. When no
    // slot matches localPlayerSlotId, localMember keeps its default.
    lobby.members.push_back(MemberOf(slot, premade));
    // Several slots may claim the local player's slot id; the last one wins.
    if (slot.slotId == premade.localPlayerSlotId) lobby.localMember = lobby.members.back();
  }
  lobby.invitationId = premade.draftPremadeId;
  lobby.chatRoomId = premade.premadeChatRoomId;
  // From here to removalReason the values do not depend on the premade: a lobby built from one
  // carries no room key, invitations or removal.
  lobby.chatRoomKey.clear();
  lobby.invitations.clear();
  lobby.wasKicked = false;
  lobby.removalReason = LobbyRemovedFromGameReason::None;
  lobby.canStartMatchmaking = premade.readyToMatchmake;
  lobby.showPositionSelector = premade.showPositionSelector;
  lobby.showPositionExcluder = premade.showPositionExcluder;
  lobby.specifiablePositionPreferences = premade.playableDraftPositions;
  // The lobby's own auto-fill flags come from the premade state and are not combined from the
  // members' flags.
  lobby.autoFillEligible = premade.autoFillEligible;
  lobby.autoFillProtectedForStreaking = premade.autoFillProtectedForStreaking;
  lobby.autoFillProtectedForPromos = premade.autoFillProtectedForPromos;
  lobby.isTeamBuilderManaged = true;
  // The size and position checks come from the nested readyState, while canStartMatchmaking above
  // copies readyToMatchmake; none is computed from the others.
  lobby.premadeSizeAllowed = premade.readyState.premadeSizeAllowed;
  lobby.requiredPositionCoverageMet = premade.readyState.requiredPositionCoverageMet;
  lobby.allowablePremadeSizes = premade.readyState.allowablePremadeSizes;
  return lobby;
}

// Unlike the lobby, the countdown does not fall back to the last known premade state: an
// "AFK_CHECK" state without one gives timer 0, with phase and counter still taken from game.
LobbyCountdownTimer LobbyCountdownFromGameDto(const TbdGameDtoV1& game) {
  LobbyCountdownTimer countdown;
  countdown.phaseName = game.phaseName;
  countdown.timer = game.premadeState.has_value() ? game.premadeState->timer : 0;
  countdown.counter = game.counter;
  return countdown;
}

}  // namespace vek
