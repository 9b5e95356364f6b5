// The console log targets that the log manager holds: standard error, standard output and the
// debugger console. Each formats a record with its line format outside its lock and writes
// the line under it.
#pragma once

#include <cstdint>

#include "format_log/log_target.h"

namespace vek {

class BaseConsoleLogTarget : public LogTarget {
 public:
  // Unregisters before the target is torn down.
  ~BaseConsoleLogTarget() override;
  const char* Name() const override { return "BaseConsoleLogTarget"; }
  virtual void Flush() = 0;

 protected:
  // The record as a line of this target's format; returns its length.
  uint32_t FormatLine(const LogRecord& record, char* line, uint32_t size) const;
};

// "#E(#T): #L| #M", groups "DBG" in, "GEN" out; registered when the manager is created.
class StdErrLogTarget : public BaseConsoleLogTarget {
 public:
  StdErrLogTarget();
  ~StdErrLogTarget() override;
  const char* Name() const override { return "StdErrLogTarget"; }
  bool Write(const LogRecord& record) override;
  void Flush() override;
};

// "#M", groups "GEN" in, "DBG" out; created with the manager but not registered.
class StdOutLogTarget : public BaseConsoleLogTarget {
 public:
  StdOutLogTarget();
  ~StdOutLogTarget() override;
  const char* Name() const override { return "StdOutLogTarget"; }
  bool Write(const LogRecord& record) override;
  void Flush() override;

  uint32_t flushAfterWrite = 0;  // 1: flush standard output after each line
};

// "#E(#T): #L| #M", group "DBG" in; registered when the manager is created.
class DebuggerConsoleLogTarget : public BaseConsoleLogTarget {
 public:
  DebuggerConsoleLogTarget();
  ~DebuggerConsoleLogTarget() override;
  const char* Name() const override { return "DebuggerConsoleLogTarget"; }
  bool Write(const LogRecord& record) override;
  void Flush() override {}
};

}  // namespace vek
