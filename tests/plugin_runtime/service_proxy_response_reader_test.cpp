/*
 * Checks that ReadServiceProxyResponse, which fills the record straight from a host value, gives
 * the same answer as the general route. That route turns the host value into a BindingProperty and
 * then applies the declared structure's conversion. Each case says whether reading should succeed;
 * both routes are held to that, and after a success the six fields must be equal. The host values
 * built here borrow their memory, so the texts, entries and arrays behind them must outlive the
 * calls.
 */
#include "plugin_runtime/service_proxy_response_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "binding/native_conversion.h"
#include "format_log/allocator_hooks.h"
#include "plugin_runtime/host_value_conversion.h"
#include "plugin_runtime/local_api/api_registry.h"

namespace vek {
namespace {

// Borrows the text without copying it. A null pointer is allowed and gets length 0.
HostValue Text(const char* text) {
  HostValue value{};
  value.kind = kHostValueBorrowedString;
  value.payload.string = HostTextPayload{text, text != nullptr ? uint32_t(strlen(text)) : 0u};
  return value;
}

HostValue Number(int64_t number) {
  HostValue value{};
  value.kind = kHostValueSigned;
  value.payload.signedValue = number;
  return value;
}

// The payload stays zero, so an array or map made here has no elements. It also builds kinds that
// do not exist, such as 99.
HostValue OfKind(uint32_t kind) {
  HostValue value{};
  value.kind = kind;
  return value;
}

// Wraps the number 1 in the given count of arrays, with chain[0] outermost. For depth 2, chain[0]
// points to chain[1], which points to the number in chain[2]. The vector gets its full size first
// because the elements point into it and growing it would leave those pointers dangling.
std::vector<HostValue> NestedArrays(uint32_t depth) {
  std::vector<HostValue> chain(depth + 1);
  chain[depth] = Number(1);
  // Tests before decrementing, so the unsigned index runs from depth - 1 down to 0 without
  // wrapping, and depth 0 skips the loop.
  for (uint32_t i = depth; i-- > 0;) {
    chain[i].kind = kHostValueArray;
    chain[i].payload.array = {&chain[i + 1], 1};
  }
  return chain;
}

struct Member {
  const char* key;
  HostValue value;
};

// A map of borrowed entries kept alive with the case.
struct MapValue {
  // The value below points into this vector, so a copied MapValue would still refer to the
  // original's entries.
  std::vector<HostMapEntry> entries;
  HostValue value{};
  explicit MapValue(const std::vector<Member>& members) {
    for (const Member& member : members) {
      HostMapEntry entry{};
      entry.key = const_cast<char*>(member.key);
      StoreEntryValue(entry, member.value);
      entries.push_back(entry);
    }
    // Set after the loop, because push_back may move the entries to new memory.
    value.kind = kHostValueMap;
    value.payload.map = {entries.empty() ? nullptr : entries.data(),
                         static_cast<uint32_t>(entries.size())};
  }
};

// The record as the general path reads it: the host value as a binding value, then the
// declared structure's conversion.
bool ReadThroughBindingValue(BindingRegistry* registry, const HostValue& source,
                             PluginServiceProxyResponse& out) {
  HostValueResult result{};
  BindingProperty value;
  const bool read = HostValueToProperty(&result, value, &source, "result");
  // The conversion may leave an error text that the caller owns. It is freed before returning,
  // whether the read succeeded or not.
  if (result.ownsError != 0) HookedFree(result.error);
  return read && FromBindingProperty(registry, out, value);
}

// The general route is checked against the expected outcome first. Otherwise both routes could be
// wrong in the same way and still agree.
void ExpectSameAsThroughBindingValue(const HostValue& source, bool expectRead) {
  ApiRegistry registry;
  RegisterPluginManagerTypes(&registry);
  PluginServiceProxyResponse general;
  const bool generalRead = ReadThroughBindingValue(&registry, source, general);
  ASSERT_EQ(generalRead, expectRead);
  PluginServiceProxyResponse direct;
  EXPECT_EQ(ReadServiceProxyResponse(source, direct), generalRead);
  // After a refused read the contents of the two records are not compared.
  if (!generalRead) return;
  EXPECT_EQ(direct.uuid, general.uuid);
  EXPECT_EQ(direct.serviceName, general.serviceName);
  EXPECT_EQ(direct.methodName, general.methodName);
  EXPECT_EQ(direct.payload, general.payload);
  EXPECT_EQ(direct.status, general.status);
  EXPECT_EQ(direct.error, general.error);
}

TEST(ReadServiceProxyResponse, ReadsMapsAsTheBindingValueConversionDoes) {
  static const char kCutText[] = "before\0after";
  HostValue cut = Text(kCutText);
  // The length is 12, reaching past the inner zero, while the text read as a C string ends after
  // the 6 characters of "before".
  cut.payload.string.length = sizeof kCutText - 1;  // the length field is not used
  // The enclosing map adds one level. The first chain therefore just reaches kMaxHostValueDepth,
  // and the second goes one beyond it and must fail.
  const std::vector<HostValue> fine = NestedArrays(kMaxHostValueDepth - 1);
  const std::vector<HostValue> deep = NestedArrays(kMaxHostValueDepth);
  struct Case {
    std::vector<Member> members;
    bool read;
  };
  // For a repeated key the last entry decides: a number followed by a text is accepted, while the
  // number alone is refused. Key case matters, so "UUID" is an unknown key and may hold a number.
  // Unknown keys are still converted on the general route, so a bad kind or too deep a value under
  // one fails the whole read.
  const Case cases[] = {
      {{{"uuid", Text("u-1")},
        {"serviceName", Text("teambuilder-draft")},
        {"methodName", Text("tbdGameDtoV1")},
        {"payload", Text(R"({"counter":3})")},
        {"status", Text("OK")},
        {"error", Text("")}},
       true},
      {{}, true},
      {{{"payload", cut}, {"status", Text(nullptr)}, {nullptr, Text("no key")}}, true},
      {{{"uuid", Text("first")}, {"uuid", Text("second")}, {"error", Text("gone")},
        {"error", OfKind(kHostValueNil)}},
       true},
      {{{"uuid", Number(5)}, {"uuid", Text("later wins")}}, true},
      {{{"UUID", Number(5)}, {"other", Number(7)}, {"nested", fine[0]}}, true},
      {{{"uuid", Number(5)}}, false},
      {{{"status", OfKind(kHostValueBool)}}, false},
      {{{"payload", OfKind(kHostValueBorrowedBlob)}}, false},
      {{{"payload", OfKind(kHostValueArray)}}, false},
      {{{"error", OfKind(kHostValueMap)}}, false},
      {{{"uuid", Text("u")}, {"other", OfKind(99)}}, false},
      {{{"uuid", Text("u")}, {"nested", deep[0]}}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // Named so that the entries stay alive during the call.
    const MapValue map(cases[i].members);
    ExpectSameAsThroughBindingValue(map.value, cases[i].read);
  }
}

// A text, number, nil, array or unknown kind at the top level is refused by both routes, even if
// the text is a field's name.
TEST(ReadServiceProxyResponse, RefusesWhatIsNotAMap) {
  const std::vector<HostValue> array = NestedArrays(1);
  for (const HostValue& value :
       {OfKind(kHostValueNil), Text("uuid"), Number(1), array[0], OfKind(42)}) {
    ExpectSameAsThroughBindingValue(value, false);
  }
}

}  // namespace
}  // namespace vek
