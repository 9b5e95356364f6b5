/*
 * Checks the type declarations that RegisterApiTypes puts into a module's binding registry: names,
 * member order, enumeration values, tags, ids and optional marks. Most tests create a
 * DeclaredApiTypes, look descriptors up by their name without the module prefix, and compare them
 * with tables written out by hand. Lookups by id or static type go through the registry itself and
 * must end at the same descriptors. The last two tests call RegisterApiTypes themselves, once on a
 * module that is already filled and once on a new module with another prefix.
 */
#include "team_builder/api_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "binding/binding_registry.h"
#include "binding/member_static_type.h"
#include "team_builder/champion_select/champ_select_records.h"
#include "team_builder/lobby_records.h"
#include "team_builder/service_records.h"
#include "tests/team_builder/declared_api_types.h"

namespace vek {
namespace {

using testing_support::DeclaredApiTypes;

// Expected shape of one structure. The name is written without the module prefix, and the order of
// the members is part of what is compared.
struct DeclaredStructure {
  const char* name;
  std::vector<std::string> members;
};

// Every declared structure in declaration order, with its members in record order.
const std::vector<DeclaredStructure>& DeclaredStructures() {
  // Built on the first call and then kept, so the returned reference stays valid and callers see
  // the same rows each time. Rows are looked up by name, so moving a whole row changes no result,
  // while moving a member within a row makes its check fail. A new structure needs a row here and
  // a higher count in the tests that expect 51 structures and 59 ids.
  static const std::vector<DeclaredStructure> structures = {
      {"CreatePremadeV1", {"queueId"}},
      {"SpecifyPositionPreferencesV1", {"firstPreference", "secondPreference"}},
      {"SpecifyPositionPreferencesV2", {"firstPreference", "secondPreference", "excludedPreference"}},
      {"TbLobbyEnabledFeaturesResource", {"enabledFeatures"}},
      {"TbLobbySlotResource", {"slotId", "summonerName", "summonerId", "draftPositionPreferences", "excludedPositionPreference", "showPositionExcluder", "autoFillEligible", "autoFillProtectedForStreaking", "autoFillProtectedForPromos", "autoFillProtectedForSoloing"}},
      {"TbLobbyBackwardsToPremadeTransitionResource", {"backwardsTransitionReason", "slotIds"}},
      {"ReadyStateV1", {"readyToMatchmake", "premadeSizeAllowed", "requiredPositionCoverageMet", "allowablePremadeSizes"}},
      {"TbLobbyPremadeStateResource", {"timer", "draftPremadeId", "premadeChatRoomId", "captainSlotId", "showPositionSelector", "showPositionExcluder", "readyToMatchmake", "draftSlots", "playableDraftPositions", "localPlayerSlotId", "backwardsToPremadeTransitionReason", "autoFillEligible", "autoFillProtectedForStreaking", "autoFillProtectedForPromos", "readyState"}},
      {"TBDMatchmakingState", {"estimatedMatchmakingTimeMillis", "timeInMatchmakingMillis", "backwardsTransitionReason"}},
      {"TbdInventory", {"lastSelectedSkinIdByChampionId", "skinIds", "spellIds", "initialSpellIds", "allChampionIds", "disabledChampionIds"}},
      {"AfkCheckStateV1", {"maxAfkMillis", "remainingAfkMillis", "afkReady", "inventoryDraft"}},
      {"ActionV1", {"actionId", "actorCellId", "type", "championId", "completed", "duration"}},
      {"CeremonyV1", {"name", "duration"}},
      {"CellV1", {"teamId", "cellId", "summonerName", "championPickIntent", "championId", "skinId", "assignedPosition", "spell1Id", "spell2Id", "summonerId"}},
      {"CellsV1", {"alliedTeam", "enemyTeam"}},
      {"TradeV1", {"id", "cellId", "state"}},
      {"RerollStateV1", {"allowRerolling", "rerollsRemaining"}},
      {"TeamBuilderBoostInfo", {"allowBattleBoost", "activatorCellId", "battleBoostActivated", "cost", "unlockedSkinIds"}},
      {"TeamBoost", {"summonerName", "skinUnlockMode", "price", "ipReward", "ipRewardForPurchaser", "availableSkins", "unlocked"}},
      {"ChampionSelectStateV1", {"teamId", "teamChatRoomId", "subphase", "actionSetList", "ceremoniesByActionSetIndex", "currentActionSetIndex", "cells", "localPlayerCellId", "currentTotalTimeMillis", "currentTimeRemainingMillis", "trades", "pickIntentClearedReason", "allowOptingOutOfBanning", "allowSkinSelection", "rerollState", "battleBoostState"}},
      {"TbLobbyStateResource", {"counter", "phaseName", "queueId", "premadeState", "matchmakingState", "afkCheckState", "championSelectState"}},
      {"BackwardsTransitionInfoV1", {"backwardsTransitionReason", "initiatorSummonerIds"}},
      {"TbRemovedFromServiceNotification", {"reason", "backwardsTransitionInfo"}},
      {"SentrelRestriction", {"summonerId", "reason", "remainingMillis", "payload", "queueId"}},
      {"SentrelRestricted", {"sentrelRestrictions"}},
      {"QuitwardenAbandoned", {"abandonerName"}},
      {"LobbyPositionPreferences", {"firstPreference", "secondPreference"}},
      {"LobbyPositionPreferencesV2", {"firstPreference", "secondPreference", "excludedPreference"}},
      {"LobbyInvitation", {"invitationMetaData"}},
      {"LobbyMember", {"id", "isOwner", "canInviteOthers", "positionPreferences", "excludedPositionPreference", "showPositionExcluder", "autoFillEligible", "autoFillProtectedForStreaking", "autoFillProtectedForPromos", "autoFillProtectedForSoloing"}},
      {"Lobby", {"queueId", "invitationId", "chatRoomId", "chatRoomKey", "members", "localMember", "invitations", "wasKicked", "removalReason", "canStartMatchmaking", "showPositionSelector", "showPositionExcluder", "specifiablePositionPreferences", "autoFillEligible", "autoFillProtectedForStreaking", "autoFillProtectedForPromos", "isTeamBuilderManaged", "premadeSizeAllowed", "requiredPositionCoverageMet", "allowablePremadeSizes"}},
      {"LobbyCountdownTimer", {"phaseName", "timer", "counter"}},
      {"ChampSelectPlayerSelection", {"cellId", "displayName", "championId", "selectedSkinId", "wardSkinId", "spell1Id", "spell2Id", "team", "assignedPosition", "championPickIntent", "playerType", "summonerId"}},
      {"ChampSelectMySelection", {"selectedSkinId", "spell1Id", "spell2Id", "wardSkinId"}},
      {"ChampSelectTimer", {"timeLeftInPhase", "adjustedTimeLeftInPhase", "timeLeftInPhaseInSec", "adjustedTimeLeftInPhaseInSec", "totalTimeInPhase", "phase", "isInfinite", "internalNowInEpochMs"}},
      {"ChampSelectChatRoomDetails", {"chatRoomName", "chatRoomPassword"}},
      {"ChampSelectTradeContract", {"id", "cellId", "state"}},
      {"ChampSelectAction", {"id", "actorCellId", "championId", "type", "completed"}},
      {"ChampSelectSession", {"timer", "chatDetails", "myTeam", "theirTeam", "trades", "actions", "localPlayerCellId", "allowSkinSelection", "allowBattleBoost", "allowRerolling", "rerollsRemaining"}},
      {"ChampSelectPickableChampions", {"championIds"}},
      {"ChampSelectBannableChampions", {"championIds"}},
      {"ChampSelectDisabledChampions", {"championIds"}},
      {"ChampSelectPickableSkins", {"skinIds"}},
      {"MatchmakingReadyCheckResource", {"state", "playerResponse", "dodgeWarning", "timer", "declinerIds"}},
      {"MatchmakingSearchErrorResource", {"id", "errorType", "penalizedSummonerId", "penaltyTimeRemaining", "message"}},
      {"MatchmakingDodgeData", {"state", "dodgerId"}},
      {"MatchmakingLowPriorityData", {"penalizedSummonerIds", "penaltyTime", "penaltyTimeRemaining", "quitwardenedAccessToken"}},
      {"MatchmakingSearchResource", {"queueId", "isCurrentlyInQueue", "lobbyId", "searchState", "timeInQueue", "estimatedQueueTime", "readyCheck", "dodgeData", "lowPriorityData", "errors"}},
      {"GameflowGameClient", {"running"}},
      {"GameflowSession", {"gameClient"}},
      {"LoginSession", {"state", "summonerId", "accountId", "connected"}},
  };
  return structures;
}

// Keeps the order of the descriptor's field list, so comparing the result with a table row catches
// a reordered member as well as a missing or an extra one.
std::vector<std::string> FieldNames(const BindingTypeDescriptor& type) {
  std::vector<std::string> names;
  for (const BindingFieldInfo& field : type.fields) names.push_back(field.name);
  return names;
}

// Reduces each enumerator to its name and number in a sorted map. Comparing two such maps does not
// depend on the order of declaration, and it fails on a missing, extra or renumbered enumerator.
std::map<std::string, int32_t> EnumeratorValues(const BindingTypeDescriptor& type) {
  std::map<std::string, int32_t> values;
  for (const auto& [name, enumerator] : type.enumerators) values[name] = enumerator.value;
  return values;
}

TEST(RegisterApiTypes, DeclaresEveryStructureWithItsMembersInRecordOrder) {
  const DeclaredApiTypes declared;
  // Guards the table itself: a row that got lost would otherwise just mean one structure fewer
  // checked, with no failure. The 51 structures and the 8 enumerations of the next test add up to
  // the 59 ids checked further down.
  ASSERT_EQ(DeclaredStructures().size(), 51u);
  for (const DeclaredStructure& expected : DeclaredStructures()) {
    // The assertion has to stop the test on a missing type, because the lines after it read
    // through the pointer.
    const BindingTypeDescriptor* type = declared.Find(expected.name);
    ASSERT_NE(type, nullptr) << expected.name;
    // Find takes the short name, while the descriptor holds the full one: "Lobby" is stored as
    // "VekLobbyTeamBuilderLobby".
    EXPECT_EQ(type->name, std::string("VekLobbyTeamBuilder") + expected.name);
    EXPECT_EQ(type->isEnum, 0) << expected.name;
    EXPECT_EQ(FieldNames(*type), expected.members) << expected.name;
    EXPECT_EQ(type->tags, (std::vector<std::string>{"Plugins", "Plugin vek-lobby-team-builder"}))
        << expected.name;
    // Holds for each member of each structure: the type is set in the field's type, while
    // declared, the description and the flags stay empty. The message joins structure and member,
    // such as "Lobby.queueId", since one test covers them all.
    for (const BindingFieldInfo& field : type->fields) {
      EXPECT_EQ(field.description, "") << expected.name << "." << field.name;
      EXPECT_EQ(field.flags, 0u) << expected.name << "." << field.name;
      EXPECT_FALSE(field.declared.IsSet()) << expected.name << "." << field.name;
      EXPECT_TRUE(field.type.IsSet()) << expected.name << "." << field.name;
    }
  }
}

// The numbers are written out instead of being taken from the native enumerations, so inserting an
// enumerator in the middle is noticed. A new name between "None" and "Kicked", for example, would
// move "Kicked" from 1 to 2 and fail here. Not all enumerations start at 0: ChampSelectTradeState
// begins at 1 and MatchmakingDodgeState at 48.
TEST(RegisterApiTypes, DeclaresEveryEnumerationWithItsValues) {
  struct Case {
    const char* name;
    // Bytes that one value takes. MatchmakingReadyCheckResponse is the exception with 1 byte,
    // where the others take 4, so code that reads a value must go by the descriptor's size.
    uint32_t size;
    std::map<std::string, int32_t> values;
  };
  const Case cases[] = {
      {"LobbyRemovedFromGameReason",
       4,
       {{"None", 0},
        {"Kicked", 1},
        {"Disbanded", 2},
        {"Left", 3},
        {"ServiceError", 4},
        {"Other", 5},
        {"Timeout", 6},
        {"GameStartError", 7},
        {"ServiceShutdown", 8}}},
      {"ChampSelectTradeState",
       4,
       {{"AVAILABLE", 1}, {"BUSY", 2}, {"INVALID", 3}, {"RECEIVED", 4}, {"SENT", 5}}},
      {"MatchmakingSearchState",
       4,
       {{"Invalid", 0},
        {"AbandonedLowPriorityQueue", 1},
        {"Canceled", 2},
        {"Searching", 3},
        {"Found", 4},
        {"Error", 5},
        {"ServiceError", 6},
        {"ServiceShutdown", 7}}},
      {"MatchmakingDodgeState",
       4,
       {{"Invalid", 48}, {"PartyDodged", 49}, {"StrangerDodged", 50}, {"TournamentDodged", 51}}},
      {"MatchmakingReadyCheckState",
       4,
       {{"Invalid", 0},
        {"InProgress", 1},
        {"EveryoneReady", 2},
        {"StrangerNotReady", 3},
        {"PartyNotReady", 4},
        {"Error", 5}}},
      {"MatchmakingReadyCheckResponse", 1, {{"None", 48}, {"Accepted", 49}, {"Declined", 50}}},
      {"MatchmakingDodgeWarning", 4, {{"None", 0}, {"Warning", 1}, {"Penalty", 2}}},
      {"LoginSessionState",
       4,
       {{"IN_PROGRESS", 0}, {"SUCCEEDED", 1}, {"LOGGING_OUT", 2}, {"ERROR", 3}}},
  };
  const DeclaredApiTypes declared;
  for (const Case& c : cases) {
    const BindingTypeDescriptor* type = declared.Find(c.name);
    ASSERT_NE(type, nullptr) << c.name;
    EXPECT_EQ(type->isEnum, 1) << c.name;
    EXPECT_EQ(type->size, c.size) << c.name;
    // A descriptor is either a structure with fields or an enumeration with enumerators, and an
    // enumeration must not have picked up any fields.
    EXPECT_TRUE(type->fields.empty()) << c.name;
    EXPECT_EQ(EnumeratorValues(*type), c.values) << c.name;
    EXPECT_EQ(type->tags, (std::vector<std::string>{"Plugins", "Plugin vek-lobby-team-builder"}))
        << c.name;
  }
}

// These records have a different name in C++ than in the registry. The native name must find
// nothing, while the static type of the native record must still lead to the descriptor with the
// declared name. Members that refer to such a record by its static type therefore resolve in spite
// of the renaming.
TEST(RegisterApiTypes, RenamedTypesAreFoundOnlyUnderTheirDeclaredNames) {
  struct Case {
    const char* declaredName;
    const char* nativeName;
    const StaticType* type;
  };
  const Case cases[] = {
      {"TbLobbyStateResource", "TbdGameDtoV1", StaticTypeOf<TbdGameDtoV1>()},
      {"TbLobbyEnabledFeaturesResource", "TbEnabledFeatures", StaticTypeOf<TbEnabledFeatures>()},
      {"TbRemovedFromServiceNotification", "RemovedFromServiceV1",
       StaticTypeOf<RemovedFromServiceV1>()},
      {"MatchmakingSearchResource", "MatchmakingSearch", StaticTypeOf<MatchmakingSearch>()},
  };
  const DeclaredApiTypes declared;
  for (const Case& c : cases) {
    const BindingTypeDescriptor* type = declared.Find(c.declaredName);
    ASSERT_NE(type, nullptr) << c.declaredName;
    // The short native name goes through the same lookup as the declared one, so a null result
    // means that no type was registered under it, for instance no "TbdGameDtoV1" beside
    // "TbLobbyStateResource".
    EXPECT_EQ(declared.Find(c.nativeName), nullptr) << c.nativeName;
    EXPECT_EQ(declared.Registry()->FindTypeById(c.type), type) << c.declaredName;
  }
}

// The ids are literals, so a type whose id changes fails here even if the registry stays
// consistent with itself. Each row is checked from two sides: the static type must carry the id,
// and the registry must find the declared name's descriptor by that bare number.
TEST(RegisterApiTypes, EveryTypeIsFoundByItsFixedId) {
  struct Case {
    const StaticType* type;
    uint32_t id;
    const char* name;
  };
  const Case cases[] = {
      {StaticTypeOf<TbdGameDtoV1>(), 0x8028CE96, "TbLobbyStateResource"},
      {StaticTypeOf<Lobby>(), 0x42475B5B, "Lobby"},
      {StaticTypeOf<ChampSelectSession>(), 0x6A29C2FC, "ChampSelectSession"},
      {StaticTypeOf<MatchmakingReadyCheckResponse>(), 0x08946DB9,
       "MatchmakingReadyCheckResponse"},
      {StaticTypeOf<LoginSessionState>(), 0x7D22BB53, "LoginSessionState"},
  };
  const DeclaredApiTypes declared;
  for (const Case& c : cases) {
    EXPECT_EQ(c.type->id, c.id) << c.name;
    EXPECT_EQ(declared.Registry()->FindTypeById(c.id), declared.Find(c.name)) << c.name;
  }
  // Members, lookups and the declarations share one record per type.
  EXPECT_EQ(MemberStaticTypeOf<TbdGameDtoV1>(), StaticTypeOf<TbdGameDtoV1>());
  // The descriptor points back at the very static type that StaticTypeOf returns. Pointers are
  // compared here, so an equal copy of the record would not pass.
  EXPECT_EQ(declared.Find("TbLobbyStateResource")->type, StaticTypeOf<TbdGameDtoV1>());
  // Every one of the 59 ids finds its own declaration.
  std::vector<const BindingTypeDescriptor*> found;
  for (uint32_t id : TeamBuilderTypeIds::kIds) {
    const BindingTypeDescriptor* type = declared.Registry()->FindTypeById(id);
    // Printed in hexadecimal to match the way ids are written in the table above.
    ASSERT_NE(type, nullptr) << std::hex << id;
    EXPECT_EQ(type->id, id);
    found.push_back(type);
  }
  // The set drops repeated pointers. If two ids led to the same descriptor, 59 lookups would leave
  // only 58 entries, which the checks on single ids might not make clear.
  EXPECT_EQ(std::set<const BindingTypeDescriptor*>(found.begin(), found.end()).size(), 59u);
}

// The native record has a teamId in front of timer that is left out of the declaration. The field
// count and the first name show that it is not declared, and the offset of timer shows that the
// record still has room for a string before it. Taking teamId out of the record would move timer
// forward and fail the last check.
TEST(RegisterApiTypes, TheSessionsTeamIdIsNotDeclared) {
  const DeclaredApiTypes declared;
  const BindingTypeDescriptor* session = declared.Find("ChampSelectSession");
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(session->fields.size(), 11u);
  EXPECT_EQ(session->fields.front().name, "timer");
  // teamId keeps its place before it.
  EXPECT_GE(session->fields.front().offset, sizeof(std::string));
}

// The table mixes optional and plain members, in two cases from the same structure, so marking
// everything optional or nothing optional would both fail. In ChampSelectChatRoomDetails, for
// example, the password is optional and the name is not.
TEST(RegisterApiTypes, OptionalMembersAreMarkedOptional) {
  const DeclaredApiTypes declared;
  struct Case {
    const char* type;
    const char* member;
    bool optional;
  };
  const Case cases[] = {
      {"TbLobbyStateResource", "premadeState", true},
      {"TbLobbyStateResource", "championSelectState", true},
      {"TbLobbyStateResource", "queueId", false},
      {"TbLobbySlotResource", "excludedPositionPreference", true},
      {"ChampSelectMySelection", "wardSkinId", true},
      {"ChampSelectChatRoomDetails", "chatRoomPassword", true},
      {"ChampSelectChatRoomDetails", "chatRoomName", false},
  };
  for (const Case& c : cases) {
    const BindingTypeDescriptor* type = declared.Find(c.type);
    ASSERT_NE(type, nullptr) << c.type;
    // Without this flag a member that was renamed or removed would match no field, the loop would
    // compare nothing, and the case would pass.
    bool seen = false;
    for (const BindingFieldInfo& field : type->fields) {
      if (field.name != c.member) continue;
      seen = true;
      // The field's mark is a number, so it is turned into a truth value before it is compared
      // with the table's bool.
      EXPECT_EQ(field.optional != 0, c.optional) << c.type << "." << c.member;
    }
    EXPECT_TRUE(seen) << c.type << "." << c.member;
  }
}

// Registering must be repeatable on the same module: no type is added, replaced or extended. The
// test records what the first registration left, registers again and compares. The object is not
// const here, unlike in the other tests, because its module is passed on to be changed.
TEST(RegisterApiTypes, ASecondCallChangesNothing) {
  DeclaredApiTypes declared;
  const std::vector<BindingTypeDescriptor*> before = declared.Registry()->CopyTypes();
  // The counts are taken as numbers before the second call. The descriptors are held by pointer,
  // so reading the sizes through the old list afterwards would compare each descriptor with itself
  // and miss added fields.
  std::vector<size_t> fieldCounts;
  for (const BindingTypeDescriptor* type : before) fieldCounts.push_back(type->fields.size());
  const BindingTypeDescriptor* lobby = declared.Find("Lobby");

  RegisterApiTypes(declared.module);

  const std::vector<BindingTypeDescriptor*> after = declared.Registry()->CopyTypes();
  // Compares pointers, so the same descriptors must be there in the same order. It is an assertion
  // because the loop below uses one index for both the new list and the old counts.
  ASSERT_EQ(after, before);
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i]->fields.size(), fieldCounts[i]) << after[i]->name;
  }
  EXPECT_EQ(declared.Find("Lobby"), lobby);
  // The tags of the first registration must not be appended again; a second pair would make this
  // 4.
  EXPECT_EQ(lobby->tags.size(), 2u);
}

// Uses a plain AppModule so that the prefix can be chosen, and sets it before registering because
// the full names are built from it. The same structure is then found as
// "OtherTbLobbyStateResource" and no longer under the usual prefix.
TEST(RegisterApiTypes, NamesFollowTheModulesPrefix) {
  AppModule module;
  module.apiNamePrefix = "Other";
  RegisterApiTypes(module);
  EXPECT_NE(module.GetBindingRegistry()->FindTypeByName("OtherTbLobbyStateResource"), nullptr);
  EXPECT_EQ(module.GetBindingRegistry()->FindTypeByName("VekLobbyTeamBuilderTbLobbyStateResource"),
            nullptr);
  // RegisterApiTypes alone leaves a type without tags when the module is set up only with a
  // prefix. The two tags the other tests expect come with the setup that DeclaredApiTypes does.
  EXPECT_TRUE(module.GetBindingRegistry()->FindTypeByName("OtherLobby")->tags.empty());
}

}  // namespace
}  // namespace vek
