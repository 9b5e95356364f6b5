/*
 * Checks that C++ members of many types turn into binding values and back by way of the
 * descriptors that Field() builds. The fixture declares the enumerations and the nested record
 * first and the large record last, because a field picks up the descriptor of its nested type when
 * it is added. Write sends a record through ToBinding into a result, and ReadInto sends a binding
 * value through BindingToStruct into a record; both share the fixture's registry and descriptor
 * and hand the error state back to the test. The tests after the fixture's own use separate
 * registries to show what happens when a nested type is unknown, when a type is declared twice,
 * and when the vector, map and optional converters are called directly.
 */
#include "binding/member_converters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "binding/type_declaration.h"

namespace vek {
namespace {

// High has the top bit of its byte set, so it shows whether widening keeps the sign: the byte 0xFF
// becomes -1 with sign extension and 255 without.
enum class Answer : uint8_t { None = 0, Accepted = 1, Declined = 2, High = 0xFF };
enum class Phase : int32_t { Idle = 0, Busy = 7 };

// The default id is -1 rather than 0, so a test can tell a record left at its defaults from one
// whose id was read as zero.
struct Leaf {
  int32_t id = -1;
  std::string label;
};

// One member of every supported type.
struct Everything {
  bool flag = false;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  float f32 = 0.0f;
  double f64 = 0.0;
  std::string text;
  BindingProperty object;
  Answer answer = Answer::None;
  Phase phase = Phase::Idle;
  Leaf leaf;
  std::optional<int32_t> maybeNumber;
  std::optional<std::string> maybeText;
  std::optional<Leaf> maybeLeaf;
  std::vector<int32_t> numbers;
  std::vector<std::string> texts;
  std::vector<BindingProperty> objects;
  std::vector<Leaf> leaves;
  std::unordered_map<std::string, int32_t> counts;
  std::unordered_map<std::string, BindingProperty> extras;
};

// A record whose nested types were never declared.
struct Orphan {
  Leaf leaf;
  Phase phase = Phase::Idle;
};

}  // namespace

// An explicit specialisation has to stand in a namespace that encloses the template and has to
// come before the first use that would instantiate it. The unnamed namespace is therefore closed
// after the types and opened again before the fixture. The five values differ, because tests below
// tell types apart by identity.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Answer> = 0x3E3B0001;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Phase> = 0x3E3B0002;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Leaf> = 0x3E3B0003;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Everything> = 0x3E3B0004;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Orphan> = 0x3E3B0005;

namespace {

class MemberConverters : public ::testing::Test {
 protected:
  // Order matters here. Answer, Phase and Leaf must be in the registry before Everything is
  // declared, or its fields would hold a null descriptor for them, as the Orphan test further down
  // shows, and conversions through those fields would fail.
  void SetUp() override {
    DeclareEnumeration<Answer>(registry_, "Answer")
        .Value("None", Answer::None)
        .Value("Accepted", Answer::Accepted)
        .Value("Declined", Answer::Declined)
        .Value("High", Answer::High);
    DeclareEnumeration<Phase>(registry_, "Phase")
        .Value("Idle", Phase::Idle)
        .Value("Busy", Phase::Busy);
    DeclareStructure<Leaf>(registry_, "Leaf").Field("id", &Leaf::id).Field("label", &Leaf::label);
    using E = Everything;
    everything_ = DeclareStructure<E>(registry_, "Everything")
                      .Field("flag", &E::flag)
                      .Field("i32", &E::i32)
                      .Field("u32", &E::u32)
                      .Field("i64", &E::i64)
                      .Field("u64", &E::u64)
                      .Field("f32", &E::f32)
                      .Field("f64", &E::f64)
                      .Field("text", &E::text)
                      .Field("object", &E::object)
                      .Field("answer", &E::answer)
                      .Field("phase", &E::phase)
                      .Field("leaf", &E::leaf)
                      .Field("maybeNumber", &E::maybeNumber)
                      .Field("maybeText", &E::maybeText)
                      .Field("maybeLeaf", &E::maybeLeaf)
                      .Field("numbers", &E::numbers)
                      .Field("texts", &E::texts)
                      .Field("objects", &E::objects)
                      .Field("leaves", &E::leaves)
                      .Field("counts", &E::counts)
                      .Field("extras", &E::extras)
                      .Descriptor();
  }

