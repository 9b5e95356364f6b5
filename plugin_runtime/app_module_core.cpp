#include "plugin_runtime/app_module_core.h"

#include <utility>

namespace vek {

AppModuleCore::AppModuleCore() : entryLock(std::make_shared<ModuleEntryLock>()) {}

AppModuleCore::~AppModuleCore() = default;

void AppModuleCore::Stop() {
  // Taken out first, so that the table is empty while the host hears of each name.
  std::unordered_map<std::string, SharedHostEventHandler> handlers = std::move(hostEventHandlers);
  hostEventHandlers.clear();
  for (const auto& [name, handler] : handlers) HostUnsubscribe(name.c_str(), hostId);
  handlers.clear();
  {
    std::lock_guard<std::mutex> hold(serviceProxyMutex);
    pendingServiceProxyRequests.clear();
    asyncServiceProxyHandlers.clear();
    arrivedServiceProxyResponses.clear();
  }
  resourceHandlers.clear();
  wildcardResourceHandlers.clear();
}

}  // namespace vek
