#include "plugin_runtime/plugin_callbacks.h"

#include "plugin_runtime/app_module.h"
#include "plugin_runtime/module_entry_lock.h"

namespace vek {

bool PluginInitCallback(void* context, HostApi* api) {
  auto* module = static_cast<AppModule*>(context);
  if (module == nullptr) return false;
  ModuleEntryGuard entry(module->entryLock);
  return module->Initialize(api);
}

void PluginShutdownCallback(void* context) {
  auto* module = static_cast<AppModule*>(context);
  if (module == nullptr) return;
  // The guard keeps its own share of the lock: the module and its reference go below.
  ModuleEntryGuard entry(module->entryLock);
  module->finalizing = true;
  module->Stop();
  delete module;
}

}  // namespace vek
