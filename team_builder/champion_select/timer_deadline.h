// Steady-clock deadlines of the champion-select timers, from a delay in milliseconds that the
// service chose: computed without overflow, clamped to the clock's range.
#pragma once

#include <cstdint>

namespace vek {

// now plus millis milliseconds, in nanoseconds; 0 or UINT64_MAX where that leaves the range.
uint64_t DeadlineAfterMillis(uint64_t now, int64_t millis);

}  // namespace vek
