// The handlers a module keeps for host events. A host event name is subscribed with one of two
// trampolines, for resource events or for service-proxy replies; the handler stored under the
// name takes the payload type of its trampoline, and is shared so that a delivery in progress
// keeps it alive when the table entry is replaced or removed meanwhile.
#pragma once

#include <functional>
#include <memory>
#include <variant>

#include "plugin_runtime/host_records.h"

namespace vek {

struct PluginResourceEvent;
struct PluginServiceProxyResponse;

using ResourceEventHandler = std::function<void(const PluginResourceEvent& event)>;
using ServiceProxyEventHandler = std::function<void(const PluginServiceProxyResponse& reply)>;

using HostEventHandler = std::variant<ResourceEventHandler, ServiceProxyEventHandler>;
using SharedHostEventHandler = std::shared_ptr<const HostEventHandler>;

// The trampoline handed to the host for resource events. Its context is the module; it holds
// the module's entry lock while it runs.
void OnHostResourceEvent(const HostEventRecord* event);

// The trampoline handed to the host for the service-proxy reply events. Its context is the
// module; it holds the module's entry lock while it runs.
void OnHostServiceProxyEvent(const HostEventRecord* event);

}  // namespace vek
