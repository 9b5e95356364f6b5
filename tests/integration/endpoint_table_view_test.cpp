// Reading an endpoint table the way the host does, from records laid out in memory here.
#include "host/endpoint_table_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin_runtime/local_api/endpoint_records.h"

namespace vek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Does nothing, because reading a table must not call it; the tests compare its address.
void Endpoint(HostResponse*, const HostRequest*) {}

// A small table: two routes (one with two arguments), a structure, an enumeration, an event.
class EndpointTableViewTest : public ::testing::Test {
 protected:
  // Builds the records by hand. Records of one sort sit side by side in an array and are also
  // chained by their first member, and the last link is null; the reader checks the links against
  // the array order.
  void SetUp() override {
    arguments[0] = {&arguments[1], "id", "", 6, 0, "", 0};
    arguments[1] = {nullptr, "data", "the action", 17, 0, "Action", 1};
    // Locations form a chain of their own, matched to the arguments by position: "id" gets 2 and
    // "data" gets 5.
    locations[0] = {&locations[1], 2};
    locations[1] = {nullptr, 5};
    // Cleared first, so that members not set below are zero or null; the second route relies on
    // this for its arguments, tags and function.
    endpoints[0] = {};
    endpoints[0].next = &endpoints[1];
    endpoints[0].name = "PatchMyPluginV1ActionsById";
    endpoints[0].nameSpace = "";
    endpoints[0].arguments = arguments;
    endpoints[0].locations = locations;
    endpoints[0].argumentCount = 2;
    endpoints[0].resultKind = 13;
    endpoints[0].resultTypeName = "";
    endpoints[0].tags = tags;
    endpoints[0].tagCount = 2;
    endpoints[0].endpoint = &Endpoint;
    // Any distinct address will do here. The test compares the pointer and does not read an
    // EndpointContext through it.
    endpoints[0].context = reinterpret_cast<EndpointContext*>(&contextTarget);
    endpoints[0].path = "/my-plugin/v1/actions/{id}";
    endpoints[0].method = 5;
    endpoints[1] = {};
    endpoints[1].name = "GetMyPluginV1Things";
    endpoints[1].path = "/my-plugin/v1/things";
    endpoints[1].resultTypeName = "";
    endpoints[1].method = 2;
    fields[0] = {&fields[1], "uri", "", 0, 12, 0, "", 0};
    fields[1] = {nullptr, "count", "", 24, 6, 0, "", 1};
    values[0] = {&values[1], "Create", "", 0};
    values[1] = {nullptr, "Delete", "", 2};
    // The count of 2 at the end applies to whichever list the type has: "Action" has fields and no
    // values, "Kind" has values and no fields.
    types[0] = {&types[1], "Action", "oclient", 28, "", nullptr, 0, fields, nullptr, 2};
    types[1] = {nullptr, "Kind", "", 4, "", nullptr, 0, nullptr, values, 2};
    events[0] = {nullptr, "OnThing", "oclient", "Action", "Fired on a thing.", nullptr, 0};
    table = {endpoints, 2, types, 2, events, 1};
  }

  // The records point into these arrays by raw address, so the arrays are members and live as long
  // as the table that refers to them.
  const char* tags[2] = {"Plugins", "Plugin my-plugin"};
  ArgumentDescriptor arguments[2];
  LocationDescriptor locations[2];
  EndpointRecord endpoints[2];
  FieldDescriptor fields[2];
  EnumValueDescriptor values[2];
  TypeDescriptor types[2];
  EventDescriptor events[1];
  EndpointTable table;
  int contextTarget = 0;
};

TEST_F(EndpointTableViewTest, ReadsRoutesTypesAndEvents) {
  const DevEndpointTableView view = ReadEndpointTable(table);
  EXPECT_THAT(view.problems, IsEmpty());
  ASSERT_EQ(view.endpoints.size(), 2u);
  const DevEndpointView* patch = view.FindEndpoint(5, "/my-plugin/v1/actions/{id}");
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(patch->name, "PatchMyPluginV1ActionsById");
  EXPECT_EQ(patch->function, &Endpoint);
  EXPECT_EQ(patch->context, &contextTarget);
  EXPECT_THAT(patch->tags, ElementsAre("Plugins", "Plugin my-plugin"));
  ASSERT_EQ(patch->arguments.size(), 2u);
  EXPECT_EQ(patch->arguments[0].location, 2u);
  EXPECT_EQ(patch->arguments[1].location, 5u);
  EXPECT_EQ(patch->arguments[1].typeName, "Action");
  EXPECT_TRUE(patch->arguments[1].optional);
  EXPECT_EQ(view.FindEndpoint(2, "/my-plugin/v1/actions/{id}"), nullptr);  // by method too

  // Routes come first, then types, then events, each in table order. A namespace is written as a
  // prefix when there is one, hence "oclient::Action" but plain "Kind". Method 5 reads as PATCH
  // and 2 as GET.
  EXPECT_THAT(DescribeEndpointTable(view),
              ElementsAre("route PATCH /my-plugin/v1/actions/{id} -> PatchMyPluginV1ActionsById "
                          "id data",
                          "route GET /my-plugin/v1/things -> GetMyPluginV1Things",
                          "type oclient::Action (28 bytes): uri count",
                          "type Kind (4 bytes): Create=0 Delete=2",
                          "event oclient::OnThing (Action): Fired on a thing."));
}

// Three separate faults are planted in one table, and each must be reported without stopping the
// reading of the rest.
TEST_F(EndpointTableViewTest, ReportsLinksThatDoNotLeadToTheNextRecordAndNullTexts) {
  // This link makes a loop, so a reader that followed links until null would not end; going by the
  // counts does.
  endpoints[1].next = &endpoints[0];  // the last link must be null
  fields[0].next = nullptr;           // the chain ends early
  types[1].name = nullptr;
  const DevEndpointTableView view = ReadEndpointTable(table);
  // The order is that of the table, endpoints before types, and each text names the record by its
  // index within its list.
  EXPECT_THAT(view.problems, ElementsAre("endpoint record 1: the last link is not null",
                                         "type record 0 field record 0: the link does not lead "
                                         "to the next record",
                                         "type record 1 name: null text"));
  EXPECT_EQ(view.types.size(), 2u);  // read by the counts all the same
}

TEST_F(EndpointTableViewTest, ACountWithoutRecordsIsAProblemNotARead) {
  // The count stays 2 while the pointer is null. The expected result is one problem that gives the
  // count, and an empty list.
  table.endpoints = nullptr;
  const DevEndpointTableView view = ReadEndpointTable(table);
  EXPECT_THAT(view.endpoints, IsEmpty());
  EXPECT_THAT(view.problems, ElementsAre("endpoint: 2 records at null"));
}

}  // namespace
}  // namespace vek
