/*
 * Follows the arguments of a request from raw text to the slots of a declared function. Query text
 * is split into parameters, headers are filtered down to known arguments, and BindArguments writes
 * headers, path captures and query into BoundArguments; host arguments and the body have binders
 * of their own. Failures collect in a HandlerResult. The fixture keeps function, route entry,
 * result and bound values together, so a test declares the function first, then binds, then
 * inspects.
 */
#include "plugin_runtime/local_api/argument_binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/binding_registry.h"
#include "plugin_runtime/local_api/body_decoding.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "plugin_runtime/local_api/route_entry.h"

using namespace std::string_literals;

namespace vek {
namespace {

// Describes one argument of the test function; unless stated otherwise it is required and may come
// from any location.
struct ArgumentSpec {
  const char* name;
  BindingTypeKind kind;
  ArgumentLocation location = ArgumentLocation::Any;
  bool optional = false;
};

// A function "F" with the given arguments and its route entry.
class ArgumentBindingTest : public ::testing::Test {
 protected:
  // Registers "F" anew and rebuilds the locations, which must run parallel to the function's
  // arguments. The result and bound values are left alone, so loops over cases reset these
  // themselves.
  void Declare(std::vector<ArgumentSpec> specs) {
    function_ = registry_.RegisterFunction("F", static_cast<uint32_t>(specs.size()), false);
    entry_.function = function_;
    entry_.argumentLocations.clear();
    for (uint32_t i = 0; i < specs.size(); ++i) {
      function_->arguments[i].name = specs[i].name;
      function_->SetArgumentType(i, TypeRef{specs[i].kind}, specs[i].optional);
      entry_.argumentLocations.push_back(specs[i].location);
    }
  }

  // Headers, captures and query as the dispatcher binds them.
  void BindText(const HeaderMap& headers, const RouteCaptureMap& captures, const char* query) {
    // Headers pass through CollectHeaderArguments first, because requests carry many headers that
    // name no argument. An unknown query name, by contrast, is an error.
    BindArguments(result_, arguments_, *function_, &entry_, ParseQueryString(query), captures,
                  CollectHeaderArguments(headers, *function_, &entry_));
  }
  void BindQuery(const char* query) { BindText({}, {}, query); }

  // Uses at(), so a slot that was not created throws instead of reading out of bounds.
  const BindingProperty& Bound(size_t i) const { return arguments_.values.at(i); }
  std::string BoundText(size_t i) const {
    const std::string* text = Bound(i).GetString(nullptr);
    return text != nullptr ? *text : "<not a string>";
  }

