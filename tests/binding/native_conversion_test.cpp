/*
 * Pins down the exact values and error messages of the conversions between binding values and
 * native scalars, enumerations, strings and records. Scalar tests are tables of cases: a small
 * adapter calls the conversion with a fixed name and range, and a shared loop compares the value
 * on success or the message on failure. Failures travel in a sink, which keeps its first error and
 * makes later conversions into it do nothing. The record tests declare descriptors in a registry,
 * inner types before outer ones, and go through them in both directions, up to the nesting bound.
 * The last tests cover the lenient readers, which take a fallback value instead of reporting an
 * error.
 */
#include "binding/native_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "binding/type_declaration.h"

namespace vek {
namespace {

// These builders return a new value of one known kind, so a table row states exactly what kind the
// conversion receives. Signed(5) and Unsigned(5), for example, take different paths through a
// conversion.
BindingProperty Signed(int64_t value) {
  BindingProperty property;
  property.SetSigned(value);
  return property;
}
BindingProperty Unsigned(uint64_t value) {
  BindingProperty property;
  property.SetUnsigned(value);
  return property;
}
BindingProperty Float(double value) {
  BindingProperty property;
  property.SetFloat(value);
  return property;
}
BindingProperty Bool(bool value) {
  BindingProperty property;
  property.SetBool(value);
  return property;
}
BindingProperty Text(const char* text) {
  BindingProperty property;
  property.SetString(text);
  return property;
}
// The bytes 1 and 2 are expected back as the Base64 text "AQI=" in the lenient reader table.
BindingProperty Blob() {
  BindingProperty property;
  property.SetBlob(BindingBlob{1, 2});
  return property;
}
// Holds one element, because the lenient bool reader is expected to treat a filled container as
// true.
BindingProperty Collection() {
  BindingProperty property;
  property.Append().SetSigned(1);
  return property;
}
BindingProperty Structure() {
  BindingProperty property;
  property["a"].SetSigned(1);
  return property;
}

// Green and X share the number 2, which lets a test pass a value of one enumeration where the
// other is expected. Y is 9, a number Colour doesn't have.
enum class Colour : int32_t { Red = 1, Green = 2 };
enum class Other : int32_t { X = 2, Y = 9 };

struct Inner {
  int32_t a = 0;
  std::string b;
};

// The defaults 10 and 20 are not zero, so a member that a conversion skipped can be told from one
// that was set to zero.
struct Outer {
  int32_t first = 10;
  Inner inner;
  int32_t last = 20;
};

// A record that contains a vector of itself can be nested to any depth, which the depth tests
// need. std::vector may be declared with an element type that is still incomplete.
struct Node {
  std::vector<Node> children;
};

// Fields laid over an array, named to test the walk that finds them among the members.
struct Many {
  int32_t values[12] = {};
};

}  // namespace

// The ids must differ, since an enumeration value is matched to its names through its static type.
// They are given outside the unnamed namespace, because a specialisation has to stand in a
// namespace enclosing the template.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Colour> = 0x7E570001;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Other> = 0x7E570002;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Inner> = 0x7E570003;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Outer> = 0x7E570004;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Node> = 0x7E570005;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Many> = 0x7E570006;

namespace {

// One reading of one input: the value on success, else the message.
struct Reading {
  bool ok;
  std::string text;  // the value as text, or the failure's message
};

// Runs the conversion first and looks at the sink afterwards. Whatever the conversion returned on
// failure is dropped in favour of the message, so the tables don't depend on that value.
template <typename Convert>
Reading Read(const BindingProperty& input, Convert convert) {
  BindingResult sink;
  const std::string value = convert(sink, input);
  if (!sink.Ok()) return {false, sink.ErrorText()};
  return {true, value};
}

// The input is a function, so the value is built when its row runs. The text is the expected value
// if ok is set and the expected message otherwise.
struct Case {
  const char* label;
  std::function<BindingProperty()> input;
  bool ok;
  const char* text;
};

// Both expectations run for each row. The first also prints the text, so an unexpected failure
// shows its message next to the label.
void ExpectReadings(
    const std::vector<Case>& cases,
    const std::function<std::string(BindingResult&, const BindingProperty&)>& convert) {
  for (const Case& c : cases) {
    const Reading reading = Read(c.input(), convert);
    EXPECT_EQ(reading.ok, c.ok) << c.label << ": " << reading.text;
    EXPECT_EQ(reading.text, c.text) << c.label;
  }
}

// The adapters fix the name, the bounds and the type name that appear in the messages, and turn
// the number into text so that one table type serves integers, floats and bools.
std::string Int32(BindingResult& sink, const BindingProperty& input) {
  return std::to_string(BindingToSigned(sink, input, "n", INT32_MIN, INT32_MAX, "int32"));
}
std::string UInt32(BindingResult& sink, const BindingProperty& input) {
  return std::to_string(BindingToUnsigned(sink, input, "n", UINT32_MAX, "uint32"));
}
std::string Int64(BindingResult& sink, const BindingProperty& input) {
  return std::to_string(BindingToSigned(sink, input, "n", INT64_MIN, INT64_MAX, "int64"));
}
std::string UInt64(BindingResult& sink, const BindingProperty& input) {
  return std::to_string(BindingToUnsigned(sink, input, "n", UINT64_MAX, "uint64"));
}
// The lower bound is -max, because numeric_limits<float>::min() is the smallest positive normal
// value. Seventeen significant digits identify a double uniquely, so a loss of precision would
// show in the text.
std::string FloatOf(BindingResult& sink, const BindingProperty& input) {
  constexpr double kMax = std::numeric_limits<float>::max();
  char text[64];
  snprintf(text, sizeof text, "%.17g", BindingToFloat(sink, input, "f", -kMax, kMax, "float"));
  return text;
}
std::string DoubleOf(BindingResult& sink, const BindingProperty& input) {
  constexpr double kMax = std::numeric_limits<double>::max();
  char text[64];
  snprintf(text, sizeof text, "%.17g", BindingToFloat(sink, input, "d", -kMax, kMax, "double"));
  return text;
}
std::string BoolOf(BindingResult& sink, const BindingProperty& input) {
  return BindingToBool(sink, input, "b") ? "true" : "false";
}

// An int32 accepts numbers, enumeration values and text, but not bools, blobs or containers. The
// bounds are checked on both sides: 2147483647 passes and 2147483648 fails, whether it comes as
// signed, unsigned or text.
TEST(BindingToSigned, Int32Rows) {
  // Floats are cut towards zero, so 3.9 gives 3 and -3.9 gives -3, and a NaN gives 0 without an
  // error. Text follows the prefixes of C literals: "0x10" is 16 and "010" is 8, not 10. A leading
  // blank is skipped, but anything left after the digits is a format error. Empty text counts as
  // 0, unlike an empty value, which is refused as missing.
  ExpectReadings(
      {
          {"empty", [] { return BindingProperty(); }, false, "A value for 'n' is required."},
          {"bool", [] { return Bool(true); }, false,
           "Couldn't assign value to 'n' of type int32 because the input is of an invalid type "
           "bool."},
          {"blob", Blob, false,
           "Couldn't assign value to 'n' of type int32 because the input is of an invalid type "
           "blob."},
          {"collection", Collection, false,
           "Couldn't assign value to 'n' of type int32 because the input is of an invalid type "
           "collection."},
          {"structure", Structure, false,
           "Couldn't assign value to 'n' of type int32 because the input is of an invalid type "
           "structure."},
          {"signed", [] { return Signed(-2147483648LL); }, true, "-2147483648"},
          {"signed above", [] { return Signed(2147483648LL); }, false,
           "Value 2147483648 for 'n' of type int32 is out of range"},
          {"signed below", [] { return Signed(-2147483649LL); }, false,
           "Value -2147483649 for 'n' of type int32 is out of range"},
          {"unsigned", [] { return Unsigned(2147483647u); }, true, "2147483647"},
          {"unsigned above", [] { return Unsigned(2147483648u); }, false,
           "Value 2147483648 for 'n' of type int32 is out of range"},
          {"float truncated", [] { return Float(3.9); }, true, "3"},
          {"negative float truncated", [] { return Float(-3.9); }, true, "-3"},
          {"float above", [] { return Float(1e10); }, false,
           "Value 1e+10 for 'n' of type int32 is out of range"},
          {"nan", [] { return Float(std::nan("")); }, true, "0"},
          {"enum",
           [] {
             // The type is null, because reading an enumeration value as a number needs no
             // knowledge of the enumeration.
             BindingProperty property;
             property.SetEnum({-7, nullptr});
             return property;
           },
           true, "-7"},
          {"hex text", [] { return Text("0x10"); }, true, "16"},
          {"octal text", [] { return Text("010"); }, true, "8"},
          {"leading blank and sign", [] { return Text(" -12"); }, true, "-12"},
          {"empty text", [] { return Text(""); }, true, "0"},
          {"trailing blank", [] { return Text("12 "); }, false,
           "Value 12  for 'n' of type int32 is in an incorrect format"},
          {"letters", [] { return Text("abc"); }, false,
           "Value abc for 'n' of type int32 is in an incorrect format"},
          {"text above", [] { return Text("2147483648"); }, false,
           "Value 2147483648 for 'n' of type int32 is out of range"},
          {"text beyond 64 bits", [] { return Text("99999999999999999999"); }, false,
           "Value 99999999999999999999 for 'n' of type int32 is out of range"},
      },
      Int32);
}

// Negative input must fail rather than wrap round to a large number, whether it arrives as a
// signed value, as text or as an enumeration value.
TEST(BindingToUnsigned, UInt32Rows) {
  // The range is tested before the fraction is cut off: -0.5 is refused although cutting it would
  // give 0, while 2.5 passes and gives 2. The upper edge is 4294967295, given both as a number and
  // as "0xFFFFFFFF"; one more fails.
  ExpectReadings(
      {
          {"empty", [] { return BindingProperty(); }, false, "A value for 'n' is required."},
          {"structure", Structure, false,
           "Couldn't assign value to 'n' of type uint32 because the input is of an invalid type "
           "structure."},
          {"signed -1", [] { return Signed(-1); }, false,
           "Value -1 for 'n' of type uint32 is out of range"},
          {"text -1", [] { return Text("-1"); }, false,
           "Value -1 for 'n' of type uint32 is out of range"},
          {"largest", [] { return Unsigned(4294967295u); }, true, "4294967295"},
          {"above", [] { return Unsigned(4294967296u); }, false,
           "Value 4294967296 for 'n' of type uint32 is out of range"},
          {"signed", [] { return Signed(5); }, true, "5"},
          {"float", [] { return Float(2.5); }, true, "2"},
          {"negative float", [] { return Float(-0.5); }, false,
           "Value -0.5 for 'n' of type uint32 is out of range"},
          {"negative enum",
           [] {
             BindingProperty property;
             property.SetEnum({-1, nullptr});
             return property;
           },
           false, "Value -1 for 'n' of type uint32 is out of range"},
          {"hex text", [] { return Text("0xFFFFFFFF"); }, true, "4294967295"},
          {"text above", [] { return Text("4294967296"); }, false,
           "Value 4294967296 for 'n' of type uint32 is out of range"},
          {"text with letters", [] { return Text("12a"); }, false,
           "Value 12a for 'n' of type uint32 is in an incorrect format"},
      },
      UInt32);
}

// At 64 bits a double can't hold the largest values exactly, so the edges need rows of their own.
// INT64_MIN is -2^63, a power of two that a double does hold exactly, so it is accepted, while
// +2^63 is one beyond the largest int64 and fails.
TEST(BindingToSigned, SixtyFourBitRowsAreExactAtTheEnds) {
  ExpectReadings(
      {
          {"largest unsigned", [] { return Unsigned(9223372036854775807u); }, true,
           "9223372036854775807"},
          {"unsigned above", [] { return Unsigned(9223372036854775808u); }, false,
           "Value 9223372036854775808 for 'n' of type int64 is out of range"},
          // 2^63 as a double lies just beyond the range, although it compares equal to the
          // largest int64 converted to double.
          {"two to 63", [] { return Float(9223372036854775808.0); }, false,
           "Value 9.22337e+18 for 'n' of type int64 is out of range"},
          {"minus two to 63", [] { return Float(-9223372036854775808.0); }, true,
           "-9223372036854775808"},
          {"text beyond", [] { return Text("9223372036854775808"); }, false,
           "Value 9223372036854775808 for 'n' of type int64 is out of range"},
      },
      Int64);
  // The same edge for uint64: UINT64_MAX converted to double rounds up to 2^64, so a plain
  // "greater than" test would let 2^64 through. Text avoids double, which is why the largest value
  // passes exactly.
  ExpectReadings(
      {
          {"largest", [] { return Text("18446744073709551615"); }, true, "18446744073709551615"},
          {"text beyond", [] { return Text("18446744073709551616"); }, false,
           "Value 18446744073709551616 for 'n' of type uint64 is out of range"},
          {"two to 64", [] { return Float(18446744073709551616.0); }, false,
           "Value 1.84467e+19 for 'n' of type uint64 is out of range"},
          {"signed", [] { return Signed(-5); }, false,
           "Value -5 for 'n' of type uint64 is out of range"},
      },
      UInt64);
}

// The bounds belong to the target type, although the work is done in double: 1e39 fits a double
// but is above the largest float, about 3.4e38.
TEST(BindingToFloat, FloatAndDoubleRows) {
  // Large integers are accepted with rounding: UINT64_MAX reads as 1.8446744073709552e+19 with no
  // error. Text must be used up completely, so "1.5x" fails, and empty text gives 0 as it does for
  // integers.
  ExpectReadings(
      {
          {"empty", [] { return BindingProperty(); }, false, "A value for 'f' is required."},
          {"bool", [] { return Bool(false); }, false,
           "Couldn't assign value to 'f' of type float because the input is of an invalid type "
           "bool."},
          {"above float", [] { return Float(1e39); }, false,
           "Value 1e+39 for 'f' of type float is out of range"},
          {"below float", [] { return Float(-1e39); }, false,
           "Value -1e+39 for 'f' of type float is out of range"},
          {"signed", [] { return Signed(-3); }, true, "-3"},
          {"unsigned", [] { return Unsigned(UINT64_MAX); }, true, "1.8446744073709552e+19"},
          {"enum",
           [] {
             BindingProperty property;
             property.SetEnum({-9, nullptr});
             return property;
           },
           true, "-9"},
          {"text", [] { return Text("1.5"); }, true, "1.5"},
          {"text above", [] { return Text("1e39"); }, false,
           "Value 1e39 for 'f' of type float is out of range"},
          {"text left over", [] { return Text("1.5x"); }, false,
           "Value 1.5x for 'f' of type float is in an incorrect format"},
          {"empty text", [] { return Text(""); }, true, "0"},
      },
      FloatOf);
  // Text too small for a double is reported as out of range and not rounded to 0: 1e-400 lies
  // below the smallest subnormal, about 4.9e-324.
  ExpectReadings(
      {
          {"underflow", [] { return Text("1e-400"); }, false,
           "Value 1e-400 for 'd' of type double is out of range"},
          {"overflow", [] { return Text("1e400"); }, false,
           "Value 1e400 for 'd' of type double is out of range"},
          {"float", [] { return Float(0.1); }, true, "0.10000000000000001"},
      },
      DoubleOf);
}

// Comparisons with NaN are false, so neither bound refuses it and it arrives unchanged. The
// integer conversion turns NaN into 0 instead, since an integer has no way to hold it.
TEST(BindingToFloat, NanPassesTheRangeTests) {
  BindingResult sink;
  EXPECT_TRUE(std::isnan(BindingToFloat(sink, Float(std::nan("")), "f", -1.0, 1.0, "float")));
  EXPECT_TRUE(sink.Ok());
}

// Four spellings are accepted, in lower case. The text "1" is true, but the number 1 is refused,
// so numeric input isn't taken for a bool by accident.
TEST(BindingToBool, Rows) {
  ExpectReadings(
      {
          {"empty", [] { return BindingProperty(); }, false, "A value for 'b' is required."},
          {"bool", [] { return Bool(true); }, true, "true"},
          {"text true", [] { return Text("true"); }, true, "true"},
          {"text 1", [] { return Text("1"); }, true, "true"},
          {"text false", [] { return Text("false"); }, true, "false"},
          {"text 0", [] { return Text("0"); }, true, "false"},
          {"upper case", [] { return Text("TRUE"); }, false,
           "Value TRUE for 'b' of type bool is in an incorrect format. Options are \"true\", "
           "\"false\", \"1\", \"0\"."},
          {"unsigned", [] { return Unsigned(1); }, false,
           "Couldn't assign value to 'b' of type bool because the input is of an invalid type "
           "unsigned."},
          {"float", [] { return Float(1.0); }, false,
           "Couldn't assign value to 'b' of type bool because the input is of an invalid type "
           "float."},
      },
      BoolOf);
}

// A sink that already holds an error makes a conversion return zero, false or empty text even for
// good input, and the first message stays. Code can therefore run several conversions in a row and
// check the sink once at the end.
TEST(ScalarConversions, DoNothingOnAFailedSink) {
  BindingResult sink;
  sink.SetError("earlier");
  EXPECT_EQ(BindingToSigned(sink, Signed(5), "n", INT32_MIN, INT32_MAX, "int32"), 0);
  EXPECT_EQ(BindingToUnsigned(sink, Unsigned(5), "n", UINT32_MAX, "uint32"), 0u);
  EXPECT_EQ(BindingToFloat(sink, Float(5), "n", -1e9, 1e9, "double"), 0.0);
  EXPECT_FALSE(BindingToBool(sink, Bool(true), "n"));
  EXPECT_EQ(BindingToString(sink, Text("x"), "n", nullptr), "");
  EXPECT_EQ(sink.ErrorText(), "earlier");
}

class EnumConversion : public ::testing::Test {
 protected:
  // Other is registered as well, although no pointer to it is kept: the string conversion has to
  // find it through the registry from the type stored in the value.
  void SetUp() override {
    colour_ = DeclareEnumeration<Colour>(registry_, "Colour")
                  .Value("Red", Colour::Red)
                  .Value("Green", Colour::Green)
                  .Descriptor();
    DeclareEnumeration<Other>(registry_, "Other").Value("X", Other::X).Value("Y", Other::Y);
  }

