// Reply payloads into binding values, raw replies and declared structures, with the one
// failure message for invalid JSON, empty payloads of structures and values of the wrong shape.
#include "plugin_runtime/service_proxy_payload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "binding/type_declaration.h"

namespace vek {

// A structure with one text and one number field, so that a payload can fail by the type of a
// single field.
struct ProxyTestRecord {
  std::string name;
  int32_t count = 0;
};

// Gives the type a static id of its own. The specialisation has to stand in the template's
// namespace and before the first use, hence outside the unnamed namespace below.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<ProxyTestRecord> = 0x7E5750A1;

namespace {

// The defaults let a test name just the payload when method and status do not matter.
PluginServiceProxyResponse Reply(std::string payload, std::string methodName = "m",
                                 std::string status = "200") {
  PluginServiceProxyResponse reply;
  reply.serviceName = "svc";
  reply.methodName = std::move(methodName);
  reply.payload = std::move(payload);
  reply.status = std::move(status);
  return reply;
}

// The payload is quoted unescaped and R supplies the type name, so the same bad text gives
// different messages for BindingProperty and ProxyTestRecord.
template <typename R>
std::string ExpectedFailure(const std::string& payload) {
  return "Failed to deserialize response payload \"" + payload + "\" to a " + StaticType::Name<R>();
}

class ServiceProxyPayloadTest : public ::testing::Test {
 protected:
  // Conversion to ProxyTestRecord depends on this declaration: it ties the JSON keys to the
  // members.
  void SetUp() override {
    DeclareStructure<ProxyTestRecord>(registry, "ProxyTestRecord")
        .Field("name", &ProxyTestRecord::name)
        .Field("count", &ProxyTestRecord::count);
  }

  BindingRegistry registry;
};

TEST_F(ServiceProxyPayloadTest, ReadsBindingValues) {
  auto result = ConvertServiceProxyPayload<BindingProperty>(Reply("{\"a\":[1,2]}"), &registry);
  ASSERT_TRUE(result.HasValue());
  // The expected value is parsed from the same text, so the test compares whole trees instead of
  // walking them.
  BindingResult expected = JsonToProperty("{\"a\":[1,2]}");
  EXPECT_EQ(result.Value(), static_cast<const BindingProperty&>(expected));
}

// Empty text and pure whitespace both count as no value. That is a valid BindingProperty, and a
// valid raw reply with an empty payload, but a structure has no object to read its fields from.
// The failure quotes the whitespace as it came.
TEST_F(ServiceProxyPayloadTest, BlankPayloadsAreEmptyValuesButFailStructures) {
  for (const char* payload : {"", "  \n\t"}) {
    auto value = ConvertServiceProxyPayload<BindingProperty>(Reply(payload), &registry);
    ASSERT_TRUE(value.HasValue()) << payload;
    EXPECT_TRUE(value.Value().IsEmpty()) << payload;

    auto raw = ConvertServiceProxyPayload<ServiceProxyRawResponse>(Reply(payload), &registry);
    ASSERT_TRUE(raw.HasValue()) << payload;
    EXPECT_TRUE(raw.Value().payload.IsEmpty());

    auto record = ConvertServiceProxyPayload<ProxyTestRecord>(Reply(payload), &registry);
    ASSERT_TRUE(record.IsFailure()) << payload;
    EXPECT_STREQ(record.GetFailure().Message(), ExpectedFailure<ProxyTestRecord>(payload).c_str());
  }
}

TEST_F(ServiceProxyPayloadTest, InvalidJsonFailsForEveryType) {
  const std::string payload = "not json {";
  auto value = ConvertServiceProxyPayload<BindingProperty>(Reply(payload), &registry);
  ASSERT_TRUE(value.IsFailure());
  EXPECT_STREQ(value.GetFailure().Message(), ExpectedFailure<BindingProperty>(payload).c_str());
  // The failure carries no code of its own, so callers have the message and the fields to go by.
  EXPECT_EQ(value.GetFailure().Code(), 0);

  // The raw form passes the value's failure on unchanged.
  auto raw = ConvertServiceProxyPayload<ServiceProxyRawResponse>(Reply(payload), &registry);
  ASSERT_TRUE(raw.IsFailure());
  // The type named is BindingProperty and not ServiceProxyRawResponse, because the raw form
  // converts its payload as a binding value first.
  EXPECT_STREQ(raw.GetFailure().Message(), ExpectedFailure<BindingProperty>(payload).c_str());

  auto record = ConvertServiceProxyPayload<ProxyTestRecord>(Reply(payload), &registry);
  ASSERT_TRUE(record.IsFailure());
  EXPECT_STREQ(record.GetFailure().Message(), ExpectedFailure<ProxyTestRecord>(payload).c_str());
  EXPECT_EQ(record.GetFailure().Fields().size(), 2u);  // payload and type
}

// A status of "500" or an empty one still gives a successful conversion. Whoever uses the raw form
// has to look at the status itself.
TEST_F(ServiceProxyPayloadTest, RawRepliesCopyMethodAndStatusUnjudged) {
  for (const char* status : {"", "500", "OK"}) {
    auto raw =
        ConvertServiceProxyPayload<ServiceProxyRawResponse>(Reply("[1]", "", status), &registry);
    ASSERT_TRUE(raw.HasValue());
    EXPECT_EQ(raw.Value().methodName, "");
    EXPECT_EQ(raw.Value().status, status);
    // "[1]" is an array of one element, which shows that the payload was parsed and not kept as
    // text.
    EXPECT_EQ(raw.Value().payload.Size(), 1u);
  }
}

TEST_F(ServiceProxyPayloadTest, DeclaredStructuresReadTheirFields) {
  // "extra" matches no declared field and is ignored, so a service may add keys without breaking
  // the read.
  auto record = ConvertServiceProxyPayload<ProxyTestRecord>(
      Reply("{\"name\":\"x\",\"count\":3,\"extra\":true}"), &registry);
  ASSERT_TRUE(record.HasValue());
  EXPECT_EQ(record.Value().name, "x");
  EXPECT_EQ(record.Value().count, 3);
}

// These payloads are valid JSON, so parsing succeeds and the structure's conversion fails: an
// array, a text where count needs a number, and a bare number. The caller cannot tell this from a
// syntax error by the message.
TEST_F(ServiceProxyPayloadTest, WrongShapesGiveTheSameMessageAsInvalidJson) {
  for (const char* payload : {"[1,2]", "{\"count\":\"many\"}", "7"}) {
    auto record = ConvertServiceProxyPayload<ProxyTestRecord>(Reply(payload), &registry);
    ASSERT_TRUE(record.IsFailure()) << payload;
    EXPECT_STREQ(record.GetFailure().Message(), ExpectedFailure<ProxyTestRecord>(payload).c_str());
  }
  // An undeclared type cannot be read either.
  BindingRegistry empty;
  // "{}" is a proper JSON object, so the failure comes from the missing declaration and not from
  // the text.
  auto record = ConvertServiceProxyPayload<ProxyTestRecord>(Reply("{}"), &empty);
  EXPECT_TRUE(record.IsFailure());
}

}  // namespace
}  // namespace vek
