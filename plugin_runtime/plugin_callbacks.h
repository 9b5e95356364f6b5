// The plugin's callback table entries for initialisation and shutdown (memory statistics:
// memory_stats_callback.h). The context is the module; each callback holds the module's entry
// lock while it runs.
#pragma once

#include "plugin_runtime/host_records.h"

namespace vek {

// AppModule::Initialize(api); false for a null module.
bool PluginInitCallback(void* context, HostApi* api);
// Sets the module's finalizing flag, runs Stop and deletes the module. The entry lock is
// unlocked after the deletion, through the guard's own share of it.
void PluginShutdownCallback(void* context);

}  // namespace vek
