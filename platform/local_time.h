// The local wall-clock time with milliseconds, as log records carry it.
#pragma once

#include <cstdint>

namespace vek::platform {

// out: year, month (1-12), day, hour, minute, second, millisecond.
void ReadLocalTime(int32_t out[7]);

}  // namespace vek::platform
