// The library's one export: the host hands its plugin record to it, and the team-builder
// module is created and registered under its short name.

#include "plugin_runtime/host_records.h"
#include "plugin_runtime/plugin_registration.h"
#include "team_builder/lobby_team_builder_module.h"

extern "C" __attribute__((visibility("default"))) void load_vek_lobby_team_builder(
    vek::HostPluginRecord* record) {
  // Through the allocator hooks, value-initialised; a failed allocation registers nothing.
  vek::CreateAndRegisterPlugin<vek::LobbyTeamBuilderModule>(record, vek::kTeamBuilderShortName);
}
