/*
 * Passes records to the host through a borrowed table; Write reports success whatever the host
 * does with the line.
 */
#include "plugin_runtime/plugin_log_target.h"

namespace vek {

PluginLogTarget::PluginLogTarget(HostFunctionTable* table) : table_(table) {
  UseVirtualWrite();
}

PluginLogTarget::~PluginLogTarget() {
  Detach();
}

bool PluginLogTarget::Write(const LogRecord& record) {
  table_->log(table_, static_cast<uint32_t>(record.level), record.message);
  return true;
}

}  // namespace vek
