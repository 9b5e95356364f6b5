/*
 * Checks the table of endpoint, type and event records that BuildEndpointTable fills from a
 * registry. The fixture registers the plugin manager types, the test types and four routes, builds
 * one table over poisoned memory, and lets the tests look records up by name. Walk checks that the
 * next links and the array positions agree, so a test may then follow either. Names, texts and
 * contexts are compared with what the registry holds, and some by address, so the registry has to
 * live as long as the table. Other tests use small registries of their own, and the last one
 * checks the mapping of type kinds alone.
 */
#include "plugin_runtime/local_api/endpoint_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_runtime/local_api/api_registry.h"
#include "plugin_runtime/local_api/endpoint_request.h"
#include "plugin_runtime/local_api/route_declaration.h"
#include "plugin_runtime/plugin_manager_types.h"
#include "tests/plugin_runtime/local_api/test_api.h"

namespace vek {
namespace {

using test_api::Module;

// The records of an array in link order; each must also sit at its index (the stride is the
// record size), and the walk must end after count records.
template <typename Record>
std::vector<const Record*> Walk(const Record* first, uint32_t count) {
  std::vector<const Record*> records;
  // The bound is <= rather than < so that a list that is too long yields count + 1 records and
  // fails the size check below. With a count of 2 the walk stops after at most 3 records, so even
  // links that form a cycle cannot hang the test.
  for (const Record* at = first; at != nullptr && records.size() <= count; at = at->next) {
    EXPECT_EQ(at, first + records.size()) << "record " << records.size() << " out of place";
    records.push_back(at);
  }
  EXPECT_EQ(records.size(), count);
  // An empty array has to be exported as a null pointer, not as a pointer to no records.
  if (count == 0) {
    EXPECT_EQ(first, nullptr);
  }
  return records;
}

// A field of a packed record, read by value: the test macros take references, and a
// reference to a packed field may be misaligned.
template <typename T>
T V(T value) {
  return value;
}

// A text field of a packed record, read by value (a reference to it may be misaligned).
std::string Copy(const char* text) {
  return text;
}

// Copies the texts so that tests compare contents instead of addresses. With a count of 0 the
// pointer is not read, so it may be null.
std::vector<std::string> Texts(const char* const* texts, uint32_t count) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < count; ++i) out.emplace_back(texts[i]);
  return out;
}

class EndpointTableTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so no test sees a registry or table
  // changed by another. Types and routes go in first because the table is built once, at the end,
  // from what the registry then holds.
  EndpointTableTest() {
    RegisterPluginManagerTypes(&registry_);
    test_api::DeclareTypes(registry_);
    const RouteContext context{&registry_, &tags_};
    // The routes are added as Patch, Get, Post, Delete, which is not their name order, so the
    // order of the exported records shows that the table sorts them.
    AddRoute<HttpMethod::Patch>(context, "/t/v1/actions/{id}",
                                MakeMemberRouteHandler(&module_, &Module::Patch))
        .AddPathArgument("id")
        .AddBodyArgument("data");
    AddRoute<HttpMethod::Get>(context, "/t/v1/items",
                              MakeMemberRouteHandler(&module_, &Module::ListItems));
    AddRoute<HttpMethod::Post>(context, "/t/v1/reset",
                               MakeMemberRouteHandler(&module_, &Module::Reset));
    // The trailing slash is deliberate input: the record is expected to show the path "/t/v1".
    AddRoute<HttpMethod::Delete>(context, "/t/v1/",
                                 MakeMemberRouteHandler(&module_, &Module::Drop));
    memset(&table_, 0xA5, sizeof table_);  // every word must be written
    registry_.BuildEndpointTable(&table_);
  }

  // Walks the list anew on each call, so every lookup also repeats the checks of links and
  // positions.
  std::vector<const EndpointRecord*> Endpoints() {
    return Walk(table_.endpoints, table_.endpointCount);
  }
  // ADD_FAILURE records the failure but does not end the test, so a caller gets null back and has
  // to stop with ASSERT_NE before it reads the record.
  const EndpointRecord* FindEndpoint(const std::string& name) {
    for (const EndpointRecord* record : Endpoints()) {
      if (name == record->name) return record;
    }
    ADD_FAILURE() << "no endpoint " << name;
    return nullptr;
  }
  // Compares by content and returns the first match. As with endpoints, a missing name is recorded
  // as a failure and gives null.
  const TypeDescriptor* FindType(const std::string& name) {
    for (const TypeDescriptor* record :
         Walk(static_cast<const TypeDescriptor*>(table_.typeDescriptors), table_.typeCount)) {
      if (name == record->name) return record;
    }
    ADD_FAILURE() << "no type " << name;
    return nullptr;
  }
  const EventDescriptor* FindEvent(const std::string& name) {
    for (const EventDescriptor* record :
         Walk(static_cast<const EventDescriptor*>(table_.eventDescriptors), table_.eventCount)) {
      if (name == record->name) return record;
    }
    ADD_FAILURE() << "no event " << name;
    return nullptr;
  }

  // Records in table_ point into this object, for example at function names and contexts, so both
  // are kept together in the fixture.
  ApiRegistry registry_;
  // Handed to the routes through the RouteContext and expected back, in this order, in an
  // endpoint's tags.
  std::vector<std::string> tags_ = {"Plugins", "Plugin test"};
  Module module_;
  EndpointTable table_;
};

