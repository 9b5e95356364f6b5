// A high-resolution monotonic counter and its frequency, as a performance counter gives them:
// ticks only ever grow, and frequency ticks make one second. A development host may give the
// plugin its own (platform/dev_host_clock.h).
#pragma once

#include <cstdint>

namespace vek::platform {

uint64_t HighResolutionCounter();
uint64_t HighResolutionFrequency();

}  // namespace vek::platform
