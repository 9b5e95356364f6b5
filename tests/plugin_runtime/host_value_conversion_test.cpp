/*
 * Converts host values to binding properties and back, and checks kinds, ownership, limits and
 * error texts. Reading copies texts and blobs into the property, while writing gives the host an
 * owned tree that FreeHostValue releases. A failure goes into a result record, whose leading bytes
 * are laid out as a HostValue and whose error text may be owned. Result cleans up that record, and
 * the fixture's Convert wraps a conversion in a balance check of allocations against frees.
 */
#include "plugin_runtime/host_value_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "binding/binding_registry.h"
#include "binding/type_declaration.h"
#include "format_log/allocator_hooks.h"
#include "tests/support/memory_counters.h"

namespace vek {
namespace {

// Two enumerators share the value 1, so turning 1 into a name forces the registry to pick between
// them.
enum class Shade : int32_t { Dark = 1, Light = 2, AlsoDark = 1 };

}  // namespace

// The unnamed namespace is closed around this specialization because C++ wants it in a namespace
// that encloses the primary template.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Shade> = 0x7E571101;

namespace {

using test_support::Allocations;
using test_support::Frees;
using test_support::IsAllZero;

// A result record that releases what a failed conversion left in it.
struct Result {
  // Zeroed, so a record that no conversion touched has kind 0 and no owned error, and the
  // destructor releases nothing.
  HostValueResult record{};
  // The front of the record is read as a HostValue through memcpy, which avoids aliasing one type
  // as the other. Freeing that copy releases the memory the record points to; the error text lies
  // behind it and is freed separately, if owned.
  ~Result() {
    HostValue value;
    memcpy(&value, &record, sizeof value);
    FreeHostValue(&value);
    if (record.ownsError != 0) HookedFree(record.error);
  }
  // A missing error and an empty one both read as "" here; NoError tells them apart.
  std::string Error() const { return record.error != nullptr ? record.error : ""; }
  bool NoError() const { return record.error == nullptr; }
};

// Kind and length are taken as given, so a test can pair a text with a length that doesn't match
// it.
HostValue Text(uint32_t kind, const char* text, uint32_t length) {
  HostValue value{kind, {}};
  value.payload.string = {text, length};
  return value;
}

// Owned and borrowed variants share a name: 5 and 6 are both "string", 7 and 8 both "blob". Kind 0
// and numbers past 10 give an empty text rather than null, which lets error messages print the
// result directly.
TEST(HostValueKindName, NamesEveryKind) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0, ""},           {1, "bool"},   {2, "signed"},    {3, "unsigned"}, {4, "float"},
      {5, "string"},     {6, "string"}, {7, "blob"},      {8, "blob"},     {9, "collection"},
      {10, "structure"}, {11, ""},      {0xFFFFFFFF, ""},
  };
  for (const auto& [kind, name] : cases) EXPECT_STREQ(HostValueKindName(kind), name) << kind;
}