TEST_F(EndpointTableTest, ListsOneRecordPerRouteAndEveryTypeAndEvent) {
  EXPECT_EQ(table_.endpointCount, 4u);
  // These counts include builtin entries that the fixture did not add, so they are compared with
  // the registry's own lists instead of fixed numbers.
  EXPECT_EQ(table_.typeCount, registry_.CopyTypes().size());
  EXPECT_EQ(table_.eventCount, registry_.CopyEvents().size());
  // The endpoint records follow in name order.
  std::vector<std::string> names;
  for (const EndpointRecord* record : Endpoints()) names.push_back(Copy(record->name));
  // A name is the method followed by the path segments, each with a capital first letter, and a
  // path argument adds "By" and its name. So Patch with "/t/v1/actions/{id}" gives Patch + T + V1
  // + Actions + ById.
  EXPECT_EQ(names, (std::vector<std::string>{"DeleteTV1", "GetTV1Items", "PatchTV1ActionsById",
                                             "PostTV1Reset"}));
}

TEST_F(EndpointTableTest, ARouteWithAPathAndABodyArgumentShowsEveryField) {
  const EndpointRecord* record = FindEndpoint("PatchTV1ActionsById");
  ASSERT_NE(record, nullptr);
  BindingFunctionInfo* function = registry_.FindFunction("PatchTV1ActionsById");
  RouteEntry* entry = registry_.FindRouteEntry(function);

  EXPECT_EQ(V(record->reserved), 0u);
  // Taken by reference because the next check compares addresses: the record has to point at the
  // registry's own context, not at a copy.
  const EndpointContext& context = registry_.EndpointContexts().at("PatchTV1ActionsById");
  EXPECT_EQ(V(record->context), &context);
  EXPECT_EQ(context.registry, &registry_);
  EXPECT_EQ(context.entry, entry);
  EXPECT_EQ(V(record->name), function->name.c_str());  // texts point into the registry
  EXPECT_STREQ(record->nameSpace, "");
  EXPECT_EQ(V(record->resultKind), 13u);  // object
  EXPECT_EQ(V(record->resultElementKind), 0u);
  EXPECT_STREQ(record->resultTypeName, "");
  EXPECT_STREQ(record->description, "");
  EXPECT_STREQ(record->help, "");
  EXPECT_EQ(V(record->threadSafe), 0);
  EXPECT_STREQ(record->asyncResultTypeName, "");
  EXPECT_EQ(Texts(record->tags, record->tagCount), tags_);

  // ASSERT is used for sizes because the lines after it index the array, which would read past the
  // end if records were missing.
  ASSERT_EQ(V(record->argumentCount), 2u);
  const std::vector<const ArgumentDescriptor*> arguments =
      Walk(record->arguments, record->argumentCount);
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_STREQ(arguments[0]->name, "id");
  EXPECT_STREQ(arguments[0]->description, "");
  EXPECT_EQ(V(arguments[0]->kind), 6u);  // int32
  EXPECT_EQ(V(arguments[0]->elementKind), 0u);
  EXPECT_STREQ(arguments[0]->typeName, "");
  EXPECT_EQ(V(arguments[0]->optional), 0);
  EXPECT_STREQ(arguments[1]->name, "data");
  EXPECT_EQ(V(arguments[1]->kind), 17u);  // struct
  EXPECT_STREQ(arguments[1]->typeName, "TestAction");

  // The same function is expected for the other routes too, so the record's context is what tells
  // it which route to serve.
  EXPECT_EQ(V(record->endpoint), &OnHostEndpointRequest);
  // Locations run parallel to the arguments and have no count of their own, so argumentCount
  // bounds both arrays: locations[0] belongs to "id" and locations[1] to "data".
  const std::vector<const LocationDescriptor*> locations =
      Walk(record->locations, record->argumentCount);
  ASSERT_EQ(locations.size(), 2u);
  // The argument taken from the path is exported as 2 and the one taken from the body as 5.
  EXPECT_EQ(V(locations[0]->location), 2u);
  EXPECT_EQ(V(locations[1]->location), 5u);
  EXPECT_STREQ(record->path, "/t/v1/actions/{id}");
  EXPECT_EQ(V(record->method), 5u);
  EXPECT_EQ(V(record->routeFlag), 0);
  // A route that has no string lists gets a null pointer and a zero count, the pair that Walk
  // expects of an empty array.
  EXPECT_EQ(V(record->stringLists), nullptr);
  EXPECT_EQ(V(record->stringListCount), 0u);
  EXPECT_STREQ(record->customMethod, "");
}