  // Searches the fields in declaration order and returns the first match. An unknown name yields a
  // shared default entry, which is static so that the returned reference stays valid after the
  // call.
  const BindingFieldInfo& FieldNamed(const char* name) const {
    for (const BindingFieldInfo& field : everything_->fields) {
      if (field.name == name) return field;
    }
    static const BindingFieldInfo kNone;
    return kNone;
  }

  // The result carries either the written structure or the error, so callers check Ok() or
  // ErrorText() before they trust the members.
  BindingResult Write(const Everything& value) {
    BindingResult out;
    ToBinding(out, &value, everything_, &registry_);
    return out;
  }

  // Converts into the caller's record in place. Tests use this to preset members and then see
  // which ones a successful or failed read replaces. The name passed for the outermost value is
  // empty, since the errors expected here come from its members.
  BindingResult ReadInto(Everything& value, const BindingProperty& input) {
    BindingResult sink;
    BindingToStruct(&registry_, sink, &value, input, "", everything_);
    return sink;
  }

  // The test framework builds a new fixture object per test, so declarations made in one test
  // can't leak into another.
  BindingRegistry registry_;
  const BindingTypeDescriptor* everything_ = nullptr;
};

TEST_F(MemberConverters, DeducedTypesOffsetsAndOptionalFlags) {
  const BindingTypeDescriptor* leaf = registry_.FindTypeByName("Leaf");
  const BindingTypeDescriptor* answer = registry_.FindTypeByName("Answer");
  // For a vector or map, kind names the container, while elementKind and descriptor speak of the
  // element or mapped value. So "leaves" expects Vector, Struct and the Leaf descriptor, while
  // "numbers" expects Vector, Int32 and no descriptor.
  struct Row {
    const char* name;
    BindingTypeKind kind;
    BindingTypeKind elementKind;
    const BindingTypeDescriptor* descriptor;
    // An optional has no kind of its own: maybeNumber is described as Int32 with this flag set,
    // and maybeLeaf as Struct with it set.
    bool optional;
    uint32_t offset;
  };
  const Row rows[] = {
      {"flag", BindingTypeKind::Bool, BindingTypeKind::None, nullptr, false,
       offsetof(Everything, flag)},
      {"u32", BindingTypeKind::UInt32, BindingTypeKind::None, nullptr, false,
       offsetof(Everything, u32)},
      {"f32", BindingTypeKind::Float, BindingTypeKind::None, nullptr, false,
       offsetof(Everything, f32)},
      {"text", BindingTypeKind::String, BindingTypeKind::None, nullptr, false,
       offsetof(Everything, text)},
      {"object", BindingTypeKind::Object, BindingTypeKind::None, nullptr, false,
       offsetof(Everything, object)},
      {"answer", BindingTypeKind::Enum, BindingTypeKind::None, answer, false,
       offsetof(Everything, answer)},
      {"leaf", BindingTypeKind::Struct, BindingTypeKind::None, leaf, false,
       offsetof(Everything, leaf)},
      {"maybeNumber", BindingTypeKind::Int32, BindingTypeKind::None, nullptr, true,
       offsetof(Everything, maybeNumber)},
      {"maybeLeaf", BindingTypeKind::Struct, BindingTypeKind::None, leaf, true,
       offsetof(Everything, maybeLeaf)},
      {"numbers", BindingTypeKind::Vector, BindingTypeKind::Int32, nullptr, false,
       offsetof(Everything, numbers)},
      {"leaves", BindingTypeKind::Vector, BindingTypeKind::Struct, leaf, false,
       offsetof(Everything, leaves)},
      {"counts", BindingTypeKind::Map, BindingTypeKind::Int32, nullptr, false,
       offsetof(Everything, counts)},
      {"extras", BindingTypeKind::Map, BindingTypeKind::Object, nullptr, false,
       offsetof(Everything, extras)},
  };
  // The name is streamed into each expectation because the line number of a failure is the same
  // for the whole table.
  for (const Row& row : rows) {
    const BindingFieldInfo& field = FieldNamed(row.name);
    EXPECT_EQ(field.type.kind, row.kind) << row.name;
    EXPECT_EQ(field.type.elementKind, row.elementKind) << row.name;
    EXPECT_EQ(field.type.descriptor, row.descriptor) << row.name;
    EXPECT_EQ(field.optional != 0, row.optional) << row.name;
    EXPECT_EQ(field.offset, row.offset) << row.name;
  }
  EXPECT_EQ(FieldNamed("object").memberType, StaticTypeOf<BindingProperty>());
  EXPECT_EQ(FieldNamed("texts").memberType, StaticTypeOf<std::vector<std::string>>());
  // Composite member types without a row get identities of their own.
  EXPECT_NE(FieldNamed("maybeNumber").memberType->id, FieldNamed("numbers").memberType->id);
  EXPECT_NE(FieldNamed("leaves").memberType->id, FieldNamed("leaf").memberType->id);
  // Compares pointers, not ids: asking twice for the static type of one composite type has to give
  // the same object.
  EXPECT_EQ(FieldNamed("leaves").memberType, MemberStaticTypeOf<std::vector<Leaf>>());
}

TEST_F(MemberConverters, ScalarsAreWrittenInTheirOwnKinds) {
  Everything value;
  value.flag = true;
  value.i32 = -1;
  value.u32 = 4294967295u;
  // The two 64-bit extremes would be damaged by a detour through double or through the other
  // signedness, so exact equality below shows that neither happens.
  value.i64 = INT64_MIN;
  value.u64 = UINT64_MAX;
  value.f32 = 0.1f;
  value.f64 = 0.1;
  value.text = "t";
  const BindingResult out = Write(value);
  ASSERT_TRUE(out.Ok()) << out.ErrorText();
  EXPECT_EQ(out.Get("flag").GetBool(false), true);
  EXPECT_EQ(out.Get("i32").Kind(), BindingPropertyKind::Signed);
  EXPECT_EQ(out.Get("i32").GetSigned(0), -1);
  EXPECT_EQ(out.Get("u32").Kind(), BindingPropertyKind::Unsigned);
  EXPECT_EQ(out.Get("u32").GetUnsigned(0), 4294967295u);
  EXPECT_EQ(out.Get("i64").GetSigned(0), INT64_MIN);
  EXPECT_EQ(out.Get("u64").GetUnsigned(0), UINT64_MAX);
  // The float member widened exactly, not rounded to the nearest decimal.
  EXPECT_EQ(out.Get("f32").GetFloat(0.0), 0.10000000149011612);
  EXPECT_EQ(out.Get("f64").GetFloat(0.0), 0.1);
  EXPECT_EQ(*out.Get("text").GetString(nullptr), "t");
  // Members still at their defaults, including empty optionals and containers, are written too, so
  // the member count equals the field count.
  EXPECT_EQ(out.Size(), everything_->fields.size());
}

// The name speaks of one byte because Answer is stored in 8 bits while the binding value carries a
// wider signed number. Writing has to widen it and reading has to narrow it again.
TEST_F(MemberConverters, EightBitEnumerationIsWidenedAndStoredInOneByte) {
  Everything value;
  value.answer = Answer::Accepted;
  value.phase = Phase::Busy;
  BindingResult out = Write(value);
  const BindingEnumRecord* answer = out.Get("answer").GetEnum(nullptr);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->value, 1);
  EXPECT_EQ(answer->type, MemberStaticTypeOf<Answer>());
  EXPECT_EQ(out.Get("phase").GetEnum(nullptr)->value, 7);