TEST(HostValueToProperty, ReadsEveryScalarKind) {
  static char text[] = "abc\0def";
  static const unsigned char bytes[] = {0, 7, 0, 9};
  struct Case {
    HostValue source;
    BindingProperty expected;
  };
  std::vector<Case> cases;
  // The callback fills the expected property in place, which keeps a source and its expectation
  // together on one line.
  auto add = [&](HostValue source, auto fill) {
    Case c{source, {}};
    fill(c.expected);
    cases.push_back(std::move(c));
  };
  HostValue value{};
  add(value, [](BindingProperty&) {});
  value = {kHostValueBool, {}};
  value.payload.boolean = 1;
  add(value, [](BindingProperty& p) { p.SetBool(true); });
  value = {kHostValueSigned, {}};
  value.payload.signedValue = -42;
  add(value, [](BindingProperty& p) { p.SetSigned(int64_t{-42}); });
  value = {kHostValueUnsigned, {}};
  value.payload.unsignedValue = ~0ull;
  add(value, [](BindingProperty& p) { p.SetUnsigned(~0ull); });
  value = {kHostValueFloat, {}};
  value.payload.floatValue = 2.5;
  add(value, [](BindingProperty& p) { p.SetFloat(2.5); });
  // The length field is not used: the text ends at its first zero byte.
  add(Text(kHostValueBorrowedString, text, 10), [](BindingProperty& p) { p.SetString("abc"); });
  add(Text(kHostValueOwnedString, text, 1), [](BindingProperty& p) { p.SetString("abc"); });
  // A null text reads as an empty string, even though its length says 5; it doesn't become an
  // empty property.
  add(Text(kHostValueBorrowedString, nullptr, 5), [](BindingProperty& p) { p.SetString(""); });
  value = {kHostValueBorrowedBlob, {}};
  value.payload.blob = {bytes, 4};
  add(value, [](BindingProperty& p) { p.SetBlob(BindingBlob{0, 7, 0, 9}); });
  value.kind = kHostValueOwnedBlob;
  // Blobs do go by their size, unlike texts: 2 of the 4 bytes give {0, 7}, and zero bytes inside
  // are kept.
  value.payload.blob = {bytes, 2};
  add(value, [](BindingProperty& p) { p.SetBlob(BindingBlob{0, 7}); });

  for (const Case& c : cases) {
    Result result;
    BindingProperty target;
    // The old content shows that the target is replaced. Without it, the case of kind 0 would pass
    // even if the conversion left the target alone.
    target.SetString("stale");
    EXPECT_TRUE(HostValueToProperty(&result.record, target, &c.source, "arg")) << c.source.kind;
    EXPECT_TRUE(target == c.expected) << c.source.kind;
    EXPECT_TRUE(result.NoError());
  }
}

// After conversion the property has its own text: the source can be freed and the caller's buffer
// changed with no effect on it.
TEST(HostValueToProperty, CopiesBorrowedTextsSoFreeingTheHostValueTouchesNothing) {
  char text[] = "borrowed";
  HostValue source = Text(kHostValueBorrowedString, text, 8);
  Result result;
  BindingProperty target;
  ASSERT_TRUE(HostValueToProperty(&result.record, target, &source, "x"));
  const uint64_t freesBefore = Frees();
  FreeHostValue(&source);
  EXPECT_EQ(Frees(), freesBefore);
  text[0] = 'X';
  EXPECT_EQ(*target.GetString(nullptr), "borrowed");
}

TEST(HostValueToProperty, ReadsArraysAndMapsWithLaterKeysWinning) {
  static char key[] = "k";
  static char other[] = "a";
  // The second element stays zeroed, which is kind 0, and must arrive as an empty element rather
  // than be dropped.
  HostValue elements[2] = {};
  HostValueSetInt64(&elements[0], 1);
  HostMapEntry entries[3] = {};
  entries[0].key = key;
  HostValue first{};
  HostValueSetString(&first, "first");
  StoreEntryValue(entries[0], first);
  entries[1].key = other;
  HostValue array{};
  // Filled by hand, not with HostValueSetArray, because the elements live on the stack.
  // FreeHostValue on this array or on the source map would try to release stack memory.
  array.kind = kHostValueArray;
  array.payload.array = {elements, 2};
  StoreEntryValue(entries[1], array);
  entries[2].key = key;
  HostValue second{};
  HostValueSetString(&second, "second");
  StoreEntryValue(entries[2], second);
  HostValue source{kHostValueMap, {}};
  source.payload.map = {entries, 3};

  Result result;
  BindingProperty target;
  ASSERT_TRUE(HostValueToProperty(&result.record, target, &source, "body"));
  BindingProperty expected;
  // Three entries become two members, since "k" occurs twice and its second text replaces the
  // first.
  expected["k"].SetString("second");
  expected["a"].Append().SetSigned(int64_t{1});
  expected["a"].Append();
  EXPECT_TRUE(target == expected);

  // The containers are on the stack, so the leaves are released one by one. The entries share
  // their text pointers with first and second, and must not be freed too.
  FreeHostValue(&elements[0]);
  FreeHostValue(&first);
  FreeHostValue(&second);
}