TEST_F(EndpointTableTest, ResultsShowTheirKindsAndTypeNames) {
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t elementKind;
    const char* typeName;
    uint32_t method;
    const char* path;
  };
  // The first row is a list of structures: kind 15 says list, element kind 17 says structure, and
  // the type name is that of the element, TestItem. The last row has no result kind, and its path
  // has lost the trailing slash it was registered with.
  const Case cases[] = {
      {"GetTV1Items", 15, 17, "TestItem", 2, "/t/v1/items"},
      {"PostTV1Reset", 13, 0, "", 6, "/t/v1/reset"},
      {"DeleteTV1", 0, 0, "", 1, "/t/v1"},
  };
  for (const Case& c : cases) {
    const EndpointRecord* record = FindEndpoint(c.name);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(V(record->resultKind), c.kind) << c.name;
    EXPECT_EQ(V(record->resultElementKind), c.elementKind) << c.name;
    EXPECT_STREQ(record->resultTypeName, c.typeName) << c.name;
    EXPECT_EQ(V(record->method), c.method) << c.name;
    EXPECT_STREQ(record->path, c.path) << c.name;
    // None of these routes takes arguments, so both parallel arrays have to be null.
    EXPECT_EQ(V(record->argumentCount), 0u) << c.name;
    EXPECT_EQ(V(record->arguments), nullptr) << c.name;
    EXPECT_EQ(V(record->locations), nullptr) << c.name;
    EXPECT_EQ(V(record->endpoint), &OnHostEndpointRequest);
    EXPECT_EQ(V(record->context), &registry_.EndpointContexts().at(c.name));
  }
  // There is one context for each of the four routes, keyed by function name.
  EXPECT_EQ(registry_.EndpointContexts().size(), 4u);
}

