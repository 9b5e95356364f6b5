// The champion-select routes, declared after the lobby and matchmaking routes in the order of
// the local API's table. Every handler is a member operation of this module; the
// implementation-active flag is served through a function bound to it.
#include "plugin_runtime/local_api/http_method.h"
#include "plugin_runtime/local_api/member_route_handler.h"
#include "plugin_runtime/local_api/route_declaration.h"
#include "team_builder/lobby_team_builder_module.h"

namespace vek {

// Ties each method and path to a member function through a handler that holds this module's
// pointer, so the module must outlive the use of its routes. The paths are literals here, while
// the resource events use the constants in champ_select_paths.h; the two spellings must stay
// equal, or a client would be told of a resource at a path that no GET here answers.
void LobbyTeamBuilderModule::RegisterChampSelectRoutes() {
  using M = LobbyTeamBuilderModule;
  // Shared by the declarations below; it takes the address of the module's tags rather than a
  // copy.
  const RouteContext context{GetBindingRegistry(), &tags};

  // The handler returns a plain bool, so this route answers false where the session routes answer
  // not found.
  AddRoute<HttpMethod::Get>(context,
                            "/vek-lobby-team-builder/champ-select/v1/implementation-active",
                            [this]() -> bool { return IsImplementationActive(); });
  // Serving this GET can change module state: the session is rebuilt for each request, and the
  // build may set timedCeremonyActionId and start a timer.
  AddRoute<HttpMethod::Get>(context, "/vek-lobby-team-builder/champ-select/v1/session",
                            MakeMemberRouteHandler(this, &M::GetChampSelectSession));
  AddRoute<HttpMethod::Get>(context, "/vek-lobby-team-builder/champ-select/v1/session/trades",
                            MakeMemberRouteHandler(this, &M::GetTrades));
  // The name given to AddPathArgument repeats the {id} placeholder, and the value reaches
  // GetTradeById as its int64_t id.
  AddRoute<HttpMethod::Get>(context, "/vek-lobby-team-builder/champ-select/v1/session/trades/{id}",
                            MakeMemberRouteHandler(this, &M::GetTradeById))
      .AddPathArgument("id");
  // The four trade operations differ only in the last path segment and the member function; each
  // declares the id as its one argument.
  AddRoute<HttpMethod::Post>(context,
                             "/vek-lobby-team-builder/champ-select/v1/session/trades/{id}/request",
                             MakeMemberRouteHandler(this, &M::RequestTrade))
      .AddPathArgument("id");
  AddRoute<HttpMethod::Post>(context,
                             "/vek-lobby-team-builder/champ-select/v1/session/trades/{id}/accept",
                             MakeMemberRouteHandler(this, &M::AcceptTrade))
      .AddPathArgument("id");
  AddRoute<HttpMethod::Post>(context,
                             "/vek-lobby-team-builder/champ-select/v1/session/trades/{id}/decline",
                             MakeMemberRouteHandler(this, &M::DeclineTrade))
      .AddPathArgument("id");
  AddRoute<HttpMethod::Post>(context,
                             "/vek-lobby-team-builder/champ-select/v1/session/trades/{id}/cancel",
                             MakeMemberRouteHandler(this, &M::CancelTrade))
      .AddPathArgument("id");
  // Two arguments are declared, the path's id first and then a body named data.
  AddRoute<HttpMethod::Patch>(context,
                              "/vek-lobby-team-builder/champ-select/v1/session/actions/{id}",
                              MakeMemberRouteHandler(this, &M::UpdateAction))
      .AddPathArgument("id")
      .AddBodyArgument("data");
  // Completing is a POST of its own that declares no body, apart from the PATCH on the same
  // action.
  AddRoute<HttpMethod::Post>(
      context, "/vek-lobby-team-builder/champ-select/v1/session/actions/{id}/complete",
      MakeMemberRouteHandler(this, &M::CompleteAction))
      .AddPathArgument("id");
  AddRoute<HttpMethod::Post>(context,
                             "/vek-lobby-team-builder/champ-select/v1/session/my-selection/reroll",
                             MakeMemberRouteHandler(this, &M::Reroll));
  AddRoute<HttpMethod::Post>(context, "/vek-lobby-team-builder/champ-select/v1/team-boost/purchase",
                             MakeMemberRouteHandler(this, &M::PurchaseTeamBoost));
  AddRoute<HttpMethod::Patch>(context,
                              "/vek-lobby-team-builder/champ-select/v1/session/my-selection",
                              MakeMemberRouteHandler(this, &M::PatchMySelection))
      .AddBodyArgument("selection");
  AddRoute<HttpMethod::Get>(context, "/vek-lobby-team-builder/champ-select/v1/session/timer",
                            MakeMemberRouteHandler(this, &M::GetChampSelectTimer));

  // The four lists are computed from the stored inventory at each request rather than kept from
  // the last event, so a GET does not depend on an event having been sent.
  AddRoute<HttpMethod::Get>(context, "/vek-lobby-team-builder/champ-select/v1/pickable-champions",
                            MakeMemberRouteHandler(this, &M::GetPickableChampions));
  AddRoute<HttpMethod::Get>(context, "/vek-lobby-team-builder/champ-select/v1/bannable-champions",
                            MakeMemberRouteHandler(this, &M::GetBannableChampions));
  AddRoute<HttpMethod::Get>(context, "/vek-lobby-team-builder/champ-select/v1/disabled-champions",
                            MakeMemberRouteHandler(this, &M::GetDisabledChampions));
  AddRoute<HttpMethod::Get>(context, "/vek-lobby-team-builder/champ-select/v1/pickable-skins",
                            MakeMemberRouteHandler(this, &M::GetPickableSkins));
  // Served from the stored boost, so it is not found before StartChampSelect creates it or after
  // EndChampSelect resets it.
  AddRoute<HttpMethod::Get>(context, "/vek-lobby-team-builder/champ-select/v1/team-boost",
                            MakeMemberRouteHandler(this, &M::GetTeamBoost));
}

}  // namespace vek
