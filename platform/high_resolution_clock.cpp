/*
 * Counts monotonic clock time in nanoseconds, unaffected by wall-clock changes.
 */
#include "platform/high_resolution_clock.h"

#include <ctime>

namespace vek::platform {

// Nanoseconds of the monotonic clock.
uint64_t HighResolutionCounter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// Must match the unit HighResolutionCounter returns.
uint64_t HighResolutionFrequency() {
  return 1000000000u;
}

}  // namespace vek::platform