// A count of 0 with a null element pointer is valid input. The target still becomes a collection,
// so an empty list stays distinct from no value.
TEST(HostValueToProperty, AnEmptyArrayGivesAnEmptyCollection) {
  HostValue source{kHostValueArray, {}};
  Result result;
  BindingProperty target;
  ASSERT_TRUE(HostValueToProperty(&result.record, target, &source, "list"));
  EXPECT_EQ(target.Kind(), BindingPropertyKind::Collection);
  EXPECT_EQ(target.Size(), 0u);
}

// Kind 11 is the first number after the known ones, and 0x80000000 checks a value with the top bit
// set. A null argument name appears in the message as an empty one.
TEST(HostValueToProperty, AnUnknownKindFailsWithTheArgumentsName) {
  struct Case {
    uint32_t kind;
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {11, "id",
       "Couldn't assign value to 'id' of type object because the input is of an incompatible "
       "type ''."},
      {0x80000000u, nullptr,
       "Couldn't assign value to '' of type object because the input is of an incompatible "
       "type ''."},
  };
  for (const Case& c : cases) {
    HostValue source{c.kind, {}};
    Result result;
    BindingProperty target;
    EXPECT_FALSE(HostValueToProperty(&result.record, target, &source, c.name));
    EXPECT_EQ(result.Error(), c.message);
    // The message is an owned copy, which is why Result has to free it.
    EXPECT_EQ(result.record.ownsError, 1);
  }
}

// A count beyond what a collection holds is refused before anything is read or reserved
// (reserving it would throw out of the plugin); the elements are never touched.
TEST(HostValueToProperty, RefusesAnArrayLongerThanACollectionHolds) {
  HostValue element{};
  HostValue source{kHostValueArray, {}};
  // One real element stands behind a count of 268435456, so a loop that trusted the count would
  // run far past it.
  source.payload.array = {&element, BindingProperty::kMaxElements + 1};
  Result result;
  BindingProperty target;
  EXPECT_FALSE(HostValueToProperty(&result.record, target, &source, "list"));
  EXPECT_EQ(result.Error(), "Couldn't assign value to 'list' because the input array has more "
                            "than 268435455 elements.");
  EXPECT_EQ(target.Size(), 0u);
}

TEST(HostValueToProperty, AFailingElementEndsTheConversion) {
  HostValue elements[3] = {};
  HostValueSetInt64(&elements[0], 5);
  // Kind 12 is unknown, so the middle element fails after 5 has been converted. The target keeps
  // its partial content, and callers have to go by the return value.
  elements[1].kind = 12;
  HostValueSetInt64(&elements[2], 6);
  HostValue source{kHostValueArray, {}};
  source.payload.array = {elements, 3};
  Result result;
  BindingProperty target;
  EXPECT_FALSE(HostValueToProperty(&result.record, target, &source, "list"));
  EXPECT_EQ(result.Error(),
            "Couldn't assign value to 'list' of type object because the input is of an "
            "incompatible type ''.");
  EXPECT_EQ(target.Size(), 2u);  // the failing element was created, nothing after it
}

// Arrays nested depth deep, innermost holding one integer; the caller frees the chain.
std::vector<HostValue> NestedArrays(uint32_t depth) {
  // Needs depth arrays plus the innermost integer. The size is fixed before pointers into the
  // vector are taken; growing it later could move the values and leave those pointers dangling.
  std::vector<HostValue> chain(depth + 1);
  HostValueSetInt64(&chain[depth], 1);
  // Runs from depth - 1 down to 0 and links each array to the value after it. Testing before the
  // decrement lets the unsigned counter stop at 0 without wrapping.
  for (uint32_t i = depth; i-- > 0;) {
    chain[i].kind = kHostValueArray;
    chain[i].payload.array = {&chain[i + 1], 1};
  }
  return chain;
}

