// The fixed type identities of the team builder's records and enumerations. The framework's
// type table does not know them; each takes its id from here, so that every unit that converts
// or declares a record agrees on it. The ids travel in endpoint tables and must never change.
#pragma once

#include <cstdint>

#include "binding/static_type.h"

namespace vek {

// Records of the team-builder service.
struct ActionV1;
// The records are only declared here, not defined, which is enough for the table to name them as
// template arguments. A unit that needs a record's size or fields must also include the header
// that defines it.
struct AfkCheckStateV1;
struct BackwardsTransitionInfoV1;
struct CellV1;
struct CellsV1;
struct CeremonyV1;
struct ChampionSelectStateV1;
struct QuitwardenAbandoned;
struct ReadyStateV1;
struct RemovedFromServiceV1;
struct RerollStateV1;
struct SentrelRestricted;
struct SentrelRestriction;
struct TBDMatchmakingState;
struct TbLobbyBackwardsToPremadeTransitionResource;
struct TbLobbyPremadeStateResource;
struct TbLobbySlotResource;
struct TbdGameDtoV1;
struct TbdInventory;
struct TeamBuilderBoostInfo;
struct TradeV1;

// Lobby and matchmaking records.
struct CreatePremadeV1;
// This group and the next go into the same table as the service records, so an id has to be unique
// across all three groups and not just within its own.
struct GameflowGameClient;
struct GameflowSession;
struct Lobby;
struct LobbyCountdownTimer;
struct LobbyInvitation;
struct LobbyMember;
struct LobbyPositionPreferences;
struct LobbyPositionPreferencesV2;
struct LoginSession;
struct MatchmakingDodgeData;
struct MatchmakingLowPriorityData;
struct MatchmakingReadyCheckResource;
struct MatchmakingSearch;
struct MatchmakingSearchErrorResource;
struct SpecifyPositionPreferencesV1;
struct SpecifyPositionPreferencesV2;
struct TbEnabledFeatures;

// Champion-select records.
struct ChampSelectAction;
struct ChampSelectBannableChampions;
struct ChampSelectChatRoomDetails;
struct ChampSelectDisabledChampions;
struct ChampSelectMySelection;
struct ChampSelectPickableChampions;
struct ChampSelectPickableSkins;
struct ChampSelectPlayerSelection;
struct ChampSelectSession;
struct ChampSelectTimer;
struct ChampSelectTradeContract;
struct TeamBoost;

// Enumerations, in the width their values are stored in.
enum class ChampSelectTradeState : int32_t;
// Naming the underlying type makes the enumeration complete at this point: its size is known
// although its values are not. The definition must repeat the same underlying type, since a
// different one is an error in any unit that sees both.
enum class LobbyRemovedFromGameReason : int32_t;
enum class LoginSessionState : int32_t;
enum class MatchmakingDodgeState : int32_t;
enum class MatchmakingDodgeWarning : int32_t;
// The one enumeration here stored in a single byte; the other seven take four. Code that copies
// values by width must not treat them alike.
enum class MatchmakingReadyCheckResponse : uint8_t;
enum class MatchmakingReadyCheckState : int32_t;
enum class MatchmakingSearchState : int32_t;

// The table below both assigns the ids and checks them; a row is a type and its id.
using TeamBuilderTypeIds = StaticTypeTable<
    // Records.
    StaticTypeRow<ActionV1, 0x861C0F66>, StaticTypeRow<AfkCheckStateV1, 0xDA474E0F>,
    StaticTypeRow<TbLobbyBackwardsToPremadeTransitionResource, 0x0DC4E303>,
    StaticTypeRow<BackwardsTransitionInfoV1, 0x0956FB27>, StaticTypeRow<CellV1, 0x29BCDAE0>,
    StaticTypeRow<CellsV1, 0xF17CD15F>, StaticTypeRow<CeremonyV1, 0x5FD6F264>,
    StaticTypeRow<ChampSelectAction, 0x1A3F4B6A>,
    StaticTypeRow<ChampSelectBannableChampions, 0x57507A47>,
    StaticTypeRow<ChampSelectChatRoomDetails, 0x21A14EFD>,
    StaticTypeRow<ChampSelectDisabledChampions, 0xD14E7634>,
    StaticTypeRow<ChampSelectMySelection, 0x56EDB27C>,
    StaticTypeRow<ChampSelectPickableChampions, 0x3A2B6403>,
    StaticTypeRow<ChampSelectPickableSkins, 0x16177225>,
    StaticTypeRow<ChampSelectPlayerSelection, 0x83855395>,
    StaticTypeRow<ChampSelectSession, 0x6A29C2FC>, StaticTypeRow<ChampSelectTimer, 0x6D17F141>,
    StaticTypeRow<ChampSelectTradeContract, 0xA3EC8B4C>,
    StaticTypeRow<ChampionSelectStateV1, 0x1AF65DF2>, StaticTypeRow<CreatePremadeV1, 0x54046E92>,
    StaticTypeRow<GameflowGameClient, 0x20CBCBF2>, StaticTypeRow<GameflowSession, 0x36CEA365>,
    StaticTypeRow<SentrelRestricted, 0x272DDB27>, StaticTypeRow<SentrelRestriction, 0x2F7A0988>,
    StaticTypeRow<QuitwardenAbandoned, 0xAB9E84E9>, StaticTypeRow<Lobby, 0x42475B5B>,
    StaticTypeRow<LobbyCountdownTimer, 0x4B3D3043>, StaticTypeRow<LobbyInvitation, 0x24E424CC>,
    StaticTypeRow<LobbyMember, 0x5E169819>, StaticTypeRow<LobbyPositionPreferences, 0x05243912>,
    StaticTypeRow<LobbyPositionPreferencesV2, 0x1BAE339A>, StaticTypeRow<LoginSession, 0x71DF406E>,
    StaticTypeRow<MatchmakingDodgeData, 0x59BB589E>,
    StaticTypeRow<MatchmakingLowPriorityData, 0xE644EBE7>,
    StaticTypeRow<MatchmakingReadyCheckResource, 0x23F8C5CE>,
    StaticTypeRow<MatchmakingSearch, 0x7B1EF0E7>,
    StaticTypeRow<MatchmakingSearchErrorResource, 0xD1422E43>,
    StaticTypeRow<TBDMatchmakingState, 0x30704CA8>,
    StaticTypeRow<TbLobbyPremadeStateResource, 0x57CF94F4>, StaticTypeRow<ReadyStateV1, 0xB535C46C>,
    StaticTypeRow<RemovedFromServiceV1, 0x593CD447>, StaticTypeRow<RerollStateV1, 0x321F5335>,
    StaticTypeRow<SpecifyPositionPreferencesV1, 0x41F8D116>,
    StaticTypeRow<SpecifyPositionPreferencesV2, 0x40F8CF83>,
    StaticTypeRow<TbEnabledFeatures, 0x47BDD807>, StaticTypeRow<TbLobbySlotResource, 0x825C0925>,
    StaticTypeRow<TbdGameDtoV1, 0x8028CE96>, StaticTypeRow<TeamBoost, 0x1638D9DF>,
    StaticTypeRow<TeamBuilderBoostInfo, 0xF329F0F6>, StaticTypeRow<TbdInventory, 0xFDF3C887>,
    StaticTypeRow<TradeV1, 0x3E5F251C>,
    // Enumerations.
    StaticTypeRow<ChampSelectTradeState, 0x47F87F13>,
    StaticTypeRow<LobbyRemovedFromGameReason, 0x2EA8781F>,
    StaticTypeRow<LoginSessionState, 0x7D22BB53>, StaticTypeRow<MatchmakingDodgeState, 0xE3B09803>,
    StaticTypeRow<MatchmakingDodgeWarning, 0xC61A1B12>,
    StaticTypeRow<MatchmakingReadyCheckResponse, 0x08946DB9>,
    StaticTypeRow<MatchmakingReadyCheckState, 0x3D90DC6B>,
    StaticTypeRow<MatchmakingSearchState, 0x0CB843C8>>;

// The sum is 21 service records, 18 lobby and matchmaking records and 12 champion-select records,
// which makes 51, plus 8 enumerations. It counts rows, not declarations, so adding or removing a
// row means changing both the number and the message.
static_assert(TeamBuilderTypeIds::kSize == 59, "51 records and 8 enumerations");
// Compares the ids of this table with each other only; the framework's own ids are covered by the
// last check.
static_assert(TeamBuilderTypeIds::IdsAreDistinct(), "two team-builder types share an id");
// The specialisation at the end applies only to a type with exactly one row. A type listed twice,
// even with the same id, would have two rows and so would not get its id from there.
static_assert(TeamBuilderTypeIds::TypesAreDistinct(), "a team-builder type has two ids");
// The lambda is called on the spot, so the whole loop runs while compiling and costs nothing at
// run time. It is needed because the framework keeps its ids in a separate table, which the two
// checks above do not look at.
static_assert(
    [] {
      // Walks the ids of all rows, so a new row is covered without touching this check.
      for (uint32_t id : TeamBuilderTypeIds::kIds) {
        // One shared id is enough to stop the build. The message does not say which id it was; the
        // row added or changed last is the place to look.
        if (StaticTypeIds::HasId(id)) return false;
      }
      // Reached only when no id of this table occurs in the framework's table.
      return true;
    }(),
    "a team-builder id is also an id of the framework's type table");

// Every team-builder type takes its id from the table above.
template <typename T>
requires(TeamBuilderTypeIds::kRowsOf<T> == 1)
inline constexpr uint32_t kStaticTypeIdOutsideTable<T> = TeamBuilderTypeIds::kIdOf<T>;

}  // namespace vek
