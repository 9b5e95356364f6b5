/*
 * Checks the JSON text written for a binding value in the compact and the indented style, and for
 * a value that holds nothing.
 */
#include "plugin_runtime/serialize_binding_property.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

// Keys come out in alphabetical order although "b" is set first, so the text does not depend on
// the order of insertion. The pretty form indents by four spaces and ends without a newline.
TEST(SerializeBindingProperty, WritesCompactOrPrettyJson) {
  BindingProperty value;
  value["b"].SetUnsigned(1);
  value["a"].SetString("x");
  const MaybeType<Failure, std::string> compact =
      SerializeBindingProperty(value, nullptr, kJsonCompact);
  ASSERT_TRUE(compact.HasValue());
  EXPECT_EQ(compact.Value(), R"({"a":"x","b":1})");
  const MaybeType<Failure, std::string> pretty =
      SerializeBindingProperty(value, nullptr, kJsonPretty);
  ASSERT_TRUE(pretty.HasValue());
  EXPECT_EQ(pretty.Value(), "{\n    \"a\": \"x\",\n    \"b\": 1\n}");
}

// Nothing to write counts as success and gives neither "null" nor "{}".
TEST(SerializeBindingProperty, AnEmptyValueIsTheEmptyText) {
  const MaybeType<Failure, std::string> text =
      SerializeBindingProperty(BindingProperty(), nullptr, kJsonCompact);
  ASSERT_TRUE(text.HasValue());
  EXPECT_EQ(text.Value(), "");
}

}  // namespace
}  // namespace vek
