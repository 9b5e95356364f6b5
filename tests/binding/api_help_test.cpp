/*
 * Checks how registered functions, types and events are turned into help, either as a tree of
 * records or as epytext texts. The fixture fills a registry with two functions and two types, and
 * its tests pass chosen descriptors to BuildApiHelp and read the resulting property tree by name
 * and index. The tests outside the fixture call the escaping, argument and type-name functions
 * directly, without a registry. Expected texts are compared whole, so line order, blank lines and
 * the \r\n line ends are all part of what is fixed here.
 */
#include "binding/api_help.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "binding/binding_registry.h"
#include "binding/epytext_help.h"
#include "binding/member_static_type.h"
#include "binding/type_declaration.h"
#include "format_log/format.h"

namespace vek {

// Has one plain field and one vector field, so that the help must show both a simple type and a
// type with an element type.
struct HelpPoint {
  int32_t x = 0;
  std::vector<std::string> labels;
};
// The values are chosen so that three orders differ: declared Low, Mid, High; by name High, Low,
// Mid; by value Mid, High, Low. The tests below can therefore tell which order each format uses.
enum class HelpLevel : int32_t { Low = 3, Mid = 1, High = 2 };

// The specialisations stand before the fixture because an id must be given before the first use of
// the type that would need it.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<HelpPoint> = 0x4E1B0001;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<HelpLevel> = 0x4E1B0002;

namespace {

class ApiHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come first: it provides the types of the help records, without which the elements stay
    // empty, as the test with a bare registry shows.
    registry_.Initialise();
    // Only "x" gets a description, so that both the described and the undescribed form of a field
    // are rendered.
    point_ = DeclareStructure<HelpPoint>(registry_, "HelpPoint")
                 .Description("A point")
                 .Tags({"geometry"})
                 .Field("x", &HelpPoint::x, "across")
                 .Field("labels", &HelpPoint::labels)
                 .Descriptor();
    level_ = DeclareEnumeration<HelpLevel>(registry_, "HelpLevel")
                 .Value("Low", HelpLevel::Low, "lowest")
                 .Value("Mid", HelpLevel::Mid)
                 .Value("High", HelpLevel::High)
                 .Descriptor();
    // Registered before "a", so that sorted output cannot come from the order of registration.
    // With no description, arguments or tags it also serves as the case of an empty text.
    second_ = registry_.RegisterFunction("b", 0, false);
    first_ = registry_.RegisterFunction("a", 2, false);
    first_->arguments[0].name = "id";
    // The leading minus and the braces are characters that epytext gives a meaning, so this text
    // must come out escaped.
    first_->arguments[0].description = "-the {id}";
    first_->SetArgumentType(0, TypeRef{BindingTypeKind::Int32}, false);
    first_->arguments[1].name = "point";
    // Optional but without a description: the full format still reports the flag, while the
    // epytext has only the type line, because "(optional)" is part of the description line.
    first_->arguments[1].optional = 1;
    first_->SetArgumentType(1, TypeRef{BindingTypeKind::Struct, BindingTypeKind::None, point_},
                            true);
    first_->returnType = TypeRef{BindingTypeKind::Vector, BindingTypeKind::Int32};
    first_->description = "Does a";
    first_->tags = {"Plugins", "Plugin x"};
    event_ = registry_.FindEvent("OnCallback");
  }

  // The pointers below are obtained from this registry and are not freed here. GoogleTest makes a
  // new fixture for each test, so a function registered by one test is not seen by another.
  BindingRegistry registry_;
  BindingTypeDescriptor* point_ = nullptr;
  BindingTypeDescriptor* level_ = nullptr;
  BindingFunctionInfo* first_ = nullptr;
  BindingFunctionInfo* second_ = nullptr;
  BindingEventInfo* event_ = nullptr;
};

