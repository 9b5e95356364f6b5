// The champion-select routes, declared after the lobby and matchmaking routes in the order of
// the local API's table.
#include "team_builder/lobby_team_builder_module.h"

namespace vek {

void LobbyTeamBuilderModule::RegisterChampSelectRoutes() {}

}  // namespace vek
