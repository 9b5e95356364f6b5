/*
 * Connects the module to its host in two steps: one registers the API types and then the routes,
 * the other subscribes to everything that arrives unasked. Configuration values and the login and
 * gameflow sessions come in as typed resource events, each passed by a small lambda to one member
 * operation. Messages pushed by the "teambuilder-draft" service take a shared template path
 * instead, which runs the message log around the member handler. Game states pushed this way enter
 * the same pipeline that the lobby routes feed with their replies.
 */
#include "team_builder/lobby_team_builder_module.h"

#include <functional>
#include <string>
#include <utility>

#include "plugin_runtime/pushed_service_messages.h"
#include "plugin_runtime/resource_events.h"
#include "team_builder/api_types.h"
#include "team_builder/pushed_message_log.h"

namespace vek {

// Must be built before a module object is, because the initializer of champSelectDomainName copies
// it.
const std::string DefaultChampSelectDomainName = "champ-select";
const std::string LobbyFullExceptionText = "LobbyFullException";
// JoinDraftPremade compares each restriction's reason with this text; a match answers 403 with
// LobbyFullExceptionText.
const std::string MaxPremadeSizeViolatedText = "MAX_PREMADE_SIZE_VIOLATED";

namespace {

constexpr char kChampSelectDomainNamePath[] =
    "/vek-platform-config/v1/namespaces/ChatDomain/ChampSelectDomainName";
constexpr char kLogAllLcdsMessagesPath[] =
    "/vek-platform-config/v1/namespaces/TeamBuilderDraft/LogAllLCDSMessages";
constexpr char kLoginSessionPath[] = "/vek-login/v1/session";
constexpr char kGameflowSessionPath[] = "/vek-gameflow/v1/session";

}  // namespace

// The ceremony set starts with 8 buckets and a maximum load factor of 1.
LobbyTeamBuilderModule::LobbyTeamBuilderModule() : completedCeremonyActionIds(8) {
  // With at least 8 buckets and this factor, eight action ids fit before the set has to rehash.
  completedCeremonyActionIds.max_load_factor(1.0f);
}

LobbyTeamBuilderModule::~LobbyTeamBuilderModule() = default;

void LobbyTeamBuilderModule::RegisterApi() {
  RegisterApiTypes(*this);
  RegisterLobbyAndMatchmakingRoutes();
  RegisterChampSelectRoutes();
}

bool LobbyTeamBuilderModule::OnInitialize() {
  // The observer lambdas hold a bare this, so the module has to outlive these subscriptions.
  ObserveResource<BindingProperty>(
      kChampSelectDomainNamePath,
      [this](const TypedResourceEvent<BindingProperty>& event) { OnChampSelectDomainName(event); });
  ObserveResource<BindingProperty>(
      kLogAllLcdsMessagesPath,
      [this](const TypedResourceEvent<BindingProperty>& event) { OnLogAllLcdsMessages(event); });

  RegisterPushedMessage<TbdGameDtoV1>("tbdGameDtoV1", &LobbyTeamBuilderModule::OnTbdGameDto);
  RegisterPushedMessage<RemovedFromServiceV1>("removedFromServiceV1",
                                              &LobbyTeamBuilderModule::OnRemovedFromService);
  RegisterPushedMessage<BindingProperty>("gameStartFailedV1",
                                         &LobbyTeamBuilderModule::OnGameStartFailed);
  RegisterPushedMessage<SentrelRestricted>("sentrelRestrictedV2",
                                           &LobbyTeamBuilderModule::OnSentrelRestricted);
  RegisterPushedMessage<QuitwardenAbandoned>(
      "quitwardenLowPriorityQueueAbandonedV1",
      &LobbyTeamBuilderModule::OnQuitwardenLowPriorityQueueAbandoned);

  ObserveResource<LoginSession>(
      kLoginSessionPath,
      [this](const TypedResourceEvent<LoginSession>& event) { OnLoginSession(event); });
  ObserveResource<GameflowSession>(
      kGameflowSessionPath,
      [this](const TypedResourceEvent<GameflowSession>& event) { OnGameflowSession(event); });
  return true;
}

// T cannot be deduced and is named at each registration; Message follows from the handler's
// signature, for example TbdGameDtoV1 by value for OnTbdGameDto but a const reference for
// OnRemovedFromService.
template <typename T, typename Message>
void LobbyTeamBuilderModule::RegisterPushedMessage(const char* method,
                                                   void (LobbyTeamBuilderModule::*handler)(
                                                       Message message)) {
  AddAsyncServiceProxyHandler<T>(kTeamBuilderServiceName, method,
                                 [this, handler](T&& message) {
                                   // T is fixed here, so the message is an rvalue and can be moved
                                   // on; a by-value handler then takes it over without a copy.
                                   OnServiceProxyMessageLogged<T>(std::move(message), handler);
                                 });
}

}  // namespace vek
