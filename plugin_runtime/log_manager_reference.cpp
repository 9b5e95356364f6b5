/*
 * Ties one reference on the shared log API to each object's lifetime.
 */
#include "plugin_runtime/log_manager_reference.h"

#include "format_log/log_manager.h"

namespace vek {

LogManagerReference::LogManagerReference() {
  GetLogApi()->AddRef();
}

LogManagerReference::~LogManagerReference() {
  GetLogApi()->Release();
}

}  // namespace vek