TEST_F(ApiHelpTest, FullFormatGivesSortedHelpRecords) {
  BindingProperty help;
  // Functions and types are both passed in reverse order of their names, so the order checked
  // below must come from sorting.
  BuildApiHelp(help, {second_, first_}, {point_, level_}, {event_}, BindingHelpFormat::Full);

  const BindingProperty& functions = help.Get("functions");
  ASSERT_EQ(functions.Kind(), BindingPropertyKind::Collection);
  ASSERT_EQ(functions.Size(), 2u);
  EXPECT_EQ(*functions.Get(0).Get("name").GetString(nullptr), "a");
  EXPECT_EQ(*functions.Get(1).Get("name").GetString(nullptr), "b");
  const BindingProperty& a = functions.Get(0);
  EXPECT_EQ(*a.Get("description").GetString(nullptr), "Does a");
  EXPECT_EQ(*a.Get("returns").Get("type").GetString(nullptr), "vector");
  EXPECT_EQ(*a.Get("returns").Get("elementType").GetString(nullptr), "int32");
  EXPECT_EQ(a.Get("tags").Size(), 2u);
  EXPECT_EQ(*a.Get("tags").Get(1).GetString(nullptr), "Plugin x");
  ASSERT_EQ(a.Get("arguments").Size(), 2u);
  const BindingProperty& point = a.Get("arguments").Get(1);
  EXPECT_EQ(*point.Get("name").GetString(nullptr), "point");
  EXPECT_EQ(*point.Get("type").Get("type").GetString(nullptr), "HelpPoint");
  // The default is false, so this passes only if a bool with the value true was really stored.
  EXPECT_TRUE(point.Get("optional").GetBool(false));

  const BindingProperty& types = help.Get("types");
  ASSERT_EQ(types.Size(), 2u);
  const BindingProperty& level = types.Get(0);  // "HelpLevel" before "HelpPoint"
  EXPECT_EQ(*level.Get("name").GetString(nullptr), "HelpLevel");
  // An enumeration has no fields. A missing member would pass as well, since a failed lookup gives
  // an empty value of size 0.
  EXPECT_EQ(level.Get("fields").Size(), 0u);
  ASSERT_EQ(level.Get("values").Size(), 3u);
  // Values are sorted by name here, which puts High with the value 2 first; the epytext format
  // orders them by value.
  EXPECT_EQ(*level.Get("values").Get(0).Get("name").GetString(nullptr), "High");
  EXPECT_EQ(level.Get("values").Get(0).Get("value").GetSigned(0), 2);
  const BindingProperty& pointType = types.Get(1);
  EXPECT_EQ(pointType.Get("size").GetUnsigned(0), sizeof(HelpPoint));
  ASSERT_EQ(pointType.Get("fields").Size(), 2u);
  // Fields are not sorted by name, or "labels" would come before "x" and have index 0. They keep
  // the declared order, which here is also the order of their offsets.
  const BindingProperty& labels = pointType.Get("fields").Get(1);
  EXPECT_EQ(*labels.Get("name").GetString(nullptr), "labels");
  EXPECT_EQ(labels.Get("offset").GetUnsigned(0), offsetof(HelpPoint, labels));
  EXPECT_EQ(*labels.Get("type").Get("type").GetString(nullptr), "vector");
  EXPECT_EQ(*labels.Get("type").Get("elementType").GetString(nullptr), "string");

  const BindingProperty& events = help.Get("events");
  ASSERT_EQ(events.Size(), 1u);
  EXPECT_EQ(*events.Get(0).Get("name").GetString(nullptr), "OnCallback");
  EXPECT_EQ(*events.Get(0).Get("type").Get("type").GetString(nullptr), "BindingCallbackEvent");
}

