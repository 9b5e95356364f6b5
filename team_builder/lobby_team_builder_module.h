// The team-builder module: the plugin's one object. It holds every piece of team-builder state
// that outlives a call (the last game state from the service, the resources last published,
// the login and gameflow facts it follows, the champion-select bookkeeping) and connects the
// pure computations over records (lobby, matchmaking, champion select) to that state, to its
// timers and to its publications. Its member operations live one concern per file.
//
// Every entry runs with the module's entry lock held. An operation that waits for the service
// lets the host run other handlers meanwhile, which may replace any member: such operations
// copy what they need before the wait and read members again after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "binding/binding_property.h"
#include "binding/failure.h"
#include "binding/maybe_type.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "plugin_runtime/local_api/route_result.h"
#include "plugin_runtime/resource_events.h"
#include "team_builder/champion_select/champ_select_records.h"
#include "team_builder/lobby_records.h"
#include "team_builder/service_records.h"
#include "team_builder/timestamped_game_state.h"

namespace vek {

// Built when the library loads, destroyed at exit.
extern const std::string DefaultChampSelectDomainName;  // "champ-select"
extern const std::string LobbyFullExceptionText;        // "LobbyFullException"
extern const std::string MaxPremadeSizeViolatedText;    // "MAX_PREMADE_SIZE_VIOLATED"

inline constexpr char kTeamBuilderShortName[] = "vek-lobby-team-builder";
inline constexpr char kTeamBuilderServiceName[] = "teambuilder-draft";

class LobbyTeamBuilderModule : public AppModule {
 public:
  LobbyTeamBuilderModule();
  // Members go in reverse declaration order, the team boost included, then the base.
  ~LobbyTeamBuilderModule() override;

  // The API types, the lobby, matchmaking and ready-check routes, then the champion-select
  // routes.
  void RegisterApi() override;
  // Observes configuration and sessions and registers the pushed-message handlers; true.
  bool OnInitialize() override;

  // --- Service gateway (service_gateway.h) ---
  // One call to "teambuilder-draft", counted in concurrentRequestCount while it waits; an
  // empty callbackName sends the uuid form, any other the method form answered under it.
  template <typename R, typename P>
  MaybeType<Failure, R> CallTeamBuilderService(const std::string& method, const P& payload,
                                               const std::string& callbackName = "",
                                               const std::string& errorCallbackName = "");
  // The raw call with a binding-value payload, its game state handed to the pipeline.
  MaybeType<Failure, void> CallTeamBuilderServiceForDto(const std::string& method,
                                                        const BindingProperty& payload);
  // Accepts a reply only with status "OK" and method "tbdGameDtoV1", whose game state then
  // goes through the pipeline.
  MaybeType<Failure, void> ApplyTbdGameDtoReply(
      const MaybeType<Failure, ServiceProxyRawResponse>& reply, const std::string& method);

  // --- Game-state pipeline (game_state_pipeline.cpp) ---
  // Every game state enters here, stamped with its arrival time.
  void OnTbdGameDto(TbdGameDtoV1 game);
  void UpdateFromTbdGameDto(TimestampedTbdGameDto incoming);
  // Fetches the current state after a login reconnect; failures retry by timer.
  void RetrieveLatestTbdGameDto();

  // --- Lobby and countdown resources ---
  // The lobby view of game (lobby_view.h); during the ready check and champion select it is
  // built from lastPremadeState, with a level-0 note.
  Lobby BuildLobbyFromGameDto(const TbdGameDtoV1& game) const;
  LobbyCountdownTimer MakeLobbyCountdownTimer(const TbdGameDtoV1& game) const;
  // The lobby as an Update when it differs from publishedLobby, then the countdown; only the
  // countdown for the first state of a session; the lobby's deletion when it ends.
  void PublishLobby(const TimestampedTbdGameDto& previous, const TimestampedTbdGameDto& incoming);
  // Sends game's countdown as an Update, every time.
  void PublishLobbyCountdown(const TbdGameDtoV1& game);
  // --- end lobby and countdown resources ---

  // --- Matchmaking search resource ---
  // The matchmaking resource of incoming after previous (matchmaking_search.h), stored in
  // matchmakingSearch; without a stored game state it starts from a default one.
  MatchmakingSearch BuildMatchmakingSearch(const std::optional<TbdGameDtoV1>& previous,
                                           const TimestampedTbdGameDto& incoming,
                                           const std::optional<SentrelRestricted>& restriction);
  // A Create for the first state of a session (not recorded), an Update when it differs from
  // publishedMatchmakingSearch, the deletion when the session ends.
  void PublishMatchmakingSearch(const TimestampedTbdGameDto& previous,
                                const TimestampedTbdGameDto& incoming);
  // A default resource with searchState, as an Update; neither member changes.
  void PublishDefaultMatchmakingSearch(MatchmakingSearchState searchState);
  // --- end matchmaking search resource ---