  // Passes the descriptor of the target enumeration, so names and numbers are checked against
  // Colour whatever type the input carries.
  std::string ReadColour(BindingResult& sink, const BindingProperty& input) {
    return std::to_string(BindingToEnumValue(sink, input, "c", colour_));
  }

  BindingRegistry registry_;
  const BindingTypeDescriptor* colour_ = nullptr;
};

TEST_F(EnumConversion, ReadsNamesNumbersAndNumbersAsText) {
  // 4294967297 is 2^32 + 1. Cut to 32 bits it would be 1, a valid Red, so the two rows with it
  // show that the check is made on the full number. Names are compared with their case, so "green"
  // is unknown. A float is refused even when it is a whole number.
  ExpectReadings(
      {
          {"empty", [] { return BindingProperty(); }, false, "A value for 'c' is required."},
          {"name", [] { return Text("Green"); }, true, "2"},
          {"other case", [] { return Text("green"); }, false,
           "green is not a valid Colour enumeration value for 'c'."},
          {"number", [] { return Unsigned(1); }, true, "1"},
          {"unknown number", [] { return Unsigned(5); }, false,
           "5 is not a valid Colour enumeration value for 'c'."},
          {"beyond 32 bits", [] { return Unsigned(4294967297u); }, false,
           "4294967297 is not a valid Colour enumeration value for 'c'."},
          {"negative", [] { return Signed(-1); }, false,
           "-1 is not a valid Colour enumeration value for 'c'."},
          {"number as text", [] { return Text("2"); }, true, "2"},
          {"unknown number as text", [] { return Text("7"); }, false,
           "7 is not a valid Colour enumeration value for 'c'."},
          {"text beyond 32 bits", [] { return Text("4294967297"); }, false,
           "4294967297 is not a valid Colour enumeration value for 'c'."},
          {"value of another enumeration",
           [] {
             BindingProperty property;
             // The number 2 is X in Other, yet it is accepted as Green: the number alone decides,
             // and the input's own type isn't compared.
             property.SetEnum({2, MemberStaticTypeOf<Other>()});
             return property;
           },
           true, "2"},
          {"float", [] { return Float(1.0); }, false,
           "Couldn't assign value to 'c' of enum type because the input is of an invalid type "
           "float."},
          {"collection", Collection, false,
           "Couldn't assign value to 'c' of enum type because the input is of an invalid type "
           "collection."},
      },
      [this](BindingResult& sink, const BindingProperty& input) {
        return ReadColour(sink, input);
      });
}

TEST_F(EnumConversion, ToStringNamesEnumerationValues) {
  // No descriptor is passed here. The registry is what links the type inside an enumeration value
  // to its enumerator names.
  auto text = [this](BindingResult& sink, const BindingProperty& input) {
    return BindingToString(sink, input, "s", &registry_);
  };
  ExpectReadings(
      {
          {"empty", [] { return BindingProperty(); }, false, "A value for 's' is required."},
          {"string", [] { return Text("abc"); }, true, "abc"},
          {"enumerator",
           [] {
             BindingProperty property;
             property.SetEnum({9, MemberStaticTypeOf<Other>()});
             return property;
           },
           true, "Y"},
          {"unknown enumerator",
           [] {
             BindingProperty property;
             // Other is registered but has no enumerator 7, so there is no name to return.
             property.SetEnum({7, MemberStaticTypeOf<Other>()});
             return property;
           },
           false, "7 is not a valid enumeration value for 's'."},
          {"unregistered enumeration",
           [] {
             BindingProperty property;
             // int32_t is not declared as an enumeration in this registry. The outcome is the same
             // message as for an unknown number, not a bare "1".
             property.SetEnum({1, StaticTypeOf<int32_t>()});
             return property;
           },
           false, "1 is not a valid enumeration value for 's'."},
          {"number", [] { return Unsigned(1); }, false,
           "Couldn't assign value to 's' because the input is not a string."},
      },
      text);
}

class StructConversion : public ::testing::Test {
 protected:
  // Inner comes first so that the "inner" field of Outer finds its descriptor when it is added.
  void SetUp() override {
    DeclareStructure<Inner>(registry_, "Inner").Field("a", &Inner::a).Field("b", &Inner::b);
    outer_ = DeclareStructure<Outer>(registry_, "Outer")
                 .Field("first", &Outer::first)
                 .Field("inner", &Outer::inner)
                 .Field("last", &Outer::last)
                 .Descriptor();
  }