  value.answer = Answer::High;
  out = Write(value);
  EXPECT_EQ(out.Get("answer").GetEnum(nullptr)->value, -1);  // sign-extended from 8 bits

  // Read back: by name, by the sign-extended number, and by number as text.
  struct Row {
    const char* label;
    std::function<void(BindingProperty&)> set;
    Answer expected;
  };
  // The first two rows need no widening rule. The third gives the number that writing High
  // produced. In the last, "2" is no enumerator's name, so it is taken as the number 2, which is
  // Declined.
  const Row rows[] = {
      {"name", [](BindingProperty& p) { p.SetString("Declined"); }, Answer::Declined},
      {"number", [](BindingProperty& p) { p.SetUnsigned(1); }, Answer::Accepted},
      {"sign-extended", [](BindingProperty& p) { p.SetSigned(-1); }, Answer::High},
      {"text", [](BindingProperty& p) { p.SetString("2"); }, Answer::Declined},
  };
  for (const Row& row : rows) {
    BindingProperty input;
    row.set(input["answer"]);
    Everything read;
    const BindingResult sink = ReadInto(read, input);
    EXPECT_TRUE(sink.Ok()) << row.label << ": " << sink.ErrorText();
    EXPECT_EQ(read.answer, row.expected) << row.label;
  }

