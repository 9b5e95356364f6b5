/*
 * Describes the framework's shared types to a plugin's registry, then the events that carry them.
 * Each type declaration yields a builder whose descriptor is put under the shared namespace and,
 * for event payloads, handed on to DeclareEvent. The order is bottom up: an enumeration comes
 * before the structure with a field of that type, and payload structures come before their events.
 */
#include "plugin_runtime/plugin_manager_types.h"

#include "binding/binding_registry.h"
#include "binding/type_declaration.h"
#include "plugin_runtime/local_api/api_registry.h"

namespace vek {
namespace {

// Accepts a null descriptor, so a declaration that yielded none is passed over instead of being
// dereferenced.
void SetNamespace(BindingTypeDescriptor* descriptor) {
  if (descriptor != nullptr) descriptor->nameSpace = kPluginManagerNamespace;
}

void DeclareEvent(ApiRegistry& registry, const char* name, BindingTypeDescriptor* payload,
                  const char* description) {
  BindingEventBuilder event = GetOrCreateEvent(registry, name, payload);
  event.SetDescription(description);
  // Event() may be null, and then there is nothing to put under the namespace.
  if (event.Event() != nullptr) event.Event()->nameSpace = kPluginManagerNamespace;
}

}  // namespace

// The registry must not be null: it is dereferenced at once, before the first declaration.
void RegisterPluginManagerTypes(ApiRegistry* registry) {
  ApiRegistry& api = *registry;

  auto state = DeclareEnumeration<PluginManagerState>(api, "PluginManagerState");
  state.Value("NotReady", PluginManagerState::NotReady)
      .Value("PluginsInitialized", PluginManagerState::PluginsInitialized);
  SetNamespace(state.Descriptor());

  auto resource = DeclareStructure<PluginManagerResource>(api, "PluginManagerResource");
  resource.Field("state", &PluginManagerResource::state);
  SetNamespace(resource.Descriptor());

  auto eventType = DeclareEnumeration<PluginResourceEventType>(api, "PluginResourceEventType");
  eventType.Value("Create", PluginResourceEventType::Create)
      .Value("Update", PluginResourceEventType::Update)
      .Value("Delete", PluginResourceEventType::Delete);
  SetNamespace(eventType.Descriptor());

  auto resourceEvent = DeclareStructure<PluginResourceEvent>(api, "PluginResourceEvent");
  // data is itself a binding value, so one event type can carry resources of different types;
  // eventType relies on the enumeration declared just above.
  resourceEvent.Field("uri", &PluginResourceEvent::uri)
      .Field("eventType", &PluginResourceEvent::eventType)
      .Field("data", &PluginResourceEvent::data);
  SetNamespace(resourceEvent.Descriptor());

  auto lcdsEvent = DeclareStructure<PluginLcdsEvent>(api, "PluginLcdsEvent");
  lcdsEvent.Field("clientId", &PluginLcdsEvent::clientId)
      .Field("subtopic", &PluginLcdsEvent::subtopic)
      .Field("typeName", &PluginLcdsEvent::typeName)
      .Field("body", &PluginLcdsEvent::body);
  SetNamespace(lcdsEvent.Descriptor());

  // None of the events below carries this type; it is declared so that the registry knows it.
  auto lcdsResponse = DeclareStructure<PluginLcdsResponse>(api, "PluginLcdsResponse");
  lcdsResponse.Field("typeName", &PluginLcdsResponse::typeName)
      .Field("body", &PluginLcdsResponse::body);
  SetNamespace(lcdsResponse.Descriptor());

  // One descriptor serves the three service-proxy events below, so a field added here appears in
  // the payload of all three.
  auto proxyResponse =
      DeclareStructure<PluginServiceProxyResponse>(api, "PluginServiceProxyResponse");
  proxyResponse.Field("uuid", &PluginServiceProxyResponse::uuid)
      .Field("serviceName", &PluginServiceProxyResponse::serviceName)
      .Field("methodName", &PluginServiceProxyResponse::methodName)
      .Field("payload", &PluginServiceProxyResponse::payload)
      .Field("status", &PluginServiceProxyResponse::status)
      .Field("error", &PluginServiceProxyResponse::error);
  SetNamespace(proxyResponse.Descriptor());

  DeclareEvent(api, kJsonApiEventName, resourceEvent.Descriptor(),
               "Fired when a resource is changed.");
  DeclareEvent(api, kLcdsEventName, lcdsEvent.Descriptor(),
               "Fired when a message is received over the LCDS connection.");
  DeclareEvent(api, kServiceProxyUuidEventName, proxyResponse.Descriptor(),
               "Fired when a uuid-based service proxy message is received.");
  DeclareEvent(api, kServiceProxyMethodEventName, proxyResponse.Descriptor(),
               "Fired when a method-based service proxy message is received.");
  DeclareEvent(api, kServiceProxyAsyncEventName, proxyResponse.Descriptor(),
               "Fired when an async service proxy message is received.");
}

}  // namespace vek
