// Log levels, group masks and the record that the log manager hands to its targets.
// Levels: 0 "  OKAY", 1 "  WARN", 2 " ERROR", 3 "ALWAYS". A group is one bit of a 64-bit mask;
// a mask of 0 means "no group" and is never excluded.
#pragma once

#include <cstdint>

namespace vek {

inline constexpr int32_t kLogLevelOkay = 0;
inline constexpr int32_t kLogLevelWarn = 1;
inline constexpr int32_t kLogLevelError = 2;
inline constexpr int32_t kLogLevelAlways = 3;

// The preset group tags, slot i standing for bit i.
inline constexpr uint64_t kLogGroupDbg = 1ull << 0;
inline constexpr uint64_t kLogGroupGen = 1ull << 1;
inline constexpr uint64_t kLogGroupXtr = 1ull << 2;
inline constexpr uint64_t kLogGroupPrf = 1ull << 3;
inline constexpr uint64_t kLogGroupMem = 1ull << 4;
inline constexpr uint64_t kLogGroupDsk = 1ull << 5;
inline constexpr uint64_t kLogGroupNet = 1ull << 6;
inline constexpr uint64_t kLogGroupTst = 1ull << 7;

// One line as the targets receive it.
struct LogRecord {
  int32_t time[7];  // local time: year, month, day, hour, minute, second, millisecond
  int32_t level;
  uint64_t groups;
  const char* message;  // the formatted message, without decoration
};

}  // namespace vek