  BindingRegistry registry_;
  const BindingTypeDescriptor* outer_ = nullptr;
};

TEST_F(StructConversion, WritesEveryMemberInNameOrder) {
  Outer outer;
  outer.inner.a = -1;
  outer.inner.b = "x";
  BindingResult out;
  ToBinding(out, &outer, outer_, &registry_);
  ASSERT_TRUE(out.Ok()) << out.ErrorText();
  // Collects the names by walking the result, because looking members up by name would not reveal
  // their order.
  std::vector<std::string> names;
  for (const auto& member : Members(out)) names.push_back(member.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"first", "inner", "last"}));
  EXPECT_EQ(out.Get("first").GetSigned(0), 10);
  EXPECT_EQ(out.Get("inner").Get("a").GetSigned(0), -1);
  EXPECT_EQ(*out.Get("inner").Get("b").GetString(nullptr), "x");
}

TEST_F(StructConversion, ReadingIgnoresUnknownAndEmptyMembers) {
  BindingProperty input;
  input["first"].SetUnsigned(1);
  input["zzz"].SetUnsigned(2);
  input["last"];  // present as null
  // The record starts from its defaults, so 20 in last and 0 in inner.a show that null and absent
  // members leave the target untouched.
  Outer outer;
  BindingResult sink;
  BindingToStruct(&registry_, sink, &outer, input, "", outer_);
  ASSERT_TRUE(sink.Ok()) << sink.ErrorText();
  EXPECT_EQ(outer.first, 1);
  EXPECT_EQ(outer.last, 20);
  EXPECT_EQ(outer.inner.a, 0);

  Outer untouched;
  BindingProperty empty;
  // An explicitly empty structure is valid input that changes nothing, whereas a value without any
  // kind may be refused as missing, as the next test shows.
  empty.MakeStructure();
  BindingToStruct(&registry_, sink, &untouched, empty, "", outer_);
  EXPECT_TRUE(sink.Ok());
  EXPECT_EQ(untouched.first, 10);
}

