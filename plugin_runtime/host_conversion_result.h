// The result record of one host value conversion, owned by the code that converts: the value
// and the error text it may hold are freed with it.
#pragma once

#include <cstring>
#include <string>

#include "format_log/allocator_hooks.h"
#include "plugin_runtime/host_records.h"

namespace vek {

// The name under which values that come from the host (response results, event payloads) are
// read, as conversion messages show it.
inline constexpr char kHostResultName[] = "<result>";

class HostConversionResult {
 public:
  HostConversionResult() { memset(static_cast<void*>(&record_), 0, sizeof record_); }
  ~HostConversionResult() {
    HostValue value;
    memcpy(&value, &record_, sizeof value);  // the record is packed
    FreeHostValue(&value);
    if (record_.ownsError != 0) HookedFree(record_.error);
  }
  HostConversionResult(const HostConversionResult&) = delete;
  HostConversionResult& operator=(const HostConversionResult&) = delete;

  HostValueResult* record() { return &record_; }
  // The converter's error text, "" when none.
  std::string Error() const {
    const char* error = record_.error;
    return error != nullptr ? std::string(error) : std::string();
  }

 private:
  HostValueResult record_;
};

}  // namespace vek