  BindingRegistry registry_;
  BindingFunctionInfo* function_ = nullptr;
  RouteEntry entry_;
  HandlerResult result_;
  BoundArguments arguments_;
};

// Pieces are split at & and at their first =, and decoded afterwards, which is why %3D in a name
// doesn't end it. An empty piece, as after a trailing &, yields a parameter with an empty name.
// For a repeated name the last value stays.
TEST(ParseQueryString, SplitsPiecesAndDecodes) {
  struct Case {
    const char* query;
    QueryParameters parameters;
  };
  const Case cases[] = {
      {"", {}},
      {"a=1", {{"a", "1"}}},
      {"a=1&a=2", {{"a", "2"}}},
      {"a", {{"a", ""}}},
      {"a=1&", {{"a", "1"}, {"", ""}}},
      {"a=1&&b=2", {{"a", "1"}, {"", ""}, {"b", "2"}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"=v", {{"", "v"}}},
      {"%20x=+y%41&n%3D1=%26", {{" x", " yA"}, {"n=1", "&"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseQueryString(c.query), c.parameters) << c.query;
  // The query starts after the first question mark; a later one belongs to its content.
  EXPECT_EQ(QueryOf("/a?b=1?c"), "b=1?c");
  EXPECT_EQ(QueryOf("/a"), "");
  EXPECT_EQ(QueryOf("/a?"), "");
}

// Leading spaces are skipped but a tab is not, so "\t{" doesn't count as JSON. YAML is recognised
// by three dashes, and two are not enough.
TEST(ValueSniffing, JsonAndYamlStarts) {
  struct Case {
    const char* text;
    bool json;
    bool yaml;
  };
  const Case cases[] = {
      {"{", true, false},   {"  [1]", true, false},       {"\t{", false, false},
      {"---", false, true}, {"  ---\na: 1", false, true}, {"--", false, false},
      {"", false, false},   {"x{", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LooksLikeJson(c.text), c.json) << c.text;
    EXPECT_EQ(LooksLikeYaml(c.text), c.yaml) << c.text;
  }
}

// The argument name is lower-cased and then compared exactly. Header "auth" reaches argument
// "Auth", while header "Token" misses "token". The id header is ignored as its argument belongs to
// the path, and the pair with a null name is dropped.
TEST_F(ArgumentBindingTest, HeadersMatchLowerCaseArgumentNamesAndLaterPairsWin) {
  Declare({{"token", BindingTypeKind::String},
           {"Auth", BindingTypeKind::String},
           {"id", BindingTypeKind::String, ArgumentLocation::Path}});
  const HostHeader pairs[] = {{const_cast<char*>("Token"), const_cast<char*>("upper")},
                              {const_cast<char*>("auth"), const_cast<char*>("first")},
                              {const_cast<char*>("auth"), const_cast<char*>("second")},
                              {const_cast<char*>("id"), const_cast<char*>("7")},
                              {nullptr, const_cast<char*>("no name")}};
  const HeaderMap headers = MakeHeaderMap(pairs, 5);
  EXPECT_EQ(CollectHeaderArguments(headers, *function_, &entry_),
            (HeaderArguments{{"Auth", "second"}}));

  const HostHeader lower[] = {{const_cast<char*>("token"), const_cast<char*>("lower")}};
  BindText(MakeHeaderMap(lower, 1), {}, "");
  ASSERT_TRUE(result_.Ok()) << result_.ErrorText();
  EXPECT_EQ(BoundText(0), "lower");
  // No header supplied Auth, so its slot stays empty and binding still succeeds; a missing text is
  // not reported at this stage.
  EXPECT_TRUE(Bound(1).IsEmpty());
}

// Later sources overwrite earlier ones: x ends up with the query's value after header and path,
// and y keeps the header since nothing else names it.
TEST_F(ArgumentBindingTest, SourcesBindInOrderHeadersPathQuery) {
  Declare({{"x", BindingTypeKind::String}, {"y", BindingTypeKind::String}});
  BindText({{"x", "header"}, {"y", "header"}}, {{"x", "path"}}, "x=query");
  ASSERT_TRUE(result_.Ok()) << result_.ErrorText();
  EXPECT_EQ(BoundText(0), "query");
  EXPECT_EQ(BoundText(1), "header");
}

// A name without a value has a meaning that depends on the argument's kind: true for a flag, an
// empty structure for struct and object, an empty collection for a vector.
TEST_F(ArgumentBindingTest, EmptyValuesByKind) {
  Declare({{"flag", BindingTypeKind::Bool},
           {"filter", BindingTypeKind::Struct},
           {"any", BindingTypeKind::Object},
           {"list", BindingTypeKind::Vector},
           {"unset", BindingTypeKind::Bool},
           {"maybe", BindingTypeKind::Bool, ArgumentLocation::Any, true}});
  BindQuery("flag&filter&any&list");
  ASSERT_TRUE(result_.Ok()) << result_.ErrorText();
  EXPECT_TRUE(Bound(0).GetBool(false));
  EXPECT_EQ(Bound(1).Kind(), BindingPropertyKind::Structure);
  EXPECT_EQ(Bound(2).Kind(), BindingPropertyKind::Structure);
  EXPECT_EQ(Bound(3).Kind(), BindingPropertyKind::Collection);
  // A required flag that is not mentioned is false; an optional one stays empty.
  EXPECT_EQ(Bound(4).Kind(), BindingPropertyKind::Bool);
  // The fallback is the opposite of the expected value, so the check fails if the slot holds no
  // boolean.
  EXPECT_FALSE(Bound(4).GetBool(true));
  EXPECT_TRUE(Bound(5).IsEmpty());
}

// Covers names, locations and indexes. The location check uses the part before the first dot, so
// id.x fails like id. In an index, a leading 0 means octal, which makes 08 malformed. 4294967296
// is 2^32 and would wrap to 0 in 32 bits, so it must be refused by its full value.
TEST_F(ArgumentBindingTest, TextFailures) {
  struct Case {
    const char* query;
    const char* error;
  };
  const Case cases[] = {
      {"a", "Expected value for argument 'a'."},
      {"a=1&", "Unknown argument '' for 'F'."},
      {"a=1&&b=2", "Unknown argument '' for 'F'."},
      {"zz=1", "Unknown argument 'zz' for 'F'."},
      {"id=3", "Argument 'id' for 'F' was specified in an invalid location."},
      {"id.x=3", "Argument 'id' for 'F' was specified in an invalid location."},
      {"h=3", "Argument 'h' for 'F' was specified in an invalid location."},
      {"s.08=1", "Index 08 is in an incorrect format"},
      {"s.0x=1", "Index 0x is in an incorrect format"},
      {"s.1a=1", "Index 1a is in an incorrect format"},
      {"s.2147483648=1", "Index 2147483648 is out of range"},
      {"s.4294967296=1", "Index 4294967296 is out of range"},
      {"s.99999999999999999999999=1", "Index 99999999999999999999999 is out of range"},
      {"s.10000=1", "Index 10000 is out of range"},
  };
  for (const Case& c : cases) {
    Declare({{"a", BindingTypeKind::Int32},
             {"id", BindingTypeKind::Int32, ArgumentLocation::Path},
             {"h", BindingTypeKind::String, ArgumentLocation::Header},
             {"s", BindingTypeKind::Struct}});
    // Clears the failure of the previous case, which would otherwise be what the checks below see.
    result_.Reset();
    BindQuery(c.query);
    EXPECT_FALSE(result_.Ok()) << c.query;
    EXPECT_EQ(result_.ErrorText(), c.error) << c.query;
  }
}

// The path capture fails first, so the query isn't reached and b stays empty, although b=2 is
// valid.
TEST_F(ArgumentBindingTest, BindingStopsAtTheFirstFailure) {
  Declare({{"a", BindingTypeKind::String}, {"b", BindingTypeKind::String}});
  BindText({}, {{"zz", "1"}}, "b=2");
  EXPECT_EQ(result_.ErrorText(), "Unknown argument 'zz' for 'F'.");
  EXPECT_TRUE(Bound(1).IsEmpty());
}

TEST_F(ArgumentBindingTest, DottedKeysBuildStructuresAndCollections) {
  Declare({{"filter", BindingTypeKind::Struct}, {"x", BindingTypeKind::Vector}});
  // Indexes may be hexadecimal or octal: 0x1f is 31 and 010 is 8. %7B and %7D decode to braces.
  BindQuery("filter.names.0=a&filter.names.2=%7Bc%7D&filter.size=3&x.0x1f=last&x.010=eight");
  ASSERT_TRUE(result_.Ok()) << result_.ErrorText();
  const BindingProperty& names = Bound(0).Get("names");
  ASSERT_EQ(names.Kind(), BindingPropertyKind::Collection);
  ASSERT_EQ(names.Size(), 3u);
  EXPECT_EQ(*names.Get(0).GetString(nullptr), "a");
  // Index 1 was not given; it exists because index 2 grew the collection to three elements, and it
  // remains empty.
  EXPECT_TRUE(names.Get(1).IsEmpty());
  EXPECT_EQ(*names.Get(2).GetString(nullptr), "{c}");  // nested values are never sniffed
  EXPECT_EQ(*Bound(0).Get("size").GetString(nullptr), "3");
  ASSERT_EQ(Bound(1).Size(), 32u);
  EXPECT_EQ(*Bound(1).Get(31).GetString(nullptr), "last");
  EXPECT_EQ(*Bound(1).Get(8).GetString(nullptr), "eight");
  // Counts added elements: names grows to 1 and then 3, and x grows to 32 at once. Index 8 lies
  // inside x already and adds nothing.
  EXPECT_EQ(arguments_.grownElements, 3u + 32u);
}

// A short query can ask for very deep or very large structures, so nesting and growth are both
// limited.
TEST_F(ArgumentBindingTest, DottedKeysCannotNestOrGrowWithoutBound) {
  Declare({{"x", BindingTypeKind::Struct}});
  std::string deep = "x";
  for (int i = 0; i < 1000; ++i) deep += ".a";
  BindQuery((deep + "=1").c_str());
  EXPECT_EQ(result_.ErrorText(), "Argument 'x' for 'F' is nested deeper than 1000 levels.");

  std::string shallow = "x";
  for (int i = 0; i < 998; ++i) shallow += ".a";
  result_.Reset();
  BindQuery((shallow + "=1").c_str());
  EXPECT_TRUE(result_.Ok()) << result_.ErrorText();

  // Each level may grow by almost the per-index bound; the request's total is bounded too.
  std::string wide = "x";
  // Index 9999 grows a collection to 10000 elements, so twenty levels ask for 200000. The total
  // runs out on the way down, and the error names the index that would have exceeded it.
  for (int i = 0; i < 20; ++i) wide += ".9999";
  result_.Reset();
  BindQuery((wide + "=1").c_str());
  EXPECT_EQ(result_.ErrorText(), "Index 9999 is out of range");
  EXPECT_LE(arguments_.grownElements, kMaxGrownElements);
}

// Struct, vector and object arguments are parsed by how their text starts, while the string
// argument keeps its JSON text unparsed. The + before [1,2] decodes to a space, which the JSON
// check skips.
TEST_F(ArgumentBindingTest, StructuredArgumentsAreSniffed) {
  Declare({{"s", BindingTypeKind::Struct},
           {"v", BindingTypeKind::Vector},
           {"o", BindingTypeKind::Object},
           {"t", BindingTypeKind::String}});
  BindQuery("s=%7B%22a%22%3A1%7D&v=+[1,2]&o=---%0Ab%3A+2&t=%7B%22a%22%3A1%7D");
  ASSERT_TRUE(result_.Ok()) << result_.ErrorText();
  EXPECT_EQ(Bound(0).Get("a").GetUnsigned(0), 1u);
  EXPECT_EQ(Bound(1).Size(), 2u);
  // The reader may store 2 as signed or unsigned. The getter for the other kind falls back to 0,
  // so the sum is 2 in both cases.
  EXPECT_EQ(Bound(2).Get("b").GetUnsigned(0) + Bound(2).Get("b").GetSigned(0), 2u);
  EXPECT_EQ(BoundText(3), "{\"a\":1}");
}

TEST_F(ArgumentBindingTest, MessagePackValueIsSniffedAndTrailingBytesIgnored) {
  Declare({{"s", BindingTypeKind::Struct}});
  BindingFunctionInfo& function = *function_;
  BindingProperty target;
  // The bytes are a map of one pair, "a" to 5. The literal is split after \xa1 because the letter
  // a would otherwise be read as another hex digit. Text after the complete value is ignored here,
  // whereas a request body with extra bytes is refused.
  ParseArgumentValue(result_, target, function, "s",
                     "\x81\xa1"
                     "a\x05"
                     "trailing"s,
                     "", true);
  ASSERT_TRUE(result_.Ok()) << result_.ErrorText();
  // AsInt64 is used because the test is about the number, not about whether the reader stored it
  // as signed or unsigned.
  EXPECT_EQ(target.Get("a").AsInt64(0), 5);
}

// Each value starts like its format and then breaks off or turns invalid, so the format is chosen
// before the reader fails.
TEST_F(ArgumentBindingTest, ReaderFailuresNameParameterAndFunction) {
  Declare({{"s", BindingTypeKind::Struct}});
  struct Case {
    std::string value;
    const char* prefix;
  };
  const Case cases[] = {
      {"{\"a\":", "Couldn't deserialize JSON value for parameter 's' of 'F': Error: "},
      {"---\n[a", "Couldn't deserialize YAML value for parameter 's' of 'F': "},
      {"\x81\xc1", "Couldn't deserialize MessagePack value for parameter 's' of 'F': "},
  };
  for (const Case& c : cases) {
    BindingProperty target;
    result_.Reset();
    ParseArgumentValue(result_, target, *function_, "s", c.value, "", true);
    EXPECT_FALSE(result_.Ok()) << c.value;
    // rfind with position 0 tests whether the error starts with the prefix. What the reader adds
    // after it is not fixed by this test.
    EXPECT_EQ(result_.ErrorText().rfind(c.prefix, 0), 0u) << result_.ErrorText();
  }
}

// A stated content type takes the place of sniffing. Case and parameters such as charset don't
// matter, and types that merely contain a format's name are accepted. Octet streams stay bytes,
// and plain text stays text even when it looks like JSON.
TEST_F(ArgumentBindingTest, ContentTypeOfAValueChoosesItsReader) {
  Declare({{"s", BindingTypeKind::String}});
  struct Case {
    const char* contentType;
    std::string value;
    BindingPropertyKind kind;
  };
  const Case cases[] = {
      {"application/json", "[1]", BindingPropertyKind::Collection},
      {"Application/JSON; charset=utf-8", "{}", BindingPropertyKind::Structure},
      {"application/x-msgpack-ext", "\x91\x01", BindingPropertyKind::Collection},
      {"text/x-yaml", "a: 1", BindingPropertyKind::Structure},
      {"application/octet-stream", "{}", BindingPropertyKind::Blob},
      {"text/plain", "{}", BindingPropertyKind::String},
      {"", "{}", BindingPropertyKind::String},  // no sniffing for a string argument
  };
  for (const Case& c : cases) {
    BindingProperty target;
    result_.Reset();
    ParseArgumentValue(result_, target, *function_, "s", c.value, c.contentType, false);
    ASSERT_TRUE(result_.Ok()) << c.contentType << ": " << result_.ErrorText();
    // The argument is declared as a string, yet the kind follows the content: parsing doesn't
    // convert to the declared type.
    EXPECT_EQ(target.Kind(), c.kind) << c.contentType;
  }
}

// A host argument goes by name if it has one, otherwise by its index in the host array plus the
// number of path captures.
TEST_F(ArgumentBindingTest, HostArgumentsByNameAndPosition) {
  Declare({{"id", BindingTypeKind::Int32, ArgumentLocation::Path},
           {"a", BindingTypeKind::String},
           {"b", BindingTypeKind::Int64, ArgumentLocation::Body}});
  // BindHostArguments writes into existing slots, so they are created by hand here, as
  // BindArguments has not run.
  arguments_.values.resize(3);
  // Shows that a host argument replaces a value bound earlier from the request's text.
  arguments_.values[1].SetString("bound before");
  HostArgument host[2] = {};
  host[0].name = "a";
  host[0].value.kind = kHostValueBorrowedString;
  host[0].value.payload.string = {"named", 5};
  host[1].name = nullptr;  // position 1 + one capture: b; locations do not apply
  host[1].value.kind = kHostValueSigned;
  host[1].value.payload.signedValue = -4;
  BindHostArguments(result_, arguments_, *function_, host, 2, 1);
  ASSERT_TRUE(result_.Ok()) << result_.ErrorText();
  EXPECT_EQ(BoundText(1), "named");
  EXPECT_EQ(Bound(2).GetSigned(0), -4);
}

// The unnamed argument at index 0 with two captures aims at position 2, past the two declared
// arguments, and the message names that position. In every case b follows as a valid argument and
// must stay unbound.
TEST_F(ArgumentBindingTest, HostArgumentFailures) {
  struct Case {
    const char* name;
    uint32_t kind;
    size_t captures;
    const char* error;
  };
  const Case cases[] = {
      {"zz", kHostValueBool, 0, "Unknown argument 'zz' for 'F'."},
      {nullptr, kHostValueBool, 2, "Unknown argument '2' for 'F'."},
      {"a", 11, 0,
       "Couldn't assign value to 'a' of type object because the input is of an incompatible "
       "type ''."},
  };
  for (const Case& c : cases) {
    Declare({{"a", BindingTypeKind::String}, {"b", BindingTypeKind::String}});
    // Gives each case fresh, empty slots, so a value left from the previous case can't hide or
    // fake a binding.
    arguments_.values.assign(2, BindingProperty());
    result_.Reset();
    HostArgument host[2] = {};
    host[0].name = c.name;
    host[0].value.kind = c.kind;
    host[1].name = "b";
    host[1].value.kind = kHostValueBool;
    BindHostArguments(result_, arguments_, *function_, host, 2, c.captures);
    EXPECT_EQ(result_.ErrorText(), c.error);
    EXPECT_TRUE(Bound(1).IsEmpty()) << "binding goes on after a failure";
  }
}

TEST_F(ArgumentBindingTest, BodyByContentType) {
  struct Case {
    const char* contentType;
    std::string body;
    const char* error;  // null: bound
  };
  // Bodies accept fewer types than single values: text/x-yaml is refused here. JSON stops at a
  // zero byte, so the garbage is not read, while the extra byte after a complete MessagePack map
  // is an error. The truncated JSON is five characters long, which puts its error at offset 5.
  const Case cases[] = {
      {"application/json", "{\"a\":1}", nullptr},
      {"Application/JSON; charset=utf-8", "{\"a\":1}", nullptr},
      {"application/vnd.api+json", "{\"a\":1}", nullptr},
      {"application/x-yaml", "a: 1", nullptr},
      {"APPLICATION/X-MSGPACK",
       "\x81\xa1"
       "a\x01",
       nullptr},
      {"application/json", "{\"a\":1}\0garbage"s, nullptr},  // text ends at its first zero
      {"application/x-msgpack",
       "\x81\xa1"
       "a\x01\x00"s,
       "Extra MessgePack data found in body"},
      {"text/x-yaml", "a: 1", "Unsupported body content type"},
      {"text/plain", "{}", "Unsupported body content type"},
      {nullptr, "{}", "Unsupported body content type"},
      {"application/json", "{\"a\":", "Error: Invalid value. at offset 5."},
  };
  for (const Case& c : cases) {
    Declare({{"id", BindingTypeKind::Int32, ArgumentLocation::Path},
             {"data", BindingTypeKind::Struct, ArgumentLocation::Body}});
    arguments_.values.assign(2, BindingProperty());
    result_.Reset();
    BindBody(result_, arguments_, &entry_, c.contentType, c.body.data(),
             static_cast<uint32_t>(c.body.size()));
    if (c.error == nullptr) {
      ASSERT_TRUE(result_.Ok()) << c.contentType << ": " << result_.ErrorText();
      // The body goes to the argument whose location is Body, at index 1, and not to the first
      // slot.
      EXPECT_EQ(Bound(1).Get("a").AsInt64(0), 1) << c.contentType;
    } else {
      EXPECT_EQ(result_.ErrorText(), c.error) << c.contentType;
    }
  }
}

TEST_F(ArgumentBindingTest, BodyIsReadWithinItsLength) {
  Declare({{"data", BindingTypeKind::Vector, ArgumentLocation::Body}});
  arguments_.values.resize(1);
  const char body[] = {'[', '1', ']', ',', '2'};  // no terminating zero
  // A length of 3 covers "[1]" exactly. Reading on would meet ",2", or run past the array, which
  // has no terminator.
  BindBody(result_, arguments_, &entry_, "application/json", body, 3);
  ASSERT_TRUE(result_.Ok()) << result_.ErrorText();
  EXPECT_EQ(Bound(0).Size(), 1u);
}

// With no argument located in the body, even an unsupported type is no error, because the type
// isn't examined. An empty body is skipped in the same way, with a null type and null data.
TEST_F(ArgumentBindingTest, BodyWithoutTargetOrWithoutBytesBindsNothing) {
  Declare({{"a", BindingTypeKind::String}});
  arguments_.values.resize(1);
  BindBody(result_, arguments_, &entry_, "text/plain", "x", 1);
  EXPECT_TRUE(result_.Ok());
  Declare({{"data", BindingTypeKind::Struct, ArgumentLocation::Body}});
  BindBody(result_, arguments_, &entry_, nullptr, nullptr, 0);
  EXPECT_TRUE(result_.Ok());
  EXPECT_TRUE(Bound(0).IsEmpty());
}

// A body is bound even if the query failed before it. Success leaves the earlier error in place,
// so the request still counts as failed, while a failure of the body overwrites the message.
TEST_F(ArgumentBindingTest, BodyFailureReplacesAnEarlierOneAndSuccessKeepsIt) {
  Declare({{"data", BindingTypeKind::Struct, ArgumentLocation::Body}});
  // Besides producing the first failure, this call creates the slot that BindBody fills
  // afterwards.
  BindQuery("zz=1");
  ASSERT_EQ(result_.ErrorText(), "Unknown argument 'zz' for 'F'.");
  BindBody(result_, arguments_, &entry_, "application/json", "{}", 2);
  EXPECT_EQ(result_.ErrorText(), "Unknown argument 'zz' for 'F'.");
  EXPECT_EQ(Bound(0).Kind(), BindingPropertyKind::Structure);
  BindBody(result_, arguments_, &entry_, "text/plain", "{}", 2);
  EXPECT_EQ(result_.ErrorText(), "Unsupported body content type");
}

}  // namespace
}  // namespace vek
