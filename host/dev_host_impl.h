// Inside the development host: the per-plugin slot with the host API and function table it
// hands out, and the shared state behind DevHost. Only the host's own files include this.
//
// One mutex guards the host's tables and records; the scheduler and the router have their own,
// taken after it or alone. The response ledger's mutex comes before all of them. None is held
// while the plugin, a handler or a subscriber runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/dev_host.h"

namespace vek {

// The function table comes first, so each entry finds its slot from the table pointer alone.
struct TableBlock {
  HostFunctionTable table;
  HostApi api;
  PluginSlot* slot;
};

struct PluginSlot {
  DevHost::Impl* host = nullptr;  // null once the host is gone
  uint32_t hostId = 0;
  std::string origin;       // the library path, or "entry function"
  void* library = nullptr;  // dlopen handle, closed with the host
  HostPluginRecord record{};
  PluginCallbacks callbacks{};  // copied at load: they live in the plugin until shutdown
  std::string shortName;
  TableBlock block{};
  // Guarded by the host's mutex.
  DevPluginState state = DevPluginState::kLoaded;
  uint32_t inflight = 0;   // calls into the plugin running now, on any thread
  uint32_t openWaits = 0;  // beginWait not yet ended
};

struct PluginSubscription {
  uint64_t id;
  std::string eventName;
  uint32_t hostId;  // as the plugin gave it
  PluginSlot* owner;
  HostEventCallback callback;
  void* context;
  uint32_t flags;
};

struct HostSubscription {
  uint64_t id;
  std::string eventName;
  std::shared_ptr<const DevEventHandler> handler;
};

struct DevHost::Impl {
  explicit Impl(DevHostOptions options);

  // Records, each under the mutex; the call observer runs after it is released.
  void RecordCall(DevCallKind kind, uint32_t hostId, std::string detail);
  void RecordFault(uint32_t hostId, const std::string& fault);

  // The gate of every call into the plugin. Direct calls (init, memory statistics, endpoints,
  // shutdown) refused in the slot's state are faults; queued work (events, timers) for a
  // plugin that is shutting down or gone is dropped. true: the call may go ahead, and
  // LeavePlugin must follow it.
  bool EnterPlugin(PluginSlot& slot, DevCallKind kind, const std::string& detail);
  void LeavePlugin(PluginSlot& slot);
  // The gate of every host function the plugin calls: refused (a fault) after its shutdown.
  bool AcceptHostCall(PluginSlot& slot, DevCallKind kind, const std::string& detail);

  // Logs the event and queues its delivery to every subscriber, in subscription order.
  void Publish(DevEvent event);
  void DeliverToPlugin(uint64_t subscription, const std::shared_ptr<const DevEvent>& event);
  void FireTimer(PluginSlot& slot, const std::string& name, HostTimerCallback callback,
                 void* context);

  // Whether the calling thread is inside a call into this slot's plugin.
  static bool InsidePlugin(const PluginSlot& slot);

  const DevHostOptions options;
  mutable std::mutex mutex;
  std::condition_variable pluginLeft;  // a call into some plugin returned
  std::vector<std::shared_ptr<PluginSlot>> plugins;
  std::vector<PluginSubscription> pluginSubscriptions;
  std::vector<HostSubscription> hostSubscriptions;
  uint64_t nextSubscriptionId = 1;
  uint32_t nextHostId;
  std::vector<DevCall> calls;
  std::vector<DevEvent> events;
  std::vector<DevLogLine> logs;
  std::vector<DevServedRequest> requests;
  std::vector<std::string> faults;
  std::vector<std::unique_ptr<DevSimulatedPlugin>> simulated;

  DevRequestRouter router;
  std::unique_ptr<DevScheduler> scheduler;  // created last, stopped first
};

// The host function table with its ten entries, for one slot.
HostFunctionTable MakeHostFunctionTable();

}  // namespace vek
