// The memory behind the endpoint table: thirteen arrays of packed records and text-pointer
// arrays, kept inside the module's ApiRegistry so that everything handed to the host stays
// valid until the module is deleted. Filled once; resizing an array afterwards would leave the
// host's pointers dangling.
#pragma once

#include <vector>

#include "plugin_runtime/local_api/endpoint_records.h"

namespace vek {

struct DescriptorTables {
  std::vector<FunctionDescriptor> functions;
  std::vector<TypeDescriptor> types;
  std::vector<EventDescriptor> events;
  std::vector<std::vector<ArgumentDescriptor>> functionArguments;  // per function
  std::vector<std::vector<FieldDescriptor>> typeFields;            // per type
  std::vector<std::vector<EnumValueDescriptor>> typeEnumValues;    // per type
  std::vector<std::vector<const char*>> functionTags;              // per function
  std::vector<std::vector<const char*>> typeTags;                  // per type
  std::vector<std::vector<const char*>> eventTags;                 // per event
  std::vector<EndpointRecord> endpoints;
  std::vector<std::vector<LocationDescriptor>> endpointLocations;      // per endpoint
  std::vector<std::vector<StringListDescriptor>> endpointStringLists;  // per endpoint
  std::vector<std::vector<const char*>> stringListTexts;  // per string list of all endpoints
};

}  // namespace vek
