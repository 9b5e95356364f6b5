/*
 * Checks that game states, notices, lobbies, searches and champion-select records survive
 * conversion between JSON text and typed records. On the way in, Json parses text into a
 * BindingProperty and Read turns that into a record; on the way out, Write turns a record into a
 * property, which some tests also print as text. Both directions look types up in the registry of
 * a DeclaredApiTypes object, so each test builds one before converting anything. The helpers
 * record a failure and carry on, so a broken conversion can be followed by further failures on a
 * default or half-filled record. One large payload and its list of expectations serve both the
 * plain read and the round trip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "binding/binding_property.h"
#include "binding/binding_result.h"
#include "binding/formats/json_reader.h"
#include "binding/formats/json_writer.h"
#include "binding/native_conversion.h"
#include "team_builder/champion_select/champ_select_records.h"
#include "team_builder/lobby_records.h"
#include "team_builder/service_records.h"
#include "tests/team_builder/declared_api_types.h"

namespace vek {
namespace {

using testing_support::DeclaredApiTypes;

// A champion-select game state as the service pushes it, trimmed to a few players and actions;
// it carries no matchmaking state.
constexpr char kChampionSelectGameState[] = R"json(
{
  "counter":187,
  "phaseName":"CHAMPION_SELECT",
  "queueId":420,
  "premadeState":{
    "timer":0,
    "draftPremadeId":"7c1f3b9e-52d4-4a0e-9f61-0b8d2e6a4c13",
    "premadeChatRoomId":"c1~7c1f3b9e52d44a0e9f610b8d2e6a4c13",
    "captainSlotId":0,
    "showPositionSelector":true,
    "showPositionExcluder":false,
    "readyToMatchmake":true,
    "draftSlots":[
      {
        "slotId":0,
        "summonerName":"Aster Vale",
        "summonerId":2400000000,
        "draftPositionPreferences":["TOP","MIDDLE"],
        "excludedPositionPreference":null,
        "showPositionExcluder":false,
        "autoFillEligible":false,
        "autoFillProtectedForStreaking":false,
        "autoFillProtectedForPromos":false,
        "autoFillProtectedForSoloing":false
      },
      {
        "slotId":1,
        "summonerName":"Brightwater",
        "summonerId":2400007919,
        "draftPositionPreferences":["JUNGLE","BOTTOM"],
        "excludedPositionPreference":"UTILITY",
        "showPositionExcluder":false,
        "autoFillEligible":false,
        "autoFillProtectedForStreaking":false,
        "autoFillProtectedForPromos":false,
        "autoFillProtectedForSoloing":false
      }
    ],
    "playableDraftPositions":["TOP","JUNGLE","MIDDLE","BOTTOM","UTILITY","FILL"],
    "localPlayerSlotId":2,
    "backwardsToPremadeTransitionReason":{"backwardsTransitionReason":"","slotIds":[]},
    "autoFillEligible":false,
    "autoFillProtectedForStreaking":false,
    "autoFillProtectedForPromos":false,
    "readyState":{
      "readyToMatchmake":true,
      "premadeSizeAllowed":true,
      "requiredPositionCoverageMet":true,
      "allowablePremadeSizes":[1,2,3,5]
    }
  },
  "afkCheckState":{
    "maxAfkMillis":12000,
    "remainingAfkMillis":0,
    "afkReady":true,
    "inventoryDraft":{
      "lastSelectedSkinIdByChampionId":{"24":24003,"39":39004,"41":41006},
      "skinIds":[24001,24002,24003],
      "spellIds":[1,3,4],
      "initialSpellIds":[4,14],
      "allChampionIds":[24,39,41],
      "disabledChampionIds":[51,60,61]
    }
  },
  "championSelectState":{
    "teamId":"0f5b2c7e-91a3-4d8b-b6e2-3c4f5a6b7c8d",
    "teamChatRoomId":"0f5b2c7e91a34d8bb6e23c4f5a6b7c8d",
    "subphase":"CHAMPION_PICK",
    "actionSetList":[
      [
        {
          "actionId":1,
          "actorCellId":0,
          "type":"BAN",
          "championId":24,
          "completed":true,
          "duration":0
        },
        {
          "actionId":2,
          "actorCellId":1,
          "type":"BAN",
          "championId":71,
          "completed":true,
          "duration":0
        }
      ],
      [
        {
          "actionId":11,
          "actorCellId":0,
          "type":"PICK",
          "championId":24,
          "completed":true,
          "duration":0
        }
      ]
    ],
    "ceremoniesByActionSetIndex":{
      "0":[{"name":"BAN_REVEAL","duration":3000}],
      "1":[{"name":"PICK_ORDER_SWAP","duration":1500}]
    },
    "currentActionSetIndex":4,
    "cells":{
      "alliedTeam":[
        {
          "teamId":1,
          "cellId":0,
          "summonerName":"Aster Vale",
          "championPickIntent":0,
          "championId":24,
          "skinId":24000,
          "assignedPosition":"TOP",
          "spell1Id":4,
          "spell2Id":4,
          "summonerId":2400000000
        },
        {
          "teamId":1,
          "cellId":1,
          "summonerName":"Brightwater",
          "championPickIntent":61,
          "championId":65,
          "skinId":65001,
          "assignedPosition":"JUNGLE",
          "spell1Id":14,
          "spell2Id":12,
          "summonerId":2400007919
        }
      ],
      "enemyTeam":[
        {
          "teamId":2,
          "cellId":5,
          "summonerName":"",
          "championPickIntent":171,
          "championId":307,
          "skinId":307001,
          "assignedPosition":"NONE",
          "spell1Id":4,
          "spell2Id":4,
          "summonerId":2400039595
        }
      ]
    },
    "localPlayerCellId":2,
    "currentTotalTimeMillis":30000,
    "currentTimeRemainingMillis":17342,
    "trades":[
      {"id":10,"cellId":1,"state":"AVAILABLE"},
      {"id":11,"cellId":2,"state":"AVAILABLE"},
      {"id":12,"cellId":3,"state":"BUSY"},
      {"id":13,"cellId":4,"state":"INVALID"}
    ],
    "pickIntentClearedReason":"",
    "allowOptingOutOfBanning":false,
    "allowSkinSelection":true,
    "rerollState":{"allowRerolling":false,"rerollsRemaining":0},
    "battleBoostState":{
      "allowBattleBoost":true,
      "activatorCellId":-1,
      "battleBoostActivated":false,
      "cost":95,
      "unlockedSkinIds":[64002,65002,67002]
    }
  }
}
)json";

// A parse failure is recorded with the parser's own message, but the result is still handed back
// as a property. The caller then goes on with whatever the failed result holds, so the first
// reported failure is the one to look at.
BindingProperty Json(const std::string& text) {
  BindingResult result = JsonToProperty(text);
  EXPECT_TRUE(result.Ok()) << result.ErrorText();
  return result;
}

// Uses EXPECT and not ASSERT because a fatal GoogleTest assertion can only stand in a function
// returning void. The JSON text is printed on failure, which tells apart the many reads made by
// the table-driven tests.
template <typename Record>
Record Read(const DeclaredApiTypes& declared, const std::string& json) {
  // The record starts with its own member defaults and the conversion fills it in place. Members
  // the JSON does not name therefore show those defaults, which is what
  // MissingMembersKeepTheirDefaults relies on.
  Record record;
  EXPECT_TRUE(FromBindingProperty(declared.Registry(), record, Json(json))) << json;
  return record;
}

// The opposite of Read: the property starts empty and is filled from the record. Enumeration
// values in it are turned into names later, by EnumName or PropertyToJson, and both need the
// registry again.
template <typename Record>
BindingProperty Write(const DeclaredApiTypes& declared, const Record& record) {
  BindingProperty written;
  EXPECT_TRUE(ToBindingProperty(declared.Registry(), written, record));
  return written;
}

// GetString takes the address of a fallback, so the dereference has a string to read even when the
// value is of another type. The text is copied into the return value before the local fallback is
// destroyed.
std::string Text(const BindingProperty& value) {
  const std::string none = "(not a string)";
  return *value.GetString(&none);
}

// The registered name of an enumeration value, or the failure's message.
std::string EnumName(const DeclaredApiTypes& declared, const BindingProperty& value) {
  // BindingToString reports trouble through sink, so name counts only once sink.Ok() has been
  // checked. Returning the error text instead of an empty name puts the reason into the output of
  // the failed comparison.
  BindingResult sink;
  std::string name = BindingToString(sink, value, "value", declared.Registry());
  return sink.Ok() ? name : sink.ErrorText();
}

// Returns void so that ASSERT can stop it before an absent optional is dereferenced or a short
// vector indexed. Such a stop leaves only this function: the calling test goes on with its next
// statement. The expected values repeat those in kChampionSelectGameState, so a change to the
// payload needs the same change here.
void ExpectFullGameState(const TbdGameDtoV1& game) {
  EXPECT_EQ(game.counter, 187);
  EXPECT_EQ(game.phaseName, "CHAMPION_SELECT");
  EXPECT_EQ(game.queueId, 420);

  ASSERT_TRUE(game.premadeState.has_value());
  const TbLobbyPremadeStateResource& premade = *game.premadeState;
  EXPECT_EQ(premade.draftPremadeId, "7c1f3b9e-52d4-4a0e-9f61-0b8d2e6a4c13");
  EXPECT_EQ(premade.captainSlotId, 0);
  EXPECT_EQ(premade.localPlayerSlotId, 2);
  EXPECT_TRUE(premade.showPositionSelector);
  ASSERT_EQ(premade.draftSlots.size(), 2u);
  // 2400000000 is larger than the signed 32-bit maximum of 2147483647, so this also shows that
  // summoner ids are not narrowed on the way.
  EXPECT_EQ(premade.draftSlots[0].summonerId, 2400000000u);
  EXPECT_EQ(premade.draftSlots[0].draftPositionPreferences,
            (std::vector<std::string>{"TOP", "MIDDLE"}));
  // The two slots cover both forms of the optional member: null in slot 0 must read as absent, not
  // as an empty text, while "UTILITY" in slot 1 must be present.
  EXPECT_FALSE(premade.draftSlots[0].excludedPositionPreference.has_value());
  EXPECT_EQ(premade.draftSlots[1].excludedPositionPreference, std::optional<std::string>("UTILITY"));
  EXPECT_EQ(premade.playableDraftPositions.size(), 6u);
  EXPECT_EQ(premade.readyState.allowablePremadeSizes, (std::vector<int32_t>{1, 2, 3, 5}));
  EXPECT_TRUE(premade.readyState.readyToMatchmake);

  // The payload does not name this member at all, so the optional must stay empty instead of being
  // filled with a default record.
  EXPECT_FALSE(game.matchmakingState.has_value());

  ASSERT_TRUE(game.afkCheckState.has_value());
  EXPECT_EQ(game.afkCheckState->maxAfkMillis, 12000u);
  EXPECT_TRUE(game.afkCheckState->afkReady);
  const TbdInventory& inventory = game.afkCheckState->inventoryDraft;
  // JSON object keys are texts, so the map is looked up with "39" and not with the number 39. The
  // size is checked first because at() throws for a missing key.
  ASSERT_EQ(inventory.lastSelectedSkinIdByChampionId.size(), 3u);
  EXPECT_EQ(inventory.lastSelectedSkinIdByChampionId.at("39"), 39004);
  EXPECT_EQ(inventory.initialSpellIds, (std::vector<int32_t>{4, 14}));
  EXPECT_EQ(inventory.disabledChampionIds, (std::vector<int32_t>{51, 60, 61}));

  ASSERT_TRUE(game.championSelectState.has_value());
  const ChampionSelectStateV1& championSelect = *game.championSelectState;
  EXPECT_EQ(championSelect.teamId, "0f5b2c7e-91a3-4d8b-b6e2-3c4f5a6b7c8d");
  EXPECT_EQ(championSelect.subphase, "CHAMPION_PICK");
  // The outer list is typed, but each action set in it stays a BindingProperty and is walked with
  // Size and Get. Set 0 holds the two bans, and set 1 holds the single pick whose type is read
  // here.
  ASSERT_EQ(championSelect.actionSetList.size(), 2u);
  EXPECT_EQ(championSelect.actionSetList[0].Size(), 2u);
  EXPECT_EQ(Text(championSelect.actionSetList[1].Get(0u).Get("type")), "PICK");
  ASSERT_EQ(championSelect.ceremoniesByActionSetIndex.size(), 2u);
  // The key "1" leads to a list whose first entry lasts 1500. GetUnsigned is given 0 as its
  // fallback, so a missing or mistyped duration would show as 0 and fail.
  EXPECT_EQ(championSelect.ceremoniesByActionSetIndex.at("1").Get(0u).Get("duration").GetUnsigned(0),
            1500u);
  // The index is 4 although the trimmed payload has only two action sets. The conversion takes the
  // number as sent and does not hold it to the length of the list.
  EXPECT_EQ(championSelect.currentActionSetIndex, 4);
  ASSERT_EQ(championSelect.cells.alliedTeam.size(), 2u);
  EXPECT_EQ(championSelect.cells.alliedTeam[1].summonerName, "Brightwater");
  EXPECT_EQ(championSelect.cells.alliedTeam[1].championPickIntent, 61);
  ASSERT_EQ(championSelect.cells.enemyTeam.size(), 1u);
  EXPECT_EQ(championSelect.cells.enemyTeam[0].assignedPosition, "NONE");
  EXPECT_EQ(championSelect.cells.enemyTeam[0].summonerId, 2400039595u);
  EXPECT_EQ(championSelect.localPlayerCellId, 2);
  EXPECT_EQ(championSelect.currentTimeRemainingMillis, 17342);
  ASSERT_EQ(championSelect.trades.size(), 4u);
  // A trade's state is compared as text here, whereas ChampSelectTradeContract, tested further
  // down, holds its state as an enumeration.
  EXPECT_EQ(championSelect.trades[2].state, "BUSY");
  EXPECT_TRUE(championSelect.allowSkinSelection);
  // The value -1 must come through with its sign, so this member cannot become unsigned without
  // breaking the check.
  EXPECT_EQ(championSelect.battleBoostState.activatorCellId, -1);
  EXPECT_EQ(championSelect.battleBoostState.cost, 95);
  EXPECT_EQ(championSelect.battleBoostState.unlockedSkinIds,
            (std::vector<int64_t>{64002, 65002, 67002}));
}

// Nothing is written here, so a failure points at reading; the next test adds the way out and
// back.
TEST(GameStateConversion, AFullPayloadFillsEveryPart) {
  const DeclaredApiTypes declared;
  ExpectFullGameState(Read<TbdGameDtoV1>(declared, kChampionSelectGameState));
}

// Reads the payload, writes it, prints it, parses the print and reads it again. The two IsEmpty
// checks look at the written property before any text is made, so they separate a fault in writing
// from one in printing or parsing.
TEST(GameStateConversion, WritingAndReadingBackKeepsTheStateAndItsAbsentParts) {
  const DeclaredApiTypes declared;
  const TbdGameDtoV1 game = Read<TbdGameDtoV1>(declared, kChampionSelectGameState);
  const BindingProperty written = Write(declared, game);
  // An absent optional has to be written as nothing. If it came out as a default record, reading
  // it back would make has_value() true and the absent part would turn into a present one.
  EXPECT_TRUE(written.Get("matchmakingState").IsEmpty());
  EXPECT_TRUE(written.Get("premadeState").Get("draftSlots").Get(0u).Get(
      "excludedPositionPreference").IsEmpty());

  // Through the text, as the state would travel.
  const std::string text = PropertyToJson(written, declared.Registry(), nullptr);
  const TbdGameDtoV1 again = Read<TbdGameDtoV1>(declared, text);
  ExpectFullGameState(again);
  // Comparing the whole properties covers members that ExpectFullGameState does not look at, such
  // as teamChatRoomId or the spell ids. It shows that the trip through text changes nothing, but a
  // member dropped by both reads would not show here.
  EXPECT_EQ(Write(declared, again), written);
}

// Covers gaps at two levels: members missing from the state itself, and members missing from a
// nested object that is present. The first JSON gives premadeState only a timer, so everything
// else inside it must come from the record's initial values.
TEST(GameStateConversion, MissingMembersKeepTheirDefaults) {
  const DeclaredApiTypes declared;
  const TbdGameDtoV1 game = Read<TbdGameDtoV1>(
      declared, R"({"counter":3,"phaseName":"DRAFT_PREMADE","premadeState":{"timer":5}})");
  EXPECT_EQ(game.counter, 3);
  // The default is -1 and not 0, so a reader that zeroed missing numbers would fail here and at
  // the two slot ids below.
  EXPECT_EQ(game.queueId, -1);
  ASSERT_TRUE(game.premadeState.has_value());
  EXPECT_EQ(game.premadeState->timer, 5);
  EXPECT_EQ(game.premadeState->captainSlotId, -1);
  EXPECT_EQ(game.premadeState->localPlayerSlotId, -1);
  // readyState is missing altogether in this JSON, and these two flags are true by default. A
  // nested record that was cleared instead of left alone would make them false.
  EXPECT_TRUE(game.premadeState->readyState.premadeSizeAllowed);
  EXPECT_TRUE(game.premadeState->readyState.requiredPositionCoverageMet);
  EXPECT_FALSE(game.championSelectState.has_value());
  EXPECT_FALSE(game.afkCheckState.has_value());

  // A readyState that names only some of its members keeps the others' defaults.
  const TbdGameDtoV1 partly = Read<TbdGameDtoV1>(
      declared, R"({"queueId":420,"premadeState":{"readyState":{"readyToMatchmake":true}}})");
  ASSERT_TRUE(partly.premadeState.has_value());
  EXPECT_TRUE(partly.premadeState->readyState.readyToMatchmake);
  // The JSON sets only readyToMatchmake, so true can only be the default here. Reading a nested
  // object must fill in the existing record member by member.
  EXPECT_TRUE(partly.premadeState->readyState.premadeSizeAllowed);
  EXPECT_TRUE(partly.premadeState->readyState.requiredPositionCoverageMet);
}

// An explicit null and a missing member must give the same result for the four optional parts. The
// JSON is two raw string literals, which the compiler joins into one text.
TEST(GameStateConversion, NullPartsStayAbsent) {
  const DeclaredApiTypes declared;
  const TbdGameDtoV1 game = Read<TbdGameDtoV1>(
      declared, R"({"queueId":420,"premadeState":null,"matchmakingState":null,)"
                R"("afkCheckState":null,"championSelectState":null})");
  EXPECT_EQ(game.queueId, 420);
  // Each optional in the expression counts as true when it holds a value, so one check covers all
  // four parts, although a failure will not tell which of them was present.
  EXPECT_FALSE(game.premadeState || game.matchmakingState || game.afkCheckState ||
               game.championSelectState);
}

// The failures lie at different depths: two in a direct member and one inside a nested record,
// from where it has to reach the outermost call. Only the return value is checked; nothing here
// fixes what a failed conversion leaves in game, which is reused for all three calls.
TEST(GameStateConversion, AWrongMemberTypeFailsTheConversion) {
  const DeclaredApiTypes declared;
  TbdGameDtoV1 game;
  EXPECT_FALSE(FromBindingProperty(declared.Registry(), game,
                                   Json(R"({"queueId":"not a number"})")));
  // 4294967296 is 2 to the power of 32, one past the largest unsigned 32-bit value. Cut down to 32
  // bits it would become 0 and pass as a valid queue id, so the conversion has to refuse it.
  EXPECT_FALSE(FromBindingProperty(declared.Registry(), game,
                                   Json(R"({"queueId":4294967296})")));
  // draftSlots is a list in the record but a single object in this JSON. The object is not
  // accepted as a list of one.
  EXPECT_FALSE(FromBindingProperty(declared.Registry(), game,
                                   Json(R"({"premadeState":{"draftSlots":{"slotId":1}}})")));
}

TEST(NoticeConversion, PushedNoticesRead) {
  const DeclaredApiTypes declared;
  const RemovedFromServiceV1 removed = Read<RemovedFromServiceV1>(
      declared, R"({"reason":"KICKED","backwardsTransitionInfo":)"
                R"({"backwardsTransitionReason":"X","initiatorSummonerIds":[2400000000,7]}})");
  EXPECT_EQ(removed.reason, "KICKED");
  // The list pairs an id beyond the signed 32-bit range with a small one, so each element has to
  // be read as an unsigned 64-bit number, and the order must be kept.
  EXPECT_EQ(removed.backwardsTransitionInfo.initiatorSummonerIds,
            (std::vector<uint64_t>{2400000000u, 7u}));

  const SentrelRestricted restricted = Read<SentrelRestricted>(
      declared, R"({"sentrelRestrictions":[{"summonerId":5,"reason":"QUEUE_LOCKOUT",)"
                R"("remainingMillis":60000,"payload":"p","queueId":420}]})");
  ASSERT_EQ(restricted.sentrelRestrictions.size(), 1u);
  EXPECT_EQ(restricted.sentrelRestrictions[0].remainingMillis, 60000u);
  EXPECT_EQ(restricted.sentrelRestrictions[0].queueId, 420);

  EXPECT_EQ(Read<QuitwardenAbandoned>(declared, R"({"abandonerName":"Aster"})").abandonerName,
            "Aster");
}

// Each enumeration is read from every value name and written by the same name, through a
// record holding it.
template <typename Record, typename Enum>
void ExpectEnumerationByName(const DeclaredApiTypes& declared, Enum Record::*member,
                             const char* field,
                             const std::vector<std::pair<std::string, int>>& values) {
  // Each pair gets three checks. For "SUCCEEDED" and 1, {"state":"SUCCEEDED"} must read as 1, the
  // record must write back the name SUCCEEDED, and {"state":1} must read as 1 too. The JSON is put
  // together without escaping, so the names in a table must not contain quotes or backslashes.
  for (const auto& [name, number] : values) {
    const Record record =
        Read<Record>(declared, "{\"" + std::string(field) + "\":\"" + name + "\"}");
    // The cast to int lets one table type serve every enumeration, and the field and name in the
    // message identify the failing row.
    EXPECT_EQ(static_cast<int>(record.*member), number) << field << " " << name;
    EXPECT_EQ(EnumName(declared, Write(declared, record).Get(field)), name) << field;
    // Its number reads as well.
    const Record byNumber = Read<Record>(
        declared, "{\"" + std::string(field) + "\":" + std::to_string(number) + "}");
    EXPECT_EQ(static_cast<int>(byNumber.*member), number) << field << " " << name;
  }
}

// The numbers are written out rather than taken from the enumerations, so renumbering or
// reordering the enumerators fails here. Record and Enum are deduced from the member pointer; the
// field name is passed separately and must be the name the member has in JSON.
TEST(EnumerationConversion, EveryValueTravelsByItsName) {
  const DeclaredApiTypes declared;
  ExpectEnumerationByName(declared, &LoginSession::state, "state",
                          {{"IN_PROGRESS", 0}, {"SUCCEEDED", 1}, {"LOGGING_OUT", 2}, {"ERROR", 3}});
  ExpectEnumerationByName(declared, &Lobby::removalReason, "removalReason",
                          {{"None", 0},
                           {"Kicked", 1},
                           {"Disbanded", 2},
                           {"Left", 3},
                           {"ServiceError", 4},
                           {"Other", 5},
                           {"Timeout", 6},
                           {"GameStartError", 7},
                           {"ServiceShutdown", 8}});
  ExpectEnumerationByName(declared, &MatchmakingSearch::searchState, "searchState",
                          {{"Invalid", 0},
                           {"AbandonedLowPriorityQueue", 1},
                           {"Canceled", 2},
                           {"Searching", 3},
                           {"Found", 4},
                           {"Error", 5},
                           {"ServiceError", 6},
                           {"ServiceShutdown", 7}});
  // These values begin at 48, so Invalid is not zero in this enumeration, unlike the Invalid of
  // searchState above.
  ExpectEnumerationByName(
      declared, &MatchmakingDodgeData::state, "state",
      {{"Invalid", 48}, {"PartyDodged", 49}, {"StrangerDodged", 50}, {"TournamentDodged", 51}});
  ExpectEnumerationByName(declared, &MatchmakingReadyCheckResource::state, "state",
                          {{"Invalid", 0},
                           {"InProgress", 1},
                           {"EveryoneReady", 2},
                           {"StrangerNotReady", 3},
                           {"PartyNotReady", 4},
                           {"Error", 5}});
  // Within the same record, playerResponse counts from 48 while state and dodgeWarning count from
  // 0. The three must not be given a common numbering.
  ExpectEnumerationByName(declared, &MatchmakingReadyCheckResource::playerResponse,
                          "playerResponse", {{"None", 48}, {"Accepted", 49}, {"Declined", 50}});
  ExpectEnumerationByName(declared, &MatchmakingReadyCheckResource::dodgeWarning, "dodgeWarning",
                          {{"None", 0}, {"Warning", 1}, {"Penalty", 2}});
  // The first value is 1, which leaves 0 without a name; the next test uses that gap.
  ExpectEnumerationByName(
      declared, &ChampSelectTradeContract::state, "state",
      {{"AVAILABLE", 1}, {"BUSY", 2}, {"INVALID", 3}, {"RECEIVED", 4}, {"SENT", 5}});
}

TEST(EnumerationConversion, UnknownNamesAndValuesAreRefused) {
  const DeclaredApiTypes declared;
  LoginSession session;
  // "error" differs from the accepted "ERROR" only in case, so names are matched exactly. The 7 in
  // the following check lies above the highest LoginSession value, 3.
  EXPECT_FALSE(FromBindingProperty(declared.Registry(), session, Json(R"({"state":"error"})")));
  EXPECT_FALSE(FromBindingProperty(declared.Registry(), session, Json(R"({"state":7})")));
  ChampSelectTradeContract contract;
  // 0 lies below the first trade state, 1. An integer of the right type is not enough; it must
  // belong to a listed value.
  EXPECT_FALSE(FromBindingProperty(declared.Registry(), contract, Json(R"({"state":0})")));
}

TEST(EnumerationConversion, TheMatchmakingDefaultsAreWrittenByName) {
  const DeclaredApiTypes declared;
  // The search is default-constructed, so the names below come from its member initializers.
  // Zeroed memory would not do for dodgeData.state and readyCheck.playerResponse, whose Invalid
  // and None are 48.
  const BindingProperty written = Write(declared, MatchmakingSearch());
  EXPECT_EQ(EnumName(declared, written.Get("searchState")), "Invalid");
  EXPECT_EQ(EnumName(declared, written.Get("readyCheck").Get("playerResponse")), "None");
  EXPECT_EQ(EnumName(declared, written.Get("readyCheck").Get("state")), "Invalid");
  EXPECT_EQ(EnumName(declared, written.Get("dodgeData").Get("state")), "Invalid");
  // The fallback is 0, so -1 proves that the member was really written.
  EXPECT_EQ(written.Get("queueId").GetSigned(0), -1);

  const std::string text = PropertyToJson(written, declared.Registry(), nullptr);
  // Matches the exact text, so it depends on dodgerId being written before state and on there
  // being no spaces. Changing either the member order or the spacing of the writer breaks this
  // check.
  EXPECT_NE(text.find(R"("dodgeData":{"dodgerId":0,"state":"Invalid"})"), std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("playerResponse":"None")"), std::string::npos) << text;
}

// teamId exists in the record but takes no part in the conversion in either direction. The first
// half checks that it is not written, the second that reading leaves it alone.
TEST(RecordConversion, ASessionIsWrittenWithoutItsTeamId) {
  const DeclaredApiTypes declared;
  ChampSelectSession session;
  session.teamId = "team-1";
  session.timer.phase = "BAN_PICK";
  session.chatDetails.chatRoomName = "room";
  session.myTeam.push_back(ChampSelectPlayerSelection{});
  const BindingProperty written = Write(declared, session);
  std::vector<std::string> names;
  for (const auto& member : Members(written)) names.push_back(member.Name());
  // The exact count means that adding or removing a written member of the session calls for a
  // change here, even if teamId stays out.
  EXPECT_EQ(names.size(), 11u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "teamId"), 0);
  EXPECT_TRUE(written.Get("chatDetails").Get("chatRoomPassword").IsEmpty());
  // The selection was pushed with its defaults, so -1 comes from the record; the fallback passed
  // to GetSigned is 0 and would not match.
  EXPECT_EQ(written.Get("myTeam").Get(0u).Get("wardSkinId").GetSigned(0), -1);

  ChampSelectSession read;
  // Set before reading so that an untouched member can be told from one reset to an empty text.
  // The same read must still replace timer.phase.
  read.teamId = "kept";
  ASSERT_TRUE(FromBindingProperty(declared.Registry(), read, written));
  EXPECT_EQ(read.teamId, "kept");
  EXPECT_EQ(read.timer.phase, "BAN_PICK");
  EXPECT_FALSE(read.chatDetails.chatRoomPassword.has_value());
}

TEST(RecordConversion, APartialSelectionLeavesTheOtherChoicesAbsent) {
  const DeclaredApiTypes declared;
  const ChampSelectMySelection selection =
      Read<ChampSelectMySelection>(declared, R"({"spell1Id":4,"wardSkinId":-1})");
  // These members are optional so that a choice that was not sent stays distinct from one sent as
  // -1, as wardSkinId is below. Comparing with a whole std::optional checks presence and value
  // together, without dereferencing.
  EXPECT_FALSE(selection.selectedSkinId.has_value());
  EXPECT_EQ(selection.spell1Id, std::optional<uint64_t>(4));
  EXPECT_FALSE(selection.spell2Id.has_value());
  EXPECT_EQ(selection.wardSkinId, std::optional<int64_t>(-1));
}

TEST(RecordConversion, ALobbyBodyReadsItsMembersAndInvitationAsReceived) {
  const DeclaredApiTypes declared;
  const Lobby lobby = Read<Lobby>(
      declared, R"({"queueId":420,"members":[{"id":5,"positionPreferences":)"
                R"({"firstPreference":"TOP","secondPreference":"FILL"},)"
                R"("excludedPositionPreference":"UTILITY"}],)"
                R"("invitations":[{"invitationMetaData":{"groupFinderId":"g-1","n":[1,2]}}]})");
  EXPECT_EQ(lobby.queueId, 420);
  ASSERT_EQ(lobby.members.size(), 1u);
  EXPECT_EQ(lobby.members[0].positionPreferences.secondPreference, "FILL");
  EXPECT_EQ(lobby.members[0].excludedPositionPreference, std::optional<std::string>("UTILITY"));
  ASSERT_EQ(lobby.invitations.size(), 1u);
  // The metadata has no record type of its own: it is kept as a property, nested list included,
  // and must equal the same object parsed separately.
  EXPECT_EQ(lobby.invitations[0].invitationMetaData, Json(R"({"groupFinderId":"g-1","n":[1,2]})"));
  // The JSON names neither this flag nor removalReason, so both show the defaults of Lobby.
  EXPECT_TRUE(lobby.canStartMatchmaking);
  EXPECT_EQ(lobby.removalReason, LobbyRemovedFromGameReason::None);
}

}  // namespace
}  // namespace vek