TEST_F(EndpointTableTest, StructuresListTheirFieldsInDeclarationOrder) {
  const TypeDescriptor* item = FindType("TestItem");
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(item->nameSpace, "");
  EXPECT_EQ(V(item->size), sizeof(test_api::Item));
  EXPECT_STREQ(item->description, "");
  EXPECT_EQ(V(item->tagCount), 0u);
  // Fields and enumeration values share the single count, so a structure leaves the values null
  // and an enumeration leaves the fields null.
  EXPECT_EQ(V(item->enumValues), nullptr);
  const std::vector<const FieldDescriptor*> fields = Walk(item->fields, item->count);
  ASSERT_EQ(fields.size(), 3u);
  struct Expected {
    const char* name;
    const char* description;
    size_t offset;
    uint32_t kind;
    const char* typeName;
  };
  // Offsets come from offsetof, so the expectations follow the compiler's own padding. Only
  // "colour" has a type name, since kind 16 refers to another listed type while the other two
  // kinds stand for themselves.
  const Expected expected[] = {
      {"id", "", offsetof(test_api::Item, id), 6, ""},
      {"label", "The label", offsetof(test_api::Item, label), 12, ""},
      {"colour", "", offsetof(test_api::Item, colour), 16, "TestColour"},
  };
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(fields[i]->name, expected[i].name);
    EXPECT_STREQ(fields[i]->description, expected[i].description);
    EXPECT_EQ(V(fields[i]->offset), expected[i].offset);
    EXPECT_EQ(V(fields[i]->kind), expected[i].kind) << expected[i].name;
    EXPECT_EQ(V(fields[i]->elementKind), 0u);
    EXPECT_STREQ(fields[i]->typeName, expected[i].typeName);
    EXPECT_EQ(V(fields[i]->optional), 0);
  }

  const TypeDescriptor* action = FindType("TestAction");
  ASSERT_NE(action, nullptr);
  const std::vector<const FieldDescriptor*> actionFields = Walk(action->fields, action->count);
  ASSERT_EQ(actionFields.size(), 2u);
  EXPECT_EQ(V(actionFields[0]->kind), 8u);  // int64
  // For a list field the type name describes the element, so kind 15 with element kind 17 and
  // "TestItem" reads as a list of TestItem.
  EXPECT_EQ(V(actionFields[1]->kind), 15u);
  EXPECT_EQ(V(actionFields[1]->elementKind), 17u);
  EXPECT_STREQ(actionFields[1]->typeName, "TestItem");
}

TEST_F(EndpointTableTest, EnumerationsListTheirValuesByNameAndEmptyStructuresNothing) {
  const TypeDescriptor* colour = FindType("TestColour");
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(V(colour->fields), nullptr);
  EXPECT_EQ(V(colour->size), 4u);
  const std::vector<const EnumValueDescriptor*> values = Walk(colour->enumValues, colour->count);
  ASSERT_EQ(values.size(), 3u);
  // The order is by name, not by number: sorted by number, Green with -1 would come before Blue
  // with 0. The negative value also shows that the sign survives the export.
  const char* names[] = {"Blue", "Green", "Red"};
  const int32_t numbers[] = {0, -1, 5};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(values[i]->name, names[i]);
    EXPECT_STREQ(values[i]->description, "");
    EXPECT_EQ(V(values[i]->value), numbers[i]);
  }

  // A type with neither fields nor values leaves both arrays null, so the null pointer alone does
  // not tell a structure from an enumeration.
  const TypeDescriptor* nothing = FindType("TestNothing");
  ASSERT_NE(nothing, nullptr);
  EXPECT_EQ(V(nothing->fields), nullptr);
  EXPECT_EQ(V(nothing->enumValues), nullptr);
  EXPECT_EQ(V(nothing->count), 0u);
}

