/*
 * Turns log records into text lines for standard error, standard output or the debugger console.
 * Each constructor sets the groups and line format that later writes use. Each write builds its
 * line in a buffer on its own stack, so the target's lock is held only for the output.
 */
#include "format_log/console_log_targets.h"

#include <cstdio>

#include "format_log/log_line.h"
#include "platform/debugger_console.h"

namespace vek {
namespace {

constexpr const char* kConsoleLineFormat = "#E(#T): #L| #M";

}  // namespace

BaseConsoleLogTarget::~BaseConsoleLogTarget() {
  Detach();
}

uint32_t BaseConsoleLogTarget::FormatLine(const LogRecord& record, char* line,
                                          uint32_t size) const {
  return FormatLogLine(line, size, GetFormat(), record);
}

StdErrLogTarget::StdErrLogTarget() {
  SetGroups(kLogGroupDbg, kLogGroupGen);
  SetFormat(kConsoleLineFormat);
  UseVirtualWrite();
}

StdErrLogTarget::~StdErrLogTarget() {
  // The base destructor detaches too, but by then this class's Write is gone, so a record from
  // another thread must be shut out here.
  Detach();
}

bool StdErrLogTarget::Write(const LogRecord& record) {
  char line[kLogLineSize];
  const uint32_t length = FormatLine(record, line, sizeof line);
  std::lock_guard<std::recursive_mutex> targetLock(TargetLock());
  fwrite(line, 1, length, stderr);
  return true;
}

void StdErrLogTarget::Flush() {
  fflush(stderr);
}

StdOutLogTarget::StdOutLogTarget() {
  SetGroups(kLogGroupGen, kLogGroupDbg);
  SetFormat("#M");
  UseVirtualWrite();
}

StdOutLogTarget::~StdOutLogTarget() {
  Detach();
}

bool StdOutLogTarget::Write(const LogRecord& record) {
  char line[kLogLineSize];
  const uint32_t length = FormatLine(record, line, sizeof line);
  std::lock_guard<std::recursive_mutex> targetLock(TargetLock());
  fwrite(line, 1, length, stdout);
  // Only the value 1 flushes; otherwise a line may wait in the stream's buffer until Flush or the
  // C library empties it.
  if (flushAfterWrite == 1) fflush(stdout);
  return true;
}

void StdOutLogTarget::Flush() {
  fflush(stdout);
}

DebuggerConsoleLogTarget::DebuggerConsoleLogTarget() {
  SetGroups(kLogGroupDbg, 0);
  SetFormat(kConsoleLineFormat);
  UseVirtualWrite();
}

DebuggerConsoleLogTarget::~DebuggerConsoleLogTarget() {
  Detach();
}

bool DebuggerConsoleLogTarget::Write(const LogRecord& record) {
  char line[kLogLineSize];
  FormatLine(record, line, sizeof line);
  std::lock_guard<std::recursive_mutex> targetLock(TargetLock());
  // The call takes no length, so the line must be terminated.
  platform::WriteDebuggerConsole(line);
  return true;
}

}  // namespace vek