// The name in a message is that of the member where the failure happened, with no path in front: a
// bad b inside inner is reported as 'b', not as 'top' or 'inner'. 'top' appears when the outermost
// value itself is unsuitable.
TEST_F(StructConversion, ReadingFailuresNameTheInnermostMember) {
  struct Row {
    const char* label;
    std::function<BindingProperty()> input;
    const char* message;
  };
  const Row rows[] = {
      {"not a structure", [] { return Unsigned(1); },
       "Couldn't assign value to 'top' of type Outer because the input not a structure."},
      {"empty", [] { return BindingProperty(); }, "A value for 'top' is required."},
      {"nested not a structure",
       [] {
         BindingProperty input;
         input["inner"].SetString("x");
         return input;
       },
       "Couldn't assign value to 'inner' of type Inner because the input not a structure."},
      {"nested member",
       [] {
         BindingProperty input;
         input["inner"]["b"].SetUnsigned(3);
         return input;
       },
       "Couldn't assign value to 'b' because the input is not a string."},
  };
  for (const Row& row : rows) {
    Outer outer;
    BindingResult sink;
    // This form refuses an empty value with "is required", and it takes its arguments in another
    // order than BindingToStruct.
    BindingToStructRequired(sink, &outer, row.input(), "top", outer_, &registry_);
    EXPECT_FALSE(sink.Ok()) << row.label;
    EXPECT_EQ(sink.ErrorText(), row.message) << row.label;
  }
}