TEST_F(EndpointTableTest, ThePluginManagerTypesAndEventsAreListed) {
  struct TypeCase {
    const char* name;
    std::vector<std::string> members;  // fields, or values in name order
  };
  // Structures keep the order of declaration, while enumerations are sorted. PluginResourceEvent
  // therefore starts with "uri", although "data" would be first by name.
  const TypeCase types[] = {
      {"PluginManagerState", {"NotReady", "PluginsInitialized"}},
      {"PluginManagerResource", {"state"}},
      {"PluginResourceEventType", {"Create", "Delete", "Update"}},
      {"PluginResourceEvent", {"uri", "eventType", "data"}},
      {"PluginLcdsEvent", {"clientId", "subtopic", "typeName", "body"}},
      {"PluginLcdsResponse", {"typeName", "body"}},
      {"PluginServiceProxyResponse",
       {"uuid", "serviceName", "methodName", "payload", "status", "error"}},
  };
  for (const TypeCase& c : types) {
    const TypeDescriptor* type = FindType(c.name);
    ASSERT_NE(type, nullptr) << c.name;
    EXPECT_STREQ(type->nameSpace, "oclient") << c.name;
    std::vector<std::string> members;
    // Every type in this list has members, so null fields can only mean an enumeration here.
    if (type->fields != nullptr) {
      for (const FieldDescriptor* field : Walk(type->fields, type->count)) {
        members.push_back(Copy(field->name));
      }
    } else {
      for (const EnumValueDescriptor* value : Walk(type->enumValues, type->count)) {
        members.push_back(Copy(value->name));
      }
    }
    EXPECT_EQ(members, c.members) << c.name;
  }
  // The loop above has already asserted that this type exists and walked its fields, so it can be
  // read without a null check and indexed directly.
  const FieldDescriptor* eventFields = FindType("PluginResourceEvent")->fields;
  EXPECT_EQ(V(eventFields[0].kind), 12u);
  EXPECT_EQ(V(eventFields[1].kind), 16u);
  EXPECT_STREQ(eventFields[1].typeName, "PluginResourceEventType");
  EXPECT_EQ(V(eventFields[2].kind), 13u);

  struct EventCase {
    const char* name;
    const char* typeName;
    const char* description;
  };
  const EventCase events[] = {
      {"OnJsonApiEvent", "PluginResourceEvent", "Fired when a resource is changed."},
      {"OnLcdsEvent", "PluginLcdsEvent",
       "Fired when a message is received over the LCDS connection."},
      {"OnServiceProxyUuidEvent", "PluginServiceProxyResponse",
       "Fired when a uuid-based service proxy message is received."},
      {"OnServiceProxyMethodEvent", "PluginServiceProxyResponse",
       "Fired when a method-based service proxy message is received."},
      {"OnServiceProxyAsyncEvent", "PluginServiceProxyResponse",
       "Fired when an async service proxy message is received."},
  };
  for (const EventCase& c : events) {
    const EventDescriptor* event = FindEvent(c.name);
    ASSERT_NE(event, nullptr) << c.name;
    EXPECT_STREQ(event->nameSpace, "oclient");
    EXPECT_STREQ(event->typeName, c.typeName);
    EXPECT_STREQ(event->description, c.description);
    EXPECT_EQ(V(event->tagCount), 0u);
  }
  // This event is not one of the five above. It carries the "$builtin" tag, whereas those have no
  // tags.
  const EventDescriptor* builtin = FindEvent("OnCallback");
  ASSERT_NE(builtin, nullptr);
  EXPECT_EQ(Texts(builtin->tags, builtin->tagCount), std::vector<std::string>{"$builtin"});
  EXPECT_STREQ(builtin->typeName, "BindingCallbackEvent");
}

TEST_F(EndpointTableTest, TheEndpointFunctionDispatchesToItsRoute) {
  const EndpointRecord* record = FindEndpoint("GetTV1Items");
  ASSERT_NE(record, nullptr);
  HostRequest request{};
  request.method = 2;
  // The context belongs to the items route but the path does not match it, so the function has to
  // answer with an error instead of calling the handler.
  request.path = "/t/v1/other";
  request.endpointContext = record->context;
  HostResponse response{};
  record->endpoint(&response, &request);
  EXPECT_STREQ(response.error, "Invalid function");
  EXPECT_EQ(V(response.ownsError), 1);
  EXPECT_EQ(V(response.status), 404u);
  EXPECT_EQ(V(response.contentType), nullptr);
  EXPECT_EQ(V(response.release), &ResetHostResponse);
  // The same response is used for the next call, so what it owns, here the error text, is released
  // first.
  response.release(&response);

  request.path = "/t/v1/items";
  record->endpoint(&response, &request);
  // The second call has to leave no trace of the earlier error in the reused response.
  EXPECT_EQ(V(response.error), nullptr);
  EXPECT_EQ(V(response.result.kind), static_cast<uint32_t>(kHostValueArray));
  EXPECT_EQ(V(response.release), &ResetHostResponse);
  response.release(&response);
}

