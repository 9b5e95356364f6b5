// A plugin loaded into the development host: what it wrote into its plugin record, and the
// calls a host makes into it (init, memory statistics, endpoint functions, shutdown). A cheap
// handle; the DevHost that loaded the plugin owns it and must outlive every handle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/dev_records.h"
#include "host/dev_request.h"
#include "plugin_runtime/host_records.h"

namespace vek {

struct PluginSlot;

enum class DevPluginState {
  kNotLoaded,     // the load failed: see error()
  kLoaded,        // registered, init not called yet
  kInitializing,  // inside init
  kRunning,       // init returned true
  kInitFailed,    // init returned false; only shutdown is left to do
  kShuttingDown,  // inside shutdown
  kShutDown,      // no call reaches the plugin any more
};

const char* DevPluginStateName(DevPluginState state);

class DevPlugin {
 public:
  DevPlugin() = default;

  bool loaded() const { return slot_ != nullptr; }
  const std::string& error() const { return error_; }

  uint32_t hostId() const;
  DevPluginState state() const;
  // Read back from the plugin record after the entry function returned.
  DevApiVersion version() const;
  const std::string& shortName() const;
  const HostPluginRecord& record() const;
  const EndpointTable* endpointTable() const;  // may be null

  // The init callback with the host API; its result. Calling it twice, or after shutdown,
  // is a fault and calls nothing.
  bool Init();
  // The memory-statistics callback; all zero when the call is refused.
  DevMemoryStats MemoryStats();
  // The shutdown callback; then the plugin's pending timers and events are dropped and
  // whatever would still reach it is refused and recorded as a fault. Waits until calls into
  // the plugin on other threads have returned.
  void Shutdown();

  // Calls one endpoint function the way the host does: the request as the host's own record,
  // the response copied and then released through the release function the plugin set.
  DevResponse CallEndpointFunction(HostEndpointFunction function, void* endpointContext,
                                   const DevRequest& request);

 private:
  friend class DevHost;
  DevPlugin(std::shared_ptr<PluginSlot> slot, std::string error)
      : slot_(std::move(slot)), error_(std::move(error)) {}

  std::shared_ptr<PluginSlot> slot_;
  std::string error_;
};

}  // namespace vek
