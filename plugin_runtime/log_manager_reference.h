// One reference on the process-wide log manager for as long as it lives: constructing it
// creates the manager with its console targets on first use, and the last reference to go
// destroys the manager.
#pragma once

namespace vek {

class LogManagerReference {
 public:
  LogManagerReference();
  ~LogManagerReference();
  LogManagerReference(const LogManagerReference&) = delete;
  LogManagerReference& operator=(const LogManagerReference&) = delete;
};

}  // namespace vek