TEST(EndpointTable, CodesOutsideTheirRangesAreExportedAsZeroAndStringListsAsGiven) {
  ApiRegistry registry;
  // The function gets three arguments but no names or types for them, which the end of this test
  // relies on.
  BindingFunctionInfo* function = registry.RegisterFunction("Odd", 3, false);
  RouteEntry* entry = registry.CreateRouteEntry(function);
  // Method 9 lies outside the exported codes and has to become 0, not pass through.
  entry->method = static_cast<HttpMethod>(9);
  // The three locations cover three cases: 3 is kept although it is written as a bare number, 6 is
  // out of range and becomes 0, and Query becomes 1.
  entry->argumentLocations = {static_cast<ArgumentLocation>(3), static_cast<ArgumentLocation>(6),
                              ArgumentLocation::Query};
  entry->routeFlag = 1;
  entry->customMethod = "SEARCH";
  // The empty list in the middle has to keep its own record, otherwise {"c"} would move from index
  // 2 to index 1.
  entry->routeStringLists = {{"a", "b"}, {}, {"c"}};
  EndpointTable table;
  registry.BuildEndpointTable(&table);

  ASSERT_EQ(table.endpointCount, 1u);
  const EndpointRecord& record = table.endpoints[0];
  // With a single route the first record is also the last, so its link ends the list.
  EXPECT_EQ(V(record.next), nullptr);
  EXPECT_EQ(V(record.method), 0u);
  const std::vector<const LocationDescriptor*> locations = Walk(record.locations, 3);
  ASSERT_EQ(locations.size(), 3u);
  EXPECT_EQ(V(locations[0]->location), 3u);  // passed through
  EXPECT_EQ(V(locations[1]->location), 0u);
  EXPECT_EQ(V(locations[2]->location), 1u);
  EXPECT_EQ(V(record.routeFlag), 1);
  EXPECT_STREQ(record.customMethod, "SEARCH");
  EXPECT_STREQ(record.path, "");
  const std::vector<const StringListDescriptor*> lists =
      Walk(record.stringLists, record.stringListCount);
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(Texts(lists[0]->texts, lists[0]->count), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(V(lists[1]->count), 0u);
  EXPECT_EQ(Texts(lists[2]->texts, lists[2]->count), std::vector<std::string>{"c"});
  // A function without a name or types still has only empty texts.
  ASSERT_EQ(V(record.argumentCount), 3u);
  for (const ArgumentDescriptor* argument : Walk(record.arguments, 3)) {
    EXPECT_STREQ(argument->name, "");
    EXPECT_EQ(V(argument->kind), 0u);
    EXPECT_STREQ(argument->typeName, "");
  }
}

TEST(EndpointTable, ARegistryWithoutRoutesStillListsItsTypesAndEvents) {
  ApiRegistry registry;
  RegisterPluginManagerTypes(&registry);
  EndpointTable table;
  // The poison makes a field that is left unwritten show up as a wrong value, which matters most
  // for the null pointer and zero count expected below.
  memset(&table, 0xA5, sizeof table);
  registry.BuildEndpointTable(&table);
  EXPECT_EQ(table.endpoints, nullptr);
  EXPECT_EQ(table.endpointCount, 0u);
  // Six builtin and nine help types, seven of the plugin manager; "OnCallback" and five more.
  EXPECT_EQ(table.typeCount, 22u);
  EXPECT_EQ(table.eventCount, 6u);
  // The returned records are dropped because the calls are made for the checks inside Walk.
  Walk(static_cast<const TypeDescriptor*>(table.typeDescriptors), table.typeCount);
  Walk(static_cast<const EventDescriptor*>(table.eventDescriptors), table.eventCount);
}

TEST(ToHostTypeKind, PassesTheKnownKindsThrough) {
  // Runs past the last known kind on purpose: 19 has to stay 19, while 20 to 24 have to become 0.
  for (uint32_t kind = 0; kind < 25; ++kind) {
    EXPECT_EQ(ToHostTypeKind(static_cast<BindingTypeKind>(kind)), kind <= 19 ? kind : 0u);
  }
  // The largest 32-bit value guards against a signed comparison, where it would count as -1 and
  // pass a test for at most 19.
  EXPECT_EQ(ToHostTypeKind(static_cast<BindingTypeKind>(0xFFFFFFFF)), 0u);
}

}  // namespace
}  // namespace vek