TEST_F(ApiHelpTest, EmptyListsAndUnknownFormatsLeaveEmptyMembers) {
  BindingProperty help;
  BuildApiHelp(help, {}, {}, {}, BindingHelpFormat::Full);
  ASSERT_EQ(help.Kind(), BindingPropertyKind::Structure);
  EXPECT_EQ(help.Size(), 3u);
  for (const char* member : {"functions", "types", "events"}) {
    // Needed besides the next check, because Get gives an empty value for a missing member too.
    EXPECT_TRUE(help.HasField(member)) << member;
    EXPECT_TRUE(help.Get(member).IsEmpty()) << member;
  }
  BindingProperty other;
  // The number 7 is neither of the two formats used above. Although each list has an entry, the
  // three members are made and left empty.
  BuildApiHelp(other, {first_}, {point_}, {event_}, static_cast<BindingHelpFormat>(7));
  EXPECT_EQ(other.Size(), 3u);
  EXPECT_TRUE(other.Get("functions").IsEmpty());
}

TEST_F(ApiHelpTest, RegistryWithoutHelpTypesLeavesElementsEmpty) {
  // Initialise is deliberately not called. The function still takes its place in the collection,
  // but as an empty element.
  BindingRegistry bare;
  BindingFunctionInfo* function = bare.RegisterFunction("f", 0, false);
  BindingProperty help;
  BuildApiHelp(help, {function}, {}, {}, BindingHelpFormat::Full);
  ASSERT_EQ(help.Get("functions").Size(), 1u);
  EXPECT_TRUE(help.Get("functions").Get(0).IsEmpty());
}

TEST_F(ApiHelpTest, EpytextFormatGivesTextsByName) {
  BindingProperty help;
  BuildApiHelp(help, {second_, first_}, {level_, point_}, {event_}, BindingHelpFormat::Epytext);
  const BindingProperty& functions = help.Get("functions");
  // Here the help is a structure keyed by name and not a collection, so entries are found by name
  // and the order of the input does not matter.
  ASSERT_EQ(functions.Kind(), BindingPropertyKind::Structure);
  EXPECT_EQ(*functions.Get("a").GetString(nullptr),
            "Does a\r\n\r\n"
            "@param id: E{-}the E{lb}idE{rb}\r\n"
            "@type id: int32\r\n"
            "@type point: L{HelpPoint}\r\n"
            "@rtype: list[int32]\r\n"
            "@tags: Plugins,Plugin x\r\n");
  EXPECT_EQ(*functions.Get("b").GetString(nullptr), "");
  // A field without a description still gets its "@ivar" line, unlike a function argument, which
  // then has only its type line.
  EXPECT_EQ(*help.Get("types").Get("HelpPoint").GetString(nullptr),
            "A point\r\n\r\n"
            "@ivar x: across\r\n"
            "@type x: int32\r\n"
            "@ivar labels: \r\n"
            "@type labels: list[string]\r\n"
            "@tags: geometry\r\n");
  // Ordered by value: 1, 2, 3. Only Low has a description after its number. The size is that of
  // the underlying int32_t, so the last line reads "@size: 4".
  EXPECT_EQ(*help.Get("types").Get("HelpLevel").GetString(nullptr),
            Format("@cvar Mid: (1)\r\n@cvar High: (2)\r\n@cvar Low: (3) lowest\r\n@size: %1\r\n",
                   static_cast<uint32_t>(sizeof(HelpLevel))));
  EXPECT_EQ(*help.Get("events").Get("OnCallback").GetString(nullptr),
            "Fired when a callback is invoked.\r\n\r\n@tags: $builtin\r\n");
}

TEST_F(ApiHelpTest, FunctionFlagsRender) {
  BindingFunctionInfo* flagged = registry_.RegisterFunction("flagged", 0, false);
  // With the description left unset, the help text opens the result, escaped in the same way. The
  // async line repeats the return type.
  flagged->help = "More {help}";
  flagged->threadSafe = 1;
  flagged->async = 1;
  flagged->returnType = TypeRef{BindingTypeKind::Struct, BindingTypeKind::None, point_};
  std::string text;
  RenderEpytextFunction(text, *flagged);
  EXPECT_EQ(text,
            "More E{lb}helpE{rb}\r\n\r\n"
            "@rtype: L{HelpPoint}\r\n"
            "@threadsafe: true\r\n"
            "@async: L{HelpPoint}\r\n");
}

