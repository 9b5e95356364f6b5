/*
 * Turns the registry's functions, types, events and routes into flat linked records and points the
 * host's EndpointTable at them. ApiRegistry::BuildEndpointTable takes snapshots, has the function,
 * type and event descriptors built, then one endpoint record per route that starts as a copy of
 * its function's descriptor, and last gives the records their callback and context. The steps
 * share the registry's descriptorTables_. An array is filled before it is linked, because the
 * links are addresses inside it. The texts are borrowed, so the registry's records must outlive
 * the table and keep their strings unchanged.
 */
#include "plugin_runtime/local_api/endpoint_table.h"

#include <cstring>

#include "plugin_runtime/local_api/api_registry.h"
#include "plugin_runtime/local_api/endpoint_request.h"

namespace vek {
namespace {

// Stands in for an absent text; being static, it stays valid as long as the module is loaded.
const char kNoText[] = "";

// The declared type where it is set, otherwise the deduced one.
const TypeRef& ExportedType(const TypeRef& deduced, const TypeRef& declared) {
  // Hands back a reference to one of its arguments, so the result lives only as long as the
  // argument or field record it came from.
  return declared.IsSet() ? declared : deduced;
}

// The descriptor's name for structures, enumerations, vectors and maps that have one.
const char* TypeNameOf(const TypeRef& type) {
  // For the other kinds the name is "" even when a descriptor is set.
  switch (type.kind) {
    case BindingTypeKind::Struct:
    case BindingTypeKind::Enum:
    case BindingTypeKind::Vector:
    case BindingTypeKind::Map:
      return type.descriptor != nullptr ? type.descriptor->name.c_str() : kNoText;
    default:
      return kNoText;
  }
}

// Gives the host null instead of whatever data() returns for an empty vector. The pointer holds
// until the vector is resized or reassigned.
template <typename T>
T* FirstOrNull(std::vector<T>& records) {
  return records.empty() ? nullptr : records.data();
}

// Each record points at the next one of its array; the last at nothing.
template <typename Record>
void LinkRecords(std::vector<Record>& records) {
  // Writing the bound as i + 1 < size keeps an empty array out of the loop; size - 1 would wrap
  // around to a huge number. With three records, 0 links to 1, 1 to 2, and record 2 gets null
  // below.
  for (size_t i = 0; i + 1 < records.size(); ++i) records[i].next = &records[i + 1];
  if (!records.empty()) records.back().next = nullptr;
}

// Stores pointers into the given strings, so the caller must pass a list that outlives the tables,
// never a temporary.
void CollectTags(std::vector<const char*>& out, const std::vector<std::string>& tags) {
  out.clear();
  out.reserve(tags.size());
  for (const std::string& tag : tags) out.push_back(tag.c_str());
}

// Fills one descriptor per function, at the same index as in the snapshot, with its arguments and
// tags in the parallel arrays functionArguments and functionTags.
void BuildFunctionDescriptors(DescriptorTables& tables,
                              const std::vector<BindingFunctionInfo*>& functions) {
  const size_t count = functions.size();
  // The outer arrays get their full size before any address is taken, so the references and
  // pointers made in the loop stay good. The value-initialized records also leave reserved and
  // context at 0.
  tables.functions.assign(count, FunctionDescriptor{});
  tables.functionArguments.assign(count, {});
  tables.functionTags.assign(count, {});
  for (size_t i = 0; i < count; ++i) {
    const BindingFunctionInfo& function = *functions[i];

    std::vector<ArgumentDescriptor>& arguments = tables.functionArguments[i];
    arguments.assign(function.arguments.size(), ArgumentDescriptor{});
    for (size_t a = 0; a < arguments.size(); ++a) {
      const BindingArgumentInfo& argument = function.arguments[a];
      const TypeRef& type = ExportedType(argument.type, argument.declared);
      ArgumentDescriptor& record = arguments[a];
      record.name = argument.name.c_str();
      record.description = argument.description.c_str();
      record.kind = ToHostTypeKind(type.kind);
      record.elementKind = ToHostTypeKind(type.elementKind);
      record.typeName = TypeNameOf(type);
      record.optional = argument.optional;
    }
    LinkRecords(arguments);
    CollectTags(tables.functionTags[i], function.tags);

    FunctionDescriptor& record = tables.functions[i];
    record.name = function.name.c_str();
    record.nameSpace = function.nameSpace.c_str();
    record.arguments = FirstOrNull(arguments);
    record.argumentCount = static_cast<uint32_t>(arguments.size());
    // The result has a single type, whereas arguments and fields choose between a declared and a
    // deduced one.
    record.resultKind = ToHostTypeKind(function.returnType.kind);
    record.resultElementKind = ToHostTypeKind(function.returnType.elementKind);
    record.resultTypeName = TypeNameOf(function.returnType);
    record.description = function.description.c_str();
    record.help = function.help.c_str();
    record.threadSafe = function.threadSafe;
    // An asynchronous function whose result type has no name also gets "", so an empty text does
    // not prove that a function is synchronous.
    record.asyncResultTypeName = function.async != 0 ? TypeNameOf(function.returnType) : kNoText;
    record.tags = FirstOrNull(tables.functionTags[i]);
    record.tagCount = static_cast<uint32_t>(tables.functionTags[i].size());
  }
  LinkRecords(tables.functions);
}

// Works like BuildFunctionDescriptors, with fields and enumeration values as the sub-records. Both
// arrays are built for every type, but the descriptor exposes just one of them.
void BuildTypeDescriptors(DescriptorTables& tables,
                          const std::vector<BindingTypeDescriptor*>& types) {
  const size_t count = types.size();
  tables.types.assign(count, TypeDescriptor{});
  tables.typeFields.assign(count, {});
  tables.typeEnumValues.assign(count, {});
  tables.typeTags.assign(count, {});
  for (size_t i = 0; i < count; ++i) {
    const BindingTypeDescriptor& type = *types[i];

    std::vector<FieldDescriptor>& fields = tables.typeFields[i];
    fields.assign(type.fields.size(), FieldDescriptor{});
    for (size_t f = 0; f < fields.size(); ++f) {
      const BindingFieldInfo& field = type.fields[f];
      const TypeRef& fieldType = ExportedType(field.type, field.declared);
      FieldDescriptor& record = fields[f];
      record.name = field.name.c_str();
      record.description = field.description.c_str();
      record.offset = field.offset;
      record.kind = ToHostTypeKind(fieldType.kind);
      record.elementKind = ToHostTypeKind(fieldType.elementKind);
      record.typeName = TypeNameOf(fieldType);
      record.optional = field.optional;
    }
    LinkRecords(fields);

    // In the order of the name-keyed value table.
    std::vector<EnumValueDescriptor>& values = tables.typeEnumValues[i];
    // The array is still empty here, unlike the presized ones above, and grows by push_back; links
    // are made only after the last push, when no element can move any more.
    values.reserve(type.enumerators.size());
    for (const auto& [name, enumerator] : type.enumerators) {
      EnumValueDescriptor record{};
      record.name = enumerator.name.c_str();
      record.description = enumerator.description.c_str();
      record.value = enumerator.value;
      values.push_back(record);
    }
    LinkRecords(values);
    CollectTags(tables.typeTags[i], type.tags);

    TypeDescriptor& record = tables.types[i];
    record.name = type.name.c_str();
    record.nameSpace = type.nameSpace.c_str();
    record.size = type.size;
    record.description = type.description.c_str();
    record.tags = FirstOrNull(tables.typeTags[i]);
    record.tagCount = static_cast<uint32_t>(tables.typeTags[i].size());
    // Fields win, and count belongs to whichever array is set. A type with 3 fields and 2
    // enumerators reports count 3 and a null enumValues; one with no fields and 2 enumerators
    // reports count 2 and null fields. With neither, both pointers are null and count is 0.
    if (!fields.empty()) {
      record.fields = fields.data();
      record.count = static_cast<uint32_t>(fields.size());
    } else {
      record.enumValues = FirstOrNull(values);
      record.count = static_cast<uint32_t>(values.size());
    }
  }
  LinkRecords(tables.types);
}

void BuildEventDescriptors(DescriptorTables& tables, const std::vector<BindingEventInfo*>& events) {
  const size_t count = events.size();
  tables.events.assign(count, EventDescriptor{});
  tables.eventTags.assign(count, {});
  for (size_t i = 0; i < count; ++i) {
    const BindingEventInfo& event = *events[i];
    CollectTags(tables.eventTags[i], event.tags);
    EventDescriptor& record = tables.events[i];
    record.name = event.name.c_str();
    record.nameSpace = event.nameSpace.c_str();
    // Takes the payload type's name whatever its kind; an event without a payload type gets "".
    record.typeName = event.type != nullptr ? event.type->name.c_str() : kNoText;
    record.description = event.description.c_str();
    record.tags = FirstOrNull(tables.eventTags[i]);
    record.tagCount = static_cast<uint32_t>(tables.eventTags[i].size());
  }
  LinkRecords(tables.events);
}

// Searches linearly and returns the first match, or null. A null array is fine with a count of 0.
const FunctionDescriptor* FindFunctionDescriptor(const FunctionDescriptor* functions,
                                                 uint32_t count, const std::string& name) {
  for (uint32_t i = 0; i < count; ++i) {
    const char* candidate = functions[i].name;
    // Comparing lengths first keeps "get" from matching "getAll" and bounds the memcmp.
    if (candidate != nullptr && std::strlen(candidate) == name.size() &&
        std::memcmp(candidate, name.data(), name.size()) == 0) {
      return &functions[i];
    }
  }
  return nullptr;
}

// A negative code turns into a very large unsigned one, so the range check sends it to 0 as well.
// ToHostMethod and ToHostTypeKind work the same way with their own upper limits.
uint32_t ToHostLocation(ArgumentLocation location) {
  const auto code = static_cast<uint32_t>(location);
  return code >= 1 && code <= 5 ? code : 0;
}

uint32_t ToHostMethod(HttpMethod method) {
  const auto code = static_cast<uint32_t>(method);
  return code >= 1 && code <= 8 ? code : 0;
}

}  // namespace

uint32_t ToHostTypeKind(BindingTypeKind kind) {
  const auto code = static_cast<uint32_t>(kind);
  return code >= 1 && code <= 19 ? code : 0;
}

// The three builders fill separate arrays and can run in any order. The returned pointers lead
// into tables and go stale if it is built again.
ApiDescriptor BuildApiDescriptor(DescriptorTables& tables,
                                 const std::vector<BindingFunctionInfo*>& functions,
                                 const std::vector<BindingTypeDescriptor*>& types,
                                 const std::vector<BindingEventInfo*>& events) {
  BuildFunctionDescriptors(tables, functions);
  BuildTypeDescriptors(tables, types);
  BuildEventDescriptors(tables, events);
  ApiDescriptor descriptor;
  descriptor.functions = FirstOrNull(tables.functions);
  descriptor.functionCount = static_cast<uint32_t>(tables.functions.size());
  descriptor.types = FirstOrNull(tables.types);
  descriptor.typeCount = static_cast<uint32_t>(tables.types.size());
  descriptor.events = FirstOrNull(tables.events);
  descriptor.eventCount = static_cast<uint32_t>(tables.events.size());
  return descriptor;
}

// Needs the finished function descriptors, so BuildApiDescriptor has to run first on the same
// tables.
void BuildEndpointRecords(DescriptorTables& tables,
                          const std::map<std::string, RouteEntry*>& routes,
                          const FunctionDescriptor* functions, uint32_t functionCount) {
  const size_t count = routes.size();
  size_t stringListCount = 0;
  // The string lists of all routes share one array, so they are counted in advance. textArray then
  // runs on across routes: if the first has 2 lists, the second route's lists start at index 2.
  // The lists must not change between the two passes.
  for (const auto& [name, entry] : routes) stringListCount += entry->routeStringLists.size();
  tables.endpoints.assign(count, EndpointRecord{});
  tables.endpointLocations.assign(count, {});
  tables.endpointStringLists.assign(count, {});
  tables.stringListTexts.assign(stringListCount, {});

  size_t i = 0;
  size_t textArray = 0;
  for (const auto& [name, entry] : routes) {
    EndpointRecord& record = tables.endpoints[i];
    const FunctionDescriptor* function = FindFunctionDescriptor(functions, functionCount, name);
    if (function != nullptr) {
      // Copies the 61 or 101 bytes of the head. The argument and tag pointers come along, so both
      // records share the same sub-arrays.
      std::memcpy(static_cast<void*>(&record), function, sizeof *function);
    } else {
      // Not reached while every route's function is in the registry; the texts stay valid.
      record.name = entry->function != nullptr ? entry->function->name.c_str() : kNoText;
      record.nameSpace = record.resultTypeName = record.description = record.help =
          record.asyncResultTypeName = kNoText;
    }

    // One location per argument the host sees, so it never reads past the array.
    std::vector<LocationDescriptor>& locations = tables.endpointLocations[i];
    // The descriptor's count decides, which is why the head is copied first. With 3 arguments and
    // 2 known locations the third record gets 0; with 3 arguments and 4 locations the fourth is
    // dropped. Without a descriptor the route's own number is used.
    const size_t locationCount =
        function != nullptr ? record.argumentCount : entry->argumentLocations.size();
    locations.assign(locationCount, LocationDescriptor{});
    for (size_t a = 0; a < locationCount; ++a) {
      locations[a].location =
          a < entry->argumentLocations.size() ? ToHostLocation(entry->argumentLocations[a]) : 0;
    }
    LinkRecords(locations);

    std::vector<StringListDescriptor>& lists = tables.endpointStringLists[i];
    lists.assign(entry->routeStringLists.size(), StringListDescriptor{});
    for (size_t l = 0; l < lists.size(); ++l) {
      std::vector<const char*>& texts = tables.stringListTexts[textArray++];
      CollectTags(texts, entry->routeStringLists[l]);
      lists[l].texts = FirstOrNull(texts);
      lists[l].count = static_cast<uint32_t>(texts.size());
    }
    LinkRecords(lists);

    // The copied head brought a link into the function array; it is dropped here, and the
    // endpoints are linked to each other after the loop.
    record.next = nullptr;
    record.locations = FirstOrNull(locations);
    record.path = entry->path.c_str();
    record.method = ToHostMethod(entry->method);
    record.routeFlag = entry->routeFlag;
    record.stringLists = FirstOrNull(lists);
    record.stringListCount = static_cast<uint32_t>(lists.size());
    record.customMethod = entry->customMethod.c_str();
    ++i;
  }
  LinkRecords(tables.endpoints);
}

// Runs the whole build and leaves the caller's table pointing into this registry.
void ApiRegistry::BuildEndpointTable(EndpointTable* table) {
  std::map<std::string, RouteEntry*> routes;
  for (const auto& [function, entry] : CopyRouteEntries()) {
    // Entries without a function are skipped. For functions of the same name, emplace keeps the
    // entry met first, so a name yields one endpoint record.
    if (function != nullptr) routes.emplace(function->name, entry);
  }
  // These vectors are local, but they hold pointers to the registry's records, so the texts taken
  // from them remain valid after the return.
  const std::vector<BindingFunctionInfo*> functions = CopyFunctions();
  const std::vector<BindingTypeDescriptor*> types = CopyTypes();
  const std::vector<BindingEventInfo*> events = CopyEvents();

  const ApiDescriptor api = BuildApiDescriptor(descriptorTables_, functions, types, events);
  BuildEndpointRecords(descriptorTables_, routes, api.functions, api.functionCount);

  std::vector<EndpointRecord>& endpoints = descriptorTables_.endpoints;
  // Clears whatever the caller's table held, so a field not set below reads as 0.
  std::memset(static_cast<void*>(table), 0, sizeof *table);
  table->endpoints = FirstOrNull(endpoints);
  table->endpointCount = static_cast<uint32_t>(endpoints.size());
  table->typeDescriptors = api.types;
  table->typeCount = api.typeCount;
  table->eventDescriptors = api.events;
  table->eventCount = api.eventCount;

  endpointContexts_.reserve(endpoints.size());
  for (EndpointRecord& record : endpoints) {
    const std::string name = record.name;
    // The record keeps this element's address, so the stored contexts must not move or be erased
    // while the host can still call the endpoint.
    EndpointContext& context = endpointContexts_[name];
    auto route = routes.find(name);
    context.registry = this;
    // A record copied from a descriptor has its route's key as its name, so the lookup finds it; a
    // name that is no key leaves the entry null.
    context.entry = route != routes.end() ? route->second : nullptr;
    // Every record gets the same function; only the context tells the routes apart.
    record.endpoint = &OnHostEndpointRequest;
    record.context = &context;
  }
}

}  // namespace vek
