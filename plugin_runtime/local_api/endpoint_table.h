// Builds the endpoint table handed to the host from a module's ApiRegistry (through
// ApiRegistry::BuildEndpointTable): one endpoint record per route, one type descriptor per
// declared structure or enumeration, one event descriptor per declared event, with their
// sub-records, all inside the registry's DescriptorTables. Texts point into the registry's own
// records; nothing is copied.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "binding/binding_registry.h"
#include "binding/static_type.h"
#include "plugin_runtime/local_api/descriptor_tables.h"
#include "plugin_runtime/local_api/route_entry.h"

namespace vek {

// The six words of the descriptors: functions, types and events with their counts.
struct ApiDescriptor {
  const FunctionDescriptor* functions = nullptr;
  uint32_t functionCount = 0;
  const TypeDescriptor* types = nullptr;
  uint32_t typeCount = 0;
  const EventDescriptor* events = nullptr;
  uint32_t eventCount = 0;
};

// The kind code handed to the host: 1 to 19 unchanged, anything else 0.
uint32_t ToHostTypeKind(BindingTypeKind kind);

// Function, type and event descriptors, in snapshot order.
ApiDescriptor BuildApiDescriptor(DescriptorTables& tables,
                                 const std::vector<BindingFunctionInfo*>& functions,
                                 const std::vector<BindingTypeDescriptor*>& types,
                                 const std::vector<BindingEventInfo*>& events);

// One endpoint record per route, in name order, its head copied from the function descriptor
// of the same name. The endpoint function and context are left for the caller.
void BuildEndpointRecords(DescriptorTables& tables,
                          const std::map<std::string, RouteEntry*>& routes,
                          const FunctionDescriptor* functions, uint32_t functionCount);

}  // namespace vek
