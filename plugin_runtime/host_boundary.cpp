#include "plugin_runtime/host_boundary.h"

#include <cxxabi.h>

#include <cstdio>
#include <exception>
#include <new>

#include "format_log/log_record.h"
#include "format_log/plugin_log.h"

namespace vek {

void DescribeCaughtException(HostBoundaryText& out) {
  try {
    throw;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (const std::bad_alloc&) {
    snprintf(out.text, sizeof out.text, "%s", kOutOfMemoryText);
  } catch (const std::exception& error) {
    snprintf(out.text, sizeof out.text, "Internal error: %s", error.what());
  } catch (...) {
    snprintf(out.text, sizeof out.text, "Internal error: unknown exception");
  }
}

void LogHostBoundaryFailure(const char* where, const char* text) noexcept {
  try {
    PluginLog(kLogLevelError, kLogGroupDbg, 0, "%s: %s", where, text);
  } catch (...) {
  }
}

}  // namespace vek
