#include "platform/high_resolution_clock.h"

#include <ctime>

#include "platform/dev_host_clock.h"

// Null unless the program hosting the library defines it.
#pragma weak vek_dev_host_monotonic_nanoseconds

namespace vek::platform {

// Nanoseconds of the monotonic clock.
uint64_t HighResolutionCounter() {
  uint64_t hostNanoseconds = 0;
  if (vek_dev_host_monotonic_nanoseconds != nullptr &&
      vek_dev_host_monotonic_nanoseconds(&hostNanoseconds)) {
    return hostNanoseconds;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

// Must match the unit HighResolutionCounter returns.
uint64_t HighResolutionFrequency() {
  return 1000000000u;
}

}  // namespace vek::platform