TEST(EpytextEscape, ReplacesLeadingMinusAndBraces) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only a minus at the very start is escaped, so "--" keeps its second one and "c-d" stays as it
  // is, while braces are escaped wherever they stand.
  const Case cases[] = {
      {"-a {b} c-d", "E{-}a E{lb}bE{rb} c-d"},
      {"plain", "plain"},
      {"", ""},
      {"}{", "E{rb}E{lb}"},
      {"--", "E{-}-"},
  };
  for (const Case& c : cases) EXPECT_EQ(EpytextEscape(c.in), c.out) << c.in;
  // The length 3 puts the NUL inside the string; the escaped text ends before it.
  EXPECT_EQ(EpytextEscape(std::string("a\0b", 3)), "a");
}

TEST(EpytextArgument, WithoutDescriptionOnlyItsType) {
  BindingArgumentInfo argument;
  argument.name = "n";
  argument.type = TypeRef{BindingTypeKind::UInt64};
  std::string text;
  RenderEpytextArgument(text, argument);
  EXPECT_EQ(text, "@type n: uint64\r\n");
  argument.description = "count";
  argument.optional = 1;
  // Cleared so that the next comparison sees the second rendering alone.
  text.clear();
  RenderEpytextArgument(text, argument);
  EXPECT_EQ(text, "@param n: (optional) count\r\n@type n: uint64\r\n");
}

TEST(TypeNames, IdentifierAndEpytextNameOfEachKind) {
  BindingTypeDescriptor named;
  named.name = "Named";
  struct Case {
    TypeRef type;
    const char* identifier;
    const char* element;
    const char* epytext;
  };
  // A struct or enum without a descriptor falls back to its kind's name and an empty link, "L{}".
  // A blob is the case where the two names differ for a plain type. The number 20 is handled like
  // None and gives empty names.
  const Case cases[] = {
      {{BindingTypeKind::None}, "", "", ""},
      {{BindingTypeKind::Bool}, "bool", "", "bool"},
      {{BindingTypeKind::Int8}, "int8", "", "int8"},
      {{BindingTypeKind::UInt16}, "uint16", "", "uint16"},
      {{BindingTypeKind::Double}, "double", "", "double"},
      {{BindingTypeKind::String}, "string", "", "string"},
      {{BindingTypeKind::Object}, "object", "", "object"},
      {{BindingTypeKind::Blob}, "blob", "", "bytearray"},
      {{BindingTypeKind::Callback}, "callback", "", "callback"},
      {{BindingTypeKind::Vector, BindingTypeKind::Int32}, "vector", "int32", "list[int32]"},
      {{BindingTypeKind::Vector, BindingTypeKind::Struct, &named},
       "vector",
       "Named",
       "list[L{Named}]"},
      {{BindingTypeKind::Map, BindingTypeKind::String}, "map", "string", "dict[string]"},
      {{BindingTypeKind::Struct, BindingTypeKind::None, &named}, "Named", "", "L{Named}"},
      {{BindingTypeKind::Struct}, "struct", "", "L{}"},
      {{BindingTypeKind::Enum}, "enum", "", "L{}"},
      {{static_cast<BindingTypeKind>(20)}, "", "", ""},
  };
  for (const Case& c : cases) {
    const BindingFullTypeIdentifier identifier = BuildTypeIdentifier(c.type);
    EXPECT_EQ(identifier.type, c.identifier) << c.epytext;
    EXPECT_EQ(identifier.elementType, c.element) << c.epytext;
    EXPECT_EQ(EpytextTypeName(c.type), c.epytext) << c.identifier;
  }
}

}  // namespace
}  // namespace vek
