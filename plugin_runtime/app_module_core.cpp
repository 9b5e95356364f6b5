#include "plugin_runtime/app_module_core.h"

#include <utility>

#include "plugin_runtime/service_proxy_wire.h"

namespace vek {

PluginServiceProxyResponse FinalizingServiceProxyReply() {
  PluginServiceProxyResponse reply;
  reply.error = kServiceProxyFinalizing;
  return reply;
}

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
    // Completions only set a promise or post a timer, as they do inside the matching.
    std::unordered_map<std::string, ServiceProxyEventHandler> pending =
        std::move(pendingServiceProxyRequests);
    pendingServiceProxyRequests.clear();
    const PluginServiceProxyResponse finalizingReply = FinalizingServiceProxyReply();
    for (auto& [key, completion] : pending) {
      if (completion) completion(finalizingReply);
    }
    asyncServiceProxyHandlers.clear();
    arrivedServiceProxyResponses.clear();
    serviceProxyErrorKeys.clear();
  }
  resourceHandlers.clear();
  wildcardResourceHandlers.clear();
}

}  // namespace vek
