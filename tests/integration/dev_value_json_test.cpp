// The development host's JSON text: texts that are not well-formed UTF-8, as a plugin may echo
// them, are written with each stray byte escaped, so that a transcript line is always valid.
#include "host/dev_value_json.h"

#include <gtest/gtest.h>

#include <string>

namespace vek {
namespace {

TEST(DevValueJson, EscapesEachByteThatIsNotWellFormedUtf8) {
  struct Case {
    const char* text;
    const char* json;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"\xFF", R"("\u00FF")"},
      {"a\x80z", R"("a\u0080z")"},                  // a lone continuation byte
      {"\xE2\x82", R"("\u00E2\u0082")"},            // a sequence cut short
      {"\xC0\xAF", R"("\u00C0\u00AF")"},            // an overlong form
      {"\xED\xA0\x80", R"("\u00ED\u00A0\u0080")"},  // a surrogate
      {"\xF4\x90\x80\x80", R"("\u00F4\u0090\u0080\u0080")"},  // past U+10FFFF
      {"\"\n\xFE\\", R"("\"\n\u00FE\\")"},  // JSON's own escapes around it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DevValueToJson(DevValue::String(c.text)), c.json) << c.text;
  }
}

TEST(DevValueJson, EscapesMemberNamesAsWell) {
  const DevValue value =
      DevValue::MakeMap({{"ok\xFF", DevValue::String("x")}, {"next", DevValue::Unsigned(1)}});
  const std::string json = DevValueToJson(value);
  EXPECT_EQ(json, R"({"ok\u00FF":"x","next":1})");
  std::string error;
  const std::optional<DevValue> back = DevValueFromJson(json, &error);
  ASSERT_TRUE(back.has_value()) << error;
  ASSERT_NE(back->Find("ok\xC3\xBF"), nullptr);  // read back as U+00FF
}

}  // namespace
}  // namespace vek
