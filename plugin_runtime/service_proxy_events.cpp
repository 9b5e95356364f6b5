// The subscription of the service-proxy reply events and their trampoline.
#include <utility>

#include "plugin_runtime/app_module.h"
#include "plugin_runtime/host_event_handler.h"
#include "plugin_runtime/module_entry_lock.h"

namespace vek {

int32_t AppModule::RegisterHostServiceProxyHandler(const char* eventName,
                                                   ServiceProxyEventHandler handler,
                                                   uint32_t flags) {
  hostEventHandlers[eventName] = std::make_shared<const HostEventHandler>(std::move(handler));
  return HostSubscribe(eventName, hostId, &OnHostServiceProxyEvent, static_cast<void*>(this),
                       flags);
}

void OnHostServiceProxyEvent(const HostEventRecord* event) {
  auto* module = static_cast<AppModule*>(event != nullptr ? event->context : nullptr);
  if (module == nullptr) return;
  ModuleEntryGuard entry(module->entryLock);
  // Replies are not converted yet: the event is dropped.
}

void AppModule::HandleServiceProxyUuidEvent(const PluginServiceProxyResponse&) {}

void AppModule::HandleServiceProxyMethodEvent(const PluginServiceProxyResponse&) {}

void AppModule::HandleServiceProxyAsyncEvent(const PluginServiceProxyResponse&) {}

}  // namespace vek
