/*
 * Shifts a nanosecond clock value by a signed number of milliseconds, stopping at the ends of the
 * unsigned range.
 */
#include "team_builder/champion_select/timer_deadline.h"

#include <limits>

namespace vek {
namespace {

constexpr uint64_t kNanosecondsPerMillisecond = 1'000'000;

}  // namespace

uint64_t DeadlineAfterMillis(uint64_t now, int64_t millis) {
  constexpr uint64_t kLatest = std::numeric_limits<uint64_t>::max();
  if (millis >= 0) {
    const uint64_t later = static_cast<uint64_t>(millis);
    // Dividing the room left avoids a product that could wrap.
    if (later > (kLatest - now) / kNanosecondsPerMillisecond) return kLatest;
    return now + later * kNanosecondsPerMillisecond;
  }
  // The magnitude of a negative int64, INT64_MIN included, without negating it.
  const uint64_t earlier = static_cast<uint64_t>(-(millis + 1)) + 1;
  // With now 1500000, one millisecond earlier gives 500000; two exceed the quotient 1 and give 0.
  if (earlier > now / kNanosecondsPerMillisecond) return 0;
  return now - earlier * kNanosecondsPerMillisecond;
}

}  // namespace vek
