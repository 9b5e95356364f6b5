/*
 * Pins down, character by character, the JSON text that PropertyToJson makes of a property tree.
 * Most tests build a small tree and compare its text with a literal; one compares it with
 * RapidJSON's own writers fed the same values. A null line end asks for the compact form, and a
 * line end such as "\n" for the indented one. The registry argument matters only to enumeration
 * values, which are written as numbers without it. The base64 encoding of blobs and the visitor
 * walk of a tree have tests of their own.
 */
#include "binding/formats/json_writer.h"

#include <gtest/gtest.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "binding/binding_property_visitor.h"
#include "binding/binding_registry.h"
#include "binding/formats/base64.h"
#include "binding/member_static_type.h"
#include "binding/type_declaration.h"

namespace vek {
namespace {

// Glad and Happy share the value 1, which lets a test ask which of two names is written for one
// number.
enum class Mood : int32_t { Calm = 0, Glad = 1, Happy = 1 };

}  // namespace

// A specialization cannot be declared inside an unnamed namespace nested in the template's own, so
// that namespace is closed before this and opened again after it. It must also come before the
// first use that would instantiate the template for Mood.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<Mood> = 0x9A7E0001;

namespace {

std::string Compact(const BindingProperty& value, const BindingRegistry* registry = nullptr) {
  return PropertyToJson(value, registry, nullptr);
}

BindingProperty Double(double number) {
  BindingProperty value;
  value.SetFloat(number);
  return value;
}

TEST(PropertyToJson, EmptyValueIsNoJsonAtAllButAnEmptyMemberIsNull) {
  EXPECT_EQ(Compact(BindingProperty()), "");
  EXPECT_EQ(PropertyToJson(BindingProperty(), nullptr, "\n"), "");
  BindingProperty value;
  // Indexing alone creates the member and leaves it without a value. A member cannot be left out
  // of the text as the empty root is, so it is written as null.
  value["a"];
  EXPECT_EQ(Compact(value), "{\"a\":null}");
}

TEST(PropertyToJson, CompactFormOrdersMembersByName) {
  BindingProperty value;
  value["b"].SetUnsigned(1);
  value["a"].SetSigned(-1);
  value["c"].Append().SetBool(true);
  value["c"].Append().SetBool(false);
  // Appended and never set, so it gives the null at the end of the array.
  value["c"].Append();
  EXPECT_EQ(Compact(value), "{\"a\":-1,\"b\":1,\"c\":[true,false,null]}");
}

TEST(PropertyToJson, PrettyFormIndentsByFourAndUsesTheGivenLineEnd) {
  BindingProperty value;
  value["b"].SetUnsigned(1);
  value["a"].SetSigned(-1);
  // The line end is used exactly as given, and none follows the closing brace.
  EXPECT_EQ(PropertyToJson(value, nullptr, "\r\n"), "{\r\n    \"a\": -1,\r\n    \"b\": 1\r\n}");
  value["c"]["d"].Append().SetString("x");
  // Empty containers stay on one line as [] and {} in the indented form too.
  value["e"].MakeCollection();
  value["f"].MakeStructure();
  EXPECT_EQ(PropertyToJson(value, nullptr, "\n"),
            "{\n"
            "    \"a\": -1,\n"
            "    \"b\": 1,\n"
            "    \"c\": {\n"
            "        \"d\": [\n"
            "            \"x\"\n"
            "        ]\n"
            "    },\n"
            "    \"e\": [],\n"
            "    \"f\": {}\n"
            "}");
}

TEST(PropertyToJson, EmptyContainersInBothForms) {
  BindingProperty collection;
  collection.MakeCollection();
  BindingProperty structure;
  structure.MakeStructure();
  for (const char* newline : {"", "\n"}) {
    EXPECT_EQ(PropertyToJson(collection, nullptr, newline), "[]");
    EXPECT_EQ(PropertyToJson(structure, nullptr, newline), "{}");
  }
}

TEST(PropertyToJson, DoublesInTheShortestFormThatReadsBack) {
  struct Case {
    double in;
    const char* out;
  };
  // Whole numbers keep ".0", so they still read as floating point, and -0.0 keeps its sign.
  // Exponents have no plus sign: 1e21. The value 0.10000000149011612 is the float nearest 0.1
  // widened to double, and it needs all those digits to read back as the same number.
  const Case cases[] = {
      {1.0, "1.0"},
      {0.5, "0.5"},
      {1e21, "1e21"},
      {1e-7, "1e-7"},
      {100.0, "100.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1.5e-7, "1.5e-7"},
      {123456.789, "123456.789"},
      {-2.5, "-2.5"},
      {0.10000000149011612, "0.10000000149011612"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compact(Double(c.in)), c.out) << c.in;
}

TEST(PropertyToJson, NonFiniteFloatsAreWrittenAsNull) {
  BindingProperty value;
  // JSON has no notation for these values; null keeps the text valid and the member in its place.
  value["nan"].SetFloat(std::nan(""));
  value["inf"].SetFloat(std::numeric_limits<double>::infinity());
  value["ninf"].SetFloat(-std::numeric_limits<double>::infinity());
  value["one"].SetFloat(1.0);
  EXPECT_EQ(Compact(value), "{\"inf\":null,\"nan\":null,\"ninf\":null,\"one\":1.0}");
  EXPECT_EQ(Compact(Double(std::nan(""))), "null");
}

TEST(PropertyToJson, StringsAreEscapedAsTheLibraryDoes) {
  struct Case {
    std::string in;
    const char* out;
  };
  const Case cases[] = {
      {"tab\there \"quoted\"", "\"tab\\there \\\"quoted\\\"\""},
      {"back\\slash/solidus", "\"back\\\\slash/solidus\""},
      {"\b\f\n\r", "\"\\b\\f\\n\\r\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001F\""},
      {"gr\xC3\xBC\xC3\x9F", "\"gr\xC3\xBC\xC3\x9F\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    BindingProperty value;
    value.SetString(c.in);
    EXPECT_EQ(Compact(value), c.out) << c.in;
  }
  // Member names go through the same escaping as values.
  BindingProperty keyed;
  keyed["a\"b"].SetSigned(1);
  EXPECT_EQ(Compact(keyed), "{\"a\\\"b\":1}");
}

// The writer takes shortcuts of its own for texts and numbers; its text must stay the one
// RapidJSON's general writer gives, in both forms, for every byte in every place of a text.
TEST(PropertyToJson, TextsAndNumbersAsTheLibrarysOwnWriterGivesThem) {
  // The row of 40 plain characters puts the first escape after a long run that needs none. The
  // bytes \x80 and \xff are not valid UTF-8 and must still come out as the library writes them.
  std::vector<std::string> texts = {"",
                                    "plain",
                                    std::string(40, 'x') + "\"",
                                    std::string(1, '\0'),
                                    std::string("a\0b\0", 4),
                                    "\x7f\x80\xff\"\\\\/"};
  // Counts in an int, since an unsigned char would wrap to 0 and never reach 256. Each byte is
  // tried alone, at both ends of a longer text and doubled in its middle.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    texts.push_back(std::string(1, c));
    texts.push_back(std::string(1, c) + "middle" + c + c + "of a longer text" + c);
  }
  // The LL suffix makes the subtraction 64 bits wide: INT32_MIN - 1LL is -2147483649, where plain
  // int arithmetic would overflow. ULL below likewise keeps UINT32_MAX + 1 from wrapping to 0.
  const int64_t signedNumbers[] = {INT64_MIN, INT64_MIN + 1, INT32_MIN - 1LL, INT32_MIN, -1, 0, 9,
                                   10,        INT32_MAX,     INT32_MAX + 1LL, INT64_MAX};
  const uint64_t unsignedNumbers[] = {0, 1, UINT32_MAX, UINT32_MAX + 1ULL, UINT64_MAX};
  const double doubles[] = {0.0, -0.0, 0.1, -2.5e-308, 1e21, 123456789.125, 5e-324, 1.7e308};

  BindingProperty value;
  rapidjson::StringBuffer compact;
  rapidjson::Writer<rapidjson::StringBuffer> compactWriter(compact);
  rapidjson::StringBuffer pretty;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> prettyWriter(pretty);
  // The two writers are of different types, so each step comes as a generic lambda and runs once
  // on each. Both therefore get the same calls in the same order as the tree gets its elements.
  auto both = [&](auto write) {
    write(compactWriter);
    write(prettyWriter);
  };
  // The tree becomes a collection through Append, so the writers need an array opened here and
  // closed before their buffers are read.
  both([](auto& writer) { writer.StartArray(); });
  for (const std::string& text : texts) {
    value.Append().SetString(text);
    // The length is passed along so that a NUL inside a text does not end it.
    both([&](auto& writer) { writer.String(text.data(), static_cast<unsigned>(text.size())); });
  }
  for (int64_t number : signedNumbers) {
    value.Append().SetSigned(number);
    both([&](auto& writer) { writer.Int64(number); });
  }
  for (uint64_t number : unsignedNumbers) {
    value.Append().SetUnsigned(number);
    both([&](auto& writer) { writer.Uint64(number); });
  }
  for (double number : doubles) {
    value.Append().SetFloat(number);
    both([&](auto& writer) { writer.Double(number); });
  }
  both([](auto& writer) { writer.EndArray(); });

  EXPECT_EQ(Compact(value), std::string(compact.GetString(), compact.GetSize()));
  // PrettyWriter indents by four spaces and ends lines with "\n" by default, so that is the line
  // end to ask for.
  EXPECT_EQ(PropertyToJson(value, nullptr, "\n"),
            std::string(pretty.GetString(), pretty.GetSize()));
}

TEST(PropertyToJson, IntegersAtTheirExtremes) {
  BindingProperty value;
  // The magnitude of this number does not fit in int64_t, so a writer that simply negated it would
  // overflow.
  value.Append().SetSigned(INT64_MIN);
  value.Append().SetUnsigned(UINT64_MAX);
  value.Append().SetSigned(0);
  EXPECT_EQ(Compact(value), "[-9223372036854775808,18446744073709551615,0]");
}

TEST(PropertyToJson, EnumerationValuesByNameWhereTheRegistryKnowsThem) {
  BindingRegistry registry;
  // Happy is declared before Glad, yet Glad is the name expected for 1 below: the first name is
  // not the one declared first.
  DeclareEnumeration<Mood>(registry, "Mood")
      .Value("Calm", Mood::Calm)
      .Value("Happy", Mood::Happy)
      .Value("Glad", Mood::Glad);
  auto value = [](int32_t number, const StaticType* type) {
    BindingProperty property;
    property.SetEnum({number, type});
    return property;
  };
  const StaticType* mood = MemberStaticTypeOf<Mood>();
  EXPECT_EQ(Compact(value(0, mood), &registry), "\"Calm\"");
  EXPECT_EQ(Compact(value(1, mood), &registry), "\"Glad\"");  // the first name of the value
  // From here on no name can be found: no registry, a number without a name, a type other than the
  // declared enumeration, no type at all. In each case the number is written instead.
  EXPECT_EQ(Compact(value(1, mood), nullptr), "1");
  EXPECT_EQ(Compact(value(-4, mood), &registry), "-4");
  EXPECT_EQ(Compact(value(1, StaticTypeOf<int32_t>()), &registry), "1");
  EXPECT_EQ(Compact(value(2, nullptr), &registry), "2");
}

TEST(PropertyToJson, BlobsAsBase64) {
  struct Case {
    BindingBlob bytes;
    const char* out;
  };
  // An empty blob is an empty string, not null. The bytes FB FF BF split into the six-bit groups
  // 62, 63, 62, 63, which reach the two last characters of the alphabet, + and /.
  const Case cases[] = {
      {{'M', 'a', 'n'}, "\"TWFu\""},    {{'M'}, "\"TQ==\""}, {{'M', 'a'}, "\"TWE=\""}, {{}, "\"\""},
      {{0xFB, 0xFF, 0xBF}, "\"+/+/\""},
  };
  for (const Case& c : cases) {
    BindingProperty value;
    value.SetBlob(c.bytes);
    EXPECT_EQ(Compact(value), c.out);
  }
}

TEST(Base64Encode, PadsTheLastGroup) {
  struct Case {
    const char* in;
    const char* out;
  };
  // "fo" is 01100110 01101111, split into 011001, 100110 and 1111 filled up with two zero bits:
  // 25, 38 and 60, or "Zm8", with one = to complete the group of four.
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const Case& c : cases) {
    const std::string text = c.in;
    EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<uint32_t>(text.size())),
              c.out)
        << c.in;
  }
  // No bytes at all: a null pointer must be accepted when the length is 0.
  EXPECT_EQ(Base64Encode(nullptr, 0), "");
}

TEST(PropertyToJson, ValuesDeeperThanTheWalkAllowsGiveTheEmptyText) {
  auto nested = [](int levels) {
    BindingProperty root;
    BindingProperty* level = &root;
    // Starts at 1 because the MakeCollection after the loop adds the last level: nested(3) appends
    // twice and gives [[[]]].
    for (int i = 1; i < levels; ++i) level = &level->Append();
    level->MakeCollection();
    return root;
  };
  // 1000 levels are the most that get written. One more gives no partial text but an empty one,
  // the same as for an empty value, so the text alone does not tell the two apart.
  const std::string deepest = Compact(nested(1000));
  EXPECT_EQ(deepest, std::string(1000, '[') + std::string(1000, ']'));
  EXPECT_EQ(Compact(nested(1001)), "");
  EXPECT_EQ(PropertyToJson(nested(1001), nullptr, "\n"), "");
}

// Counts the calls of a walk.
class CountingVisitor final : public BindingPropertyVisitor {
 public:
  // Every call adds a letter or bracket of its own to the log, followed by its count, index, name
  // or text where one is recorded. Comparing one string then checks the order, those arguments and
  // the pairing of the calls.
  void Null() override { calls += "n"; }
  void Bool(bool) override { calls += "b"; }
  void Int64(int64_t) override { calls += "i"; }
  void Uint64(uint64_t) override { calls += "u"; }
  void Double(double) override { calls += "d"; }
  void String(const std::string& text) override { calls += "s" + text; }
  void Blob(const BindingBlob&) override { calls += "x"; }
  void Enum(const BindingEnumRecord&) override { calls += "e"; }
  void StartCollection(uint32_t count) override { calls += "[" + std::to_string(count); }
  void BeginElement(uint32_t index) override { calls += "<" + std::to_string(index); }
  void EndElement(uint32_t index) override { calls += ">" + std::to_string(index); }
  void EndCollection() override { calls += "]"; }
  void StartStructure(uint32_t count) override { calls += "{" + std::to_string(count); }
  void Key(const std::string& name) override { calls += "k" + name; }
  void EndMember(const std::string& name) override { calls += "m" + name; }
  void EndStructure() override { calls += "}"; }

  // Grows for as long as the visitor lives, so each walk to be checked needs a fresh visitor.
  std::string calls;
};

TEST(BindingPropertyAccept, VisitsElementsInOrderAndMembersByName) {
  BindingProperty value;
  value["z"].Append().SetUnsigned(1);
  value["z"].Append().SetFloat(2.0);
  value["a"].SetString("t");
  value["m"].SetBlob(BindingBlob{1});
  CountingVisitor visitor;
  EXPECT_TRUE(value.Accept(visitor));
  // Reads as: a structure of 3; key a, string t, end of a; key m, a blob, end of m; key z, a
  // collection of 2 with an unsigned number at 0 and a double at 1, end of z. The members were set
  // in the order z, a, m.
  EXPECT_EQ(visitor.calls, "{3kastmakmxmmkz[2<0u>0<1d>1]mz}");
}

}  // namespace
}  // namespace vek
