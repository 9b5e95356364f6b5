// The one table of type identities: every type that takes part in binding has exactly one row
// here, and the build checks that no two rows share an id or a type. A type without a row
// cannot ask for its StaticType. Add a row (any fixed number not yet used) for each new type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace vek {

class BindingProperty;
class Failure;
template <typename Error, typename T>
class MaybeType;

// The two identities whose arguments receive the request description; no type of the system
// is tied to them.
struct RequestInfoTag;
struct RequestInfoAltTag;

// The framework's builtin describe records.
struct BindingCallbackEvent;
struct BindingFullArgumentHelp;
struct BindingFullEnumValueHelp;
struct BindingFullEventHelp;
struct BindingFullFieldHelp;
struct BindingFullFunctionHelp;
struct BindingFullTypeHelp;
struct BindingFullTypeIdentifier;

// The plugin's records.
struct ActionV1;
struct AfkCheckStateV1;
struct TbLobbyBackwardsToPremadeTransitionResource;
struct BackwardsTransitionInfoV1;
struct CellV1;
struct CellsV1;
struct CeremonyV1;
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
struct ChampionSelectStateV1;
struct CreatePremadeV1;
struct GameflowGameClient;
struct GameflowSession;
struct SentrelRestricted;
struct SentrelRestriction;
struct QuitwardenAbandoned;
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
struct TBDMatchmakingState;
struct TbLobbyPremadeStateResource;
struct ReadyStateV1;
struct RemovedFromServiceV1;
struct RerollStateV1;
struct SpecifyPositionPreferencesV1;
struct SpecifyPositionPreferencesV2;
struct TbEnabledFeatures;
struct TbLobbySlotResource;
struct TbdGameDtoV1;
struct TeamBoost;
struct TeamBuilderBoostInfo;
struct TbdInventory;
struct TradeV1;

// The plugin's enumerations (32-bit, as their values travel).
enum class ChampSelectTradeState : int32_t;
enum class LobbyRemovedFromGameReason : int32_t;
enum class LoginSessionState : int32_t;
enum class MatchmakingDodgeState : int32_t;
enum class MatchmakingDodgeWarning : int32_t;
enum class MatchmakingReadyCheckResponse : int32_t;
enum class MatchmakingReadyCheckState : int32_t;
enum class MatchmakingSearchState : int32_t;

template <typename T, uint32_t Id>
struct StaticTypeRow {
  using Type = T;
  static constexpr uint32_t kId = Id;
};

template <typename... Rows>
struct StaticTypeTable {
  static constexpr size_t kSize = sizeof...(Rows);
  static constexpr uint32_t kIds[kSize] = {Rows::kId...};

  template <typename T>
  static constexpr size_t kRowsOf = (size_t{0} + ... + (std::is_same_v<T, typename Rows::Type>));
  template <typename T>
  static constexpr uint32_t kIdOf = (0u + ... +
                                     (std::is_same_v<T, typename Rows::Type> ? Rows::kId : 0u));

  static constexpr bool IdsAreDistinct() {
    for (size_t i = 0; i < kSize; ++i) {
      for (size_t j = i + 1; j < kSize; ++j) {
        if (kIds[i] == kIds[j]) return false;
      }
    }
    return true;
  }
  static constexpr bool TypesAreDistinct() { return ((kRowsOf<typename Rows::Type> == 1) && ...); }
};

inline constexpr uint32_t kNoTypeId = 0x1BE7EF8E;
inline constexpr uint32_t kRequestInfoTypeId = 0x466F9860;
inline constexpr uint32_t kRequestInfoTypeIdAlt = 0x89462EBF;

using StaticTypeIds = StaticTypeTable<
    // The no-type record and the two request-information identities.
    StaticTypeRow<void, kNoTypeId>, StaticTypeRow<RequestInfoTag, kRequestInfoTypeId>,
    StaticTypeRow<RequestInfoAltTag, kRequestInfoTypeIdAlt>,
    // Scalars, texts and sequences.
    StaticTypeRow<int32_t, 0x1C4DE261>, StaticTypeRow<uint32_t, 0x390D213F>,
    StaticTypeRow<int64_t, 0xED40E5F7>, StaticTypeRow<uint64_t, 0x49A7A188>,
    StaticTypeRow<float, 0x7A3BFC3D>, StaticTypeRow<double, 0x380624D0>,
    StaticTypeRow<bool, 0x6AB1187C>, StaticTypeRow<std::string, 0x2757680B>,
    StaticTypeRow<std::optional<std::string>, 0xBF1FB6DC>,
    StaticTypeRow<std::vector<int32_t>, 0x9FF03D90>,
    StaticTypeRow<std::vector<std::string>, 0x986BE7C9>,
    StaticTypeRow<std::vector<BindingProperty>, 0x47846611>,
    StaticTypeRow<std::vector<int64_t>, 0x34914BD9>,
    StaticTypeRow<std::vector<uint64_t>, 0x5F2D537C>,
    // The dynamic value and the builtin describe records.
    StaticTypeRow<BindingProperty, 0xAF98C378>, StaticTypeRow<BindingCallbackEvent, 0xC6FC1E17>,
    StaticTypeRow<BindingFullArgumentHelp, 0xB5D16323>,
    StaticTypeRow<BindingFullEnumValueHelp, 0x4FDD3550>,
    StaticTypeRow<BindingFullEventHelp, 0xE9D84FA6>,
    StaticTypeRow<BindingFullFieldHelp, 0xB4C319A2>,
    StaticTypeRow<BindingFullFunctionHelp, 0x23B04B50>,
    StaticTypeRow<BindingFullTypeHelp, 0x2233EBA8>,
    StaticTypeRow<BindingFullTypeIdentifier, 0x0430F4C0>,
    // The plugin's records.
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
    // The plugin's enumerations.
    StaticTypeRow<ChampSelectTradeState, 0x47F87F13>,
    StaticTypeRow<LobbyRemovedFromGameReason, 0x2EA8781F>,
    StaticTypeRow<LoginSessionState, 0x7D22BB53>, StaticTypeRow<MatchmakingDodgeState, 0xE3B09803>,
    StaticTypeRow<MatchmakingDodgeWarning, 0xC61A1B12>,
    StaticTypeRow<MatchmakingReadyCheckResponse, 0x08946DB9>,
    StaticTypeRow<MatchmakingReadyCheckState, 0x3D90DC6B>,
    StaticTypeRow<MatchmakingSearchState, 0x0CB843C8>>;

static_assert(StaticTypeIds::IdsAreDistinct(), "two rows of the type table share an id");
static_assert(StaticTypeIds::TypesAreDistinct(), "a type has two rows in the type table");

}  // namespace vek