  // --- Lobby routes ---
  // The sixteen lobby, matchmaking and ready-check routes, in endpoint-table order.
  void RegisterLobbyAndMatchmakingRoutes();
  // The lobby of the stored premade; 404 without one.
  RouteResult<Lobby> GetLobby();
  RouteResult<TbEnabledFeatures> GetTbEnabledFeatures();
  // Only lobby.queueId is read; answers the lobby of the state stored after the reply.
  RouteResult<Lobby> CreateDraftPremade(Lobby lobby);
  HandlerResult SetPositionPreferencesV1(LobbyPositionPreferences prefs);
  HandlerResult SetPositionPreferencesV2(LobbyPositionPreferencesV2 prefs);
  // Clears the session at once and marks the premade abandoned; "quitV2" is not awaited.
  void QuitLobby();
  HandlerResult JoinDraftPremade(LobbyInvitation invitation);
  HandlerResult PromoteMember(uint64_t id);
  HandlerResult KickMember(uint64_t id);
  RouteResult<LobbyCountdownTimer> GetLobbyCountdown();
  // --- end lobby routes ---

  // --- Matchmaking and ready-check routes ---
  RouteResult<MatchmakingSearch> GetMatchmaking();
  // Answers matchmakingSearch as it stands after the reply was applied.
  RouteResult<MatchmakingSearch> StartMatchmaking(std::string token);
  HandlerResult LeaveMatchmaking();
  HandlerResult AbandonLowPriorityQueue(std::string token);
  HandlerResult AcceptAfkCheck();
  HandlerResult DeclineAfkCheck();
  HandlerResult IndicateAfkReadiness(bool afkReady);
  // --- end matchmaking and ready-check routes ---

  // --- Pushed messages and session reactions (pushed_messages.cpp, session_reactions.cpp) ---
  // The message log around every pushed message's handler; a handler that takes the message
  // by value takes it over.
  template <typename T, typename Message>
  void OnServiceProxyMessageLogged(T&& message,
                                   void (LobbyTeamBuilderModule::*handler)(Message message));
  void OnRemovedFromService(const RemovedFromServiceV1& notice);
  void OnGameStartFailed(const BindingProperty& message);
  void OnSentrelRestricted(const SentrelRestricted& notice);
  void OnQuitwardenLowPriorityQueueAbandoned(const QuitwardenAbandoned& notice);
  void OnLogAllLcdsMessages(const TypedResourceEvent<BindingProperty>& event);
  void OnLoginSession(const TypedResourceEvent<LoginSession>& event);
  void OnGameflowSession(const TypedResourceEvent<GameflowSession>& event);
  // --- end pushed messages and session reactions ---

  // A pushed message of the service, converted to T and handed through the message log.
  template <typename T, typename Message>
  void RegisterPushedMessage(const char* method,
                             void (LobbyTeamBuilderModule::*handler)(Message message));

  // --- Champion-select session, timers and inventory ---
  // (champion_select/champ_select_session.cpp) The session's lifecycle for each accepted game
  // state: created at the first with a champion select, republished when it changed, deleted
  // at the first without one.
  void UpdateChampSelectSession(const TimestampedTbdGameDto& previous,
                                const TimestampedTbdGameDto& current);
  // The session of game (empty without a champion select); may start a ceremony timer.
  std::optional<ChampSelectSession> BuildChampSelectSession(const TimestampedTbdGameDto& game);
  void OnCeremonyTimerElapsed(int32_t actionId);
  // The observed "ChatDomain/ChampSelectDomainName"; an empty text means "champ-select".
  void OnChampSelectDomainName(const TypedResourceEvent<BindingProperty>& event);
  // (champion_select/ux_show_timers.cpp) After a start or a change of the session: team
  // boost, bannable list, window-show request and timers.
  void UpdateChampSelectTimersAndActions(const TimestampedTbdGameDto& previous,
                                         const TimestampedTbdGameDto& current);
  void OnUxTimer(const std::string& phase, const std::string& name);
  // (champion_select/champ_select_inventory.cpp) The inventory and its lists for each
  // accepted game state.
  void UpdateChampSelectInventory(const TimestampedTbdGameDto& incoming);
  void PublishBannableChampions(bool hadInventory, bool hasInventory,
                                const TimestampedTbdGameDto& game);
  // Refreshes the team boost from cs and publishes it; nothing without a team boost.
  void PublishTeamBoost(const ChampionSelectStateV1& cs);
  RouteResult<ChampSelectPickableChampions> GetPickableChampions();
  RouteResult<ChampSelectBannableChampions> GetBannableChampions();
  RouteResult<ChampSelectDisabledChampions> GetDisabledChampions();
  RouteResult<ChampSelectPickableSkins> GetPickableSkins();
  RouteResult<TeamBoost> GetTeamBoost();
  // --- end champion-select session, timers and inventory ---

