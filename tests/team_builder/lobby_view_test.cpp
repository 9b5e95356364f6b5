/*
 * Checks how a lobby view and its countdown are derived from a game state. Slot, Premade and Game
 * build small inputs, which a test then adjusts before calling LobbyFromGameDto or
 * LobbyCountdownFromGameDto. The lobby is built from the premade state inside the game state or,
 * in certain phases, from the last known one passed beside it; with neither, only the queue id is
 * filled in.
 */
#include "team_builder/lobby_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vek {
namespace {

TbLobbySlotResource Slot(int32_t slotId, uint64_t summonerId,
                         std::vector<std::string> preferences = {}) {
  TbLobbySlotResource slot;
  slot.slotId = slotId;
  slot.summonerId = summonerId;
  slot.draftPositionPreferences = std::move(preferences);
  return slot;
}

// Makes the first slot both captain and local player, or uses -1 for both when there are no slots.
// Premade("last", {Slot(0, 11), Slot(1, 12)}) gets the chat room "last-chat" and slot 0 in both
// roles. Tests that need different roles overwrite them afterwards.
TbLobbyPremadeStateResource Premade(std::string id, std::vector<TbLobbySlotResource> slots) {
  TbLobbyPremadeStateResource premade;
  premade.draftPremadeId = std::move(id);
  // Built from the stored member because id has already been moved from. In the same way, the
  // slots are read through premade after their move.
  premade.premadeChatRoomId = premade.draftPremadeId + "-chat";
  premade.draftSlots = std::move(slots);
  // front() on an empty vector is undefined, so the empty case is caught first.
  premade.captainSlotId = premade.draftSlots.empty() ? -1 : premade.draftSlots.front().slotId;
  premade.localPlayerSlotId = premade.captainSlotId;
  return premade;
}

TbdGameDtoV1 Game(const char* phase, int32_t queueId = 420) {
  TbdGameDtoV1 game;
  game.phaseName = phase;
  game.queueId = queueId;
  game.counter = 7;
  return game;
}

// The two slots carry opposite auto-fill flags: the captain has eligibility and streak protection,
// the local player has promo and solo protection. A flag copied from the wrong slot or into the
// wrong member therefore shows up.
TEST(LobbyFromGameDto, MapsEveryMemberOfThePremadeState) {
  TbLobbySlotResource captain = Slot(0, 1001, {"TOP", "JUNGLE"});
  captain.excludedPositionPreference = "UTILITY";
  captain.showPositionExcluder = true;
  captain.autoFillEligible = true;
  captain.autoFillProtectedForStreaking = true;
  TbLobbySlotResource local = Slot(3, 1003, {"MIDDLE", "BOTTOM"});
  local.autoFillProtectedForPromos = true;
  local.autoFillProtectedForSoloing = true;

  TbdGameDtoV1 game = Game("DRAFT_PREMADE", 440);
  TbLobbyPremadeStateResource premade = Premade("premade-1", {captain, local});
  // Moves the local player away from slot 0, which Premade had made both captain and local.
  // Otherwise localMember could be taken from the captain and the test would not notice.
  premade.localPlayerSlotId = 3;
  premade.readyToMatchmake = false;
  premade.showPositionSelector = true;
  premade.showPositionExcluder = true;
  premade.playableDraftPositions = {"TOP", "MIDDLE"};
  premade.autoFillEligible = true;
  premade.autoFillProtectedForStreaking = true;
  premade.autoFillProtectedForPromos = true;
  // Both flags default to true, so setting them to false shows that they are copied and not merely
  // left at their defaults.
  premade.readyState.premadeSizeAllowed = false;
  premade.readyState.requiredPositionCoverageMet = false;
  premade.readyState.allowablePremadeSizes = {1, 2, 5};
  // The game state gets a copy, so every change to premade has to come before this assignment.
  game.premadeState = premade;

  const Lobby lobby = LobbyFromGameDto(game, std::nullopt);

  EXPECT_EQ(lobby.queueId, 440);
  EXPECT_EQ(lobby.invitationId, "premade-1");
  EXPECT_EQ(lobby.chatRoomId, "premade-1-chat");
  EXPECT_EQ(lobby.chatRoomKey, "");
  EXPECT_TRUE(lobby.invitations.empty());
  EXPECT_FALSE(lobby.wasKicked);
  EXPECT_EQ(lobby.removalReason, LobbyRemovedFromGameReason::None);
  EXPECT_FALSE(lobby.canStartMatchmaking);
  EXPECT_TRUE(lobby.showPositionSelector);
  EXPECT_TRUE(lobby.showPositionExcluder);
  EXPECT_EQ(lobby.specifiablePositionPreferences, (std::vector<std::string>{"TOP", "MIDDLE"}));
  EXPECT_TRUE(lobby.autoFillEligible);
  EXPECT_TRUE(lobby.autoFillProtectedForStreaking);
  EXPECT_TRUE(lobby.autoFillProtectedForPromos);
  EXPECT_TRUE(lobby.isTeamBuilderManaged);
  EXPECT_FALSE(lobby.premadeSizeAllowed);
  EXPECT_FALSE(lobby.requiredPositionCoverageMet);
  EXPECT_EQ(lobby.allowablePremadeSizes, (std::vector<int32_t>{1, 2, 5}));

  ASSERT_EQ(lobby.members.size(), 2u);
  const LobbyMember& first = lobby.members[0];
  EXPECT_EQ(first.id, 1001u);
  EXPECT_TRUE(first.isOwner);
  // Stays false even for the owner: being captain sets isOwner and nothing else here.
  EXPECT_FALSE(first.canInviteOthers);
  EXPECT_EQ(first.positionPreferences.firstPreference, "TOP");
  EXPECT_EQ(first.positionPreferences.secondPreference, "JUNGLE");
  EXPECT_EQ(first.excludedPositionPreference, std::optional<std::string>("UTILITY"));
  EXPECT_TRUE(first.showPositionExcluder);
  EXPECT_TRUE(first.autoFillEligible);
  EXPECT_TRUE(first.autoFillProtectedForStreaking);
  EXPECT_FALSE(first.autoFillProtectedForPromos);
  EXPECT_FALSE(first.autoFillProtectedForSoloing);

  const LobbyMember& second = lobby.members[1];
  EXPECT_EQ(second.id, 1003u);
  EXPECT_FALSE(second.isOwner);
  EXPECT_EQ(second.excludedPositionPreference, std::nullopt);
  EXPECT_FALSE(second.showPositionExcluder);
  EXPECT_TRUE(second.autoFillProtectedForPromos);
  EXPECT_TRUE(second.autoFillProtectedForSoloing);
  EXPECT_TRUE(lobby.localMember == second);
}

TEST(LobbyFromGameDto, TakesTheLastPremadeStateOnlyDuringReadyCheckAndChampionSelect) {
  const TbLobbyPremadeStateResource last = Premade("last", {Slot(0, 11), Slot(1, 12)});
  const TbLobbyPremadeStateResource own = Premade("own", {Slot(0, 21)});
  struct Case {
    const char* phase;
    bool hasOwnPremade;
    bool hasLastPremade;
    bool usesLast;
    const char* invitationId;  // nullptr: a lobby with only queueId set
  };
  // The own premade state wins in any phase shown. Without one, only AFK_CHECK and CHAMPION_SELECT
  // turn to the last one. In the third row usesLast is true although there is no last state,
  // because UsesLastPremadeState looks at the game state alone; the lobby then holds just its
  // queue id.
  const Case cases[] = {
      {"AFK_CHECK", false, true, true, "last"},
      {"CHAMPION_SELECT", false, true, true, "last"},
      {"AFK_CHECK", false, false, true, nullptr},
      {"MATCHMAKING", false, true, false, nullptr},
      {"DRAFT_PREMADE", false, true, false, nullptr},
      {"AFK_CHECK", true, true, false, "own"},
      {"DRAFT_PREMADE", true, true, false, "own"},
  };
  for (const Case& c : cases) {
    TbdGameDtoV1 game = Game(c.phase, 830);
    if (c.hasOwnPremade) game.premadeState = own;
    const std::optional<TbLobbyPremadeStateResource> lastPremade =
        c.hasLastPremade ? std::optional(last) : std::nullopt;
    const std::string label =
        std::string(c.phase) + (c.hasOwnPremade ? " own" : "") + (c.hasLastPremade ? " last" : "");

    EXPECT_EQ(UsesLastPremadeState(game), c.usesLast) << label;
    const Lobby lobby = LobbyFromGameDto(game, lastPremade);
    EXPECT_EQ(lobby.queueId, 830) << label;
    if (c.invitationId == nullptr) {
      // Comparing whole records shows that no other member was touched, so the last premade state
      // did not leak into a phase that must ignore it.
      Lobby expected;
      expected.queueId = 830;
      EXPECT_TRUE(lobby == expected) << label;
      EXPECT_FALSE(lobby.isTeamBuilderManaged) << label;
      continue;
    }
    const TbLobbyPremadeStateResource& source = c.hasOwnPremade ? own : last;
    EXPECT_EQ(lobby.invitationId, c.invitationId) << label;
    EXPECT_EQ(lobby.chatRoomId, source.premadeChatRoomId) << label;
    EXPECT_EQ(lobby.members.size(), source.draftSlots.size()) << label;
    EXPECT_TRUE(lobby.isTeamBuilderManaged) << label;
  }
}

TEST(LobbyFromGameDto, FillsMissingPreferencesWithEmptyTexts) {
  struct Case {
    std::vector<std::string> preferences;
    const char* first;
    const char* second;
  };
  // The first two entries become the first and second preference, whatever the length of the list.
  // The last row has three, and its "MIDDLE" is dropped.
  const Case cases[] = {
      {{}, "", ""},
      {{"TOP"}, "TOP", ""},
      {{"TOP", "JUNGLE"}, "TOP", "JUNGLE"},
      {{"TOP", "JUNGLE", "MIDDLE"}, "TOP", "JUNGLE"},
  };
  for (const Case& c : cases) {
    TbdGameDtoV1 game = Game("DRAFT_PREMADE");
    game.premadeState = Premade("p", {Slot(0, 5, c.preferences)});
    const Lobby lobby = LobbyFromGameDto(game, std::nullopt);
    ASSERT_EQ(lobby.members.size(), 1u);
    EXPECT_EQ(lobby.members[0].positionPreferences.firstPreference, c.first)
        << c.preferences.size();
    EXPECT_EQ(lobby.members[0].positionPreferences.secondPreference, c.second)
        << c.preferences.size();
  }
}

// Slot ids are not assumed to be unique. Slot 2 occurs twice, with summoners 31 and 33, and the
// later one is taken. For id 9, which no slot has, the result is a default member and not the
// captain or the first slot.
TEST(LobbyFromGameDto, LocalMemberIsTheLastSlotWithTheLocalSlotIdOrNone) {
  TbdGameDtoV1 game = Game("DRAFT_PREMADE");
  game.premadeState = Premade("p", {Slot(2, 31), Slot(4, 32), Slot(2, 33)});
  game.premadeState->localPlayerSlotId = 2;
  EXPECT_EQ(LobbyFromGameDto(game, std::nullopt).localMember.id, 33u);

  game.premadeState->localPlayerSlotId = 9;
  EXPECT_TRUE(LobbyFromGameDto(game, std::nullopt).localMember == LobbyMember());
}

// Unlike the local member, ownership does not settle on one slot: both slots numbered 1 are
// marked, and only the slot numbered 2 is not.
TEST(LobbyFromGameDto, OwnerIsEverySlotWithTheCaptainSlotId) {
  TbdGameDtoV1 game = Game("DRAFT_PREMADE");
  game.premadeState = Premade("p", {Slot(1, 41), Slot(2, 42), Slot(1, 43)});
  game.premadeState->captainSlotId = 1;
  const Lobby lobby = LobbyFromGameDto(game, std::nullopt);
  ASSERT_EQ(lobby.members.size(), 3u);
  EXPECT_TRUE(lobby.members[0].isOwner);
  EXPECT_FALSE(lobby.members[1].isOwner);
  EXPECT_TRUE(lobby.members[2].isOwner);
}

TEST(LobbyCountdownFromGameDto, TakesPhaseCounterAndPremadeTimer) {
  TbdGameDtoV1 game = Game("DRAFT_PREMADE");
  game.counter = 12;
  // A premade state without slots is enough, since the countdown takes nothing but the timer from
  // it.
  game.premadeState = Premade("p", {});
  game.premadeState->timer = 30000;
  LobbyCountdownTimer countdown = LobbyCountdownFromGameDto(game);
  EXPECT_EQ(countdown.phaseName, "DRAFT_PREMADE");
  EXPECT_EQ(countdown.timer, 30000);
  EXPECT_EQ(countdown.counter, 12);

  game.phaseName = "AFK_CHECK";
  // With the premade state gone the timer falls back to 0 and does not keep 30000, while the phase
  // and the counter still come from the game state itself.
  game.premadeState.reset();
  countdown = LobbyCountdownFromGameDto(game);
  EXPECT_EQ(countdown.phaseName, "AFK_CHECK");
  EXPECT_EQ(countdown.timer, 0);
  EXPECT_EQ(countdown.counter, 12);
}

}  // namespace
}  // namespace vek