// Conversion isn't undone on failure. The field first has already become 5 when inner.a fails;
// from there on nothing is assigned, so inner.b keeps "before" and last keeps 20. The bad text for
// last is not reported, because the sink already holds an error.
TEST_F(StructConversion, FirstFailureWinsAndLeavesTheRecordPartlyConverted) {
  BindingProperty input;
  input["first"].SetSigned(5);
  input["inner"]["a"].SetString("bad");
  input["inner"]["b"].SetString("kept?");
  input["last"].SetString("also bad");
  Outer outer;
  outer.inner.b = "before";
  BindingResult sink;
  BindingToStruct(&registry_, sink, &outer, input, "top", outer_);
  EXPECT_EQ(sink.ErrorText(), "Value bad for 'a' of type int32 is in an incorrect format");
  EXPECT_EQ(outer.first, 5);
  EXPECT_EQ(outer.inner.a, 0);
  EXPECT_EQ(outer.inner.b, "before");
  EXPECT_EQ(outer.last, 20);
}

// Fields declared out of name order, sharing their first eight bytes, empty, repeated, and
// members before, between and after them in a structure of several runs of slots.
TEST(StructConversionByName, EveryFieldFindsTheMemberOfItsName) {
  const char* const names[12] = {"zeta",    "autoFillProtectedForStreaking",
                                 "",        "autoFillEligible",
                                 "a",       "autoFillProtectedForPromos",
                                 "B",       "zeta",
                                 "ab",      "autoFill",
                                 "missing", "autoFillProtectedForPromosX"};
  BindingRegistry registry;
  StructDeclaration<Many> declaration = DeclareStructure<Many>(registry, "Many");
  // Field i is laid at byte i * 4 of the record, so names[i] fills values[i] and the two arrays
  // can be compared by index.
  for (uint32_t i = 0; i < 12; ++i) {
    AddField<int32_t>(declaration.Builder(), names[i],
                      static_cast<uint32_t>(offsetof(Many, values) + i * sizeof(int32_t)));
  }
  const BindingTypeDescriptor* descriptor = declaration.Descriptor();
  ASSERT_EQ(descriptor->fields.size(), 12u);

  // The names give 10 distinct members, because "zeta" is repeated and "missing" is left out. The
  // fillers raise that to 10, 16 or 410 members, so the walk is tried on small and large
  // structures.
  for (const int fillers : {0, 3, 200}) {
    BindingProperty input;
    // These names share the prefix of several fields and sort among them, while the "m" names fall
    // between the "autoFill" names and "zeta". Their value -1 can't be mistaken for a wanted one,
    // which is 100 or more.
    for (int i = 0; i < fillers; ++i) input["autoFill" + std::to_string(i)].SetSigned(-1);
    for (int i = 0; i < fillers; ++i) input["m" + std::to_string(i)].SetSigned(-1);
    for (uint32_t i = 0; i < 12; ++i) {
      // "zeta" stands at indexes 0 and 7, so its member is first set to 100 and then overwritten
      // with 107.
      if (std::string(names[i]) != "missing") input[names[i]].SetSigned(int64_t{100} + i);
    }
    Many record;
    BindingResult sink;
    BindingToStruct(&registry, sink, &record, input, "", descriptor);
    ASSERT_TRUE(sink.Ok()) << sink.ErrorText();
    for (uint32_t i = 0; i < 12; ++i) {
      // Whatever member a lookup by name finds (the last written for a repeated name).
      EXPECT_EQ(record.values[i], input.Get(names[i]).GetSigned(0)) << names[i] << " " << fillers;
    }
    EXPECT_EQ(record.values[0], 107);  // "zeta" twice: both fields read the one member
    // Index 10 is "missing", which the input lacks, so the slot keeps its default 0.
    EXPECT_EQ(record.values[10], 0);
  }
}