  // --- Champion-select routes and ward skins ---
  // (champion_select/champ_select_route_table.cpp) The nineteen champion-select routes.
  void RegisterChampSelectRoutes();
  // (champion_select/champ_select_routes.cpp) The session, its trades and its timer as the
  // stored game state shows them; 404 without a champion select.
  bool IsImplementationActive();
  RouteResult<ChampSelectSession> GetChampSelectSession();
  RouteResult<std::vector<ChampSelectTradeContract>> GetTrades();
  RouteResult<ChampSelectTradeContract> GetTradeById(int64_t id);
  RouteResult<ChampSelectTimer> GetChampSelectTimer();
  // (champion_select/trade_routes.cpp) A trade request accepts the trade ("acceptTradeV1"),
  // then answers it from the state the reply brought; cancel and decline send the same.
  RouteResult<ChampSelectTradeContract> RequestTrade(int32_t id);
  HandlerResult AcceptTrade(int32_t id);
  HandlerResult DeclineTrade(int32_t id);
  MaybeType<Failure, void> SendDeclineTrade(int32_t id);
  HandlerResult CancelTrade(int32_t id);
  // (champion_select/action_routes.cpp) An action change is computed on a copy of the stored
  // state; only the state the service sends back changes it.
  HandlerResult UpdateAction(int32_t id, ChampSelectAction data);
  HandlerResult CompleteAction(int32_t id);
  HandlerResult Reroll();
  HandlerResult PurchaseTeamBoost();
  // (champion_select/my_selection_route.cpp) Spells, ward skin, then skin, each sent only when
  // it differs from the local player's selection as found at the start; the first failure
  // answers, the steps before it stay done.
  HandlerResult PatchMySelection(ChampSelectMySelection selection);
  // (champion_select/ward_skins.cpp) The ward skin of the "wardSkins" service: asked for when
  // a champion select starts (answered later in OnSelectedWardSkin) and chosen by the
  // my-selection route; either reply republishes the session with the new id.
  void RequestSelectedWardSkin();
  void OnSelectedWardSkin(MaybeType<Failure, BindingProperty> result);
  HandlerResult SelectWardSkin(int64_t wardSkinId);
  // --- end champion-select routes and ward skins ---

  std::set<std::string> abandonedLobbyInvitationIds;
  std::deque<std::string> recentChampSelectTeamIds;  // newest first, at most five
  Lobby publishedLobby;
  MatchmakingSearch publishedMatchmakingSearch;
  std::optional<ChampSelectSession> publishedChampSelectSession;
  std::optional<TbLobbyPremadeStateResource> lastPremadeState;
  std::string champSelectDomainName = DefaultChampSelectDomainName;
  bool logAllLcdsMessages = false;
  TimestampedTbdGameDto latestGameDto;
  MatchmakingSearch matchmakingSearch;
  std::optional<TbdInventory> inventory;
  std::string currentLobbyId;
  int64_t selectedWardSkinId = 1;
  std::unique_ptr<TeamBoost> teamBoost;
  std::atomic<uint32_t> concurrentRequestCount{0};
  uint32_t reconnectRetryCount = 0;
  uint64_t summonerId = 0;
  bool loginConnected = false;
  bool loginIdsKnown = false;
  bool gameClientRunning = false;
  bool allowOptingOutOfBanning = false;
  bool retrievingLatestGameDto = false;
  int32_t timedCeremonyActionId = -1;
  std::unordered_set<int32_t> completedCeremonyActionIds;
  // Ids of the actions, ceremonies and the service's own, timed in this champion select.
  std::unordered_set<int32_t> timedActionIds;
  int32_t ceremonyActionIdBase = 100;
  uint32_t uxTimerSequence = 0;
  uint32_t outstandingUxTimers = 0;
  bool uxShowPending = false;
};

}  // namespace vek
