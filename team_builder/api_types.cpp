/*
 * Declares the module's structures and enumerations in its binding registry, which is where a
 * conversion such as ConvertServiceProxyPayload finds them by type id. A small helper bound to the
 * module starts each declaration with the module's name prefix and tags, and the calls chained on
 * it add the fields or values. The text in a call is the name used in the registry, and the member
 * pointer or constant beside it ties that name to the C++ type. The statements run straight
 * through with no result to check, and their order matters wherever one type holds another.
 */
#include "team_builder/api_types.h"

#include <string>

#include "binding/type_declaration.h"
#include "plugin_runtime/local_api/api_registry.h"
#include "plugin_runtime/plugin_manager_types.h"
#include "team_builder/champion_select/champ_select_records.h"
#include "team_builder/lobby_records.h"
#include "team_builder/service_records.h"

namespace vek {
namespace {

// The plugin-manager types share the module's registry, where one id names one type.
static_assert(!TeamBuilderTypeIds::HasId(kStaticTypeIdOutsideTable<PluginManagerState>) &&
                  !TeamBuilderTypeIds::HasId(kStaticTypeIdOutsideTable<PluginResourceEventType>) &&
                  !TeamBuilderTypeIds::HasId(kStaticTypeIdOutsideTable<PluginManagerResource>) &&
                  !TeamBuilderTypeIds::HasId(kStaticTypeIdOutsideTable<PluginResourceEvent>) &&
                  !TeamBuilderTypeIds::HasId(kStaticTypeIdOutsideTable<PluginLcdsEvent>) &&
                  !TeamBuilderTypeIds::HasId(kStaticTypeIdOutsideTable<PluginLcdsResponse>) &&
                  !TeamBuilderTypeIds::HasId(kStaticTypeIdOutsideTable<PluginServiceProxyResponse>),
              "a team-builder id is also the id of a plugin-manager type");

// Declarations under the module's prefix and tags.
class ApiTypeDeclarer {
 public:
  // Keeps only a reference, so the module must outlive the declarer. RegisterApiTypes meets this
  // by making it a local.
  explicit ApiTypeDeclarer(AppModule& module) : module_(module) {}

  // Starts the declaration of Record and returns it for the caller to chain Field calls on. The
  // returned object is a temporary that ends with the caller's statement, so the fields of a type
  // belong in one unbroken chain.
  template <typename Record>
  StructDeclaration<Record> Structure(const char* name) const {
    // The joined name is itself a temporary string, so the pointer passed here is valid only until
    // the constructor returns.
    StructDeclaration<Record> declaration(Registry(), DeclaredName(name).c_str());
    // Set here so that no single declaration can forget them. A type declared without this helper
    // would get neither the tags nor the prefix.
    declaration.Tags(module_.tags);
    return declaration;
  }

  // The counterpart of Structure for enumerations: callers chain Value calls, each pairing a text
  // with a constant.
  template <typename Enum>
  EnumDeclaration<Enum> Enumeration(const char* name) const {
    EnumDeclaration<Enum> declaration(Registry(), DeclaredName(name).c_str());
    declaration.Tags(module_.tags);
    return declaration;
  }

 private:
  // The pointer is dereferenced as it comes, so the module must have its registry before
  // RegisterApiTypes runs.
  BindingRegistry& Registry() const { return *module_.GetBindingRegistry(); }
  // Plain joining with no separator: a prefix of "Abc" turns "Lobby" into "AbcLobby". The names
  // passed in are therefore written without the prefix.
  std::string DeclaredName(const char* name) const { return module_.apiNamePrefix + name; }

