// The process-wide log manager: the threshold and excluded groups that every line must pass,
// the registered log targets in registration order, and the console targets it holds. It is
// created by the first reference (or the first line logged) and destroyed by the last
// release. Its operations are offered as the table LogApi. Lines are formatted before the
// manager's lock is taken; a target's lock is only ever taken after the manager's.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <vector>

#include "format_log/console_log_targets.h"
#include "format_log/log_record.h"
#include "format_log/log_target.h"

namespace vek {

inline constexpr uint32_t kExecutablePathSize = 1024;

class LogManager {
 public:
  LogManager() = default;
  LogManager(const LogManager&) = delete;
  LogManager& operator=(const LogManager&) = delete;

  std::recursive_mutex lock;
  std::vector<LogTargetInterface*> targets;  // guarded by lock
  bool flag = false;                         // set and cleared by the table; nothing reads it
  std::atomic<bool> disabled{false};
  std::atomic<int32_t> threshold{1};
  std::atomic<uint64_t> excludedGroups{kLogGroupXtr};
  char executablePath[kExecutablePathSize] = {};
  const char* fileName = "<unknown>";  // the part of executablePath after its last separator
  // Destroyed in reverse order: debugger console, standard output, standard error.
  StdErrLogTarget stdErrTarget;
  StdOutLogTarget stdOutTarget;
  DebuggerConsoleLogTarget debuggerTarget;
  uint32_t warningCount = 0;  // guarded by lock
  uint64_t errorCount = 0;    // guarded by lock
};

// The log manager's operations, in this order.
struct LogApi {
  int32_t (*available)();  // 1
  void (*AddRef)();
  void (*Release)();
  void (*SetLevel)(int32_t threshold);
  int32_t (*GetLevel)();
  void (*SetGroupMask)(uint64_t excludedGroups);
  uint64_t (*GetGroupMask)();
  void (*Disable)();
  void (*Enable)();
  void (*SetFlag)();
  void (*ClearFlag)();
  void (*AddTarget)(LogTargetInterface* target);     // appends, duplicates allowed
  void (*RemoveTarget)(LogTargetInterface* target);  // removes every occurrence
  LogTargetInterface* (*FindTarget)(const char* name);
  LogTargetInterface* (*StdOutTarget)();
  LogTargetInterface* (*StdErrTarget)();
  LogTargetInterface* (*DebuggerTarget)();
  uint64_t (*GroupMaskFromTag)(const char* tag);
  uint32_t (*FormatLogGroups)(char* out, uint32_t size, uint64_t mask);
  uint32_t (*FormatLogLine)(char* out, uint32_t size, const char* format, const LogRecord& record);
  const char* (*LogLevelName)(int32_t level);
  const char* (*LogModuleName)();
  void (*LogLocalTime)(int32_t out[7]);
  uint32_t (*FormatLogTimestamp)(char* out, uint32_t size, const int32_t time[7]);
  uint32_t (*FormatLogFileTimestamp)(char* out, uint32_t size, const int32_t time[7]);
  void (*Write)(int32_t level, uint64_t groups, const char* format, va_list args);
};

const LogApi* GetLogApi();

// Creates the manager unless it exists: console targets, the executable's name, then the
// standard-error and debugger-console targets registered. Returns it (null when it could not
// be created).
LogManager* EnsureLogManager();

// The manager, or null.
LogManager* CurrentLogManager();

// The reference count that LogApi::AddRef and LogApi::Release change.
uint32_t LogReferenceCount();

// Holds the current manager's lock for its lifetime (nothing when no manager exists).
class LogManagerLock {
 public:
  LogManagerLock();
  ~LogManagerLock();
  LogManagerLock(const LogManagerLock&) = delete;
  LogManagerLock& operator=(const LogManagerLock&) = delete;
  LogManager* manager() const { return manager_; }

 private:
  LogManager* manager_;
};

}  // namespace vek
