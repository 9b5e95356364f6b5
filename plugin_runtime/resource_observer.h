// The base of every module: what it needs to observe the resources of other plugins, the
// handlers for exact resource paths and for path patterns, and the two subscription
// operations, which do nothing at this level.
#pragma once

#include <string>
#include <unordered_map>

#include "plugin_runtime/host_event_handler.h"

namespace vek {

class AppModule;
class BindingRegistry;

class ResourceObserver {
 public:
  ResourceObserver() = default;
  ResourceObserver(const ResourceObserver&) = delete;
  ResourceObserver& operator=(const ResourceObserver&) = delete;

  // Virtual slots 0 and 1, then the destructor: the module's subscriptions to the host event
  // of a resource path.
  virtual void Subscribe(const std::string& path) {}
  virtual void Unsubscribe(const std::string& path) {}
  virtual ~ResourceObserver() = default;

  // Converts observed resources; the module's binding registry, set at connect (not owned).
  BindingRegistry* registry = nullptr;
  // Exact resource path -> handler.
  std::unordered_map<std::string, ResourceEventHandler> resourceHandlers;
  // Path pattern (containing '*') -> handler.
  std::unordered_map<std::string, ResourceEventHandler> wildcardResourceHandlers;
  // The owning module, set at connect (not owned).
  AppModule* module = nullptr;
};

}  // namespace vek
