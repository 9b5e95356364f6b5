// The memory-statistics callback of the plugin's callback table: the allocator's six 64-bit
// counters as twelve words, low word first, then two zero words.
#pragma once

#include <cstdint>

namespace vek {

// The figures are the whole plugin's; the context, the module (or null), only names whose
// entry lock the call holds.
void PluginMemoryStatsCallback(void* context, uint32_t out[14]);

}  // namespace vek
