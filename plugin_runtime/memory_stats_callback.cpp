#include "plugin_runtime/memory_stats_callback.h"

#include "format_log/allocator_hooks.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/module_entry_lock.h"

namespace vek {

void PluginMemoryStatsCallback(void* context, uint32_t out[14]) {
  // The counters are the process's, not the module's: the context only names whose entry
  // lock to hold. Taking the lock allocates nothing, so the figures are not disturbed.
  auto* module = static_cast<AppModule*>(context);
  ModuleEntryGuard entry(module != nullptr ? module->entryLock : nullptr);
  WriteMemoryStatistics(out);
}

}  // namespace vek
