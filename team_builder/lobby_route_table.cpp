// The lobby, matchmaking and ready-check routes of the local API, declared in the order the
// endpoint table lists them; each handler is a member operation of this module.
#include "plugin_runtime/local_api/http_method.h"
#include "plugin_runtime/local_api/member_route_handler.h"
#include "plugin_runtime/local_api/route_declaration.h"
#include "team_builder/lobby_team_builder_module.h"

namespace vek {

// Binds each pair of HTTP method and path to a member function. The handlers are made with the
// this pointer, so they run on this very module and its state. Routes that share a path are told
// apart by method alone: GET, POST and DELETE on v1/lobby go to three different handlers.
void LobbyTeamBuilderModule::RegisterLobbyAndMatchmakingRoutes() {
  using M = LobbyTeamBuilderModule;
  // One context serves all the routes below. It holds the address of the module's tags member, not
  // a copy of it.
  const RouteContext context{GetBindingRegistry(), &tags};

  AddRoute<HttpMethod::Get>(context, "/vek-lobby-team-builder/v1/lobby",
                            MakeMemberRouteHandler(this, &M::GetLobby));
  AddRoute<HttpMethod::Get>(context, "/vek-lobby-team-builder/v1/tb-enabled-features",
                            MakeMemberRouteHandler(this, &M::GetTbEnabledFeatures));
  // The argument is declared by a call chained to what AddRoute returns; a route with no argument
  // to declare stops at AddRoute.
  AddRoute<HttpMethod::Post>(context, "/vek-lobby-team-builder/v1/lobby",
                             MakeMemberRouteHandler(this, &M::CreateDraftPremade))
      .AddBodyArgument("lobby");
  AddRoute<HttpMethod::Post>(context, "/vek-lobby-team-builder/v1/position-preferences",
                             MakeMemberRouteHandler(this, &M::SetPositionPreferencesV1))
      .AddBodyArgument("positionPreferences");
  // Both versions use the same body name but go to separate handlers, so v1 callers keep their
  // shape. Of the two request records, only the V2 one has an excludedPreference.
  AddRoute<HttpMethod::Post>(context, "/vek-lobby-team-builder/v2/position-preferences",
                             MakeMemberRouteHandler(this, &M::SetPositionPreferencesV2))
      .AddBodyArgument("positionPreferences");
  AddRoute<HttpMethod::Delete>(context, "/vek-lobby-team-builder/v1/lobby",
                               MakeMemberRouteHandler(this, &M::QuitLobby));
  AddRoute<HttpMethod::Post>(context, "/vek-lobby-team-builder/v1/invitations/accept",
                             MakeMemberRouteHandler(this, &M::JoinDraftPremade))
      .AddBodyArgument("invitation");
  // The argument name is the same as the placeholder in braces: a request to
  // lobby/members/42/promote carries 42 as id.
  AddRoute<HttpMethod::Post>(context, "/vek-lobby-team-builder/v1/lobby/members/{id}/promote",
                             MakeMemberRouteHandler(this, &M::PromoteMember))
      .AddPathArgument("id");
  AddRoute<HttpMethod::Post>(context, "/vek-lobby-team-builder/v1/lobby/members/{id}/kick",
                             MakeMemberRouteHandler(this, &M::KickMember))
      .AddPathArgument("id");
  AddRoute<HttpMethod::Get>(context, "/vek-lobby-team-builder/v1/lobby/countdown",
                            MakeMemberRouteHandler(this, &M::GetLobbyCountdown));

  AddRoute<HttpMethod::Get>(context, "/vek-lobby-team-builder/v1/matchmaking",
                            MakeMemberRouteHandler(this, &M::GetMatchmaking));
  // Starting and leaving a search share one path: POST declares the token as its body, DELETE
  // declares no argument.
  AddRoute<HttpMethod::Post>(context, "/vek-lobby-team-builder/v1/matchmaking/search",
                             MakeMemberRouteHandler(this, &M::StartMatchmaking))
      .AddBodyArgument("quitwardenToken");
  AddRoute<HttpMethod::Delete>(context, "/vek-lobby-team-builder/v1/matchmaking/search",
                               MakeMemberRouteHandler(this, &M::LeaveMatchmaking));
  AddRoute<HttpMethod::Post>(context,
                             "/vek-lobby-team-builder/v1/matchmaking/low-priority-queue/abandon",
                             MakeMemberRouteHandler(this, &M::AbandonLowPriorityQueue))
      .AddBodyArgument("quitwardenToken");
  // The player's answer lies in the path rather than in a body, so accept and decline are two
  // routes without declared arguments.
  AddRoute<HttpMethod::Post>(context, "/vek-lobby-team-builder/v1/ready-check/accept",
                             MakeMemberRouteHandler(this, &M::AcceptAfkCheck));
  AddRoute<HttpMethod::Post>(context, "/vek-lobby-team-builder/v1/ready-check/decline",
                             MakeMemberRouteHandler(this, &M::DeclineAfkCheck));
}

}  // namespace vek
