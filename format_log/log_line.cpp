/*
 * Turns log records into text inside buffers that the callers own. FormatLogLine walks the line
 * format and, for each code, either copies a ready string or has another formatter fill a scratch
 * buffer first. All text of a line goes through LineWriter, which enforces the limit. The module
 * name comes from the current log manager and the group names from the tag table, so both can
 * change between two lines.
 */
#include "format_log/log_line.h"

#include <cstdio>

#include "format_log/log_group_tags.h"
#include "format_log/log_manager.h"
#include "platform/high_resolution_clock.h"
#include "platform/local_time.h"
#include "platform/thread_id.h"

namespace vek {
namespace {

// Writes characters into a bounded part of a buffer; full once limit characters are in.
struct LineWriter {
  char* out;
  uint32_t limit;
  uint32_t length = 0;
  bool full = false;

  // The flag goes up on the first refused character, not when the last place is filled: with limit
  // 3, "abc" leaves it false and a fourth character sets it.
  void Put(char c) {
    if (length >= limit) {
      full = true;
      return;
    }
    out[length++] = c;
  }
  void Put(const char* text) {
    if (text == nullptr) return;
    while (*text != '\0' && !full) Put(*text++);
  }
};

// Turns snprintf's result, the length the whole text would have needed, into the length really
// stored: with size 20, a result of 23 gives 19. A negative result leaves an empty text.
uint32_t Terminated(char* out, uint32_t size, int printed) {
  if (printed < 0) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<uint32_t>(printed) < size ? static_cast<uint32_t>(printed) : size - 1;
}

// Seconds since the first use of this clock, as "%06d.%03d"; the seconds are held as a float.
void FormatHighResolutionSeconds(char* out, uint32_t size) {
  static const uint64_t start = platform::HighResolutionCounter();
  const uint64_t frequency = platform::HighResolutionFrequency();
  const float seconds =
      static_cast<float>(platform::HighResolutionCounter() - start) / static_cast<float>(frequency);
  // Both parts are truncated, not rounded: 2.5 seconds give whole 2 and 2500 % 1000 = 500, printed
  // as "000002.500".
  const int32_t whole = static_cast<int32_t>(seconds);
  // Through 64 bits: the milliseconds of a long-running process exceed an int.
  const int32_t milliseconds = static_cast<int32_t>(static_cast<int64_t>(seconds * 1000.0f) % 1000);
  snprintf(out, size, "%06d.%03d", whole, milliseconds);
}

}  // namespace

uint32_t FormatLogLine(char* out, uint32_t size, const char* format, const LogRecord& record) {
  if (out == nullptr || size == 0) return 0;
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  // Two bytes stay free for the newline and the terminator.
  LineWriter line{out, size - 2};
  const char* cursor = format != nullptr ? format : "";
  char scratch[512];
  while (*cursor != '\0' && !line.full) {
    if (*cursor != '#') {
      line.Put(*cursor++);
      continue;
    }
    const char code = cursor[1];
    // A lone "#" at the end of the format is dropped; skipping two characters here would step over
    // the terminator.
    if (code == '\0') break;
    cursor += 2;
    switch (code) {
      case 'D':
        FormatLogTimestamp(scratch, sizeof scratch, record.time);
        line.Put(scratch);
        break;
      case 'E':
        line.Put(LogModuleName());
        break;
      case 'G':
        FormatLogGroups(scratch, sizeof scratch, record.groups);
        line.Put(scratch);
        break;
      case 'H':
        FormatHighResolutionSeconds(scratch, sizeof scratch);
        line.Put(scratch);
        break;
      case 'L':
        line.Put(LogLevelName(record.level));
        break;
      case 'M':
        line.Put(record.message);
        break;
      case 'T':
        snprintf(scratch, sizeof scratch, "%p",
                 reinterpret_cast<void*>(static_cast<uintptr_t>(platform::CurrentThreadId())));
        line.Put(scratch);
        break;
      default:
        line.Put(code);
        break;
    }
  }
  uint32_t length = line.length;
  // The limit of size - 2 makes both writes fit: with size 10 a long line stops at 8 characters,
  // the newline goes to index 8 and the terminator to index 9.
  if (length == 0 || out[length - 1] != '\n') out[length++] = '\n';
  out[length] = '\0';
  return length;
}

uint32_t FormatLogGroups(char* out, uint32_t size, uint64_t mask) {
  if (out == nullptr || size == 0) return 0;
  LineWriter groups{out, size - 1};
  for (uint32_t bit = 0; bit < 64 && mask != 0; ++bit) {
    if ((mask & (1ull << bit)) == 0) continue;
    // Stops once only the terminator's byte is left. The limit can also cut a tag: mask 0x3 with
    // size 6 gives "DBG;G".
    if (size - groups.length < 2) break;
    if (groups.length != 0) groups.Put(';');
    char tag[4];
    LogGroupTagOfSlot(bit, tag);
    groups.Put(tag);
  }
  out[groups.length] = '\0';
  return groups.length;
}

uint32_t FormatLogTimestamp(char* out, uint32_t size, const int32_t time[7]) {
  if (out == nullptr || size == 0) return 0;
  return Terminated(out, size,
                    snprintf(out, size, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", time[0], time[1],
                             time[2], time[3], time[4], time[5], time[6]));
}

uint32_t FormatLogFileTimestamp(char* out, uint32_t size, const int32_t time[7]) {
  if (out == nullptr || size == 0) return 0;
  return Terminated(out, size,
                    snprintf(out, size, "%04d-%02d-%02dT%02d-%02d-%02d", time[0], time[1], time[2],
                             time[3], time[4], time[5]));
}

const char* LogLevelName(int32_t level) {
  static const char* const kNames[] = {"  OKAY", "  WARN", " ERROR", "ALWAYS"};
  if (level < 0 || level > 3) return "   ???";
  return kNames[level];
}

const char* LogModuleName() {
  // The name may point into the manager, so it must not be used after the manager is destroyed.
  const LogManager* manager = CurrentLogManager();
  return manager != nullptr ? manager->fileName : "<unknown>";
}

void LogLocalTime(int32_t out[7]) {
  platform::ReadLocalTime(out);
}

}  // namespace vek