// The limit is inclusive: 1000 arrays around an integer convert, 1001 do not.
TEST(HostValueToProperty, AcceptsAThousandLevelsAndRefusesTheNext) {
  {
    std::vector<HostValue> chain = NestedArrays(kMaxHostValueDepth);
    Result result;
    BindingProperty target;
    EXPECT_TRUE(HostValueToProperty(&result.record, target, &chain[0], "deep"));
    EXPECT_TRUE(result.NoError());
  }
  // The second depth is far past the limit: such a chain must end in the same error instead of
  // using up the stack by recursion.
  for (const uint32_t depth : {kMaxHostValueDepth + 1, uint32_t{100000}}) {
    std::vector<HostValue> chain = NestedArrays(depth);
    Result result;
    BindingProperty target;
    EXPECT_FALSE(HostValueToProperty(&result.record, target, &chain[0], "deep"));
    EXPECT_EQ(result.Error(),
              "Couldn't assign value to 'deep' because the input is nested deeper than 1000 "
              "levels.");
  }
  // Maps count as levels too.
  std::vector<HostMapEntry> entries(kMaxHostValueDepth + 1);
  std::vector<HostValue> maps(kMaxHostValueDepth + 1);
  static char key[] = "m";
  // Goes from the innermost map outwards, because an entry takes the value as it is when stored;
  // maps[i + 1] must be complete before entries[i] receives it.
  for (size_t i = maps.size(); i-- > 0;) {
    maps[i].kind = kHostValueMap;
    // The innermost map has no entries, so 1001 nested maps alone exceed the limit, with no leaf
    // value involved.
    maps[i].payload.map = {&entries[i], i + 1 < maps.size() ? 1u : 0u};
    entries[i].key = key;
    if (i + 1 < maps.size()) StoreEntryValue(entries[i], maps[i + 1]);
  }
  Result result;
  BindingProperty target;
  EXPECT_FALSE(HostValueToProperty(&result.record, target, &maps[0], "m"));
  EXPECT_NE(result.Error().find("nested deeper than 1000 levels"), std::string::npos);
}

// Setting an error makes the record a pure failure: the value in front is freed and zeroed, and an
// error set before is freed before the new one replaces it.
TEST(HostValueResultSetError, FreesTheValueAndAnEarlierOwnedError) {
  const uint64_t allocationsBefore = Allocations();
  const uint64_t freesBefore = Frees();
  {
    Result result;
    HostValue value{};
    HostValueSetString(&value, "value");
    // The bytes move ownership of the text into the record, so value itself is not freed
    // afterwards.
    memcpy(&result.record, &value, sizeof value);
    HostValueResultSetError(&result.record, "first");
    HostValueResultSetError(&result.record, "second");
    EXPECT_EQ(result.Error(), "second");
    EXPECT_EQ(result.record.ownsError, 1);
    // Looks at the leading HostValue part alone, as the rest of the record now holds the second
    // error.
    EXPECT_TRUE(IsAllZero(&result.record, sizeof(HostValue)));
  }
  // Stands after the inner block, so the destructor of Result has already released "second" when
  // the counters are compared.
  EXPECT_EQ(Allocations() - allocationsBefore, Frees() - freesBefore);
}

class PropertyToHostValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Gives Shade its names in the registry, which the enumeration test needs to turn numbers into
    // text. The other tests may pass a null registry.
    DeclareEnumeration<Shade>(registry_, "Shade")
        .Value("Dark", Shade::Dark)
        .Value("Light", Shade::Light)
        .Value("AlsoDark", Shade::AlsoDark);
  }

  // Converts source, checks the result, and frees it again.
  template <typename Check>
  void Convert(const BindingProperty& source, const BindingRegistry* registry, Check check) {
    const uint64_t allocationsBefore = Allocations();
    const uint64_t freesBefore = Frees();
    {
      Result result;
      HostValue target{};
      HostValueSetString(&target, "stale");  // freed by the conversion
      // The target must hold a valid value on entry, since the conversion frees it first. With
      // "stale" inside, a conversion that just overwrote it would leak, and the balance below
      // would show it.
      EXPECT_TRUE(PropertyToHostValue(&result.record, &target, source, registry));
      EXPECT_TRUE(result.NoError());
      check(target);
      FreeHostValue(&target);
    }
    // Compared after the block has ended, so memory still held by the result record is released
    // and counted too.
    EXPECT_EQ(Allocations() - allocationsBefore, Frees() - freesBefore);
  }

  BindingRegistry registry_;
};

TEST_F(PropertyToHostValueTest, WritesEveryScalarKindAsAnOwnedValue) {
  BindingProperty source;
  // An empty property clears the target completely, "stale" included, and leaves kind 0 with no
  // payload.
  Convert(source, nullptr, [](const HostValue& v) { EXPECT_TRUE(IsAllZero(&v, sizeof v)); });
  source.SetBool(true);
  Convert(source, nullptr, [](const HostValue& v) {
    EXPECT_EQ(v.kind, kHostValueBool);
    EXPECT_EQ(v.payload.boolean, 1);
  });
  source.SetSigned(int64_t{-7});
  Convert(source, nullptr, [](const HostValue& v) {
    EXPECT_EQ(v.kind, kHostValueSigned);
    EXPECT_EQ(int64_t{v.payload.signedValue}, -7);
  });
  source.SetUnsigned(~0ull);
  Convert(source, nullptr, [](const HostValue& v) {
    EXPECT_EQ(v.kind, kHostValueUnsigned);
    EXPECT_EQ(uint64_t{v.payload.unsignedValue}, ~0ull);
  });
  source.SetFloat(0.25);
  Convert(source, nullptr, [](const HostValue& v) {
    EXPECT_EQ(v.kind, kHostValueFloat);
    EXPECT_EQ(double{v.payload.floatValue}, 0.25);
  });
  // The length of 5 keeps the zero byte and "cd" in the property. The host text ends at that zero,
  // so its length is 2 and not 5.
  source.SetString(std::string("ab\0cd", 5));
  Convert(source, nullptr, [](const HostValue& v) {
    EXPECT_EQ(v.kind, kHostValueOwnedString);
    EXPECT_STREQ(v.payload.string.text, "ab");  // an owned copy up to the first zero byte
    EXPECT_EQ(v.payload.string.length, 2u);
  });
  source.SetBlob(BindingBlob{0, 1, 0});
  Convert(source, nullptr, [](const HostValue& v) {
    EXPECT_EQ(v.kind, kHostValueOwnedBlob);
    ASSERT_EQ(v.payload.blob.size, 3u);
    EXPECT_EQ(memcmp(v.payload.blob.bytes, "\0\1\0", 3), 0);
  });
}

