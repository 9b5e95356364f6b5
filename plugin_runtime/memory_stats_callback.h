// The memory-statistics callback of the plugin's callback table: the allocator's six 64-bit
// counters as twelve words, low word first, then two zero words.
#pragma once

#include <cstdint>

namespace vek {

// The context is not used.
void PluginMemoryStatsCallback(void* context, uint32_t out[14]);

}  // namespace vek
