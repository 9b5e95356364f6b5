// The framework's shared types and events that every plugin declares before its own API,
// under the namespace "oclient": the plugin manager's state, the resource event with its
// event type, the messages of the legacy message connection and the service-proxy reply.
// Declaring them into a registry that holds them already adds nothing.
#pragma once

#include <cstdint>
#include <string>

#include "binding/binding_property.h"
#include "binding/member_static_type.h"

namespace vek {

class ApiRegistry;

inline constexpr char kPluginManagerNamespace[] = "oclient";

// The events every plugin declares.
inline constexpr char kJsonApiEventName[] = "OnJsonApiEvent";
inline constexpr char kLcdsEventName[] = "OnLcdsEvent";
inline constexpr char kServiceProxyUuidEventName[] = "OnServiceProxyUuidEvent";
inline constexpr char kServiceProxyMethodEventName[] = "OnServiceProxyMethodEvent";
inline constexpr char kServiceProxyAsyncEventName[] = "OnServiceProxyAsyncEvent";

enum class PluginManagerState : int32_t {
  NotReady = 0,
  PluginsInitialized = 1,
};

enum class PluginResourceEventType : int32_t {
  Create = 0,
  Update = 1,
  Delete = 2,
};

struct PluginManagerResource {
  PluginManagerState state = PluginManagerState::NotReady;
};

// A change of a resource; data is empty for Delete.
struct PluginResourceEvent {
  std::string uri;
  PluginResourceEventType eventType = PluginResourceEventType::Create;
  BindingProperty data;
};

struct PluginLcdsEvent {
  std::string clientId;
  std::string subtopic;
  std::string typeName;
  BindingProperty body;
};

struct PluginLcdsResponse {
  std::string typeName;
  BindingProperty body;
};

// A service-proxy reply; payload is JSON text.
struct PluginServiceProxyResponse {
  std::string uuid;
  std::string serviceName;
  std::string methodName;
  std::string payload;
  std::string status;
  std::string error;
};

// The plugin manager's types have no row in the plugin's type table; their ids are fixed here.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<PluginManagerState> = 0xE4C1709A;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<PluginResourceEventType> = 0x3F6A92C5;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<PluginManagerResource> = 0x6E0B3A51;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<PluginResourceEvent> = 0x2C94D7E2;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<PluginLcdsEvent> = 0x91F2C64B;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<PluginLcdsResponse> = 0xB07E15D9;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<PluginServiceProxyResponse> = 0x5A3D8C17;

// Declares the seven types (types that exist keep their fields and values) and the five
// events, all under kPluginManagerNamespace.
void RegisterPluginManagerTypes(ApiRegistry* registry);

}  // namespace vek
