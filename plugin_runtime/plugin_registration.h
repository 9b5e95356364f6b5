// Registration, the first thing a plugin does once the host has loaded it: the host's plugin
// API version is checked against the framework's, the module gets its identity, tags and API
// name prefix, declares the framework's types and its own API, the endpoint table is built
// and the plugin record is filled for the host. An incompatible host ends the process.
//
//   extern "C" void load_my_plugin(HostPluginRecord* record) {
//     CreateAndRegisterPlugin<MyModule>(record, "my-plugin");
//   }
#pragma once

#include <memory>
#include <new>

#include "plugin_runtime/host_boundary.h"
#include "plugin_runtime/host_records.h"

namespace vek {

class AppModule;

// The fatal check of an incompatible host plugin API.
inline constexpr char kIncompatiblePluginApiCode[] = "ALE-EECF0606";
inline constexpr char kPluginsTag[] = "Plugins";
inline constexpr char kPluginTagPrefix[] = "Plugin ";

// Returns only when registration succeeded; on an incompatible host it reports
// kIncompatiblePluginApiCode and ends the process, writing nothing into the record. A null
// module (its allocation failed) stops after the version check, the record left as it is.
// Otherwise words 0 to 2 of the record become the framework's version and words 3 to 6 point
// into the module, valid until its shutdown callback returns.
void RegisterPlugin(AppModule* module, HostPluginRecord* record, const char* shortName);

// The body of an entry function: a value-initialised Module (through the allocator hooks)
// registered under shortName. When its construction or registration runs out of memory the
// module is deleted, the record stays as the host filled it (so the host sees no plugin) and
// an error line says why.
template <typename Module>
void CreateAndRegisterPlugin(HostPluginRecord* record, const char* shortName) {
  RunAtHostBoundary(
      [&] {
        std::unique_ptr<Module> module(new (std::nothrow) Module());
        RegisterPlugin(module.get(), record, shortName);
        (void)module.release();  // the host owns it now, until its shutdown callback
      },
      [](const char* text) { LogHostBoundaryFailure("Load", text); });
}

}  // namespace vek