// A null descriptor is reported as an error in both directions and not followed. When reading, the
// message is the same whether the descriptor is missing or the input has the wrong shape.
TEST_F(StructConversion, UnregisteredDescriptorsFailBothWays) {
  Outer outer;
  BindingResult out;
  StructToBinding(&registry_, out, &outer, nullptr);
  EXPECT_EQ(out.ErrorText(),
            "Couldn't convert native value because it's an unregistered structure.");

  BindingResult sink;
  BindingToStruct(&registry_, sink, &outer, Structure(), "top", nullptr);
  EXPECT_EQ(sink.ErrorText(),
            "Couldn't assign value to 'top' because the input is an unregistered structure or not "
            "a structure at all.");
}

TEST(StructFlags, OmitEmptyAndRequiredMembers) {
  struct Flagged {
    int32_t zero = 0;
    std::string empty;
    int32_t kept = 0;
    std::optional<int32_t> absent;
    // NaN is not equal to zero, so it doesn't count as empty and has to be written in spite of the
    // omit flag.
    double notANumber = std::nan("");
  };
  BindingRegistry registry;
  // A type local to a function can't be named at namespace scope, so no id can be specialised for
  // it. The static type of void is passed in its place, and the fields are added through the
  // builder.
  BindingTypeBuilder builder =
      GetOrCreateType(registry, sizeof(Flagged), "Flagged", StaticTypeOf<void>(), false);
  AddField<Flagged>(builder, "zero", &Flagged::zero, "", kFieldOmitEmpty);
  AddField<Flagged>(builder, "empty", &Flagged::empty, "", kFieldOmitEmpty);
  AddField<Flagged>(builder, "kept", &Flagged::kept, "", kFieldRequired);
  AddField<Flagged>(builder, "absent", &Flagged::absent, "", kFieldOmitEmpty);
  AddField<Flagged>(builder, "notANumber", &Flagged::notANumber, "", kFieldOmitEmpty);

  Flagged flagged;
  BindingResult out;
  ToBinding(out, &flagged, builder.Descriptor(), &registry);
  ASSERT_TRUE(out.Ok());
  // Zero, the empty text and the absent optional are left out, which leaves "kept" and
  // "notANumber". The member kept is zero too, but it has no omit flag, so it is written.
  EXPECT_EQ(out.Size(), 2u);
  EXPECT_TRUE(out.HasField("kept"));
  EXPECT_TRUE(out.HasField("notANumber"));

  BindingProperty input;
  input["zero"].SetSigned(1);
  input["kept"];  // null counts as missing
  BindingResult sink;
  BindingToStruct(&registry, sink, &flagged, input, "top", builder.Descriptor());
  EXPECT_EQ(sink.ErrorText(),
            "Couldn't assign value to 'top' of type Flagged because the input structure doesn't "
            "have required field 'kept'.");
  // The missing required field doesn't undo what was converted before it, so zero already holds
  // the 1 from the input.
  EXPECT_EQ(flagged.zero, 1);
}

