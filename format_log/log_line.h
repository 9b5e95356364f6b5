// How a log line is written: the line format with its "#" codes, the group list, time stamps
// and level names. A line always fits the given room and ends with exactly one newline.
#pragma once

#include <cstdint>

#include "format_log/log_record.h"

namespace vek {

// Room of a formatted line or message, terminating NUL included.
inline constexpr uint32_t kLogLineSize = 4096;

// Expands format for record into out: "#D" local time, "#E" executable file name, "#G"
// groups, "#H" seconds of the process's high-resolution clock, "#L" level name, "#M" message,
// "#T" thread id; "#" and any other character gives that character. A newline is added unless
// the line already ends with one; a line that does not fit is cut to leave room for it.
// Returns the length of the line.
uint32_t FormatLogLine(char* out, uint32_t size, const char* format, const LogRecord& record);

// The tags of the set bits of mask, lowest first, separated by ";"; empty for mask 0.
uint32_t FormatLogGroups(char* out, uint32_t size, uint64_t mask);

// "2024-01-02T03:04:05.006".
uint32_t FormatLogTimestamp(char* out, uint32_t size, const int32_t time[7]);

// "2024-01-02T03-04-05", usable in a file name.
uint32_t FormatLogFileTimestamp(char* out, uint32_t size, const int32_t time[7]);

// "  OKAY", "  WARN", " ERROR" or "ALWAYS" (six characters, right-aligned); "   ???" for
// any other level.
const char* LogLevelName(int32_t level);

// The executable's file name as the log manager read it; "<unknown>" without a manager.
const char* LogModuleName();

// The local time now: year, month, day, hour, minute, second, millisecond.
void LogLocalTime(int32_t out[7]);

}  // namespace vek
