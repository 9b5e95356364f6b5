// A tiny plugin library for the development host's tests, built on its own: it links nothing
// of the plugin. Each entry call creates one module that logs, subscribes to one event, starts
// a zero-delay timer at init and unsubscribes at shutdown. Built a second time without its
// entry function, to test a library that does not export one.
#include <cstdio>
#include <cstring>

#include "plugin_runtime/host_records.h"

namespace {

constexpr char kEventName[] = "OnFakeLibraryEvent";

struct Module {
  vek::PluginCallbacks callbacks;
  vek::EndpointTable endpointTable;
  vek::HostApi* api;
};

void Log(Module& module, uint32_t level, const char* message) {
  module.api->table->log(module.api->table, level, message);
}

void OnEvent(const vek::HostEventRecord* event) {
  auto& module = *static_cast<Module*>(event->context);
  char line[128];
  snprintf(line, sizeof line, "event %s", event->name);
  Log(module, 0, line);
}

void OnTimer(void* context) {
  Log(*static_cast<Module*>(context), 1, "timer fired");
}

[[maybe_unused]] bool Init(void* context, vek::HostApi* api) {
  auto& module = *static_cast<Module*>(context);
  module.api = api;
  Log(module, 3, "fake library init");
  api->table->subscribe(api->table, kEventName, api->hostId, &OnEvent, &module, 0);
  api->table->startTimer(api->table, "fake-library.tick", &OnTimer, &module, 0.0, 0);
  return true;
}

[[maybe_unused]] void Shutdown(void* context) {
  auto* module = static_cast<Module*>(context);
  module->api->table->unsubscribe(module->api->table, kEventName, module->api->hostId);
  delete module;
}

[[maybe_unused]] void MemoryStats(void*, uint32_t out[14]) {
  memset(out, 0, 14 * sizeof(uint32_t));
  out[6] = 7;  // allocations in total
}

}  // namespace

#ifndef VEK_FAKE_PLUGIN_WITHOUT_ENTRY
extern "C" __attribute__((visibility("default"))) void load_vek_lobby_team_builder(
    vek::HostPluginRecord* record) {
  if (record->apiMajor != 18) return;  // an incompatible host: leave the record empty
  auto* module =
      new Module{{&Init, &Shutdown, &MemoryStats}, {nullptr, 3, nullptr, 4, nullptr, 2}, nullptr};
  record->apiMajor = 18;
  record->apiMinor = 0;
  record->apiPatch = 0;
  record->callbacks = &module->callbacks;
  record->context = module;
  record->shortName = "fake-library-plugin";
  record->endpointTable = &module->endpointTable;
}
#endif
