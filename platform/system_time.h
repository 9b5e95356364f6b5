// The system's wall-clock time as game states are stamped with it: 100-nanosecond units since
// 1970-01-01 00:00 UTC. Tests may fix the clock to a value of their own, and a development
// host may give the plugin its own (platform/dev_host_clock.h).
#pragma once

#include <cstdint>
#include <optional>

namespace vek::platform {

int64_t SystemTimeTicks();

// From now on SystemTimeTicks answers ticks; nullopt gives the real clock back.
void SetSystemTimeTicksForTesting(std::optional<int64_t> ticks);

}  // namespace vek::platform