TEST(ObjectConversion, CopiesTheInputOnlyIntoAnOkSink) {
  BindingProperty member = Text("old");
  BindingResult sink;
  BindingToObject(sink, member, Structure());
  EXPECT_EQ(member, Structure());

  sink.SetError("earlier");
  BindingToObject(sink, member, Text("new"));
  // With a failed sink the member is neither given the new value nor left alone: it is emptied, so
  // the structure from the first call is gone.
  EXPECT_TRUE(member.IsEmpty());

  BindingResult out;
  // Copying to a result behaves the other way round from reading into a sink: the earlier error is
  // cleared and the value is stored.
  out.SetError("stale");
  CopyObjectToBinding(out, Collection());
  EXPECT_TRUE(out.Ok());
  EXPECT_EQ(static_cast<const BindingProperty&>(out), Collection());
}

// These helpers find the descriptor from the C++ type and return a bool, so the error text is not
// available to the caller.
TEST_F(StructConversion, TypedHelpersReduceFailuresToFalse) {
  Outer outer;
  outer.first = 3;
  BindingProperty out = Text("untouched");
  EXPECT_TRUE(ToBindingProperty(&registry_, out, outer));
  EXPECT_EQ(out.Get("first").GetSigned(0), 3);

  // An empty optional converts successfully to an empty value and replaces what out held before.
  std::optional<Outer> none;
  EXPECT_TRUE(ToBindingProperty(&registry_, out, none));
  EXPECT_TRUE(out.IsEmpty());

  // A registry without declarations can't supply a descriptor for Outer. The call fails and must
  // leave out as it was, with no partial result in it.
  BindingRegistry empty;
  out = Text("untouched");
  EXPECT_FALSE(ToBindingProperty(&empty, out, outer));
  EXPECT_EQ(out, Text("untouched"));

  BindingProperty input;
  input["last"].SetUnsigned(4);
  Outer read;
  EXPECT_TRUE(FromBindingProperty(&registry_, read, input));
  EXPECT_EQ(read.last, 4);
  // Three different causes give the same false: the type isn't registered, the input isn't a
  // structure, or there is no registry at all.
  EXPECT_FALSE(FromBindingProperty(&empty, read, input));
  EXPECT_FALSE(FromBindingProperty(&registry_, read, Unsigned(1)));
  EXPECT_FALSE(FromBindingProperty(nullptr, read, input));
}

class DeepConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    // The vector's element type is the record itself, declared by the time the field is added.
    BindingTypeBuilder builder =
        GetOrCreateType(registry_, sizeof(Node), "Node", MemberStaticTypeOf<Node>(), false);
    AddField<Node>(builder, "children", &Node::children);
    node_ = builder.Descriptor();
  }

  // The depth counts the root, so 1 adds nothing and 1000 adds 999 nodes. Each vector receives a
  // single element and isn't grown again, so the pointer to that element stays valid while the
  // chain goes on below it.
  static void Chain(Node& root, int depth) {
    Node* node = &root;
    for (int level = 1; level < depth; ++level) node = &node->children.emplace_back();
  }

  BindingRegistry registry_;
  const BindingTypeDescriptor* node_ = nullptr;
};

TEST_F(DeepConversion, RecordsDeeperThanTheBoundAreRefusedBothWays) {
  // The two depths lie on either side of the bound: 1000 nested records are converted and 1001 are
  // refused with the fixed message.
  for (const int depth : {1000, 1001}) {
    Node root;
    Chain(root, depth);
    BindingResult out;
    ToBinding(out, &root, node_, &registry_);
    EXPECT_EQ(out.Ok(), depth == 1000) << depth;
    if (depth == 1001) {
      EXPECT_EQ(out.ErrorText(), kConversionTooDeep);
    }
  }

  // Input built by code: 1001 nested structures.
  BindingProperty input;
  BindingProperty* level = &input;
  // The loop runs 1000 times, and each step puts a collection with one element under "children".
  // Together with the root this makes 1001 records.
  for (int i = 1; i < 1001; ++i) level = &(*level)["children"][0u];
  // The innermost value would otherwise be null, and a null element becomes a default record
  // without being converted, so the bound would not be passed.
  level->MakeStructure();
  Node root;
  BindingResult sink;
  BindingToStruct(&registry_, sink, &root, input, "", node_);
  EXPECT_EQ(sink.ErrorText(), kConversionTooDeep);
}

// Unlike the conversions above, these readers have no sink. Where a kind has no sensible number
// they return the caller's fallback, here 77, which no other row produces.
TEST(LenientReaders, ReadEveryKind) {
  struct Row {
    const char* label;
    std::function<BindingProperty()> value;
    bool asBool;
    int64_t asInt64;
    uint64_t asUInt64;
    const char* asString;
  };
  // Signed and unsigned convert by wrapping, so -2 reads as UINT64_MAX - 1 and UINT64_MAX as -1,
  // but a negative float becomes 0 as unsigned. Text is read as far as its digits go: "12abc"
  // gives 12 and "abc" gives 0, not the fallback. As a bool, "1" is true while "12abc" and "0x1f"
  // are false, although their numbers aren't zero. A filled container is true and an empty one
  // false.
  const Row rows[] = {
      {"empty", [] { return BindingProperty(); }, false, 77, 77, ""},
      {"bool", [] { return Bool(true); }, true, 1, 1, "true"},
      {"signed", [] { return Signed(-2); }, true, -2, UINT64_MAX - 1, "-2"},
      {"unsigned", [] { return Unsigned(UINT64_MAX); }, true, -1, UINT64_MAX,
       "18446744073709551615"},
      {"float", [] { return Float(-2.75); }, true, -2, 0, "-2.750000"},
      {"nan", [] { return Float(std::nan("")); }, true, 0, 0, "nan"},
      {"zero float", [] { return Float(0.0); }, false, 0, 0, "0.000000"},
      {"text digits", [] { return Text("12abc"); }, false, 12, 12, "12abc"},
      {"text without digits", [] { return Text("abc"); }, false, 0, 0, "abc"},
      {"text 1", [] { return Text("1"); }, true, 1, 1, "1"},
      {"text hex", [] { return Text("0x1f"); }, false, 31, 31, "0x1f"},
      {"blob", Blob, true, 77, 77, "AQI="},
      {"enum",
       [] {
         BindingProperty property;
         property.SetEnum({-3, nullptr});
         return property;
       },
       true, -3, UINT64_MAX - 2, "-3"},
      {"collection", Collection, true, 77, 77, ""},
      {"empty structure",
       [] {
         BindingProperty property;
         property.MakeStructure();
         return property;
       },
       false, 77, 77, ""},
  };
  for (const Row& row : rows) {
    const BindingProperty value = row.value();
    EXPECT_EQ(value.AsBool(), row.asBool) << row.label;
    EXPECT_EQ(value.AsInt64(77), row.asInt64) << row.label;
    EXPECT_EQ(value.AsUInt64(77), row.asUInt64) << row.label;
    EXPECT_EQ(value.AsString(), row.asString) << row.label;
  }
}

// Floats beyond the integer range stop at its nearest end instead of using the fallback: -1.0 as
// unsigned gives 0, not the 5 passed in.
TEST(LenientReaders, OutOfRangeFloatsSaturate) {
  EXPECT_EQ(Float(1e300).AsInt64(0), INT64_MAX);
  EXPECT_EQ(Float(-1e300).AsInt64(0), INT64_MIN);
  EXPECT_EQ(Float(-1.0).AsUInt64(5), 0u);
  // Written without an exponent, 1e300 has 301 digits before the point; the point and six decimals
  // bring it to 308 characters. A short fixed buffer would cut this off.
  EXPECT_EQ(Float(1e300).AsString().size(), 308u);
}

}  // namespace
}  // namespace vek
