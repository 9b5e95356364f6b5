// Publishing and observing resources. A module publishes a change of one of its resources as a
// resource event, sent under the path's own event name and under "OnJsonApiEvent"; it observes
// another plugin's resource by path or path pattern, and every change reaches a typed handler.
// Observing an exact path also reads the resource once and delivers it as a Create.
//
//   module.ObserveResource<LoginSession>("/vek-login/v1/session",
//       [](const TypedResourceEvent<LoginSession>& event) { ... });
//   module.SendResourceEvent(PluginResourceEventType::Update, "/vek-x/v1/thing", thing);
//   module.PublishResourceDeleted("/vek-x/v1/thing");
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "binding/binding_property.h"
#include "binding/binding_result.h"
#include "binding/member_static_type.h"
#include "binding/native_conversion.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/outbound_request.h"
#include "plugin_runtime/plugin_manager_types.h"

namespace vek {

// The name under which an observed resource's data is converted.
inline constexpr char kResourceValueName[] = "<value>";

// What an observer's handler receives: the event with its data converted; a default value for
// a Delete.
template <typename T>
struct TypedResourceEvent {
  std::string uri;
  PluginResourceEventType eventType = PluginResourceEventType::Create;
  T value{};
};

namespace resource_detail {

// value through its declared type (a copy for a binding value); false when it cannot be
// converted.
template <typename T>
bool ToResourceData(BindingRegistry* registry, BindingProperty& out, const T& value) {
  if constexpr (std::is_same_v<T, BindingProperty>) {
    out = value;
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    out.SetBool(value);
    return true;
  } else {
    return ToBindingProperty(registry, out, value);
  }
}

// data into out through T's declared type under the name "<value>"; false when T is not
// declared or the data does not convert.
template <typename T>
bool FromResourceData(BindingRegistry* registry, T& out, const BindingProperty& data) {
  if constexpr (std::is_same_v<T, BindingProperty>) {
    out = data;
    return true;
  } else {
    if (registry == nullptr) return false;
    const BindingTypeDescriptor* descriptor = registry->FindTypeById(MemberStaticTypeOf<T>());
    if (descriptor == nullptr) return false;
    BindingResult sink;
    BindingToStructRequired(sink, &out, data, kResourceValueName, descriptor, registry);
    return sink.Ok();
  }
}

}  // namespace resource_detail

template <typename T>
void AppModule::SendResourceEvent(PluginResourceEventType eventType, const std::string& path,
                                  const T& value) {
  PluginResourceEvent event;
  event.uri = path;
  event.eventType = eventType;
  if (!resource_detail::ToResourceData(bindingRegistry, event.data, value)) return;
  // SendEvent fails only when the event does not convert, and then sends nothing, as declared.
  (void)SendEvent(kJsonApiEventName, event, 0);
}

template <typename T>
void AppModule::SendResourceEvent(const std::string& path, const T& value) {
  SendResourceEvent(PluginResourceEventType::Update, path, value);
}

template <typename T>
void AppModule::ObserveResource(const std::string& path,
                                std::function<void(const TypedResourceEvent<T>&)> handler) {
  BindingRegistry* converter = registry;
  ResourceEventHandler adaptor = [converter,
                                  handler = std::move(handler)](const PluginResourceEvent& event) {
    TypedResourceEvent<T> typed;
    typed.uri = event.uri;
    typed.eventType = event.eventType;
    if (event.eventType != PluginResourceEventType::Delete &&
        !resource_detail::FromResourceData(converter, typed.value, event.data)) {
      return;  // data that does not convert is dropped
    }
    handler(typed);
  };
  const bool pattern = path.find('*') != std::string::npos;
  (pattern ? wildcardResourceHandlers : resourceHandlers)[path] = adaptor;
  Subscribe(path);
  if (pattern) return;
  MaybeType<Failure, BindingProperty> current =
      HttpRequestTyped<BindingProperty>(HttpMethod::Get, path);
  if (current.IsFailure()) return;
  PluginResourceEvent created;
  created.uri = path;
  created.eventType = PluginResourceEventType::Create;
  created.data = std::move(current.Value());
  adaptor(created);
}

}  // namespace vek
