/*
 * Exercises the type, event and function tables of BindingRegistry together with the builders that
 * fill them. Each test creates its own registry, so nothing carries over between tests, and it
 * usually declares something through a builder and then reads the stored record back by name, by
 * id or through the builder's pointer. A recurring rule is that the first declaration wins: a
 * builder for something that already existed still accepts calls but leaves the record alone. The
 * last three tests call Initialise first, because they depend on the built-in types and event that
 * it declares.
 */
#include "binding/binding_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "binding/builtin_types.h"
#include "binding/member_static_type.h"
#include "binding/native_conversion.h"
#include "binding/type_declaration.h"

namespace vek {
namespace {

// Two int32_t members put y at offset 4 and make the size 8. Tests that bypass DeclareStructure
// pass these numbers as literals, so a change to the layout has to be carried over to them.
struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

// A and B share the value 1 so that looking up a name by value has two candidates, and 2 is left
// without an enumerator. The fixed underlying type makes Letter{2} a valid value even so.
enum class Letter : int32_t { A = 1, B = 1, C = 3 };

}  // namespace

// An explicit specialisation must be written in a namespace that encloses its template, so the
// unnamed namespace is closed here and reopened below. The two ids must differ, since the registry
// finds a descriptor by its id.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Point> = 0x50A11001;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Letter> = 0x50A11002;

namespace {

// Sorting makes the result independent of the order in which the registry hands out its types, so
// an expected list compared with it must be sorted too.
std::vector<std::string> Names(const std::vector<BindingTypeDescriptor*>& types) {
  std::vector<std::string> names;
  for (const BindingTypeDescriptor* type : types) names.push_back(type->name);
  std::sort(names.begin(), names.end());
  return names;
}

// Left unsorted on purpose: the order of the fields is part of what the callers check.
std::vector<std::string> FieldNames(const BindingTypeDescriptor& type) {
  std::vector<std::string> names;
  for (const BindingFieldInfo& field : type.fields) names.push_back(field.name);
  return names;
}

TEST(BindingRegistry, DeclaringATypeTwiceKeepsTheFirstDeclaration) {
  BindingRegistry registry;
  StructDeclaration<Point> first = DeclareStructure<Point>(registry, "Point");
  first.Field("x", &Point::x).Field("y", &Point::y).Tags({"one"});
  EXPECT_FALSE(first.Existed());

  // A second declaration with another size, kind and member list changes nothing.
  BindingTypeBuilder second = GetOrCreateType(registry, 99, "Point", StaticTypeOf<void>(), true);
  EXPECT_TRUE(second.Existed());
  EXPECT_EQ(second.Descriptor(), first.Descriptor());
  // Offset 8 lies just past an 8-byte Point. Had the call taken effect, "z" would show up as a
  // third name in the field list checked below.
  AddField<int32_t>(second, "z", 8);
  second.AddValue("V", 1, "").AddTag("two").SetDescription("changed");
  // The same fields in reverse order. The expected list {"x", "y"} therefore shows that the first
  // declaration's order survives, not merely its set of names.
  DeclareStructure<Point>(registry, "Point").Field("y", &Point::y).Field("x", &Point::x);

  const BindingTypeDescriptor& type = *first.Descriptor();
  EXPECT_EQ(FieldNames(type), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(type.size, sizeof(Point));
  EXPECT_EQ(type.isEnum, 0);
  EXPECT_TRUE(type.enumerators.empty());
  EXPECT_EQ(type.tags, std::vector<std::string>{"one"});
  EXPECT_EQ(type.description, "");
  // The second declaration came with the void static type, yet the id from the first one still
  // leads to the same descriptor.
  EXPECT_EQ(LookupType(MemberStaticTypeOf<Point>(), &registry), &type);
}

TEST(BindingRegistry, FieldRecordsCarryTheirOffsetsHashesAndOwner) {
  BindingRegistry registry;
  BindingTypeDescriptor* point = DeclareStructure<Point>(registry, "Point")
                                     .Field("x", &Point::x)
                                     .Field("y", &Point::y)
                                     .Descriptor();
  ASSERT_EQ(point->fields.size(), 2u);
  const BindingFieldInfo& y = point->fields[1];
  EXPECT_EQ(y.offset, offsetof(Point, y));
  EXPECT_EQ(y.nameHash, Fnv1aHash("y", kFnv1aBasis));
  EXPECT_EQ(y.memberType, StaticTypeOf<int32_t>());
  EXPECT_EQ(y.type.kind, BindingTypeKind::Int32);
  // Field was called without a declared type, so only the type deduced from the member is
  // recorded.
  EXPECT_FALSE(y.declared.IsSet());
  EXPECT_EQ(y.owner, point);
  EXPECT_NE(y.converter, nullptr);
}

// The optional last argument of AddField points to a declared type. Passing a pointer to an unset
// TypeRef must leave the field's declared type unset, while a Blob reference is stored beside the
// int32_t member type.
TEST(BindingRegistry, DeclaredTypeIsKeptOnlyWhenSet) {
  BindingRegistry registry;
  const TypeRef unset{};
  const TypeRef blob{BindingTypeKind::Blob, BindingTypeKind::None, nullptr};
  BindingTypeBuilder builder = GetOrCreateType(registry, 8, "Point", StaticTypeOf<void>(), false);
  AddField<int32_t>(builder, "x", 0, "", 0, &unset);
  AddField<int32_t>(builder, "y", 4, "", 0, &blob);
  EXPECT_FALSE(builder.Descriptor()->fields[0].declared.IsSet());
  EXPECT_EQ(builder.Descriptor()->fields[1].declared.kind, BindingTypeKind::Blob);
  // The offset reported is that of the field added last, here "y" at 4.
  EXPECT_EQ(builder.LastFieldOffset(), 4u);
}

// Four Value calls leave three entries, because the second "C" overwrites both the value and the
// description of the first. The old value 2 must then be gone from the lookups by value as well,
// so both EnumValueName and HasEnumValue are asked for it.
TEST(BindingRegistry, EnumeratorsKeepOneEntryPerNameAndNameTheFirstOfAValue) {
  BindingRegistry registry;
  const BindingTypeDescriptor* letters = DeclareEnumeration<Letter>(registry, "Letter")
                                             .Value("B", Letter::B)
                                             .Value("A", Letter::A)
                                             .Value("C", Letter{2}, "first")
                                             .Value("C", Letter::C, "second")
                                             .Descriptor();
  ASSERT_EQ(letters->enumerators.size(), 3u);
  EXPECT_EQ(letters->enumerators.at("C").value, 3);
  EXPECT_EQ(letters->enumerators.at("C").description, "second");
  EXPECT_EQ(letters->isEnum, 1);

  // EnumValueName takes the id by address, hence the local variables. A null registry, an unknown
  // id and a value without an enumerator all give a null name.
  const uint32_t id = MemberStaticTypeOf<Letter>()->id;
  EXPECT_STREQ(EnumValueName(&id, 1, &registry), "A");  // "A" comes before "B" by name
  EXPECT_STREQ(EnumValueName(&id, 3, &registry), "C");
  EXPECT_EQ(EnumValueName(&id, 2, &registry), nullptr);
  EXPECT_EQ(EnumValueName(&id, 1, nullptr), nullptr);
  const uint32_t unknown = 0x12345;
  EXPECT_EQ(EnumValueName(&unknown, 1, &registry), nullptr);
  EXPECT_TRUE(letters->HasEnumValue(1));
  EXPECT_FALSE(letters->HasEnumValue(2));
}

// A type declared with the void static type gets no entry in the id table. Otherwise all such
// types would compete for the single key kNoTypeId, and a lookup with it would return an unrelated
// descriptor.
TEST(BindingRegistry, NoTypeRecordIsFoundByNameOnly) {
  BindingRegistry registry;
  BindingTypeBuilder builder = GetOrCreateType(registry, 4, "Loose", StaticTypeOf<void>(), false);
  EXPECT_EQ(registry.FindTypeByName("Loose"), builder.Descriptor());
  EXPECT_EQ(LookupType(StaticTypeOf<void>(), &registry), nullptr);
  EXPECT_EQ(registry.FindTypeById(kNoTypeId), nullptr);
  EXPECT_EQ(LookupType(nullptr, &registry), nullptr);
  EXPECT_EQ(LookupType(StaticTypeOf<int32_t>(), nullptr), nullptr);
}

// RegisterType replaces an existing name, unlike GetOrCreateType, which returns the record already
// there. The replacement has no id, so the old id entry has to be dropped rather than redirected.
TEST(BindingRegistry, ReRegisteringANameReplacesItsIdEntry) {
  BindingRegistry registry;
  // The returned pointer is ignored because the next registration of "Point" frees this
  // descriptor.
  registry.RegisterType(8, "Point", MemberStaticTypeOf<Point>(), false);
  BindingTypeDescriptor* replacement =
      registry.RegisterType(8, "Point", StaticTypeOf<void>(), false);
  EXPECT_EQ(registry.FindTypeByName("Point"), replacement);
  // The freed descriptor must not stay reachable by its id.
  EXPECT_EQ(LookupType(MemberStaticTypeOf<Point>(), &registry), nullptr);
}

TEST(BindingRegistry, EmptyTagsAreNeverAdded) {
  BindingRegistry registry;
  BindingTypeBuilder builder = GetOrCreateType(registry, 4, "T", StaticTypeOf<void>(), false);
  // Empty strings and a null pointer are skipped one at a time, so the valid tags around them are
  // kept in order: "a", "b", then "c".
  builder.AddTag("")
      .AddTag(nullptr)
      .AddTags({"a", "", "b"})
      .AddTags(std::vector<std::string>{"", "c"});
  EXPECT_EQ(builder.Descriptor()->tags, (std::vector<std::string>{"a", "b", "c"}));

  BindingEventBuilder event = GetOrCreateEvent(registry, "E", builder.Descriptor());
  event.AddTag("").AddTag("x").SetDescription("d");
  EXPECT_EQ(event.Event()->tags, std::vector<std::string>{"x"});
  EXPECT_EQ(event.Event()->type, builder.Descriptor());

  // Asking for "E" again returns the existing event, and the tag and description set through this
  // second builder are dropped.
  BindingEventBuilder again = GetOrCreateEvent(registry, "E", nullptr);
  EXPECT_TRUE(again.Existed());
  again.AddTag("y").SetDescription("other");
  EXPECT_EQ(again.Event(), event.Event());
  EXPECT_EQ(event.Event()->tags, std::vector<std::string>{"x"});
  EXPECT_EQ(event.Event()->description, "d");
}

// Moving transfers the descriptor pointer and leaves null behind. The source is used after the
// move deliberately: its calls must neither crash nor reach the descriptor that target now holds.
TEST(BindingRegistry, MovedBuilderLeavesTheSourceInert) {
  BindingRegistry registry;
  BindingTypeBuilder source = GetOrCreateType(registry, 4, "T", StaticTypeOf<void>(), false);
  BindingTypeBuilder target(std::move(source));
  EXPECT_EQ(source.Descriptor(), nullptr);
  source.AddTag("lost");
  AddField<int32_t>(source, "lost", 0);
  target.AddTag("kept");
  EXPECT_EQ(target.Descriptor()->tags, std::vector<std::string>{"kept"});
  EXPECT_TRUE(target.Descriptor()->fields.empty());
}

// A function adaptor that only reports its destruction.
class RecordingBinding final : public FunctionBindingBase {
 public:
  // The counter is borrowed, not owned, and the destructor writes to it, so it has to outlive the
  // binding.
  RecordingBinding(BindingFunctionInfo* function, BindingRegistry* registry, int* destroyed)
      : FunctionBindingBase(function, registry), destroyed_(destroyed) {}
  ~RecordingBinding() override { ++*destroyed_; }
  // These overrides only make the class concrete enough to instantiate. The tests here look at its
  // lifetime and at the accessors inherited from FunctionBindingBase.
  void* ParseArguments(HandlerResult&, const BoundArguments&, uint32_t) override { return nullptr; }
  void Invoke(HandlerResult&, const RequestInfo*, void*, uint32_t) override {}
  void FreeArguments(void*) override {}
  void* Function() override { return nullptr; }

 private:
  int* destroyed_;
};

// Registering and removing a function in the table each raise the change counter by one, giving 1
// and then 2. The function owns its binding through a unique_ptr, so removing the function
// destroys the binding as well.
TEST(BindingRegistry, FunctionsCountChangesAndFreeTheirBindings) {
  BindingRegistry registry;
  int destroyed = 0;
  BindingFunctionInfo* function = registry.RegisterFunction("Get", 2, false);
  EXPECT_EQ(registry.ChangeCounter(), 1u);
  EXPECT_EQ(registry.FindFunction("Get"), function);
  ASSERT_EQ(function->arguments.size(), 2u);
  function->binding = std::make_unique<RecordingBinding>(function, &registry, &destroyed);

  // This frees the function, so the pointer must not be used afterwards. It also has to happen
  // before the test ends: destroyed is declared after registry and goes out of scope first, and
  // the binding's destructor writes to it.
  registry.RemoveFunction(function);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(registry.ChangeCounter(), 2u);
  EXPECT_EQ(registry.FindFunction("Get"), nullptr);

  // With true as the last argument the function is created but not entered in the table: it can't
  // be found by name, the counter stays at 2, and the caller has to delete it.
  BindingFunctionInfo* loose = registry.RegisterFunction("Loose", 0, true);
  EXPECT_EQ(registry.FindFunction("Loose"), nullptr);
  EXPECT_EQ(registry.ChangeCounter(), 2u);
  registry.RemoveFunction(loose);  // not the table's: left to its owner
  delete loose;
}

TEST(BindingRegistry, ArgumentsOfARegisteredFunctionAreNamedOnce) {
  BindingRegistry registry;
  BindingFunctionInfo* function = registry.RegisterFunction("Put", 1, false);
  const TypeRef declared{BindingTypeKind::String, BindingTypeKind::None, nullptr};
  BindingFunctionBuilder builder(function, false);
  // The function was registered with one argument, so the first call names the existing slot 0 and
  // the second call grows the list to two.
  builder.AddArgument("id", "the id", nullptr).AddArgument("body", "", &declared).AddTags({"t"});
  EXPECT_EQ(builder.NextArgumentIndex(), 2u);
  ASSERT_EQ(function->arguments.size(), 2u);
  EXPECT_EQ(function->arguments[0].name, "id");
  EXPECT_EQ(function->arguments[0].nameHash, Fnv1aHash("id", kFnv1aBasis));
  EXPECT_EQ(function->arguments[1].declared.kind, BindingTypeKind::String);
  EXPECT_EQ(function->arguments[1].function, function);
  EXPECT_EQ(function->tags, std::vector<std::string>{"t"});

  // The true flag marks the function as already existing. Each AddArgument still advances the
  // index, so it ends at 2, but names, argument count and tags stay as the first builder left
  // them.
  BindingFunctionBuilder again(registry.FindFunction("Put"), true);
  again.AddArgument("other", "", nullptr).AddArgument("more", "", nullptr).AddTags({"u"});
  EXPECT_EQ(again.NextArgumentIndex(), 2u);
  EXPECT_EQ(function->arguments[0].name, "id");
  EXPECT_EQ(function->arguments.size(), 2u);
  EXPECT_EQ(function->tags, std::vector<std::string>{"t"});

  const TypeRef int32{BindingTypeKind::Int32, BindingTypeKind::None, nullptr};
  // SetArgumentType works on the function record directly, so it takes effect although the
  // function was already declared.
  function->SetArgumentType(1, int32, true);
  EXPECT_EQ(function->arguments[1].type.kind, BindingTypeKind::Int32);
  EXPECT_EQ(function->arguments[1].optional, 1);

  BindingFunctionBuilder moved(std::move(again));
  EXPECT_EQ(again.Function(), nullptr);
  EXPECT_EQ(moved.Function(), function);
}

TEST(BindingRegistry, BindingAccessorsAnswerWithoutAFunctionRecord) {
  int destroyed = 0;
  // With neither function nor registry the name comes back as an empty string rather than null, so
  // it can be used as a C string without a check. The two type accessors return null.
  RecordingBinding binding(nullptr, nullptr, &destroyed);
  EXPECT_STREQ(binding.ArgumentName(0), "");
  EXPECT_EQ(binding.ArgumentType(0), nullptr);
  EXPECT_EQ(binding.ReturnType(), nullptr);

  BindingRegistry registry;
  BindingTypeDescriptor* point = DeclareStructure<Point>(registry, "Point").Descriptor();
  BindingFunctionInfo* function = registry.RegisterFunction("F", 1, false);
  function->SetArgumentType(0, TypeRef{BindingTypeKind::Struct, BindingTypeKind::None, point},
                            false);
  function->returnType = TypeRef{BindingTypeKind::Struct, BindingTypeKind::None, point};
  BindingFunctionBuilder(function, false).AddArgument("p", "", nullptr);
  // Kept on the stack and not stored in function->binding, so the registry doesn't delete it too.
  // Being declared after the registry, it is destroyed before the function record it points to.
  RecordingBinding bound(function, &registry, &destroyed);
  EXPECT_STREQ(bound.ArgumentName(0), "p");
  // The function has one argument, so index 1 is out of range and gives the same empty name as a
  // missing function.
  EXPECT_STREQ(bound.ArgumentName(1), "");
  EXPECT_EQ(bound.ArgumentType(0), point);
  EXPECT_EQ(bound.ReturnType(), point);
  EXPECT_EQ(bound.FunctionInfo(), function);
  EXPECT_EQ(bound.Registry(), &registry);
}

// Must stay in sorted order, because it is compared with the output of Names. A new built-in type
// has to be inserted at its alphabetical place.
const std::vector<std::string> kBuiltinTypeNames = {
    "BindingAsyncCancelEvent",  "BindingAsyncFailureEvent", "BindingAsyncState",
    "BindingCallbackEvent",     "BindingFullApiHelp",       "BindingFullArgumentHelp",
    "BindingFullEnumValueHelp", "BindingFullEventHelp",     "BindingFullFieldHelp",
    "BindingFullFunctionHelp",  "BindingFullTypeHelp",      "BindingFullTypeIdentifier",
    "BindingGenericAsyncEvent", "BindingGenericEvent",      "BindingHelpFormat",
};

// ASSERT_EQ needs a function returning void. When it fails it leaves only this helper, and the
// calling test carries on.
void ExpectBuiltins(const BindingRegistry& registry) {
  EXPECT_EQ(Names(registry.CopyTypes()), kBuiltinTypeNames);
  const std::vector<BindingEventInfo*> events = registry.CopyEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->name, "OnCallback");
  EXPECT_EQ(events[0]->description, "Fired when a callback is invoked.");
  EXPECT_EQ(events[0]->tags, std::vector<std::string>{"$builtin"});
  EXPECT_EQ(events[0]->type, registry.FindTypeByName("BindingCallbackEvent"));
  EXPECT_TRUE(registry.CopyFunctions().empty());
}

TEST(BindingRegistry, InitialiseDeclaresTheBuiltinsAndASecondInitialiseStartsAfresh) {
  BindingRegistry registry;
  EXPECT_TRUE(registry.CopyTypes().empty());
  registry.Initialise();
  EXPECT_TRUE(registry.Initialised());
  ExpectBuiltins(registry);

  // One extra type, function and event, so that the second Initialise has something to clear from
  // all three tables. ExpectBuiltins then also shows that the built-ins were not added twice.
  DeclareStructure<Point>(registry, "Point").Field("x", &Point::x);
  registry.RegisterFunction("F", 0, false);
  GetOrCreateEvent(registry, "E", nullptr);
  registry.Initialise();
  ExpectBuiltins(registry);
  EXPECT_EQ(registry.FindTypeByName("Point"), nullptr);
  EXPECT_EQ(LookupType(MemberStaticTypeOf<Point>(), &registry), nullptr);

  registry.Teardown();
  EXPECT_FALSE(registry.Initialised());
  EXPECT_TRUE(registry.CopyTypes().empty());
  EXPECT_TRUE(registry.CopyEvents().empty());
}

TEST(BindingRegistry, BuiltinTypesCarryTheirTagsDescriptionsAndIdentities) {
  BindingRegistry registry;
  registry.Initialise();
  struct Case {
    const char* name;
    std::vector<std::string> tags;
    // Whether looking up the descriptor's own id leads back to it. Where this is false, the type
    // can be reached by name but not by id.
    bool byId;
  };
  const Case cases[] = {
      {"BindingAsyncState", {"$builtin", "async"}, false},
      {"BindingGenericEvent", {"$builtin"}, false},
      {"BindingCallbackEvent", {"$builtin"}, true},
      {"BindingGenericAsyncEvent", {"$builtin", "async"}, false},
      {"BindingAsyncFailureEvent", {"$builtin", "async"}, false},
      {"BindingAsyncCancelEvent", {"$builtin", "async"}, false},
      {"BindingHelpFormat", {"$builtin", "help"}, false},
      {"BindingFullTypeIdentifier", {"$builtin", "help"}, true},
      {"BindingFullFunctionHelp", {"$builtin", "help"}, true},
      {"BindingFullApiHelp", {"$builtin", "help"}, false},
  };
  for (const Case& c : cases) {
    const BindingTypeDescriptor* type = registry.FindTypeByName(c.name);
    ASSERT_NE(type, nullptr) << c.name;
    EXPECT_EQ(type->tags, c.tags) << c.name;
    EXPECT_EQ(registry.FindTypeById(type->type) == type, c.byId) << c.name;
  }

  const BindingTypeDescriptor* state = registry.FindTypeByName("BindingAsyncState");
  EXPECT_EQ(state->description, "Possible states of an asynchronous operation.");
  EXPECT_EQ(state->enumerators.size(), 6u);
  EXPECT_EQ(state->enumerators.at("Cancelling").description,
            "A request to cancel the operation has been made");
  EXPECT_EQ(state->enumerators.at("Failed").value, 5);

  const BindingTypeDescriptor* callback = registry.FindTypeByName("BindingCallbackEvent");
  ASSERT_EQ(callback->fields.size(), 2u);
  EXPECT_EQ(callback->fields[0].description, "ID of the callback being invoked");
  EXPECT_EQ(callback->fields[0].type.kind, BindingTypeKind::UInt32);
  EXPECT_EQ(callback->fields[1].type.kind, BindingTypeKind::Vector);
  EXPECT_EQ(callback->fields[1].type.elementKind, BindingTypeKind::Object);

  const BindingTypeDescriptor* function = registry.FindTypeByName("BindingFullFunctionHelp");
  EXPECT_EQ(FieldNames(*function),
            (std::vector<std::string>{"name", "nameSpace", "arguments", "returns", "description",
                                      "help", "threadSafe", "async", "tags"}));
  // Positions 2 and 3 are "arguments" and "returns" in the list above. Each must link to the
  // descriptor of its nested record, which a conversion needs in order to descend into it.
  EXPECT_EQ(function->fields[2].type.descriptor,
            registry.FindTypeByName("BindingFullArgumentHelp"));
  EXPECT_EQ(function->fields[3].type.descriptor,
            registry.FindTypeByName("BindingFullTypeIdentifier"));
  for (const BindingFieldInfo& field : function->fields) EXPECT_EQ(field.description, "");

  const BindingTypeDescriptor* typeHelp = registry.FindTypeByName("BindingFullTypeHelp");
  // These indexes follow the declaration order, so inserting a field ahead of them shifts both.
  EXPECT_EQ(typeHelp->fields[5].type.descriptor, registry.FindTypeByName("BindingFullFieldHelp"));
  EXPECT_EQ(typeHelp->fields[6].type.descriptor,
            registry.FindTypeByName("BindingFullEnumValueHelp"));
  EXPECT_EQ(registry.FindTypeByName("BindingFullApiHelp")->fields[2].type.descriptor,
            registry.FindTypeByName("BindingFullEventHelp"));
  EXPECT_EQ(registry.FindTypeByName("BindingHelpFormat")->enumerators.at("Epytext").description,
            "Python epytext format");
}

// Takes a filled record to a property tree and back. The nested field and value records have to
// survive both directions, which covers the conversion of lists of structures and of a structure
// within a structure.
TEST(BindingRegistry, HelpRecordsConvertThroughTheirBuiltinTypes) {
  BindingRegistry registry;
  registry.Initialise();
  BindingFullTypeHelp help;
  help.name = "Point";
  help.size = 8;
  help.fields.push_back({"x", "", 0, {"int32", ""}, false});
  help.values.push_back({"A", "first", 1});
  BindingProperty value;
  ASSERT_TRUE(ToBindingProperty(&registry, value, help));
  // One property for each member of the record, including those left at their defaults here.
  EXPECT_EQ(value.Size(), 7u);
  EXPECT_EQ(value.Get("size").GetUnsigned(0), 8u);
  EXPECT_EQ(value.Get("fields").Get(0u).Get("type").Get("type").AsString(), "int32");
  EXPECT_EQ(value.Get("values").Get(0u).Get("value").GetSigned(0), 1);

  BindingFullTypeHelp read;
  ASSERT_TRUE(FromBindingProperty(&registry, read, value));
  EXPECT_EQ(read.fields[0].type.type, "int32");
  EXPECT_EQ(read.values[0].description, "first");

  // A record without an identity of its own is converted through its descriptor by name.
  BindingFullApiHelp api;
  BindingResult out;
  // The object is passed by address and its layout comes from the descriptor alone, so the two
  // must describe the same type. Even an empty record yields its three properties.
  ToBinding(out, &api, registry.FindTypeByName("BindingFullApiHelp"), &registry);
  EXPECT_TRUE(out.Ok());
  EXPECT_EQ(out.Size(), 3u);
}

}  // namespace
}  // namespace vek
