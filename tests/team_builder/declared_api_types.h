// A module with the team builder's API types declared as registration declares them: the
// plugin's prefix and tags, then RegisterApiTypes.
#pragma once

#include <string>

#include "plugin_runtime/app_module.h"
#include "plugin_runtime/local_api/api_registry.h"
#include "team_builder/api_types.h"

namespace vek::testing_support {

inline constexpr char kApiNamePrefix[] = "VekLobbyTeamBuilder";

struct DeclaredApiTypes {
  DeclaredApiTypes() {
    module.apiNamePrefix = kApiNamePrefix;
    module.tags = {"Plugins", "Plugin vek-lobby-team-builder"};
    RegisterApiTypes(module);
  }

  BindingRegistry* Registry() const { return module.GetBindingRegistry(); }
  BindingTypeDescriptor* Find(const std::string& ownName) const {
    return Registry()->FindTypeByName(kApiNamePrefix + ownName);
  }

  AppModule module;
};

}  // namespace vek::testing_support
