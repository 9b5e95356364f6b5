// Service and method names, request payloads as compact JSON, the serialisation failure.
#include "plugin_runtime/service_proxy_wire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "binding/formats/json_reader.h"
#include "binding/type_declaration.h"

namespace vek {

struct ProxyWireRecord {
  std::string name;
  int32_t count = 0;
};
// Has a static id, so it can be named in a message, but no test declares it in a registry.
struct ProxyWireUndeclared {
  int32_t count = 0;
};

template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<ProxyWireRecord> = 0x7E5750B1;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<ProxyWireUndeclared> = 0x7E5750B2;

namespace {

TEST(FormatServiceMethodName, JoinsWithADot) {
  EXPECT_EQ(FormatServiceMethodName("teambuilder-draft", "tbdGameDtoV1"),
            "teambuilder-draft.tbdGameDtoV1");
  // The dot is written even between empty names; nothing is checked or trimmed.
  EXPECT_EQ(FormatServiceMethodName("", ""), ".");
  EXPECT_EQ(FormatServiceMethodName("a%1", "%2b"), "a%1.%2b");  // names are not formats
}

TEST(SerializeServiceProxyPayload, WritesBindingValuesCompactly) {
  BindingRegistry registry;
  auto empty = SerializeServiceProxyPayload(BindingProperty(), &registry);
  ASSERT_TRUE(empty.HasValue());
  // An empty value becomes an empty payload and counts as success.
  EXPECT_EQ(empty.Value(), "");
  BindingResult value = JsonToProperty("{ \"a\" : [1, 2] }");
  auto text = SerializeServiceProxyPayload(static_cast<const BindingProperty&>(value), &registry);
  ASSERT_TRUE(text.HasValue());
  // The spaces of the source text are gone because the value is written anew from its parsed form.
  EXPECT_EQ(text.Value(), "{\"a\":[1,2]}");
}

// A structure is first turned into a BindingProperty through its declaration and then written as
// JSON. The keys come out alphabetically, "count" before "name", although name is declared first.
TEST(SerializeServiceProxyPayload, DeclaredPayloadsGoThroughTheirType) {
  BindingRegistry registry;
  DeclareStructure<ProxyWireRecord>(registry, "ProxyWireRecord")
      .Field("name", &ProxyWireRecord::name)
      .Field("count", &ProxyWireRecord::count);
  auto text = SerializeServiceProxyPayload(ProxyWireRecord{"x", 2}, &registry);
  ASSERT_TRUE(text.HasValue());
  EXPECT_EQ(text.Value(), "{\"count\":2,\"name\":\"x\"}");

  // The registry knows ProxyWireRecord but not this type, so the first step fails and no JSON is
  // written. The message names the C++ type that could not be converted.
  auto failed = SerializeServiceProxyPayload(ProxyWireUndeclared{}, &registry);
  ASSERT_TRUE(failed.IsFailure());
  EXPECT_EQ(std::string(failed.GetFailure().Message()),
            std::string("Failed to convert type ") + StaticType::Name<ProxyWireUndeclared>() +
                " to BindingProperty for serialization");
  EXPECT_EQ(failed.GetFailure().Code(), 0);
}

}  // namespace
}  // namespace vek
