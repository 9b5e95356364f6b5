// A hand-written plugin for the development host's own tests: its entry function fills the
// plugin record and callbacks the way a registered plugin does, and each test scripts what
// init and shutdown do and calls the host's functions through the table the host gave it.
// The entry function has no context, so one FakePlugin at a time is current.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/dev_value.h"
#include "plugin_runtime/host_records.h"

namespace vek {

struct FakeReceivedEvent {
  std::string name;
  DevValue payload;
  uint32_t flags;
  void* context;
};

class FakePlugin {
 public:
  FakePlugin();  // becomes current
  ~FakePlugin();

  static void Entry(HostPluginRecord* record);       // registers the current fake
  static void EmptyEntry(HostPluginRecord* record);  // leaves the record as it came

  // What the entry function wrote and saw.
  std::string shortName = "fake-plugin";
  uint32_t versionWords[3] = {18, 0, 0};
  uint32_t hostVersionSeen[3] = {};
  PluginCallbacks callbacks;
  EndpointTable endpointTable{nullptr, 2, nullptr, 5, nullptr, 1};
  uint32_t memoryWords[14] = {};

  // Scripts; init answers true when none is set.
  std::function<bool(FakePlugin&)> onInit;
  std::function<void(FakePlugin&)> onShutdown;
  std::function<void(FakePlugin&, const FakeReceivedEvent&)> onEvent;

  // Set by init: the host API exactly as given.
  HostApi* api = nullptr;
  uint32_t hostId() const { return api->hostId; }
  HostFunctionTable* table() const { return api->table; }

  // Host functions, through the table.
  DevValue Request(uint32_t method, const char* path, const std::vector<DevValue>& arguments,
                   HostResponse* response);             // fills *response, does not release it
  DevValue Request(uint32_t method, const char* path);  // and releases the response
  uint32_t SendEvent(const char* name, const DevValue& payload);  // frees the payload after
  uint32_t Subscribe(const char* name, uint32_t flags = 0);
  uint32_t Unsubscribe(const char* name);
  // The task runs when the timer fires.
  uint32_t StartTimer(const char* name, double seconds, std::function<void()> task);
  void Yield() { table()->yield(table()); }
  void Log(uint32_t level, const char* message) { table()->log(table(), level, message); }

  std::vector<FakeReceivedEvent> received() const;

  std::atomic<int> initCalls{0};
  std::atomic<int> shutdownCalls{0};

  static HostEventCallback EventCallback();

 private:
  struct TimerTask {
    FakePlugin* plugin;
    std::function<void()> task;
  };
  static bool Init(void* context, HostApi* api);
  static void Shutdown(void* context);
  static void MemoryStats(void* context, uint32_t out[14]);
  static void OnEvent(const HostEventRecord* event);
  static void OnTimer(void* context);

  mutable std::mutex mutex_;
  std::vector<FakeReceivedEvent> received_;
  std::deque<std::unique_ptr<TimerTask>> timers_;  // kept until the fake goes: timers may not fire
};

}  // namespace vek
