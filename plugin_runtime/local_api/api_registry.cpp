/*
 * Owns the route entries and keys them by function record. The lock guards lookups, insertions and
 * snapshots of the table, but the pointers they return are borrowed and last only until the entry
 * is replaced or cleared. The destructor clears the routes itself, while the base registry still
 * exists to remove their function records.
 */
#include "plugin_runtime/local_api/api_registry.h"

#include <utility>

#include "plugin_runtime/local_api/route_binding.h"

namespace vek {

ApiRegistry::ApiRegistry() {
  Initialise();
}

ApiRegistry::~ApiRegistry() {
  ClearRouteEntries();
}

RouteEntry* ApiRegistry::FindRouteEntry(BindingFunctionInfo* function) const {
  std::lock_guard<std::mutex> lock(routesLock_);
  auto position = routes_.find(function);
  return position != routes_.end() ? position->second.get() : nullptr;
}

RouteEntry* ApiRegistry::CreateRouteEntry(BindingFunctionInfo* function) {
  auto entry = std::make_unique<RouteEntry>();
  entry->function = function;
  if (function != nullptr) {
    entry->argumentLocations.assign(function->arguments.size(), ArgumentLocation::Any);
  }
  RouteEntry* created = entry.get();
  // Declared outside the locked block, so that an entry stored before is destroyed only after the
  // lock is released.
  std::unique_ptr<RouteEntry> replaced;
  {
    std::lock_guard<std::mutex> lock(routesLock_);
    std::unique_ptr<RouteEntry>& slot = routes_[function];
    replaced = std::move(slot);
    slot = std::move(entry);
  }
  return created;
}

std::map<BindingFunctionInfo*, RouteEntry*> ApiRegistry::CopyRouteEntries() const {
  std::map<BindingFunctionInfo*, RouteEntry*> copy;
  std::lock_guard<std::mutex> lock(routesLock_);
  for (const auto& [function, entry] : routes_) copy.emplace(function, entry.get());
  return copy;
}

void ApiRegistry::ClearRouteEntries() {
  while (!routes_.empty()) {
    auto position = routes_.begin();
    BindingFunctionInfo* function = position->first;
    std::unique_ptr<RouteEntry> entry = std::move(position->second);
    entry->binding.reset();
    entry.reset();
    routes_.erase(position);
    // Comes last, since the entry holds a pointer to this record.
    RemoveFunction(function);
  }
}

}  // namespace vek