  AppModule& module_;
};

}  // namespace

// A nested type is always declared before the first type holding it: adding that member looks
// its descriptor up by id.
void RegisterApiTypes(AppModule& module) {
  // Can be const because the declarer itself never changes; the declarations alter the registry it
  // reaches through the module.
  const ApiTypeDeclarer types(module);

  // Payloads sent to the service and the feature list it returns.
  types.Structure<CreatePremadeV1>("CreatePremadeV1").Field("queueId", &CreatePremadeV1::queueId);
  // The V1 and V2 records are separate types, so a field added to one does not appear in the
  // other.
  types.Structure<SpecifyPositionPreferencesV1>("SpecifyPositionPreferencesV1")
      .Field("firstPreference", &SpecifyPositionPreferencesV1::firstPreference)
      .Field("secondPreference", &SpecifyPositionPreferencesV1::secondPreference);
  // Keeps the two field names of V1 and adds excludedPreference.
  types.Structure<SpecifyPositionPreferencesV2>("SpecifyPositionPreferencesV2")
      .Field("firstPreference", &SpecifyPositionPreferencesV2::firstPreference)
      .Field("secondPreference", &SpecifyPositionPreferencesV2::secondPreference)
      .Field("excludedPreference", &SpecifyPositionPreferencesV2::excludedPreference);
  // The registered name differs from the C++ name. A lookup by name needs the prefix and
  // TbLobbyEnabledFeaturesResource, while a lookup by type id goes by TbEnabledFeatures.
  types.Structure<TbEnabledFeatures>("TbLobbyEnabledFeaturesResource")
      .Field("enabledFeatures", &TbEnabledFeatures::enabledFeatures);

  // The service's game state and its parts.
  types.Structure<TbLobbySlotResource>("TbLobbySlotResource")
      .Field("slotId", &TbLobbySlotResource::slotId)
      .Field("summonerName", &TbLobbySlotResource::summonerName)
      .Field("summonerId", &TbLobbySlotResource::summonerId)
      .Field("draftPositionPreferences", &TbLobbySlotResource::draftPositionPreferences)
      .Field("excludedPositionPreference", &TbLobbySlotResource::excludedPositionPreference)
      .Field("showPositionExcluder", &TbLobbySlotResource::showPositionExcluder)
      .Field("autoFillEligible", &TbLobbySlotResource::autoFillEligible)
      .Field("autoFillProtectedForStreaking", &TbLobbySlotResource::autoFillProtectedForStreaking)
      .Field("autoFillProtectedForPromos", &TbLobbySlotResource::autoFillProtectedForPromos)
      .Field("autoFillProtectedForSoloing", &TbLobbySlotResource::autoFillProtectedForSoloing);
  // Names the slots concerned, whereas BackwardsTransitionInfoV1 further down puts
  // initiatorSummonerIds beside the same backwardsTransitionReason field. Slot ids and summoner
  // ids must not be mixed up when moving between the two.
  types
      .Structure<TbLobbyBackwardsToPremadeTransitionResource>(
          "TbLobbyBackwardsToPremadeTransitionResource")
      .Field("backwardsTransitionReason",
             &TbLobbyBackwardsToPremadeTransitionResource::backwardsTransitionReason)
      .Field("slotIds", &TbLobbyBackwardsToPremadeTransitionResource::slotIds);
  // Has to stay above TbLobbyPremadeStateResource, whose readyState member holds it. The last
  // three fields also occur directly in Lobby under the same names.
  types.Structure<ReadyStateV1>("ReadyStateV1")
      .Field("readyToMatchmake", &ReadyStateV1::readyToMatchmake)
      .Field("premadeSizeAllowed", &ReadyStateV1::premadeSizeAllowed)
      .Field("requiredPositionCoverageMet", &ReadyStateV1::requiredPositionCoverageMet)
      .Field("allowablePremadeSizes", &ReadyStateV1::allowablePremadeSizes);
  // Holds slots in draftSlots and a ReadyStateV1 in readyState, so both are declared above. The
  // name readyToMatchmake exists on two levels, here and inside readyState, as separate members
  // that nothing here keeps equal. The reason field is spelled backwardsToPremadeTransitionReason,
  // unlike backwardsTransitionReason in the neighbouring types.
  types.Structure<TbLobbyPremadeStateResource>("TbLobbyPremadeStateResource")
      .Field("timer", &TbLobbyPremadeStateResource::timer)
      .Field("draftPremadeId", &TbLobbyPremadeStateResource::draftPremadeId)
      .Field("premadeChatRoomId", &TbLobbyPremadeStateResource::premadeChatRoomId)
      .Field("captainSlotId", &TbLobbyPremadeStateResource::captainSlotId)
      .Field("showPositionSelector", &TbLobbyPremadeStateResource::showPositionSelector)
      .Field("showPositionExcluder", &TbLobbyPremadeStateResource::showPositionExcluder)
      .Field("readyToMatchmake", &TbLobbyPremadeStateResource::readyToMatchmake)
      .Field("draftSlots", &TbLobbyPremadeStateResource::draftSlots)
      .Field("playableDraftPositions", &TbLobbyPremadeStateResource::playableDraftPositions)
      .Field("localPlayerSlotId", &TbLobbyPremadeStateResource::localPlayerSlotId)
      .Field("backwardsToPremadeTransitionReason",
             &TbLobbyPremadeStateResource::backwardsToPremadeTransitionReason)
      .Field("autoFillEligible", &TbLobbyPremadeStateResource::autoFillEligible)
      .Field("autoFillProtectedForStreaking",
             &TbLobbyPremadeStateResource::autoFillProtectedForStreaking)
      .Field("autoFillProtectedForPromos", &TbLobbyPremadeStateResource::autoFillProtectedForPromos)
      .Field("readyState", &TbLobbyPremadeStateResource::readyState);
  // Both times carry their unit in the name. MatchmakingSearch has timeInQueue and
  // estimatedQueueTime without one, so a value copied from here needs its unit checked first.
  types.Structure<TBDMatchmakingState>("TBDMatchmakingState")
      .Field("estimatedMatchmakingTimeMillis", &TBDMatchmakingState::estimatedMatchmakingTimeMillis)
      .Field("timeInMatchmakingMillis", &TBDMatchmakingState::timeInMatchmakingMillis)
      .Field("backwardsTransitionReason", &TBDMatchmakingState::backwardsTransitionReason);
  // Comes before AfkCheckStateV1, whose inventoryDraft member holds it. Nothing in the declaration
  // keeps a champion from being listed in both allChampionIds and disabledChampionIds.
  types.Structure<TbdInventory>("TbdInventory")
      .Field("lastSelectedSkinIdByChampionId", &TbdInventory::lastSelectedSkinIdByChampionId)
      .Field("skinIds", &TbdInventory::skinIds)
      .Field("spellIds", &TbdInventory::spellIds)
      .Field("initialSpellIds", &TbdInventory::initialSpellIds)
      .Field("allChampionIds", &TbdInventory::allChampionIds)
      .Field("disabledChampionIds", &TbdInventory::disabledChampionIds);
  // Sits between two dependencies: inventoryDraft needs TbdInventory declared before it, and
  // TbdGameDtoV1 needs this type for afkCheckState.
  types.Structure<AfkCheckStateV1>("AfkCheckStateV1")
      .Field("maxAfkMillis", &AfkCheckStateV1::maxAfkMillis)
      .Field("remainingAfkMillis", &AfkCheckStateV1::remainingAfkMillis)
      .Field("afkReady", &AfkCheckStateV1::afkReady)
      .Field("inventoryDraft", &AfkCheckStateV1::inventoryDraft);
  // Reaches ChampionSelectStateV1 through actionSetList. The identifier is actionId here but plain
  // id in ChampSelectAction, which also has no duration, so the two records do not match field by
  // field.
  types.Structure<ActionV1>("ActionV1")
      .Field("actionId", &ActionV1::actionId)
      .Field("actorCellId", &ActionV1::actorCellId)
      .Field("type", &ActionV1::type)
      .Field("championId", &ActionV1::championId)
      .Field("completed", &ActionV1::completed)
      .Field("duration", &ActionV1::duration);
  // Used by ceremoniesByActionSetIndex in ChampionSelectStateV1. The unit of duration is not part
  // of its name, here or in ActionV1.
  types.Structure<CeremonyV1>("CeremonyV1")
      .Field("name", &CeremonyV1::name)
      .Field("duration", &CeremonyV1::duration);
  // Declared before CellsV1, whose two teams are made of it. ChampSelectPlayerSelection uses other
  // names for part of this: it has team, displayName and selectedSkinId where this has teamId,
  // summonerName and skinId, and it adds wardSkinId and playerType.
  types.Structure<CellV1>("CellV1")
      .Field("teamId", &CellV1::teamId)
      .Field("cellId", &CellV1::cellId)
      .Field("summonerName", &CellV1::summonerName)
      .Field("championPickIntent", &CellV1::championPickIntent)
      .Field("championId", &CellV1::championId)
      .Field("skinId", &CellV1::skinId)
      .Field("assignedPosition", &CellV1::assignedPosition)
      .Field("spell1Id", &CellV1::spell1Id)
      .Field("spell2Id", &CellV1::spell2Id)
      .Field("summonerId", &CellV1::summonerId);
  // The middle of a chain of three: CellV1, then this, then ChampionSelectStateV1 with its cells
  // member. Moved above the first or below the last, a nested descriptor would not be found when
  // its member is added.
  types.Structure<CellsV1>("CellsV1")
      .Field("alliedTeam", &CellsV1::alliedTeam)
      .Field("enemyTeam", &CellsV1::enemyTeam);
  // Has the same three field names as ChampSelectTradeContract but is a type of its own. No
  // enumeration has been declared by this point, so state here cannot rely on
  // ChampSelectTradeState.
  types.Structure<TradeV1>("TradeV1")
      .Field("id", &TradeV1::id)
      .Field("cellId", &TradeV1::cellId)
      .Field("state", &TradeV1::state);
  // Grouped under rerollState in ChampionSelectStateV1, while ChampSelectSession has the same two
  // fields directly. A change of name on one side does not carry over to the other.
  types.Structure<RerollStateV1>("RerollStateV1")
      .Field("allowRerolling", &RerollStateV1::allowRerolling)
      .Field("rerollsRemaining", &RerollStateV1::rerollsRemaining);
  // Precedes ChampionSelectStateV1, which holds it as battleBoostState. Of these five fields
  // ChampSelectSession declares only allowBattleBoost.
  types.Structure<TeamBuilderBoostInfo>("TeamBuilderBoostInfo")
      .Field("allowBattleBoost", &TeamBuilderBoostInfo::allowBattleBoost)
      .Field("activatorCellId", &TeamBuilderBoostInfo::activatorCellId)
      .Field("battleBoostActivated", &TeamBuilderBoostInfo::battleBoostActivated)
      .Field("cost", &TeamBuilderBoostInfo::cost)
      .Field("unlockedSkinIds", &TeamBuilderBoostInfo::unlockedSkinIds);
  // Shares no field name with TeamBuilderBoostInfo above, price here and cost there for one, so a
  // value of one type cannot be read as the other by name.
  types.Structure<TeamBoost>("TeamBoost")
      .Field("summonerName", &TeamBoost::summonerName)
      .Field("skinUnlockMode", &TeamBoost::skinUnlockMode)
      .Field("price", &TeamBoost::price)
      .Field("ipReward", &TeamBoost::ipReward)
      .Field("ipRewardForPurchaser", &TeamBoost::ipRewardForPurchaser)
      .Field("availableSkins", &TeamBoost::availableSkins)
      .Field("unlocked", &TeamBoost::unlocked);
  // Depends on ActionV1, CeremonyV1, CellsV1, TradeV1, RerollStateV1 and TeamBuilderBoostInfo. A
  // new member with a record type of its own needs that type declared somewhere above this
  // statement.
  types.Structure<ChampionSelectStateV1>("ChampionSelectStateV1")
      .Field("teamId", &ChampionSelectStateV1::teamId)
      .Field("teamChatRoomId", &ChampionSelectStateV1::teamChatRoomId)
      .Field("subphase", &ChampionSelectStateV1::subphase)
      .Field("actionSetList", &ChampionSelectStateV1::actionSetList)
      .Field("ceremoniesByActionSetIndex", &ChampionSelectStateV1::ceremoniesByActionSetIndex)
      .Field("currentActionSetIndex", &ChampionSelectStateV1::currentActionSetIndex)
      .Field("cells", &ChampionSelectStateV1::cells)
      .Field("localPlayerCellId", &ChampionSelectStateV1::localPlayerCellId)
      .Field("currentTotalTimeMillis", &ChampionSelectStateV1::currentTotalTimeMillis)
      .Field("currentTimeRemainingMillis", &ChampionSelectStateV1::currentTimeRemainingMillis)
      .Field("trades", &ChampionSelectStateV1::trades)
      .Field("pickIntentClearedReason", &ChampionSelectStateV1::pickIntentClearedReason)
      .Field("allowOptingOutOfBanning", &ChampionSelectStateV1::allowOptingOutOfBanning)
      .Field("allowSkinSelection", &ChampionSelectStateV1::allowSkinSelection)
      .Field("rerollState", &ChampionSelectStateV1::rerollState)
      .Field("battleBoostState", &ChampionSelectStateV1::battleBoostState);
  // The root of the game state, so it follows the four parts held in premadeState,
  // matchmakingState, afkCheckState and championSelectState. It is registered as
  // TbLobbyStateResource, yet a reply is converted through the id of TbdGameDtoV1. Without this
  // declaration that lookup gives null, and ConvertServiceProxyPayload answers with its failure
  // even for well-formed JSON.
  types.Structure<TbdGameDtoV1>("TbLobbyStateResource")
      .Field("counter", &TbdGameDtoV1::counter)
      .Field("phaseName", &TbdGameDtoV1::phaseName)
      .Field("queueId", &TbdGameDtoV1::queueId)
      .Field("premadeState", &TbdGameDtoV1::premadeState)
      .Field("matchmakingState", &TbdGameDtoV1::matchmakingState)
      .Field("afkCheckState", &TbdGameDtoV1::afkCheckState)
      .Field("championSelectState", &TbdGameDtoV1::championSelectState);

  // The service's other notices.
  types.Structure<BackwardsTransitionInfoV1>("BackwardsTransitionInfoV1")
      .Field("backwardsTransitionReason", &BackwardsTransitionInfoV1::backwardsTransitionReason)
      .Field("initiatorSummonerIds", &BackwardsTransitionInfoV1::initiatorSummonerIds);
  // Needs BackwardsTransitionInfoV1 first, for backwardsTransitionInfo. This is another type whose
  // registered name is not its C++ name.
  types.Structure<RemovedFromServiceV1>("TbRemovedFromServiceNotification")
      .Field("reason", &RemovedFromServiceV1::reason)
      .Field("backwardsTransitionInfo", &RemovedFromServiceV1::backwardsTransitionInfo);
  // Declared first because SentrelRestricted holds these. Its payload field belongs to the
  // restriction and is not the JSON text in PluginServiceProxyResponse::payload.
  types.Structure<SentrelRestriction>("SentrelRestriction")
      .Field("summonerId", &SentrelRestriction::summonerId)
      .Field("reason", &SentrelRestriction::reason)
      .Field("remainingMillis", &SentrelRestriction::remainingMillis)
      .Field("payload", &SentrelRestriction::payload)
      .Field("queueId", &SentrelRestriction::queueId);
  // A structure around one field: the value is an object with the key sentrelRestrictions, so a
  // bare list does not match it.
  types.Structure<SentrelRestricted>("SentrelRestricted")
      .Field("sentrelRestrictions", &SentrelRestricted::sentrelRestrictions);
  // Like SentrelRestricted an object with a single key, so the name does not arrive as a bare
  // string.
  types.Structure<QuitwardenAbandoned>("QuitwardenAbandoned")
      .Field("abandonerName", &QuitwardenAbandoned::abandonerName);

  // The lobby resources and bodies.
  types.Structure<LobbyPositionPreferences>("LobbyPositionPreferences")
      .Field("firstPreference", &LobbyPositionPreferences::firstPreference)
      .Field("secondPreference", &LobbyPositionPreferences::secondPreference);
  // Differs from the version above in the same way as the SpecifyPositionPreferences pair, by
  // excludedPreference. LobbyMember spells its own field excludedPositionPreference, so the two
  // names are easily confused.
  types.Structure<LobbyPositionPreferencesV2>("LobbyPositionPreferencesV2")
      .Field("firstPreference", &LobbyPositionPreferencesV2::firstPreference)
      .Field("secondPreference", &LobbyPositionPreferencesV2::secondPreference)
      .Field("excludedPreference", &LobbyPositionPreferencesV2::excludedPreference);
  // Has to precede Lobby, which holds these in invitations.
  types.Structure<LobbyInvitation>("LobbyInvitation")
      .Field("invitationMetaData", &LobbyInvitation::invitationMetaData);
  // Declared before Lobby for its removalReason member. A constant added to the C++ enumeration
  // needs a Value line here too, or the registry has no text for it.
  types.Enumeration<LobbyRemovedFromGameReason>("LobbyRemovedFromGameReason")
      .Value("None", LobbyRemovedFromGameReason::None)
      .Value("Kicked", LobbyRemovedFromGameReason::Kicked)
      .Value("Disbanded", LobbyRemovedFromGameReason::Disbanded)
      .Value("Left", LobbyRemovedFromGameReason::Left)
      .Value("ServiceError", LobbyRemovedFromGameReason::ServiceError)
      .Value("Other", LobbyRemovedFromGameReason::Other)
      .Value("Timeout", LobbyRemovedFromGameReason::Timeout)
      .Value("GameStartError", LobbyRemovedFromGameReason::GameStartError)
      .Value("ServiceShutdown", LobbyRemovedFromGameReason::ServiceShutdown);
  // One declaration serves both members and localMember of Lobby. autoFillProtectedForSoloing
  // exists here and in TbLobbySlotResource, but not in Lobby or TbLobbyPremadeStateResource, which
  // have the other three auto-fill fields.
  types.Structure<LobbyMember>("LobbyMember")
      .Field("id", &LobbyMember::id)
      .Field("isOwner", &LobbyMember::isOwner)
      .Field("canInviteOthers", &LobbyMember::canInviteOthers)
      .Field("positionPreferences", &LobbyMember::positionPreferences)
      .Field("excludedPositionPreference", &LobbyMember::excludedPositionPreference)
      .Field("showPositionExcluder", &LobbyMember::showPositionExcluder)
      .Field("autoFillEligible", &LobbyMember::autoFillEligible)
      .Field("autoFillProtectedForStreaking", &LobbyMember::autoFillProtectedForStreaking)
      .Field("autoFillProtectedForPromos", &LobbyMember::autoFillProtectedForPromos)
      .Field("autoFillProtectedForSoloing", &LobbyMember::autoFillProtectedForSoloing);
  // Needs LobbyMember, LobbyInvitation and LobbyRemovedFromGameReason in the registry. Readiness
  // is flat here: what the service state has as readyState.premadeSizeAllowed is simply
  // premadeSizeAllowed. The fields wasKicked and removalReason are declared independently, so the
  // code filling a Lobby has to keep them in agreement.
  types.Structure<Lobby>("Lobby")
      .Field("queueId", &Lobby::queueId)
      .Field("invitationId", &Lobby::invitationId)
      .Field("chatRoomId", &Lobby::chatRoomId)
      .Field("chatRoomKey", &Lobby::chatRoomKey)
      .Field("members", &Lobby::members)
      .Field("localMember", &Lobby::localMember)
      .Field("invitations", &Lobby::invitations)
      .Field("wasKicked", &Lobby::wasKicked)
      .Field("removalReason", &Lobby::removalReason)
      .Field("canStartMatchmaking", &Lobby::canStartMatchmaking)
      .Field("showPositionSelector", &Lobby::showPositionSelector)
      .Field("showPositionExcluder", &Lobby::showPositionExcluder)
      .Field("specifiablePositionPreferences", &Lobby::specifiablePositionPreferences)
      .Field("autoFillEligible", &Lobby::autoFillEligible)
      .Field("autoFillProtectedForStreaking", &Lobby::autoFillProtectedForStreaking)
      .Field("autoFillProtectedForPromos", &Lobby::autoFillProtectedForPromos)
      .Field("isTeamBuilderManaged", &Lobby::isTeamBuilderManaged)
      .Field("premadeSizeAllowed", &Lobby::premadeSizeAllowed)
      .Field("requiredPositionCoverageMet", &Lobby::requiredPositionCoverageMet)
      .Field("allowablePremadeSizes", &Lobby::allowablePremadeSizes);
  // Brings together names that are spread over two levels of the service state: phaseName and
  // counter stand in TbdGameDtoV1, timer in its premadeState.
  types.Structure<LobbyCountdownTimer>("LobbyCountdownTimer")
      .Field("phaseName", &LobbyCountdownTimer::phaseName)
      .Field("timer", &LobbyCountdownTimer::timer)
      .Field("counter", &LobbyCountdownTimer::counter);

  // Champion select.
  types.Structure<ChampSelectPlayerSelection>("ChampSelectPlayerSelection")
      .Field("cellId", &ChampSelectPlayerSelection::cellId)
      .Field("displayName", &ChampSelectPlayerSelection::displayName)
      .Field("championId", &ChampSelectPlayerSelection::championId)
      .Field("selectedSkinId", &ChampSelectPlayerSelection::selectedSkinId)
      .Field("wardSkinId", &ChampSelectPlayerSelection::wardSkinId)
      .Field("spell1Id", &ChampSelectPlayerSelection::spell1Id)
      .Field("spell2Id", &ChampSelectPlayerSelection::spell2Id)
      .Field("team", &ChampSelectPlayerSelection::team)
      .Field("assignedPosition", &ChampSelectPlayerSelection::assignedPosition)
      .Field("championPickIntent", &ChampSelectPlayerSelection::championPickIntent)
      .Field("playerType", &ChampSelectPlayerSelection::playerType)
      .Field("summonerId", &ChampSelectPlayerSelection::summonerId);
  // All four names also occur in ChampSelectPlayerSelection. There is no cellId, so the record by
  // itself does not tell which player it belongs to.
  types.Structure<ChampSelectMySelection>("ChampSelectMySelection")
      .Field("selectedSkinId", &ChampSelectMySelection::selectedSkinId)
      .Field("spell1Id", &ChampSelectMySelection::spell1Id)
      .Field("spell2Id", &ChampSelectMySelection::spell2Id)
      .Field("wardSkinId", &ChampSelectMySelection::wardSkinId);
  // Both time-left fields come twice, with and without the InSec ending. The declaration does not
  // derive one from the other, so the code filling the record must set each pair consistently.
  // ChampSelectSession holds this type as timer.
  types.Structure<ChampSelectTimer>("ChampSelectTimer")
      .Field("timeLeftInPhase", &ChampSelectTimer::timeLeftInPhase)
      .Field("adjustedTimeLeftInPhase", &ChampSelectTimer::adjustedTimeLeftInPhase)
      .Field("timeLeftInPhaseInSec", &ChampSelectTimer::timeLeftInPhaseInSec)
      .Field("adjustedTimeLeftInPhaseInSec", &ChampSelectTimer::adjustedTimeLeftInPhaseInSec)
      .Field("totalTimeInPhase", &ChampSelectTimer::totalTimeInPhase)
      .Field("phase", &ChampSelectTimer::phase)
      .Field("isInfinite", &ChampSelectTimer::isInfinite)
      .Field("internalNowInEpochMs", &ChampSelectTimer::internalNowInEpochMs);
  // Held by chatDetails in ChampSelectSession and therefore declared before it.
  // ChampionSelectStateV1 has only teamChatRoomId in this place.
  types.Structure<ChampSelectChatRoomDetails>("ChampSelectChatRoomDetails")
      .Field("chatRoomName", &ChampSelectChatRoomDetails::chatRoomName)
      .Field("chatRoomPassword", &ChampSelectChatRoomDetails::chatRoomPassword);
  // Must come before ChampSelectTradeContract, whose state has this type. The texts are upper
  // case, as in LoginSessionState but unlike the other enumerations here, and are given exactly as
  // the constants are spelled.
  types.Enumeration<ChampSelectTradeState>("ChampSelectTradeState")
      .Value("AVAILABLE", ChampSelectTradeState::AVAILABLE)
      .Value("BUSY", ChampSelectTradeState::BUSY)
      .Value("INVALID", ChampSelectTradeState::INVALID)
      .Value("RECEIVED", ChampSelectTradeState::RECEIVED)
      .Value("SENT", ChampSelectTradeState::SENT);
  // Stands between the enumeration its state needs and ChampSelectSession, which holds these in
  // trades.
  types.Structure<ChampSelectTradeContract>("ChampSelectTradeContract")
      .Field("id", &ChampSelectTradeContract::id)
      .Field("cellId", &ChampSelectTradeContract::cellId)
      .Field("state", &ChampSelectTradeContract::state);
  // Used by actions in ChampSelectSession, so it comes before that declaration. Code that builds
  // it from an ActionV1 has to map actionId to id and leave duration out.
  types.Structure<ChampSelectAction>("ChampSelectAction")
      .Field("id", &ChampSelectAction::id)
      .Field("actorCellId", &ChampSelectAction::actorCellId)
      .Field("championId", &ChampSelectAction::championId)
      .Field("type", &ChampSelectAction::type)
      .Field("completed", &ChampSelectAction::completed);
  // teamId is never sent: it is left undeclared.
  types.Structure<ChampSelectSession>("ChampSelectSession")
      .Field("timer", &ChampSelectSession::timer)
      .Field("chatDetails", &ChampSelectSession::chatDetails)
      .Field("myTeam", &ChampSelectSession::myTeam)
      .Field("theirTeam", &ChampSelectSession::theirTeam)
      .Field("trades", &ChampSelectSession::trades)
      .Field("actions", &ChampSelectSession::actions)
      .Field("localPlayerCellId", &ChampSelectSession::localPlayerCellId)
      .Field("allowSkinSelection", &ChampSelectSession::allowSkinSelection)
      .Field("allowBattleBoost", &ChampSelectSession::allowBattleBoost)
      .Field("allowRerolling", &ChampSelectSession::allowRerolling)
      .Field("rerollsRemaining", &ChampSelectSession::rerollsRemaining);
  // This type and the next two have the same single field, championIds. They stay separate so that
  // each has its own registered name and type id.
  types.Structure<ChampSelectPickableChampions>("ChampSelectPickableChampions")
      .Field("championIds", &ChampSelectPickableChampions::championIds);
  types.Structure<ChampSelectBannableChampions>("ChampSelectBannableChampions")
      .Field("championIds", &ChampSelectBannableChampions::championIds);
  types.Structure<ChampSelectDisabledChampions>("ChampSelectDisabledChampions")
      .Field("championIds", &ChampSelectDisabledChampions::championIds);
  // The field is skinIds here, not championIds as in the three lists above.
  types.Structure<ChampSelectPickableSkins>("ChampSelectPickableSkins")
      .Field("skinIds", &ChampSelectPickableSkins::skinIds);

  // Matchmaking and the ready check.
  types.Enumeration<MatchmakingSearchState>("MatchmakingSearchState")
      .Value("Invalid", MatchmakingSearchState::Invalid)
      .Value("AbandonedLowPriorityQueue", MatchmakingSearchState::AbandonedLowPriorityQueue)
      .Value("Canceled", MatchmakingSearchState::Canceled)
      .Value("Searching", MatchmakingSearchState::Searching)
      .Value("Found", MatchmakingSearchState::Found)
      .Value("Error", MatchmakingSearchState::Error)
      .Value("ServiceError", MatchmakingSearchState::ServiceError)
      .Value("ServiceShutdown", MatchmakingSearchState::ServiceShutdown);
  // Needed by state in MatchmakingDodgeData. The text "Invalid" also stands in
  // MatchmakingSearchState and MatchmakingReadyCheckState, so a text has a meaning only together
  // with its enumeration.
  types.Enumeration<MatchmakingDodgeState>("MatchmakingDodgeState")
      .Value("Invalid", MatchmakingDodgeState::Invalid)
      .Value("PartyDodged", MatchmakingDodgeState::PartyDodged)
      .Value("StrangerDodged", MatchmakingDodgeState::StrangerDodged)
      .Value("TournamentDodged", MatchmakingDodgeState::TournamentDodged);
  // Describes the check as a whole and is used for state in MatchmakingReadyCheckResource. The
  // local answer is a separate enumeration, declared next.
  types.Enumeration<MatchmakingReadyCheckState>("MatchmakingReadyCheckState")
      .Value("Invalid", MatchmakingReadyCheckState::Invalid)
      .Value("InProgress", MatchmakingReadyCheckState::InProgress)
      .Value("EveryoneReady", MatchmakingReadyCheckState::EveryoneReady)
      .Value("StrangerNotReady", MatchmakingReadyCheckState::StrangerNotReady)
      .Value("PartyNotReady", MatchmakingReadyCheckState::PartyNotReady)
      .Value("Error", MatchmakingReadyCheckState::Error);
  // Used for playerResponse. Its "None" is a value of this enumeration alone, though
  // MatchmakingDodgeWarning and LobbyRemovedFromGameReason have the same text.
  types.Enumeration<MatchmakingReadyCheckResponse>("MatchmakingReadyCheckResponse")
      .Value("None", MatchmakingReadyCheckResponse::None)
      .Value("Accepted", MatchmakingReadyCheckResponse::Accepted)
      .Value("Declined", MatchmakingReadyCheckResponse::Declined);
  // Used for dodgeWarning, so it must also be declared before the ready-check resource that
  // follows.
  types.Enumeration<MatchmakingDodgeWarning>("MatchmakingDodgeWarning")
      .Value("None", MatchmakingDodgeWarning::None)
      .Value("Warning", MatchmakingDodgeWarning::Warning)
      .Value("Penalty", MatchmakingDodgeWarning::Penalty);
  // Takes its first three fields from the three enumerations just above, and is itself held by
  // readyCheck in MatchmakingSearch.
  types.Structure<MatchmakingReadyCheckResource>("MatchmakingReadyCheckResource")
      .Field("state", &MatchmakingReadyCheckResource::state)
      .Field("playerResponse", &MatchmakingReadyCheckResource::playerResponse)
      .Field("dodgeWarning", &MatchmakingReadyCheckResource::dodgeWarning)
      .Field("timer", &MatchmakingReadyCheckResource::timer)
      .Field("declinerIds", &MatchmakingReadyCheckResource::declinerIds);
  // Held by errors in MatchmakingSearch. Here penalizedSummonerId names one summoner, while
  // MatchmakingLowPriorityData has the plural penalizedSummonerIds.
  types.Structure<MatchmakingSearchErrorResource>("MatchmakingSearchErrorResource")
      .Field("id", &MatchmakingSearchErrorResource::id)
      .Field("errorType", &MatchmakingSearchErrorResource::errorType)
      .Field("penalizedSummonerId", &MatchmakingSearchErrorResource::penalizedSummonerId)
      .Field("penaltyTimeRemaining", &MatchmakingSearchErrorResource::penaltyTimeRemaining)
      .Field("message", &MatchmakingSearchErrorResource::message);
  // Joins a MatchmakingDodgeState with the id of the dodger. MatchmakingSearch holds it as
  // dodgeData.
  types.Structure<MatchmakingDodgeData>("MatchmakingDodgeData")
      .Field("state", &MatchmakingDodgeData::state)
      .Field("dodgerId", &MatchmakingDodgeData::dodgerId);
  // Held by lowPriorityData in MatchmakingSearch. The full penalty and what is left of it are
  // separate fields, and neither name gives a unit.
  types.Structure<MatchmakingLowPriorityData>("MatchmakingLowPriorityData")
      .Field("penalizedSummonerIds", &MatchmakingLowPriorityData::penalizedSummonerIds)
      .Field("penaltyTime", &MatchmakingLowPriorityData::penaltyTime)
      .Field("penaltyTimeRemaining", &MatchmakingLowPriorityData::penaltyTimeRemaining)
      .Field("quitwardenedAccessToken", &MatchmakingLowPriorityData::quitwardenedAccessToken);
  // Comes last in its group because it holds the search state, ready check, dodge data,
  // low-priority data and errors declared above. It is registered as MatchmakingSearchResource, so
  // a lookup by name must not use the C++ name.
  types.Structure<MatchmakingSearch>("MatchmakingSearchResource")
      .Field("queueId", &MatchmakingSearch::queueId)
      .Field("isCurrentlyInQueue", &MatchmakingSearch::isCurrentlyInQueue)
      .Field("lobbyId", &MatchmakingSearch::lobbyId)
      .Field("searchState", &MatchmakingSearch::searchState)
      .Field("timeInQueue", &MatchmakingSearch::timeInQueue)
      .Field("estimatedQueueTime", &MatchmakingSearch::estimatedQueueTime)
      .Field("readyCheck", &MatchmakingSearch::readyCheck)
      .Field("dodgeData", &MatchmakingSearch::dodgeData)
      .Field("lowPriorityData", &MatchmakingSearch::lowPriorityData)
      .Field("errors", &MatchmakingSearch::errors);

  // Sessions observed from other plugins.
  types.Structure<GameflowGameClient>("GameflowGameClient")
      .Field("running", &GameflowGameClient::running);
  // Needs GameflowGameClient first, for gameClient. The running flag is therefore read one level
  // down, as gameClient.running.
  types.Structure<GameflowSession>("GameflowSession")
      .Field("gameClient", &GameflowSession::gameClient);
  // ERROR is declared before the values it follows in number.
  types.Enumeration<LoginSessionState>("LoginSessionState")
      .Value("IN_PROGRESS", LoginSessionState::IN_PROGRESS)
      .Value("ERROR", LoginSessionState::ERROR)
      .Value("SUCCEEDED", LoginSessionState::SUCCEEDED)
      .Value("LOGGING_OUT", LoginSessionState::LOGGING_OUT);
  // Depends on LoginSessionState for its state field. The connected flag is declared apart from
  // state, so neither can be worked out from the other here.
  types.Structure<LoginSession>("LoginSession")
      .Field("state", &LoginSession::state)
      .Field("summonerId", &LoginSession::summonerId)
      .Field("accountId", &LoginSession::accountId)
      .Field("connected", &LoginSession::connected);
}

}  // namespace vek
