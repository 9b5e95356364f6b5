// Resource events of a module: sending them, the reference-counted host subscriptions of
// resource paths, the trampolines through which the host delivers events, and the dispatch of
// a resource event to the handlers of its path.
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "binding/binding_result.h"
#include "binding/member_static_type.h"
#include "binding/native_conversion.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/host_boundary.h"
#include "plugin_runtime/host_conversion_result.h"
#include "plugin_runtime/host_event_handler.h"
#include "plugin_runtime/host_value_conversion.h"
#include "plugin_runtime/json_api_event_name.h"
#include "plugin_runtime/module_entry_lock.h"
#include "plugin_runtime/plugin_manager_types.h"
#include "plugin_runtime/resource_pattern.h"
#include "plugin_runtime/service_proxy_response_reader.h"

namespace vek {

namespace {

// The handler stored under the event's name, or null; shared, so that the handler survives
// its own removal from the table while it runs.
SharedHostEventHandler FindHandler(AppModule& module, const HostEventRecord& event) {
  if (event.name == nullptr) return nullptr;
  auto it = module.hostEventHandlers.find(event.name);
  return it != module.hostEventHandlers.end() ? it->second : nullptr;
}

// The error line of an event whose handling threw; the event itself is dropped.
void LogEventFailure(const HostEventRecord& event, const char* text) {
  HostBoundaryText where;
  snprintf(where.text, sizeof where.text, "Event %s", event.name != nullptr ? event.name : "");
  LogHostBoundaryFailure(where.text, text);
}

// The event's payload read into a declared record; false when either conversion fails.
template <typename Record>
bool ReadPayload(AppModule& module, const HostEventRecord& event, Record& out) {
  HostConversionResult conversion;
  BindingProperty payload;
  const HostValue value = event.payload;
  if (!HostValueToProperty(conversion.record(), payload, &value, kHostResultName)) return false;
  return FromBindingProperty(module.bindingRegistry, out, payload);
}

// A service-proxy event's payload read into its record; as ReadPayload would, without first
// building a binding value of the whole record.
bool ReadServiceProxyPayload(AppModule& module, const HostEventRecord& event,
                             PluginServiceProxyResponse& out) {
  if (module.bindingRegistry == nullptr ||
      module.bindingRegistry->FindTypeById(MemberStaticTypeOf<PluginServiceProxyResponse>()) ==
          nullptr) {
    return false;
  }
  const HostValue value = event.payload;
  return ReadServiceProxyResponse(value, out);
}

// The body of both trampolines: the handler stored under the event's name, when it takes this
// kind of record, gets the payload read into one. An event without such a handler, or whose
// payload does not read, is dropped.
template <typename Handler, typename Record>
void DeliverHostEvent(const HostEventRecord* event,
                      bool (*read)(AppModule&, const HostEventRecord&, Record&)) {
  auto* module = static_cast<AppModule*>(event != nullptr ? event->context : nullptr);
  if (module == nullptr) return;
  ModuleEntryGuard entered(module->entryLock);
  RunAtHostBoundary(
      [&] {
        const SharedHostEventHandler shared = FindHandler(*module, *event);
        const auto* handler = shared != nullptr ? std::get_if<Handler>(shared.get()) : nullptr;
        if (handler == nullptr || !*handler) return;
        Record record;
        if (!read(*module, *event, record)) return;
        (*handler)(record);
      },
      [event](const char* text) { LogEventFailure(*event, text); });
}

// The member of a converted resource event that holds its data.
constexpr char kResourceEventDataField[] = "data";

// Writes data into the "data" entry of the event's host map. Converting the data straight to
// the host value gives what converting it as a member would, without first copying the whole
// tree into the event's binding value.
bool WriteResourceEventData(HostValueResult* conversion, HostValue* event,
                            const BindingProperty& data, const BindingRegistry* registry) {
  if (event->kind != kHostValueMap || event->payload.map.entries == nullptr) return true;
  for (uint32_t i = 0; i < event->payload.map.count; ++i) {
    HostMapEntry& entry = event->payload.map.entries[i];
    if (entry.key == nullptr || strcmp(entry.key, kResourceEventDataField) != 0) continue;
    HostValue value = LoadEntryValue(entry);
    const bool written = PropertyToHostValue(conversion, &value, data, registry);
    StoreEntryValue(entry, value);
    return written;
  }
  return true;
}

}  // namespace

MaybeType<Failure, void> AppModule::SendEvent(const char* eventName,
                                              const PluginResourceEvent& event, uint32_t flags) {
  // The event is converted without its data, which goes into the host value on its own.
  PluginResourceEvent shell;
  shell.uri = event.uri;
  shell.eventType = event.eventType;
  BindingResult converted;
  ToBinding(converted, &shell,
            LookupType(MemberStaticTypeOf<PluginResourceEvent>(), bindingRegistry),
            bindingRegistry);
  if (!converted.Ok()) return Failure(std::string(converted.ErrorText()));

  const std::string name = MakeJsonApiEventName(event.uri);
  HostEventRecord record;
  memset(&record, 0, sizeof record);
  record.name = name.c_str();
  record.flags = flags;
  HostConversionResult conversion;
  if (!PropertyToHostValue(conversion.record(), &record.payload, converted, bindingRegistry) ||
      !WriteResourceEventData(conversion.record(), &record.payload, event.data, bindingRegistry)) {
    FreeHostValue(&record.payload);
    return Failure(conversion.Error());
  }
  SendHostEvent(&record);
  if (eventName != nullptr && name != eventName) {
    record.name = eventName;
    SendHostEvent(&record);
  }
  FreeHostValue(&record.payload);
  return MaybeType<Failure, void>::Success();
}

void AppModule::PublishResourceDeleted(const std::string& path) {
  PluginResourceEvent event;
  event.uri = path;
  event.eventType = PluginResourceEventType::Delete;
  // SendEvent fails only when the event does not convert, and then sends nothing.
  (void)SendEvent(kJsonApiEventName, event, 0);
}

void AppModule::Subscribe(const std::string& path) {
  const std::string name = MakeJsonApiEventName(path);
  uint32_t& count = subscriptionCounts[name];
  if (count != 0) {
    ++count;
    return;
  }
  RegisterHostEventHandler(
      name.c_str(), [this](const PluginResourceEvent& event) { DispatchResourceEvent(event); }, 0);
  // Counted only once the handler is registered: a registration that runs out of memory
  // leaves the path unsubscribed, and the next Subscribe registers it.
  subscriptionCounts[name] = 1;
}

void AppModule::Unsubscribe(const std::string& path) {
  const std::string name = MakeJsonApiEventName(path);
  auto count = subscriptionCounts.find(name);
  if (count == subscriptionCounts.end() || count->second == 0) return;
  if (--count->second != 0) return;
  HostUnsubscribe(name.c_str(), hostId);
  hostEventHandlers.erase(name);
}

void AppModule::RegisterHostEventHandler(const char* eventName, ResourceEventHandler handler,
                                         uint32_t flags) {
  hostEventHandlers[eventName] = std::make_shared<const HostEventHandler>(std::move(handler));
  HostSubscribe(eventName, hostId, &OnHostResourceEvent, static_cast<void*>(this), flags);
}

void OnHostResourceEvent(const HostEventRecord* event) {
  DeliverHostEvent<ResourceEventHandler, PluginResourceEvent>(event,
                                                              ReadPayload<PluginResourceEvent>);
}

void OnHostServiceProxyEvent(const HostEventRecord* event) {
  DeliverHostEvent<ServiceProxyEventHandler, PluginServiceProxyResponse>(event,
                                                                         ReadServiceProxyPayload);
}

void AppModule::DispatchResourceEvent(const PluginResourceEvent& event) {
  const std::string uri =
      !event.uri.empty() && event.uri.front() == '/' ? event.uri : "/" + event.uri;
  // The handlers are copied before any runs: a handler may observe, replace or drop handlers,
  // and may yield to the host, which can change the tables meanwhile.
  std::vector<ResourceEventHandler> matched;
  if (auto exact = resourceHandlers.find(uri); exact != resourceHandlers.end()) {
    matched.push_back(exact->second);
  }
  for (const auto& [pattern, handler] : wildcardResourceHandlers) {
    if (ResourcePatternMatches(pattern, uri)) matched.push_back(handler);
  }
  for (const ResourceEventHandler& handler : matched) {
    if (handler) handler(event);
  }
}

}  // namespace vek
