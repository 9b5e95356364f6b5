// The log target that hands every log line to the host: the record's level and its message,
// without the line format's decoration, through the log entry of the host's function table.
// Installed once per process by the first module that initialises.
#pragma once

#include "format_log/log_record.h"
#include "format_log/log_target.h"
#include "plugin_runtime/host_records.h"

namespace vek {

inline constexpr char kPluginLogTargetName[] = "PluginLogTarget";

class PluginLogTarget : public LogTarget {
 public:
  // The table must stay valid while the target is registered.
  explicit PluginLogTarget(HostFunctionTable* table);
  // Leaves the log manager before the target is torn down.
  ~PluginLogTarget() override;

  const char* Name() const override { return kPluginLogTargetName; }
  bool Write(const LogRecord& record) override;

  HostFunctionTable* table() const { return table_; }

 private:
  HostFunctionTable* table_;
};

}  // namespace vek
