// The module's registry for its local API: a BindingRegistry with the route entries added,
// the endpoint contexts that lead an endpoint call back to its route, and the descriptor
// tables behind the endpoint table handed to the host. Routes are declared once, during
// registration, and only read afterwards.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "binding/binding_registry.h"
#include "plugin_runtime/host_records.h"
#include "plugin_runtime/local_api/descriptor_tables.h"
#include "plugin_runtime/local_api/route_entry.h"
#include "plugin_runtime/module_entry_lock.h"

namespace vek {

class ApiRegistry;

// What the host hands back with every endpoint call: the route it called.
struct EndpointContext {
  ApiRegistry* registry = nullptr;
  RouteEntry* entry = nullptr;
};

class ApiRegistry : public BindingRegistry {
 public:
  // The builtin types and events are registered at once.
  ApiRegistry();
  ~ApiRegistry() override;

  // The entry of the function record, or null.
  RouteEntry* FindRouteEntry(BindingFunctionInfo* function) const;
  // A new entry with one Any location per argument of the record, stored under it (an entry
  // stored there before is destroyed).
  RouteEntry* CreateRouteEntry(BindingFunctionInfo* function);
  // A snapshot of the route table.
  std::map<BindingFunctionInfo*, RouteEntry*> CopyRouteEntries() const;
  // Destroys every entry with its binding and removes its function record. No other call may
  // be under way.
  void ClearRouteEntries();

  // Fills table from the declared routes, types and events; call once, after every
  // declaration (a second call would leave the pointers of the first table dangling).
  void BuildEndpointTable(EndpointTable* table);

  // The endpoint contexts by route function name, as BuildEndpointTable made them.
  const std::unordered_map<std::string, EndpointContext>& EndpointContexts() const {
    return endpointContexts_;
  }
  const DescriptorTables& Descriptors() const { return descriptorTables_; }

  // The entry lock of the module that owns this registry, set by the module (null without
  // one): the endpoint function, which finds only the registry from its context, holds it
  // while it serves a call.
  std::shared_ptr<ModuleEntryLock> entryLock;

 private:
  std::map<BindingFunctionInfo*, std::unique_ptr<RouteEntry>> routes_;
  mutable std::mutex routesLock_;
  std::unordered_map<std::string, EndpointContext> endpointContexts_;
  DescriptorTables descriptorTables_;
};

}  // namespace vek
