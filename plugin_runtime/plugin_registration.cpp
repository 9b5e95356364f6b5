/*
 * Takes a module from the version check to a record the host can use. The host's version is read
 * from the record first and kept in the module, because the same words are overwritten with the
 * framework's version at the end. In between, the registry is filled and the endpoint table built
 * from it.
 */
#include "plugin_runtime/plugin_registration.h"

#include <string>
#include <utility>

#include "format_log/assertion.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/local_api/api_registry.h"
#include "plugin_runtime/local_api/route_declaration.h"
#include "plugin_runtime/plugin_api_version.h"
#include "plugin_runtime/plugin_info.h"
#include "plugin_runtime/plugin_manager_types.h"

namespace vek {

void RegisterPlugin(AppModule* module, HostPluginRecord* record, const char* shortName) {
  const PluginApiVersion& plugin = kPluginApiVersion;
  const PluginApiVersion host{record->apiMajor, record->apiMinor, record->apiPatch, {}, {}};
  // The host takes the core role: with plugin API 18.0.0, hosts 18.0.0 and 18.3.1 pass, while
  // 17.9.0 and 19.0.0 end here.
  if (!IsPluginApiCompatible(plugin, host)) FatalAssertion(kIncompatiblePluginApiCode);
  if (module == nullptr) return;

  module->coreApiVersion = host;
  module->pluginInfo = PluginInfo(shortName, kBackendPluginType);
  module->tags = {kPluginsTag, kPluginTagPrefix + std::string(shortName)};
  module->apiNamePrefix = MakeFunctionName("", shortName);

  ApiRegistry* registry = module->GetBindingRegistry();
  module->bindingRegistry = registry;
  RegisterPluginManagerTypes(registry);
  module->RegisterApi();
  registry->BuildEndpointTable(&module->endpointTable);

  record->apiMajor = plugin.major;
  record->apiMinor = plugin.minor;
  record->apiPatch = plugin.patch;
  record->callbacks = &module->callbacks;
  record->context = static_cast<void*>(module);
  // The record borrows the module's own string, so changing pluginInfo.shortName later could leave
  // the host with a dangling pointer.
  record->shortName = module->pluginInfo.shortName.c_str();
  record->endpointTable = &module->endpointTable;
}

}  // namespace vek