// A name needs both a registry and an enumerator with that value. Otherwise the number is written
// as signed, so -3 stays -3 when widened to 64 bits.
TEST_F(PropertyToHostValueTest, EnumerationsBecomeNamesOnlyWhenTheRegistryNamesThem) {
  struct Case {
    int32_t value;
    bool withRegistry;
    const char* name;  // null: written as its number
  };
  const Case cases[] = {
      {2, true, "Light"},
      {1, true, "AlsoDark"},  // the first name in name order
      {2, false, nullptr},
      {-3, true, nullptr},  // no enumerator has it
  };
  for (const Case& c : cases) {
    BindingProperty source;
    source.SetEnum({c.value, MemberStaticTypeOf<Shade>()});
    Convert(source, c.withRegistry ? &registry_ : nullptr, [&](const HostValue& v) {
      if (c.name != nullptr) {
        ASSERT_EQ(v.kind, kHostValueOwnedString) << c.value;
        EXPECT_STREQ(v.payload.string.text, c.name);
      } else {
        ASSERT_EQ(v.kind, kHostValueSigned) << c.value;
        EXPECT_EQ(int64_t{v.payload.signedValue}, c.value);  // sign-extended
      }
    });
  }
  // An enumeration the registry does not know is a number.
  BindingProperty unknown;
  unknown.SetEnum({4, StaticTypeOf<int32_t>()});
  Convert(unknown, &registry_, [](const HostValue& v) { EXPECT_EQ(v.kind, kHostValueSigned); });
}

// Members are added as b, a, c and come out as a, b, c: the order is that of the names, not of
// insertion. Keys are owned, so the host value doesn't depend on the property's lifetime.
TEST_F(PropertyToHostValueTest, StructuresBecomeMapsInMemberOrderWithOwnedKeys) {
  BindingProperty source;
  source["b"].SetSigned(int64_t{2});
  source["a"]["inner"].SetString("x");
  source["c"].Append().SetBool(false);
  Convert(source, &registry_, [](const HostValue& v) {
    ASSERT_EQ(v.kind, kHostValueMap);
    ASSERT_EQ(v.payload.map.count, 3u);
    const HostMapEntry* entries = v.payload.map.entries;
    const char* keys[] = {"a", "b", "c"};
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_STREQ(entries[i].key, keys[i]);
      EXPECT_EQ(entries[i].ownsKey, 1);
    }
    // The value is read out of the packed entry into an aligned local. It still shares its
    // pointers with the entry, so it must not be freed here.
    const HostValue a = LoadEntryValue(entries[0]);
    ASSERT_EQ(a.kind, kHostValueMap);
    EXPECT_STREQ(LoadEntryValue(a.payload.map.entries[0]).payload.string.text, "x");
    EXPECT_EQ(LoadEntryValue(entries[1]).kind, kHostValueSigned);
    const HostValue c = LoadEntryValue(entries[2]);
    ASSERT_EQ(c.kind, kHostValueArray);
    ASSERT_EQ(c.payload.array.count, 1u);
    EXPECT_EQ(c.payload.array.elements[0].kind, kHostValueBool);
  });
}

// The counterpart of reading an empty array: the kind stays array with count 0, so the host can
// tell an empty list from no value.
TEST_F(PropertyToHostValueTest, AnEmptyCollectionIsAnArrayOfNoElements) {
  BindingProperty source;
  source.MakeCollection();
  Convert(source, nullptr, [](const HostValue& v) {
    EXPECT_EQ(v.kind, kHostValueArray);
    EXPECT_EQ(v.payload.array.count, 0u);
  });
}

// The kinds must survive as well as the contents: 3 stays unsigned and 1.5 stays a float. One
// result record serves both directions, as the first conversion succeeds and leaves no error in
// it.
TEST_F(PropertyToHostValueTest, AValueSurvivesTheRoundTrip) {
  BindingProperty source;
  source["list"].Append().SetFloat(1.5);
  source["list"].Append().SetString("t");
  source["blob"].SetBlob(BindingBlob{9});
  source["n"].SetUnsigned(uint64_t{3});
  // Naming the member creates it with an empty value. It must come back as a member instead of
  // being left out.
  source["empty"];
  Result result;
  HostValue host{};
  ASSERT_TRUE(PropertyToHostValue(&result.record, &host, source, nullptr));
  BindingProperty back;
  EXPECT_TRUE(HostValueToProperty(&result.record, back, &host, "r"));
  EXPECT_TRUE(back == source);
  // Reading the host value didn't take it over, so it is still freed here.
  FreeHostValue(&host);
}

}  // namespace
}  // namespace vek
