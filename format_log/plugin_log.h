// The one log call of framework and plugin: a level, a 64-bit group mask passed as two words
// (low word first), a printf format and its arguments. Formats are the code's own constants;
// outside text reaches a line only as the argument of a "%s".
//
//   PluginLog(kLogLevelError, kLogGroupDbg, 0, "Request to %s failed: %s", url, error.c_str());
#pragma once

#include <cstdint>

#include "format_log/log_record.h"

namespace vek {

void PluginLog(int32_t level, uint32_t groupsLow, uint32_t groupsHigh, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace vek