  // The enumerator High is known as -1, so 255 is refused even though it would leave the same bits
  // in the byte.
  BindingProperty bad;
  bad["answer"].SetUnsigned(255);  // not sign-extended: no such enumerator
  Everything read;
  EXPECT_EQ(ReadInto(read, bad).ErrorText(),
            "255 is not a valid Answer enumeration value for 'answer'.");
}

TEST_F(MemberConverters, EmptyOptionalIsWrittenAsAnEmptyMemberAndNullLeavesItEmpty) {
  Everything value;
  BindingResult out = Write(value);
  // HasField is asserted first, because it separates a member written as null from one that wasn't
  // written.
  ASSERT_TRUE(out.HasField("maybeNumber"));
  EXPECT_TRUE(out.Get("maybeNumber").IsEmpty());
  EXPECT_TRUE(out.Get("maybeLeaf").IsEmpty());

  value.maybeNumber = 5;
  value.maybeLeaf = Leaf{3, "x"};
  out = Write(value);
  EXPECT_EQ(out.Get("maybeNumber").GetSigned(0), 5);
  EXPECT_EQ(out.Get("maybeLeaf").Get("id").GetSigned(0), 3);

  BindingProperty input;
  // Indexing alone creates the member with a null value, so this line is not without effect.
  input["maybeNumber"];
  input["maybeText"].SetString("t");
  // Sets one field of the nested record, which is enough to fill the optional. The field that is
  // not mentioned must come from Leaf's default.
  input["maybeLeaf"]["label"].SetString("y");
  Everything read;
  ASSERT_TRUE(ReadInto(read, input).Ok());
  EXPECT_FALSE(read.maybeNumber.has_value());
  EXPECT_EQ(read.maybeText, "t");
  ASSERT_TRUE(read.maybeLeaf.has_value());
  EXPECT_EQ(read.maybeLeaf->id, -1);  // the record's default
  EXPECT_EQ(read.maybeLeaf->label, "y");
}

// A failed conversion must not empty or overwrite the optional: 9 is still there after the text
// "nine" is refused. Vectors behave differently, as a test below shows.
TEST_F(MemberConverters, FailedOptionalKeepsWhatItHeld) {
  Everything read;
  read.maybeNumber = 9;
  BindingProperty input;
  input["maybeNumber"].SetString("nine");
  const BindingResult sink = ReadInto(read, input);
  EXPECT_EQ(sink.ErrorText(),
            "Value nine for 'maybeNumber' of type int32 is in an incorrect format");
  EXPECT_EQ(read.maybeNumber, 9);
}

TEST_F(MemberConverters, VectorsBothWays) {
  Everything value;
  value.numbers = {1, -2};
  value.texts = {"a"};
  value.leaves = {Leaf{1, "one"}, Leaf{2, "two"}};
  value.objects.emplace_back().SetBool(true);
  const BindingResult out = Write(value);
  ASSERT_EQ(out.Get("numbers").Size(), 2u);
  EXPECT_EQ(out.Get("numbers").Get(1u).GetSigned(0), -2);
  EXPECT_EQ(out.Get("leaves").Get(1u).Get("label").AsString(), "two");
  EXPECT_EQ(out.Get("objects").Get(0u).GetBool(false), true);
  EXPECT_EQ(out.Get("texts").Get(0u).AsString(), "a");

  // An empty vector is written as a collection of size 0, not as null, so a reader can tell it
  // from an empty optional.
  Everything empty;
  const BindingResult none = Write(empty);
  EXPECT_EQ(none.Get("numbers").Kind(), BindingPropertyKind::Collection);
  EXPECT_EQ(none.Get("numbers").Size(), 0u);

  BindingProperty input;
  input["numbers"][0u].SetUnsigned(1);
  // A null element still takes up its place. Index 1 becomes a default int32, giving {1, 0, 3} and
  // not {1, 3}. In the same way a null leaf becomes a default Leaf with id -1.
  input["numbers"][1u];
  input["numbers"][2u].SetUnsigned(3);
  input["leaves"][0u]["id"].SetUnsigned(4);
  input["leaves"][1u];
  Everything read;
  // The preset text shows that reading an empty collection replaces the old contents instead of
  // leaving or extending them.
  read.texts = {"stale"};
  input["texts"].MakeCollection();
  ASSERT_TRUE(ReadInto(read, input).Ok());
  EXPECT_EQ(read.numbers, (std::vector<int32_t>{1, 0, 3}));
  EXPECT_TRUE(read.texts.empty());
  ASSERT_EQ(read.leaves.size(), 2u);
  EXPECT_EQ(read.leaves[0].id, 4);
  EXPECT_EQ(read.leaves[1].id, -1);
}

TEST_F(MemberConverters, VectorFailuresLeaveTheRestAtTheirDefaults) {
  BindingProperty notACollection;
  // Indexing by name turns "numbers" into a structure, which a vector refuses.
  notACollection["numbers"]["a"].SetUnsigned(1);
  Everything read;
  // Preset so that the test can see the vector being emptied even though the input is refused.
  read.numbers = {7};
  EXPECT_EQ(
      ReadInto(read, notACollection).ErrorText(),
      "Couldn't assign value to 'numbers' of type vector because the input not a collection.");
  EXPECT_TRUE(read.numbers.empty());

  // The failure comes at index 1, after the vector has been given its full length. Element 0 is
  // converted, element 1 keeps its default, and the good 3 at index 2 is not converted, hence {1,
  // 0, 0}. The message names the member but not the index.
  BindingProperty badElement;
  badElement["numbers"][0u].SetUnsigned(1);
  badElement["numbers"][1u].SetString("x");
  badElement["numbers"][2u].SetUnsigned(3);
  EXPECT_EQ(ReadInto(read, badElement).ErrorText(),
            "Value x for 'numbers' of type int32 is in an incorrect format");
  EXPECT_EQ(read.numbers, (std::vector<int32_t>{1, 0, 0}));
}

TEST_F(MemberConverters, MapsBothWays) {
  Everything value;
  value.counts = {{"b", 2}, {"a", -1}};
  value.extras["x"].SetString("y");
  const BindingResult out = Write(value);
  const BindingProperty& counts = out.Get("counts");
  ASSERT_EQ(counts.Kind(), BindingPropertyKind::Structure);
  // Structures keep their members in name order, so "a" comes first whatever order the unordered
  // map yields.
  EXPECT_EQ(counts.MembersBegin().Name(), "a");
  EXPECT_EQ(counts.Get("a").GetSigned(0), -1);
  EXPECT_EQ(out.Get("extras").Get("x").AsString(), "y");

  BindingProperty input;
  input["counts"]["a"].SetUnsigned(1);
  // A null map value is skipped, key included. This differs from a vector, where a null leaves a
  // default element.
  input["counts"]["b"];
  input["extras"]["k"]["deep"].SetBool(true);
  Everything read;
  // The stale key must be gone after the read: the map is replaced, not merged with the input.
  read.counts = {{"stale", 1}};
  ASSERT_TRUE(ReadInto(read, input).Ok());
  EXPECT_EQ(read.counts, (std::unordered_map<std::string, int32_t>{{"a", 1}}));
  EXPECT_EQ(read.extras.at("k").Get("deep").GetBool(false), true);

  BindingProperty bad;
  // Append turns the member into a collection, which is the wrong shape for a map.
  bad["counts"].Append();
  EXPECT_EQ(ReadInto(read, bad).ErrorText(),
            "Couldn't assign value to 'counts' of type map because the input not a structure.");
  BindingProperty range;
  // This is 2^31, one more than the largest int32, 2147483647. The message names the map member
  // and the type of the value, not the key.
  range["counts"]["a"].SetUnsigned(2147483648u);
  EXPECT_EQ(ReadInto(read, range).ErrorText(),
            "Value 2147483648 for 'counts' of type int32 is out of range");
}

// An object member takes any binding value as it is, nested contents included, so whole values are
// compared and no descriptor is involved.
TEST_F(MemberConverters, ObjectMemberIsCopiedBothWays) {
  Everything value;
  value.object["a"].Append().SetString("b");
  const BindingResult out = Write(value);
  EXPECT_EQ(out.Get("object"), value.object);

  BindingProperty input;
  input["object"]["z"].SetFloat(1.5);
  Everything read;
  read.object.SetString("old");
  ASSERT_TRUE(ReadInto(read, input).Ok());
  EXPECT_EQ(read.object, input.Get("object"));
}

// Feeds the written result straight back as input, so the form that writing produces must be one
// that reading accepts. 1 << 40 doesn't fit in 32 bits, and 2.5 is exact in binary, so plain
// equality is a fair test after the float has been widened.
TEST_F(MemberConverters, RoundTripKeepsEveryMember) {
  Everything value;
  value.flag = true;
  value.i32 = -5;
  value.u64 = 1ull << 40;
  value.f32 = 2.5f;
  value.text = "text";
  value.phase = Phase::Busy;
  value.leaf = Leaf{8, "leaf"};
  value.maybeText = "m";
  value.numbers = {3};
  value.leaves = {Leaf{1, "l"}};
  value.counts = {{"c", 4}};
  const BindingResult out = Write(value);
  Everything read;
  ASSERT_TRUE(ReadInto(read, out).Ok());
  EXPECT_EQ(read.flag, true);
  EXPECT_EQ(read.i32, -5);
  EXPECT_EQ(read.u64, 1ull << 40);
  EXPECT_EQ(read.f32, 2.5f);
  EXPECT_EQ(read.text, "text");
  EXPECT_EQ(read.phase, Phase::Busy);
  EXPECT_EQ(read.leaf.label, "leaf");
  EXPECT_EQ(read.maybeText, "m");
  EXPECT_EQ(read.leaves[0].label, "l");
  EXPECT_EQ(read.counts.at("c"), 4);
}

TEST_F(MemberConverters, EnumerationValuesReadIntoStrings) {
  BindingProperty input;
  // The value carries its enumeration's type along with the number, and the registry uses that
  // type to turn 7 into "Busy".
  input["text"].SetEnum({7, MemberStaticTypeOf<Phase>()});
  Everything read;
  ASSERT_TRUE(ReadInto(read, input).Ok());
  EXPECT_EQ(read.text, "Busy");
}

// Orphan is declared in a registry that knows neither Leaf nor Phase. Declaring it succeeds; the
// failure shows up when a value is converted.
TEST(MemberConvertersUnregistered, NestedTypesDeclaredLateFailBothWays) {
  BindingRegistry registry;
  const BindingTypeDescriptor* orphan = DeclareStructure<Orphan>(registry, "Orphan")
                                            .Field("leaf", &Orphan::leaf)
                                            .Field("phase", &Orphan::phase)
                                            .Descriptor();
  EXPECT_EQ(orphan->fields[0].type.descriptor, nullptr);

  Orphan value;
  BindingResult out;
  ToBinding(out, &value, orphan, &registry);
  EXPECT_EQ(out.ErrorText(),
            "Couldn't convert native value because it's an unregistered structure.");

  BindingProperty input;
  input["leaf"]["id"].SetUnsigned(1);
  BindingResult sink;
  BindingToStruct(&registry, sink, &value, input, "", orphan);
  EXPECT_EQ(sink.ErrorText(),
            "Couldn't assign value to 'leaf' because the input is an unregistered structure or not "
            "a structure at all.");

  // An enumeration without a descriptor is still written; reading it is refused.
  const BindingTypeDescriptor* phaseOnly =
      DeclareStructure<Orphan>(registry, "PhaseOnly").Field("phase", &Orphan::phase).Descriptor();
  // phaseOnly describes the same record without the leaf, whose failure would otherwise end the
  // conversion before the enumeration is reached. Writing needs just the number and the static
  // type, whereas reading needs the descriptor to check the number.
  BindingResult written;
  ToBinding(written, &value, phaseOnly, &registry);
  ASSERT_TRUE(written.Ok());
  EXPECT_EQ(written.Get("phase").GetEnum(nullptr)->type, MemberStaticTypeOf<Phase>());
  BindingProperty phase;
  phase["phase"].SetUnsigned(0);
  BindingResult refused;
  BindingToStruct(&registry, refused, &value, phase, "", phaseOnly);
  EXPECT_EQ(refused.ErrorText(),
            "Couldn't assign value to 'phase' because its enumeration is not registered.");
}

TEST(MemberConvertersDeclaration, ExistingTypeCreatesNoConverters) {
  BindingRegistry registry;
  DeclareStructure<Leaf>(registry, "Leaf").Field("id", &Leaf::id);
  BindingTypeBuilder again =
      GetOrCreateType(registry, sizeof(Leaf), "Leaf", MemberStaticTypeOf<Leaf>(), false);
  // The builder refers to a type that already exists, so both forms of AddField, by offset and by
  // member pointer, must leave it alone. The count stays at 1, the "id" from the first
  // declaration.
  AddField<std::string>(again, "label", offsetof(Leaf, label));
  AddField<Leaf>(again, "label", &Leaf::label);
  EXPECT_EQ(again.Descriptor()->fields.size(), 1u);
}

TEST(MemberConvertersStandalone, SequenceAndMapFormsWriteFreshResults) {
  BindingRegistry registry;
  BindingResult vector;
  // No element descriptor is needed for plain numbers. The vector of records below gets null as
  // well and fails because of it.
  VectorToBinding(vector, std::vector<int32_t>{4, 5}, nullptr, &registry);
  EXPECT_EQ(vector.Size(), 2u);

  BindingResult failing;
  VectorToBinding(failing, std::vector<Leaf>{Leaf{}}, nullptr, &registry);
  EXPECT_EQ(failing.ErrorText(),
            "Couldn't convert native value because it's an unregistered structure.");

  BindingResult map;
  // An empty map still becomes a structure rather than null, as an empty vector becomes a
  // collection.
  MapToBinding(map, std::unordered_map<std::string, int32_t>{}, &registry);
  EXPECT_EQ(map.Kind(), BindingPropertyKind::Structure);
  EXPECT_EQ(map.Size(), 0u);

  std::optional<int32_t> optional = 1;
  BindingResult sink;
  // Null input leaves the optional as it was: the 1 stays and is not reset. A record read into
  // fresh defaults therefore ends up with an empty optional.
  BindingToOptional(sink, optional, BindingProperty(), "o", nullptr, &registry);
  EXPECT_EQ(optional, 1);
}

}  // namespace
}  // namespace vek
