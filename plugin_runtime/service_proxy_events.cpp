// The subscription of the service-proxy reply events (their trampoline is in module_events.cpp).
#include <utility>

#include "plugin_runtime/app_module.h"
#include "plugin_runtime/host_event_handler.h"

namespace vek {

int32_t AppModule::RegisterHostServiceProxyHandler(const char* eventName,
                                                   ServiceProxyEventHandler handler,
                                                   uint32_t flags) {
  hostEventHandlers[eventName] = std::make_shared<const HostEventHandler>(std::move(handler));
  return HostSubscribe(eventName, hostId, &OnHostServiceProxyEvent, static_cast<void*>(this),
                       flags);
}

void AppModule::HandleServiceProxyUuidEvent(const PluginServiceProxyResponse&) {}

void AppModule::HandleServiceProxyMethodEvent(const PluginServiceProxyResponse&) {}

void AppModule::HandleServiceProxyAsyncEvent(const PluginServiceProxyResponse&) {}

}  // namespace vek
