/*
 * Checks what RegisterPluginManagerTypes puts into an ApiRegistry and that a declared type
 * converts in both directions. Types are found by name or by static id, events by name, and an
 * event points to the descriptor of its payload type. Registering a second time must leave the
 * registry as it was. The conversions take the same registry, which supplies the field names and
 * the enumerators.
 */
#include "plugin_runtime/plugin_manager_types.h"

#include <gtest/gtest.h>

#include <string>

#include "binding/native_conversion.h"
#include "plugin_runtime/local_api/api_registry.h"

namespace vek {
namespace {

TEST(PluginManagerTypes, DeclaresTheSevenTypesAndFiveEventsUnderOclient) {
  ApiRegistry registry;
  RegisterPluginManagerTypes(&registry);
  const char* types[] = {"PluginManagerState",        "PluginManagerResource",
                         "PluginResourceEventType",   "PluginResourceEvent",
                         "PluginLcdsEvent",           "PluginLcdsResponse",
                         "PluginServiceProxyResponse"};
  for (const char* name : types) {
    const BindingTypeDescriptor* type = registry.FindTypeByName(name);
    // The descriptor is dereferenced next, so a missing type has to end the test here.
    ASSERT_NE(type, nullptr) << name;
    EXPECT_EQ(type->nameSpace, "oclient") << name;
  }
  EXPECT_EQ(registry.FindTypeByName("PluginManagerState")->isEnum, 1);
  EXPECT_EQ(registry.FindTypeByName("PluginManagerState")->size, 4u);
  // Lookup by id and lookup by name must give the same descriptor object, not two equal ones.
  EXPECT_EQ(registry.FindTypeById(MemberStaticTypeOf<PluginResourceEvent>()),
            registry.FindTypeByName("PluginResourceEvent"));

  const BindingEventInfo* event = registry.FindEvent("OnServiceProxyAsyncEvent");
  ASSERT_NE(event, nullptr);
  // Compares pointers: the event refers to the registered descriptor itself.
  EXPECT_EQ(event->type, registry.FindTypeByName("PluginServiceProxyResponse"));
  EXPECT_EQ(event->nameSpace, "oclient");
  EXPECT_EQ(event->description, "Fired when an async service proxy message is received.");
}

// Unchanged totals are not enough. A repeated declaration could append fields or enumerators to an
// existing type without adding a type, so the sizes of three types are checked as well.
TEST(PluginManagerTypes, DeclaringThemTwiceAddsNothing) {
  ApiRegistry registry;
  RegisterPluginManagerTypes(&registry);
  const size_t types = registry.CopyTypes().size();
  const size_t events = registry.CopyEvents().size();
  RegisterPluginManagerTypes(&registry);
  EXPECT_EQ(registry.CopyTypes().size(), types);
  EXPECT_EQ(registry.CopyEvents().size(), events);
  EXPECT_EQ(registry.FindTypeByName("PluginResourceEvent")->fields.size(), 3u);
  EXPECT_EQ(registry.FindTypeByName("PluginResourceEventType")->enumerators.size(), 3u);
  EXPECT_EQ(registry.FindTypeByName("PluginServiceProxyResponse")->fields.size(), 6u);
}

TEST(PluginManagerTypes, AResourceEventConvertsWithItsTypeByName) {
  ApiRegistry registry;
  RegisterPluginManagerTypes(&registry);
  PluginResourceEvent event;
  event.uri = "/a/b";
  event.eventType = PluginResourceEventType::Update;
  event.data["x"].SetSigned(int64_t{1});

  BindingProperty value;
  ASSERT_TRUE(ToBindingProperty(&registry, value, event));
  EXPECT_EQ(*value.Get("uri").GetString(nullptr), "/a/b");
  // The enum arrives as an enum value with its number, 1 for Update, and not as a plain integer or
  // text.
  ASSERT_EQ(value.Get("eventType").Kind(), BindingPropertyKind::Enum);
  EXPECT_EQ(value.Get("eventType").GetEnum(nullptr)->value, 1);
  EXPECT_EQ(value.Get("data").Get("x").GetSigned(0), 1);

  BindingProperty input;
  input["uri"].SetString("/c");
  // Reading also accepts the enumerator's name as text, which the registry resolves to Delete.
  input["eventType"].SetString("Delete");
  PluginResourceEvent back;
  ASSERT_TRUE(FromBindingProperty(&registry, back, input));
  EXPECT_EQ(back.uri, "/c");
  EXPECT_EQ(back.eventType, PluginResourceEventType::Delete);
  // The input has no "data" key. A missing field keeps its default and does not fail the read.
  EXPECT_TRUE(back.data.IsEmpty());
}

}  // namespace
}  // namespace vek
