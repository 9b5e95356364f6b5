#include "plugin_runtime/memory_stats_callback.h"

#include "format_log/allocator_hooks.h"

namespace vek {

void PluginMemoryStatsCallback(void*, uint32_t out[14]) {
  WriteMemoryStatistics(out);
}

}  // namespace vek
