// The development host: stands in for the plugin host, the other plugins and the remote
// services so that a plugin can be loaded, driven and inspected the way the real host would.
// It serves the ten entries of the host function table, routes the plugin's requests to
// registered handlers, delivers events and timers from one queue on a virtual clock, and
// records every call across the boundary. By default nothing runs unless the test runs it;
// with worker threads, due work also runs on them, several calls into the plugin at once.
// Every method is thread-safe; no host lock is held while the plugin or a handler runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/dev_plugin.h"
#include "host/dev_records.h"
#include "host/dev_request.h"
#include "host/dev_scheduler.h"
#include "host/request_router.h"
#include "host/simulated_plugin.h"
#include "plugin_runtime/host_records.h"

namespace vek {

// The library's entry function: it reads the host's version from the record and fills the
// rest. It returns nothing; an empty record means the plugin did not register.
using DevPluginEntry = void (*)(HostPluginRecord* record);

inline constexpr char kDevPluginEntryName[] = "load_vek_lobby_team_builder";

// The plugin's clocks while the host calls into it follow the host's virtual clock, so that the
// same calls give the same game-state stamps and timer deadlines in every run: its system time
// is this moment (2026-01-01 00:00 UTC) plus the virtual clock, its monotonic counter the
// virtual clock plus kDevVirtualMonotonicStartSeconds. Programs linking the host export the
// clocks the plugin's library asks for (platform/dev_host_clock.h); outside a call into a
// plugin the plugin gets the real ones.
inline constexpr int64_t kDevVirtualClockStartUnixSeconds = 1767225600;
inline constexpr int64_t kDevVirtualMonotonicStartSeconds = 1000;

struct DevHostOptions {
  DevApiVersion apiVersion{};  // the host's plugin API version, written into every record
  uint32_t workerThreads = 0;  // 0: deterministic, work runs only when the test runs it
  uint32_t firstHostId = 1;    // host ids are given out from here, one per loaded plugin
  // Sees every call as it is recorded (the command-line program prints them); runs unlocked.
  std::function<void(const DevCall& call)> onCall{};
};

class DevHost {
 public:
  explicit DevHost(DevHostOptions options = {});
  // Shuts down every plugin still loaded, stops the workers, unloads the libraries.
  ~DevHost();
  DevHost(const DevHost&) = delete;
  DevHost& operator=(const DevHost&) = delete;

  // Loading: a fresh, zeroed record with the host's version goes to the entry function, which
  // is looked up by name in the library (opened with RTLD_LOCAL, closed with the host) or
  // given directly. On failure the handle is not loaded() and error() says why.
  DevPlugin LoadLibrary(const std::string& path,
                        const std::string& entryName = kDevPluginEntryName);
  DevPlugin LoadEntry(DevPluginEntry entry);

  // The other plugins and services, as the plugin's requests and events see them.
  void RegisterRequestHandler(uint32_t method, const std::string& pattern,
                              DevRequestHandler handler);
  bool RemoveRequestHandler(uint32_t method, const std::string& pattern);
  // Host-side subscribers receive every event of that name, plugins' and the host's own, as
  // queued work; the result identifies the subscription.
  uint64_t Subscribe(const std::string& eventName, DevEventHandler handler);
  bool Unsubscribe(uint64_t subscription);
  // An event from the host or a simulated plugin: logged and delivered to every subscriber.
  void SendEvent(DevEvent event);
  // Work of a simulated plugin or service, run from the queue after delaySeconds.
  uint64_t Post(double delaySeconds, std::string label, std::function<void()> work);

  // Takes a simulated plugin over and attaches it.
  DevSimulatedPlugin& AddSimulatedPlugin(std::unique_ptr<DevSimulatedPlugin> plugin);
  template <typename T, typename... Args>
  T& AddSimulatedPlugin(Args&&... args) {
    static_assert(std::is_base_of_v<DevSimulatedPlugin, T>);
    return static_cast<T&>(AddSimulatedPlugin(std::make_unique<T>(std::forward<Args>(args)...)));
  }

  // The queue and the virtual clock (seconds since the host started). RunUntilIdle runs turn
  // after turn until nothing is due; AdvanceClock also moves the clock, firing each timer at
  // its own deadline. Both answer how many items ran on the calling thread.
  double Now() const;
  size_t RunUntilIdle();
  size_t AdvanceClock(double seconds);
  std::vector<DevPendingWork> PendingWork() const;  // labels "event <name>", "timer <name>"

  // Records, oldest first.
  std::vector<DevCall> calls() const;
  std::vector<DevEvent> events() const;
  std::vector<DevLogLine> logs() const;
  std::vector<DevServedRequest> requests() const;
  // The plugins' subscriptions now, in the order they were made.
  std::vector<DevSubscription> subscriptions() const;
  // What went wrong across the boundary: calls after shutdown, malformed records, responses
  // never released, subscriptions left behind. Empty in a sound run.
  std::vector<std::string> faults() const;
  // Forgets calls, events, logs and requests (not faults).
  void ClearRecords();

  const DevHostOptions& options() const;

  struct Impl;

 private:
  DevPlugin Load(DevPluginEntry entry, void* library, std::string origin);

  std::unique_ptr<Impl> impl_;
};

}  // namespace vek
