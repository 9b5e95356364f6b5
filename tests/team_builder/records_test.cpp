/*
 * Checks the value behaviour of the lobby, matchmaking and champion select records: starting
 * values, enum sizes, copies and moves, and equality. The builder functions return an equal but
 * independent object on each call, so a table row can alter one thing in a fresh object and
 * compare it with another fresh one. Metadata feeds nested dynamic values into several builders,
 * which makes the deep parts take part in copying and comparing. ExpectSameGame repeats by hand
 * values set in GameWithPremadeAndChampionSelect, so the two have to be edited together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding/binding_property.h"
#include "team_builder/champion_select/champ_select_records.h"
#include "team_builder/lobby_records.h"
#include "team_builder/service_records.h"

namespace vek {
namespace {

// ---------------------------------------------------------------------------------------------
// Defaults.

TEST(RecordDefaults, ServiceRecordsCarryTheirInvalidMarkers) {
  const TbdGameDtoV1 game;
  EXPECT_EQ(game.counter, 0);
  EXPECT_EQ(game.queueId, -1);
  // The four state parts start absent, which is different from present with default content; the
  // copy tests further down rely on that difference.
  EXPECT_FALSE(game.premadeState.has_value());
  EXPECT_FALSE(game.matchmakingState.has_value());
  EXPECT_FALSE(game.afkCheckState.has_value());
  EXPECT_FALSE(game.championSelectState.has_value());

  const TbLobbyPremadeStateResource premade;
  EXPECT_EQ(premade.captainSlotId, -1);
  EXPECT_EQ(premade.localPlayerSlotId, -1);
  // The flags do not share one starting value: a new premade is not ready, yet its size and
  // position coverage count as fulfilled until something says otherwise.
  EXPECT_FALSE(premade.readyState.readyToMatchmake);
  EXPECT_TRUE(premade.readyState.premadeSizeAllowed);
  EXPECT_TRUE(premade.readyState.requiredPositionCoverageMet);
  EXPECT_TRUE(premade.readyState.allowablePremadeSizes.empty());
  EXPECT_TRUE(premade.backwardsToPremadeTransitionReason.backwardsTransitionReason.empty());
  EXPECT_TRUE(premade.backwardsToPremadeTransitionReason.slotIds.empty());

  EXPECT_EQ(TbLobbySlotResource().slotId, -1);
  EXPECT_FALSE(TbLobbySlotResource().excludedPositionPreference.has_value());
  const ActionV1 action;
  EXPECT_EQ(action.actionId, -1);
  EXPECT_EQ(action.actorCellId, -1);
  EXPECT_EQ(action.championId, 0);
  EXPECT_EQ(action.duration, 0);
  // The marker for a queue is not uniform across records: this queueId starts at 0, while the
  // game, lobby and search records start at -1. Code that tests for "no queue" cannot use one
  // constant for all of them.
  EXPECT_EQ(SentrelRestriction().queueId, 0);
  EXPECT_EQ(CellV1().summonerId, 0u);
}

TEST(RecordDefaults, LobbyAndMatchmakingRecords) {
  const Lobby lobby;
  EXPECT_EQ(lobby.queueId, -1);
  // The enum members start at a named state, so a reader of an untouched lobby sees None as the
  // removal reason without a separate presence flag.
  EXPECT_EQ(lobby.removalReason, LobbyRemovedFromGameReason::None);
  EXPECT_TRUE(lobby.canStartMatchmaking);
  EXPECT_TRUE(lobby.premadeSizeAllowed);
  EXPECT_TRUE(lobby.requiredPositionCoverageMet);
  EXPECT_FALSE(lobby.wasKicked);
  EXPECT_FALSE(lobby.isTeamBuilderManaged);
  EXPECT_FALSE(lobby.localMember.excludedPositionPreference.has_value());
  EXPECT_EQ(lobby.localMember.id, 0u);

  const MatchmakingSearch search;
  EXPECT_EQ(search.queueId, -1);
  EXPECT_EQ(search.searchState, MatchmakingSearchState::Invalid);
  EXPECT_EQ(search.readyCheck.state, MatchmakingReadyCheckState::Invalid);
  EXPECT_EQ(search.readyCheck.playerResponse, MatchmakingReadyCheckResponse::None);
  EXPECT_EQ(search.readyCheck.dodgeWarning, MatchmakingDodgeWarning::None);
  EXPECT_EQ(search.dodgeData.state, MatchmakingDodgeState::Invalid);
  // Numbers are checked as well as names, so renumbering an enumerator fails here. Since None and
  // Invalid are 48 and not 0, zero-filled or value-initialized storage would not equal them; the
  // records have to set these members explicitly.
  EXPECT_EQ(static_cast<int>(search.readyCheck.playerResponse), 48);
  EXPECT_EQ(static_cast<int>(search.dodgeData.state), 48);
  EXPECT_EQ(search.timeInQueue, 0.0f);
  EXPECT_EQ(search.lowPriorityData.penaltyTime, 0.0);

  EXPECT_EQ(LoginSession().state, LoginSessionState::IN_PROGRESS);
  // These two fix the numeric values, which a comparison by name alone would let drift if
  // enumerators were inserted or reordered.
  EXPECT_EQ(static_cast<int>(LoginSessionState::ERROR), 3);
  EXPECT_EQ(static_cast<int>(LoginSessionState::LOGGING_OUT), 2);
}

TEST(RecordDefaults, ChampionSelectRecords) {
  // With -1 as the start value, 0 stays usable as a real ward skin; the session equality table
  // below counts a change from -1 to 0 as a difference.
  EXPECT_EQ(ChampSelectPlayerSelection().wardSkinId, -1);
  EXPECT_EQ(TeamBoost().price, 95);
  EXPECT_EQ(ChampSelectTradeContract().state, ChampSelectTradeState::INVALID);
  EXPECT_EQ(ChampSelectTradeContract().id, 0);
  const ChampSelectMySelection selection;
  // The expression tests presence, not content: an optional holding 0 would count as true and fail
  // the check. A fresh request therefore asks for nothing, as opposed to asking for zeros.
  EXPECT_FALSE(selection.selectedSkinId || selection.spell1Id || selection.spell2Id ||
               selection.wardSkinId);
  const ChampSelectSession session;
  EXPECT_TRUE(session.teamId.empty());
  // Absent, not empty: equality later treats a missing password and a present empty one as
  // different.
  EXPECT_FALSE(session.chatDetails.chatRoomPassword.has_value());
  EXPECT_FALSE(session.timer.isInfinite);
}

TEST(RecordStorage, EnumerationsHaveTheirWidths) {
  // These checks run at compile time, so a changed width stops the build of this test instead of
  // failing at run time.
  static_assert(sizeof(MatchmakingReadyCheckResponse) == 1);
  // Size alone would also accept a signed one-byte type, so the underlying type is fixed too.
  static_assert(std::is_same_v<std::underlying_type_t<MatchmakingReadyCheckResponse>, uint8_t>);
  static_assert(sizeof(MatchmakingDodgeState) == 4 && sizeof(LoginSessionState) == 4 &&
                sizeof(ChampSelectTradeState) == 4 && sizeof(LobbyRemovedFromGameReason) == 4 &&
                sizeof(MatchmakingSearchState) == 4 && sizeof(MatchmakingDodgeWarning) == 4 &&
                sizeof(MatchmakingReadyCheckState) == 4);
  // Nothing is left to check at run time; this only records a success for the test.
  SUCCEED();
}

// ---------------------------------------------------------------------------------------------
// Copies and moves.

BindingProperty Metadata(const char* groupFinderId) {
  BindingProperty value;
  value["groupFinderId"].SetString(groupFinderId);
  // Every result has a one-element list, sizes = [5], so two results with the same id are equal
  // and later tests can alter the list at a known index or lengthen it.
  value["sizes"].Append().SetSigned(5);
  return value;
}

// Fills two of the four optional parts and leaves the matchmaking and AFK check parts absent, so
// one object takes copying through both cases. The filled parts contain a list, a map and a nested
// optional, where a shallow copy would show.
TbdGameDtoV1 GameWithPremadeAndChampionSelect() {
  TbdGameDtoV1 game;
  game.counter = 7;
  game.phaseName = "CHAMPION_SELECT";
  game.queueId = 420;
  TbLobbyPremadeStateResource premade;
  premade.draftPremadeId = "premade-1";
  TbLobbySlotResource slot;
  slot.slotId = 2;
  slot.excludedPositionPreference = "UTILITY";
  premade.draftSlots.push_back(slot);
  game.premadeState = premade;
  ChampionSelectStateV1 championSelect;
  championSelect.teamId = "team-1";
  championSelect.actionSetList.push_back(Metadata("actions"));
  championSelect.ceremoniesByActionSetIndex["0"] = Metadata("ceremony");
  game.championSelectState = championSelect;
  return game;
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper and the
// calling test goes on. Presence and sizes are asserted before the dereferences and index accesses
// that depend on them.
void ExpectSameGame(const TbdGameDtoV1& game) {
  EXPECT_EQ(game.counter, 7);
  EXPECT_EQ(game.queueId, 420);
  ASSERT_TRUE(game.premadeState.has_value());
  EXPECT_EQ(game.premadeState->draftPremadeId, "premade-1");
  ASSERT_EQ(game.premadeState->draftSlots.size(), 1u);
  EXPECT_EQ(game.premadeState->draftSlots[0].excludedPositionPreference,
            std::optional<std::string>("UTILITY"));
  // Absent parts are checked too, so an assignment that leaves an old matchmaking state behind
  // fails here.
  EXPECT_FALSE(game.matchmakingState.has_value());
  EXPECT_FALSE(game.afkCheckState.has_value());
  ASSERT_TRUE(game.championSelectState.has_value());
  EXPECT_EQ(game.championSelectState->teamId, "team-1");
  ASSERT_EQ(game.championSelectState->actionSetList.size(), 1u);
  EXPECT_EQ(game.championSelectState->actionSetList[0], Metadata("actions"));
  // The game is const, so the map is read with at(), which throws on a missing key; operator[]
  // would need a mutable map because it inserts.
  EXPECT_EQ(game.championSelectState->ceremoniesByActionSetIndex.at("0"), Metadata("ceremony"));
}

TEST(RecordCopies, AGameStateCopiesAndMovesWithItsPresentAndAbsentParts) {
  // The source is const and is checked again after the copy, so copying has to leave it as it was.
  const TbdGameDtoV1 original = GameWithPremadeAndChampionSelect();
  TbdGameDtoV1 copy(original);
  ExpectSameGame(copy);
  ExpectSameGame(original);

  // The copy is deep: changing it leaves the original alone.
  copy.championSelectState->actionSetList[0]["groupFinderId"].SetString("changed");
  // Clears an optional inside a list inside an optional part. If the copy shared its slots with
  // the original, the check on the next line would miss "UTILITY".
  copy.premadeState->draftSlots[0].excludedPositionPreference.reset();
  ExpectSameGame(original);

  // The copy was altered first on purpose: finding "changed" and the missing exclusion in the new
  // object shows that the move carried the current content. The moved-from copy is not read again.
  TbdGameDtoV1 moved(std::move(copy));
  ASSERT_TRUE(moved.championSelectState.has_value() && moved.premadeState.has_value());
  // GetString receives the address of this string, so a named object is used that outlives the
  // comparison below.
  const std::string none;
  EXPECT_EQ(*moved.championSelectState->actionSetList[0].Get("groupFinderId").GetString(&none),
            "changed");
  EXPECT_FALSE(moved.premadeState->draftSlots[0].excludedPositionPreference.has_value());

  // Assignment replaces present parts with absent ones and the other way round.
  TbdGameDtoV1 assigned;
  // The target starts with the one part that the source lacks, and lacks the two that the source
  // has. A single assignment must therefore both drop and create parts.
  assigned.matchmakingState = TBDMatchmakingState{1000, 2000, "reason"};
  assigned = original;
  ExpectSameGame(assigned);
  // The opposite direction: parts that are present must disappear, and queueId must go from 420
  // back to -1 instead of keeping its old value.
  TbdGameDtoV1 empty;
  assigned = empty;
  EXPECT_FALSE(assigned.premadeState.has_value());
  EXPECT_FALSE(assigned.championSelectState.has_value());
  EXPECT_EQ(assigned.queueId, -1);

  TbdGameDtoV1 moveAssigned;
  // The explicit temporary makes the right side an rvalue, so move assignment is used where the
  // type has one, while the original stays available for other checks.
  moveAssigned = TbdGameDtoV1(original);
  ExpectSameGame(moveAssigned);
}

TEST(RecordCopies, ASessionCopyKeepsTeamIdAndActions) {
  ChampSelectSession session;
  session.teamId = "team-1";
  session.chatDetails.chatRoomPassword = "secret";
  session.actions.push_back(Metadata("a"));
  // This copy is the reference for the rest of the test. The session is moved from below, so later
  // comparisons use the copy and not the source.
  const ChampSelectSession copy(session);
  EXPECT_EQ(copy.teamId, "team-1");
  EXPECT_EQ(copy.chatDetails.chatRoomPassword, std::optional<std::string>("secret"));
  EXPECT_TRUE(copy == session);
  ChampSelectSession moved(std::move(session));
  EXPECT_TRUE(moved == copy);
  ChampSelectSession assigned;
  // Goes through move assignment, where the previous step used move construction; the content has
  // to survive both in a row.
  assigned = std::move(moved);
  EXPECT_TRUE(assigned == copy);
}

// ---------------------------------------------------------------------------------------------
// Equality.

LobbyMember Member(uint64_t id) {
  LobbyMember member;
  member.id = id;
  // The braces fill firstPreference and then secondPreference. Both are non-empty, so setting
  // either to another text, even to "", is a real change in the table below.
  member.positionPreferences = {"TOP", "MIDDLE"};
  return member;
}

// Every list holds at least one element and the ordered ones hold distinct values, because the
// equality table swaps, removes and indexes entries. localMember is a separate object equal to
// members[0]: changing one leaves the other alone, so each must be compared on its own.
Lobby TwoMemberLobby() {
  Lobby lobby;
  lobby.queueId = 420;
  lobby.members = {Member(1), Member(2)};
  lobby.localMember = Member(1);
  lobby.invitations.push_back(LobbyInvitation{Metadata("group-1")});
  lobby.specifiablePositionPreferences = {"TOP", "JUNGLE"};
  lobby.allowablePremadeSizes = {1, 2, 5};
  return lobby;
}

TEST(LobbyMemberEquality, ComparesEveryMemberAndTheExcludedPreference) {
  struct Case {
    const char* label;
    // A plain function pointer is enough because the lambdas capture nothing; a row that needs a
    // capture would not compile with this type.
    void (*change)(LobbyMember&);
  };
  // Each row must set a value that differs from Member(1), or it would prove nothing. The row for
  // the excluded preference sets an empty string against an absent value: comparing only the
  // texts, with absent read as "", would wrongly call them equal.
  const Case cases[] = {
      {"id", [](LobbyMember& m) { m.id = 9; }},
      {"isOwner", [](LobbyMember& m) { m.isOwner = true; }},
      {"canInviteOthers", [](LobbyMember& m) { m.canInviteOthers = true; }},
      {"firstPreference", [](LobbyMember& m) { m.positionPreferences.firstPreference = "BOTTOM"; }},
      {"secondPreference", [](LobbyMember& m) { m.positionPreferences.secondPreference = ""; }},
      {"excluded present on one side", [](LobbyMember& m) { m.excludedPositionPreference = ""; }},
      {"showPositionExcluder", [](LobbyMember& m) { m.showPositionExcluder = true; }},
      {"autoFillEligible", [](LobbyMember& m) { m.autoFillEligible = true; }},
      {"autoFillProtectedForStreaking",
       [](LobbyMember& m) { m.autoFillProtectedForStreaking = true; }},
      {"autoFillProtectedForPromos", [](LobbyMember& m) { m.autoFillProtectedForPromos = true; }},
      {"autoFillProtectedForSoloing",
       [](LobbyMember& m) { m.autoFillProtectedForSoloing = true; }},
  };
  for (const Case& c : cases) {
    // A new object per row keeps changes from adding up, so a failure belongs to the one member
    // named by the label.
    LobbyMember changed = Member(1);
    c.change(changed);
    EXPECT_FALSE(changed == Member(1)) << c.label;
    // Both directions are tried because operator== could treat its sides unequally, for example by
    // looking at an optional only when the left one has it.
    EXPECT_FALSE(Member(1) == changed) << c.label;
    EXPECT_TRUE(changed != Member(1)) << c.label;
  }
  EXPECT_TRUE(Member(1) == Member(1));

  // The table covers a preference present on one side only. Here both are present, first with
  // equal and then with different text, so comparing presence alone is not enough.
  LobbyMember left = Member(1), right = Member(1);
  left.excludedPositionPreference = "UTILITY";
  right.excludedPositionPreference = "UTILITY";
  EXPECT_TRUE(left == right);
  right.excludedPositionPreference = "TOP";
  EXPECT_FALSE(left == right);
}

TEST(LobbyEquality, ComparesListsElementByElementInOrder) {
  EXPECT_TRUE(TwoMemberLobby() == TwoMemberLobby());
  // Two untouched lobbies have empty lists and absent optionals, and those must compare equal
  // without any element being read.
  EXPECT_TRUE(Lobby() == Lobby());

  struct Case {
    const char* label;
    void (*change)(Lobby&);
  };
  // Order and length both count. Swapping the two members keeps the same set but must give unequal
  // lobbies, and sizes {1, 2, 5, 3} must differ from {1, 2, 5} although the first three agree.
  // Rows that index or pop rely on the entries TwoMemberLobby puts in.
  const Case cases[] = {
      {"members in another order",
       [](Lobby& l) { std::swap(l.members[0], l.members[1]); }},
      {"one member fewer", [](Lobby& l) { l.members.pop_back(); }},
      {"a member's excluded preference",
       [](Lobby& l) { l.members[1].excludedPositionPreference = "TOP"; }},
      {"localMember", [](Lobby& l) { l.localMember = Member(2); }},
      {"invitation metadata",
       [](Lobby& l) { l.invitations[0].invitationMetaData = Metadata("group-2"); }},
      {"invitation metadata emptied", [](Lobby& l) { l.invitations[0].invitationMetaData.Reset(); }},
      {"one invitation more", [](Lobby& l) { l.invitations.push_back(LobbyInvitation{}); }},
      {"preferences in another order",
       [](Lobby& l) { std::swap(l.specifiablePositionPreferences[0],
                                l.specifiablePositionPreferences[1]); }},
      {"sizes longer", [](Lobby& l) { l.allowablePremadeSizes.push_back(3); }},
      {"queueId", [](Lobby& l) { l.queueId = 440; }},
      {"chatRoomKey", [](Lobby& l) { l.chatRoomKey = "key"; }},
      {"removalReason", [](Lobby& l) { l.removalReason = LobbyRemovedFromGameReason::Kicked; }},
      {"canStartMatchmaking", [](Lobby& l) { l.canStartMatchmaking = false; }},
      {"isTeamBuilderManaged", [](Lobby& l) { l.isTeamBuilderManaged = true; }},
      {"requiredPositionCoverageMet", [](Lobby& l) { l.requiredPositionCoverageMet = false; }},
  };
  for (const Case& c : cases) {
    // The builder runs again for each row, so a removed member or emptied invitation does not
    // reach the next one.
    Lobby changed = TwoMemberLobby();
    c.change(changed);
    EXPECT_FALSE(changed == TwoMemberLobby()) << c.label;
    EXPECT_FALSE(TwoMemberLobby() == changed) << c.label;
  }
}

TEST(LobbyEquality, InvitationsCompareTheirWholeValue) {
  Lobby left = TwoMemberLobby(), right = TwoMemberLobby();
  // The left list stays [5] while the right becomes [5, 6], with groupFinderId equal on both
  // sides. Comparing ids alone would miss this; once the left also gets 6, the lobbies are equal
  // again.
  right.invitations[0].invitationMetaData["sizes"].Append().SetSigned(6);
  EXPECT_FALSE(left == right);
  left.invitations[0].invitationMetaData["sizes"].Append().SetSigned(6);
  EXPECT_TRUE(left == right);
}

// Most values are set away from their defaults so that rows can clear or alter them. The decliner
// list needs two different ids for the reordering row, and one error must exist because several
// rows write to errors[0].
MatchmakingSearch Searching() {
  MatchmakingSearch search;
  search.queueId = 420;
  search.isCurrentlyInQueue = true;
  search.lobbyId = "premade-1";
  search.searchState = MatchmakingSearchState::Searching;
  search.timeInQueue = 12.5f;
  search.estimatedQueueTime = 90.0f;
  search.readyCheck.declinerIds = {7, 8};
  search.lowPriorityData.penalizedSummonerIds = {3};
  search.lowPriorityData.penaltyTime = 300.0;
  search.errors.push_back(MatchmakingSearchErrorResource{1, "QUEUE_DODGER", 3, 299.5, "m"});
  return search;
}

TEST(MatchmakingSearchEquality, ComparesEveryNestedMember) {
  EXPECT_TRUE(Searching() == Searching());
  // Default searches hold no NaN, so their floating-point members compare equal to themselves; the
  // NaN test below covers the other case.
  EXPECT_TRUE(MatchmakingSearch() == MatchmakingSearch());

  struct Case {
    const char* label;
    void (*change)(MatchmakingSearch&);
  };
  // Floating-point members are compared exactly, with no tolerance. The next float after 12.5 is
  // about 0.00000095 away and must count as different. Likewise 300.0000001 differs from 300.0
  // only while penaltyTime is kept and compared as a double; narrowed to float, where neighbours
  // near 300 are about 0.00003 apart, both would become 300.
  const Case cases[] = {
      {"queueId", [](MatchmakingSearch& s) { s.queueId = 440; }},
      {"isCurrentlyInQueue", [](MatchmakingSearch& s) { s.isCurrentlyInQueue = false; }},
      {"lobbyId", [](MatchmakingSearch& s) { s.lobbyId = ""; }},
      {"searchState", [](MatchmakingSearch& s) { s.searchState = MatchmakingSearchState::Found; }},
      {"timeInQueue by the least step",
       [](MatchmakingSearch& s) { s.timeInQueue = std::nextafter(12.5f, 13.0f); }},
      {"estimatedQueueTime", [](MatchmakingSearch& s) { s.estimatedQueueTime = 91.0f; }},
      {"readyCheck.state",
       [](MatchmakingSearch& s) { s.readyCheck.state = MatchmakingReadyCheckState::InProgress; }},
      {"readyCheck.playerResponse",
       [](MatchmakingSearch& s) {
         s.readyCheck.playerResponse = MatchmakingReadyCheckResponse::Accepted;
       }},
      {"readyCheck.dodgeWarning",
       [](MatchmakingSearch& s) { s.readyCheck.dodgeWarning = MatchmakingDodgeWarning::Penalty; }},
      {"readyCheck.timer", [](MatchmakingSearch& s) { s.readyCheck.timer = 1.0f; }},
      {"readyCheck.declinerIds in another order",
       [](MatchmakingSearch& s) { s.readyCheck.declinerIds = {8, 7}; }},
      {"dodgeData.state",
       [](MatchmakingSearch& s) { s.dodgeData.state = MatchmakingDodgeState::PartyDodged; }},
      {"dodgeData.dodgerId", [](MatchmakingSearch& s) { s.dodgeData.dodgerId = 5; }},
      {"lowPriorityData.penalizedSummonerIds",
       [](MatchmakingSearch& s) { s.lowPriorityData.penalizedSummonerIds.clear(); }},
      {"lowPriorityData.penaltyTime",
       [](MatchmakingSearch& s) { s.lowPriorityData.penaltyTime = 300.0000001; }},
      {"lowPriorityData.penaltyTimeRemaining",
       [](MatchmakingSearch& s) { s.lowPriorityData.penaltyTimeRemaining = 1.0; }},
      {"lowPriorityData.quitwardenedAccessToken",
       [](MatchmakingSearch& s) { s.lowPriorityData.quitwardenedAccessToken = "token"; }},
      {"errors[0].id", [](MatchmakingSearch& s) { s.errors[0].id = 2; }},
      {"errors[0].errorType", [](MatchmakingSearch& s) { s.errors[0].errorType = "OTHER"; }},
      {"errors[0].penalizedSummonerId",
       [](MatchmakingSearch& s) { s.errors[0].penalizedSummonerId = 4; }},
      {"errors[0].penaltyTimeRemaining",
       [](MatchmakingSearch& s) { s.errors[0].penaltyTimeRemaining = 299.0; }},
      {"errors[0].message", [](MatchmakingSearch& s) { s.errors[0].message = "n"; }},
      {"one error more", [](MatchmakingSearch& s) { s.errors.push_back({}); }},
  };
  for (const Case& c : cases) {
    MatchmakingSearch changed = Searching();
    c.change(changed);
    // Unequal here means the comparison reached the nested record that was altered, since
    // everything outside that one member is equal.
    EXPECT_FALSE(changed == Searching()) << c.label;
    EXPECT_FALSE(Searching() == changed) << c.label;
  }
}

// Equality has to follow the IEEE rule that NaN is unequal to everything. A caller that uses it to
// detect changes will therefore see a difference for as long as a NaN is present.
TEST(MatchmakingSearchEquality, ANaNNeverEqualsEvenItself) {
  const float nanFloat = std::numeric_limits<float>::quiet_NaN();
  const double nanDouble = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* label;
    // Each setter receives both NaN widths and leaves the one it does not need unnamed, so float
    // and double members fit in one table.
    void (*set)(MatchmakingSearch&, float, double);
  };
  const Case cases[] = {
      {"timeInQueue", [](MatchmakingSearch& s, float f, double) { s.timeInQueue = f; }},
      {"estimatedQueueTime",
       [](MatchmakingSearch& s, float f, double) { s.estimatedQueueTime = f; }},
      {"readyCheck.timer", [](MatchmakingSearch& s, float f, double) { s.readyCheck.timer = f; }},
      {"penaltyTime",
       [](MatchmakingSearch& s, float, double d) { s.lowPriorityData.penaltyTime = d; }},
      {"errors[0].penaltyTimeRemaining",
       [](MatchmakingSearch& s, float, double d) { s.errors[0].penaltyTimeRemaining = d; }},
  };
  for (const Case& c : cases) {
    MatchmakingSearch search = Searching();
    c.set(search, nanFloat, nanDouble);
    // The copy carries the same NaN, so every member is a faithful duplicate and the result must
    // still be unequal.
    const MatchmakingSearch copy = search;
    EXPECT_FALSE(search == copy) << c.label;
    // Comparing an object with itself rules out a shortcut that returns true when both addresses
    // match; a bytewise comparison would fail here as well.
    EXPECT_FALSE(search == search) << c.label;
  }
}

// Provides two distinguishable team members for the reordering row, and one entry each in
// theirTeam, trades and actions for the rows that index them. The chat password stays absent so
// that a row can add it.
ChampSelectSession Session() {
  ChampSelectSession session;
  session.teamId = "team-1";
  session.timer.timeLeftInPhase = 30000;
  // This value is far beyond 32 bits, so the member has to be a 64-bit integer to hold it and to
  // notice a step of one.
  session.timer.internalNowInEpochMs = 1700000000000;
  session.timer.phase = "BAN_PICK";
  session.chatDetails.chatRoomName = "room";
  ChampSelectPlayerSelection first;
  first.cellId = 0;
  first.displayName = "Aster Vale";
  ChampSelectPlayerSelection second;
  second.cellId = 1;
  second.displayName = "Brightwater";
  session.myTeam = {first, second};
  session.theirTeam = {ChampSelectPlayerSelection{}};
  session.trades.push_back(ChampSelectTradeContract{4, 1, ChampSelectTradeState::AVAILABLE});
  session.actions.push_back(Metadata("actions"));
  // Set to 1 because a row changes it to 0, which has to be visible as a difference.
  session.localPlayerCellId = 1;
  session.rerollsRemaining = 2;
  return session;
}

// No member is left out as mere bookkeeping. Two sessions whose timers differ only in
// internalNowInEpochMs, 1700000000000 against 1700000000001, are unequal, so a comparison used to
// suppress repeated updates would let that one through.
TEST(ChampSelectSessionEquality, EveryMemberTakesPartTeamIdIncluded) {
  EXPECT_TRUE(Session() == Session());
  EXPECT_TRUE(ChampSelectSession() == ChampSelectSession());

  struct Case {
    const char* label;
    void (*change)(ChampSelectSession&);
  };
  // Rows reach through lists into single entries and into dynamic values: changing sizes from [5]
  // to [6] inside the first action must be noticed although the number of actions is the same. A
  // password set to "" must also differ from an absent one.
  const Case cases[] = {
      {"teamId alone", [](ChampSelectSession& s) { s.teamId = "team-2"; }},
      {"timer arrived a millisecond later",
       [](ChampSelectSession& s) { s.timer.internalNowInEpochMs += 1; }},
      {"timer.adjustedTimeLeftInPhaseInSec",
       [](ChampSelectSession& s) { s.timer.adjustedTimeLeftInPhaseInSec = 1; }},
      {"timer.isInfinite", [](ChampSelectSession& s) { s.timer.isInfinite = true; }},
      {"chatRoomName", [](ChampSelectSession& s) { s.chatDetails.chatRoomName = "other"; }},
      {"chatRoomPassword present on one side",
       [](ChampSelectSession& s) { s.chatDetails.chatRoomPassword = ""; }},
      {"myTeam in another order",
       [](ChampSelectSession& s) { std::swap(s.myTeam[0], s.myTeam[1]); }},
      {"myTeam wardSkinId", [](ChampSelectSession& s) { s.myTeam[1].wardSkinId = 0; }},
      {"myTeam playerType", [](ChampSelectSession& s) { s.myTeam[0].playerType = "BOT"; }},
      {"theirTeam summonerId", [](ChampSelectSession& s) { s.theirTeam[0].summonerId = 9; }},
      {"theirTeam longer", [](ChampSelectSession& s) { s.theirTeam.push_back({}); }},
      {"trade state",
       [](ChampSelectSession& s) { s.trades[0].state = ChampSelectTradeState::SENT; }},
      {"trade cellId", [](ChampSelectSession& s) { s.trades[0].cellId = 2; }},
      {"actions nested value",
       [](ChampSelectSession& s) { s.actions[0]["sizes"][0u].SetSigned(6); }},
      {"actions shorter", [](ChampSelectSession& s) { s.actions.clear(); }},
      {"localPlayerCellId", [](ChampSelectSession& s) { s.localPlayerCellId = 0; }},
      {"allowSkinSelection", [](ChampSelectSession& s) { s.allowSkinSelection = true; }},
      {"allowBattleBoost", [](ChampSelectSession& s) { s.allowBattleBoost = true; }},
      {"allowRerolling", [](ChampSelectSession& s) { s.allowRerolling = true; }},
      {"rerollsRemaining", [](ChampSelectSession& s) { s.rerollsRemaining = 1; }},
  };
  for (const Case& c : cases) {
    // Rebuilt for each row, since some rows clear or lengthen lists that others index.
    ChampSelectSession changed = Session();
    c.change(changed);
    EXPECT_FALSE(changed == Session()) << c.label;
    EXPECT_FALSE(Session() == changed) << c.label;
  }

  // The table only has a password on one side. This covers the remaining case: present on both
  // sides with the same text must be equal, so presence must not count as a difference in itself.
  ChampSelectSession left = Session(), right = Session();
  left.chatDetails.chatRoomPassword = "secret";
  right.chatDetails.chatRoomPassword = "secret";
  EXPECT_TRUE(left == right);
}

}  // namespace
}  // namespace vek
