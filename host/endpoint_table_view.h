// The endpoint table as a host sees it: read straight from the plugin's records into plain
// values (routes with their arguments, types with their fields or values, events), walked by
// the counts in the table header, with every link checked against the record that follows.
// For tests to look routes up and for the command-line program to print.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_runtime/host_records.h"

namespace vek {

struct DevArgumentView {
  std::string name;
  std::string description;
  uint32_t kind = 0;
  uint32_t elementKind = 0;
  std::string typeName;
  bool optional = false;
  uint32_t location = 0;  // the ArgumentLocation code of the route's argument
};

struct DevEndpointView {
  std::string name;  // the route function's name
  uint32_t method = 0;
  std::string path;
  std::vector<DevArgumentView> arguments;
  uint32_t resultKind = 0;
  uint32_t resultElementKind = 0;
  std::string resultTypeName;
  std::vector<std::string> tags;
  HostEndpointFunction function = nullptr;
  void* context = nullptr;  // the endpoint context to hand back with every call
};

struct DevFieldView {
  std::string name;
  uint32_t offset = 0;
  uint32_t kind = 0;
  uint32_t elementKind = 0;
  std::string typeName;
  bool optional = false;
};

struct DevEnumValueView {
  std::string name;
  int32_t value = 0;
};

struct DevTypeView {
  std::string name;
  std::string nameSpace;
  uint32_t size = 0;
  std::string description;
  std::vector<DevFieldView> fields;
  std::vector<DevEnumValueView> values;
};

struct DevEventView {
  std::string name;
  std::string nameSpace;
  std::string typeName;
  std::string description;
};

struct DevEndpointTableView {
  std::vector<DevEndpointView> endpoints;
  std::vector<DevTypeView> types;
  std::vector<DevEventView> events;
  // What does not hold together: a link that does not lead to the next record, a null text,
  // a count without records.
  std::vector<std::string> problems;

  const DevEndpointView* FindEndpoint(uint32_t method, const std::string& path) const;
  const DevTypeView* FindType(const std::string& name) const;
  const DevEventView* FindEvent(const std::string& name) const;
};

DevEndpointTableView ReadEndpointTable(const EndpointTable& table);

// The name of a descriptor's kind code: "bool", "int8", ... "string", "vector", "enum",
// "struct", "map"; "" for 0 and unknown codes.
const char* DevTypeKindName(uint32_t kind);
// A declared type as a person writes it: "int64", "string", "vector of string",
// "struct VekLobbyTeamBuilderLobby", "enum ...Position (TOP, JUNGLE)" (the values when the table
// has the enumeration), "map of int32".
std::string DescribeTypeRef(const DevEndpointTableView& view, uint32_t kind, uint32_t elementKind,
                            const std::string& typeName);
// The members of a struct type of the table, one line each: "name: kind" with " (optional)"
// where it may be left out; empty for a name the table has no fields for.
std::vector<std::string> DescribeTypeMembers(const DevEndpointTableView& view,
                                             const std::string& typeName);

// Readable lines, one per route, type and event:
//   "route GET /my-plugin/v1/things -> GetMyPluginV1Things"
//   "type oclient::PluginResourceEventType (4 bytes): Create=0 Delete=2 Update=1"
//   "type oclient::PluginResourceEvent (32 bytes): uri eventType data"
//   "event oclient::OnJsonApiEvent (PluginResourceEvent): Fired when a resource is changed."
std::vector<std::string> DescribeEndpointTable(const DevEndpointTableView& view);

}  // namespace vek
