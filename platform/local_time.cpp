/*
 * Splits the real-time clock into local calendar fields.
 */
#include "platform/local_time.h"

#include <ctime>

namespace vek::platform {

void ReadLocalTime(int32_t out[7]) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t seconds = now.tv_sec;
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) local = tm{};
  // tm counts years from 1900 and months from 0.
  out[0] = local.tm_year + 1900;
  out[1] = local.tm_mon + 1;
  out[2] = local.tm_mday;
  out[3] = local.tm_hour;
  out[4] = local.tm_min;
  out[5] = local.tm_sec;
  // Cut, not rounded: 999,999,999 ns gives 999.
  out[6] = static_cast<int32_t>(now.tv_nsec / 1000000);
}

}  // namespace vek::platform
