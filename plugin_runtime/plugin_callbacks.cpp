#include "plugin_runtime/plugin_callbacks.h"

#include "plugin_runtime/app_module.h"
#include "plugin_runtime/host_boundary.h"
#include "plugin_runtime/module_entry_lock.h"

namespace vek {

bool PluginInitCallback(void* context, HostApi* api) {
  auto* module = static_cast<AppModule*>(context);
  if (module == nullptr) return false;
  ModuleEntryGuard entry(module->entryLock);
  return RunAtHostBoundary([&] { return module->Initialize(api); },
                           [](const char* text) {
                             LogHostBoundaryFailure("Init", text);
                             return false;
                           });
}

void PluginShutdownCallback(void* context) {
  auto* module = static_cast<AppModule*>(context);
  if (module == nullptr) return;
  // The guard keeps its own share of the lock: the module and its reference go below.
  ModuleEntryGuard entry(module->entryLock);
  module->finalizing = true;
  // The module goes whatever Stop ran into: the host makes no further call with it.
  RunAtHostBoundary([module] { module->Stop(); },
                    [](const char* text) { LogHostBoundaryFailure("Shutdown", text); });
  delete module;
}

}  // namespace vek
