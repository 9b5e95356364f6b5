// The state every module shares, beneath AppModule: its identity towards the host, the tables
// through which host events, service-proxy replies and timers find their handlers, the three
// locks, and the abstract forwards to the host's function table (virtual slots 4 to 12).
//
// Locks, in the order they may be taken: entryLock (held by every entry from the host, released
// completely around a yield), serviceProxyMutex (the three service-proxy tables), timerMutex
// (the timer table). The handler, subscription and resource tables are guarded by the entry
// lock alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "plugin_runtime/arrived_reply_table.h"
#include "plugin_runtime/host_event_handler.h"
#include "plugin_runtime/host_records.h"
#include "plugin_runtime/module_entry_lock.h"
#include "plugin_runtime/plugin_manager_types.h"
#include "plugin_runtime/resource_observer.h"
#include "plugin_runtime/telemetry_sender.h"
#include "plugin_runtime/timer_entry.h"

namespace vek {

class BindingRegistry;

// The failed reply ("Finalizing") with which a service-proxy request completes when the module
// stops before its reply came.
PluginServiceProxyResponse FinalizingServiceProxyReply();

class AppModuleCore : public ResourceObserver {
 public:
  AppModuleCore();
  // Slot 2.
  ~AppModuleCore() override;

  // Slot 3: unsubscribes every host event and clears the handler tables (AppModule::Stop).
  // Every pending service-proxy request completes with the failed reply "Finalizing", so that a
  // handler still waiting for one gets a result instead of a broken promise.
  virtual void Stop();

  // Slots 4 to 12: the host function table's entries, in its order.
  virtual int32_t HostRequest(HostResponse* response, const vek::HostRequest* request) = 0;
  virtual uint32_t HostFunction1(uint32_t first, uint32_t second) = 0;
  virtual int32_t SendHostEvent(const HostEventRecord* event) = 0;
  virtual int32_t HostSubscribe(const char* name, uint32_t subscriberId, HostEventCallback callback,
                                void* context, uint32_t flags) = 0;
  virtual int32_t HostUnsubscribe(const char* name, uint32_t subscriberId) = 0;
  virtual int32_t HostStartTimer(const char* name, HostTimerCallback callback, void* context,
                                 double seconds, uint32_t flags) = 0;
  virtual int32_t HostYield() = 0;
  virtual int32_t HostBeginWait(const std::string& description, uint32_t value) = 0;
  virtual int32_t HostEndWait() = 0;

  // Shared so that the shutdown callback's guard can unlock it after the module is deleted.
  const std::shared_ptr<ModuleEntryLock> entryLock;

  // The module's ApiRegistry, set during registration (not owned).
  BindingRegistry* bindingRegistry = nullptr;
  uint32_t hostId = 0;
  std::string shortName;  // kept at connect; first field of the framework's log lines
  std::string userAgent;  // built at initialisation; not read
  std::unique_ptr<TelemetrySender> telemetry;  // created at connect

  // Host event name -> the handler its trampoline calls.
  std::unordered_map<std::string, SharedHostEventHandler> hostEventHandlers;
  // Host event name -> how many resource paths subscribed to it.
  std::unordered_map<std::string, uint32_t> subscriptionCounts;

  // Guarded by serviceProxyMutex: request key -> completion callback (an empty callback holds
  // the key of a method-form request whose POST is under way); "%1.%2" of service and method ->
  // handler of pushed messages; request key -> a reply not yet matched.
  std::unordered_map<std::string, ServiceProxyEventHandler> pendingServiceProxyRequests;
  std::unordered_map<std::string, ServiceProxyEventHandler> asyncServiceProxyHandlers;
  ArrivedReplyTable arrivedServiceProxyResponses;
  // Guarded by serviceProxyMutex: "%1.%2" of service and error callback name -> the key of the
  // method-form request that named it, while that request waits. A reply under the error name
  // completes the request as a failure instead of leaving it waiting for ever.
  std::unordered_map<std::string, std::string> serviceProxyErrorKeys;
  std::mutex serviceProxyMutex;

  // Guarded by timerMutex. Ids are never reused.
  std::unordered_map<uint64_t, TimerEntry> timers;
  uint64_t nextTimerId = 1;
  std::mutex timerMutex;

  // Set by the shutdown callback; from then on new service-proxy requests fail.
  std::atomic<bool> finalizing{false};
};

}  // namespace vek
