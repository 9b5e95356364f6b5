#include "platform/system_time.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/dev_host_clock.h"

// Null unless the program hosting the library defines it.
#pragma weak vek_dev_host_system_time_ticks

namespace vek::platform {
namespace {

// The fixed time while a test has set one; kRealClock otherwise.
constexpr int64_t kRealClock = INT64_MIN;
std::atomic<int64_t> fixedTicks{kRealClock};

}  // namespace

int64_t SystemTimeTicks() {
  const int64_t fixed = fixedTicks.load(std::memory_order_relaxed);
  if (fixed != kRealClock) return fixed;
  int64_t hostTicks = 0;
  if (vek_dev_host_system_time_ticks != nullptr && vek_dev_host_system_time_ticks(&hostTicks)) {
    return hostTicks;
  }
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
  return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void SetSystemTimeTicksForTesting(std::optional<int64_t> ticks) {
  fixedTicks.store(ticks.value_or(kRealClock), std::memory_order_relaxed);
}

}  // namespace vek::platform
