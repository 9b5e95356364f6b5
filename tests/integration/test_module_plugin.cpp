// The test plugin: a module with an empty API, linked like the real plugin (the whole static
// library, its one export kept by a version script, the C++ runtime linked in statically).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/host_records.h"
#include "plugin_runtime/module_entry_lock.h"
#include "plugin_runtime/plugin_registration.h"
#include "tests/integration/test_module.h"

namespace vek::test_module {
namespace {

class TestModule : public AppModule {
 public:
  bool OnInitialize() override {
    PluginLog(kLogLevelOkay, kLogGroupGen, 0, kInitializedLine, shortName.c_str(), hostId,
              userAgent.c_str());
    HostSubscribe(kAllocateEvent, hostId, &OnTestEvent, static_cast<void*>(this), 0);
    HostSubscribe(kLogEvent, hostId, &OnTestEvent, static_cast<void*>(this), 0);
    subscribed_ = true;
    return true;
  }

  void Stop() override {
    if (subscribed_) {  // a module shut down without init has no host to call
      HostUnsubscribe(kAllocateEvent, hostId);
      HostUnsubscribe(kLogEvent, hostId);
    }
    AppModule::Stop();
  }

 private:
  // Entries from the host hold the module's entry lock, as the framework's own do.
  static void OnTestEvent(const HostEventRecord* event) {
    auto* module = static_cast<TestModule*>(event->context);
    ModuleEntryGuard entry(module->entryLock);
    // No other thread may be inside the module meanwhile; the pause gives one every chance.
    if (module->inside_.fetch_add(1) != 0) {
      PluginLog(kLogLevelError, kLogGroupGen, 0, "%s", kOverlapLine);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    // Nothing here may allocate but the block itself: the tests count the allocations.
    if (strcmp(event->name, kAllocateEvent) == 0 && event->payload.kind == kHostValueUnsigned) {
      module->Allocate(event->payload.payload.unsignedValue);
    } else if (strcmp(event->name, kLogEvent) == 0 &&
               (event->payload.kind == kHostValueOwnedString ||
                event->payload.kind == kHostValueBorrowedString)) {
      const char* text = event->payload.payload.string.text;
      for (int32_t level = kLogLevelOkay; level <= kLogLevelAlways; ++level) {
        PluginLog(level, kLogGroupGen, 0, "level %d: %s", level, text);
      }
      PluginLog(kLogLevelAlways, kLogGroupXtr, 0, "excluded: %s", text);
    }
    module->inside_.fetch_sub(1);
  }

  // Through the statically linked runtime: std::string takes its block from operator new.
  void Allocate(uint64_t size) {
    std::string().swap(block_);  // frees the block kept before
    if (size != 0) block_.assign(static_cast<size_t>(size), 'x');
  }

  bool subscribed_ = false;
  std::atomic<int> inside_{0};
  std::string block_;
};

}  // namespace
}  // namespace vek::test_module

extern "C" __attribute__((visibility("default"))) void load_vek_test_module(
    vek::HostPluginRecord* record) {
  vek::CreateAndRegisterPlugin<vek::test_module::TestModule>(record, vek::test_module::kShortName);
}
