/*
 * Drives requests from the host's side through dispatch and checks both the answer and what the
 * handlers saw. The fixture registers routes whose handlers note their arguments in its members.
 * Call finds a route's entry, builds the raw request record and dispatches it; Copy then turns the
 * response into an Answer that outlives the release of the record. Some tests go around these
 * helpers to replace a binding, dispatch a builtin or call from several threads. Handler counts
 * matter as much as answers, since a request that fails to match or bind must not reach its
 * handler.
 */
#include "plugin_runtime/local_api/request_dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "binding/type_declaration.h"
#include "plugin_runtime/host_value_conversion.h"
#include "plugin_runtime/local_api/api_registry.h"
#include "plugin_runtime/local_api/endpoint_request.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "plugin_runtime/local_api/host_response_writer.h"
#include "plugin_runtime/local_api/request_info.h"
#include "plugin_runtime/local_api/route_binding.h"
#include "plugin_runtime/local_api/route_declaration.h"
#include "plugin_runtime/local_api/route_result.h"
#include "plugin_runtime/module_entry_lock.h"

namespace vek {
namespace dispatch_test {

enum class Shade : int32_t { Light = 1, Dark = 2 };

struct Item {
  int32_t id = 0;
  std::string name;
  Shade shade = Shade::Light;
};

}  // namespace dispatch_test

// An explicit specialisation has to appear before the first use that would instantiate the
// template for that type, here the declarations in SetUp. The two types need different ids.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<dispatch_test::Shade> = 0x0D15A001;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<dispatch_test::Item> = 0x0D15A002;

namespace {

using dispatch_test::Item;
using dispatch_test::Shade;

// A streamed body of a fixed text, in pieces of at most the caller's buffer.
class TextStream : public ResponseStream {
 public:
  TextStream(std::string text, int* deletions) : text_(std::move(text)), deletions_(deletions) {}
  // Counts instead of setting a flag, so a test can tell a single deletion from a repeated one.
  // The counter belongs to the creator and must outlive the stream.
  ~TextStream() override { ++*deletions_; }
  bool Read(char* buffer, uint32_t& length, bool& more) override {
    // Since count is capped by what is left, offset_ never passes the end and the subtraction
    // cannot wrap. For 10000 characters and a 4096-byte buffer the reads give 4096, 4096 and 1808,
    // and only the last one clears more.
    const size_t count = std::min<size_t>(length, text_.size() - offset_);
    memcpy(buffer, text_.data() + offset_, count);
    offset_ += count;
    length = static_cast<uint32_t>(count);
    more = offset_ < text_.size();
    return true;
  }
  uint32_t Size() override { return static_cast<uint32_t>(text_.size()); }

 private:
  std::string text_;
  size_t offset_ = 0;
  int* deletions_;
};

// A field of the packed response record, by value.
template <typename T>
T V(T field) {
  return field;
}

// The host's copy of a response, taken before the release function frees it.
struct Answer {
  bool failed = false;
  std::string error;
  uint32_t status = 0;
  // Kept apart from the text because null and empty mean different things here: an unmatched
  // request answers with null, a plain success with the static empty text.
  bool contentTypeNull = true;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;
  BindingProperty value;
  bool released = false;
  bool streamed = false;
  std::string streamedBody;
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeclareEnumeration<Shade>(registry_, "DispatchShade")
        .Value("Light", Shade::Light)
        .Value("Dark", Shade::Dark);
    DeclareStructure<Item>(registry_, "DispatchItem")
        .Field("id", &Item::id)
        .Field("name", &Item::name)
        .Field("shade", &Item::shade);
    // The context is local to this function, but the handlers stay in the registry. They therefore
    // capture only the fixture, whose members live as long as the registry does.
    const RouteContext context{&registry_, &tags_};
    AddRoute<HttpMethod::Get>(context, "/t/v1/item", [this]() -> RouteResult<Item> {
      ++calls_;
      return Item{7, "seven", Shade::Dark};
    });
    // The RouteResult return type lets a handler give back an error response in place of the
    // declared value. Status, content type and headers then come from the response, and no value
    // reaches the host.
    AddRoute<HttpMethod::Get>(context, "/t/v1/missing", [this]() -> RouteResult<Item> {
      ++calls_;
      ApiResponse response = ApiResponse::NotFound("No Item Here");
      response.meta.contentType = "text/plain";
      response.meta.headers["Retry"] = "later";
      return response;
    });
    AddRoute<HttpMethod::Get>(context, "/t/v1/items", [this]() -> RouteResult<std::vector<Item>> {
      ++calls_;
      return std::vector<Item>{{1, "a", Shade::Light}, {2, "b", Shade::Dark}};
    });
    // The three routes with a numeric path argument differ in width: int32_t here, int64_t and
    // uint64_t in the two that follow. The range test relies on these exact parameter types.
    AddRoute<HttpMethod::Post>(context, "/t/v1/items/{id}/small", [this](int32_t id) {
      ++calls_;
      lastNumber_ = id;
      return HandlerResult(EmptyHandlerResult);
    }).AddPathArgument("id");
    AddRoute<HttpMethod::Get>(context, "/t/v1/items/{id}", [this](int64_t id) -> RouteResult<Item> {
      ++calls_;
      lastNumber_ = id;
      // The remainder keeps a 64-bit id within int32_t: 2147483648 gives 648, and
      // -9223372036854775808 gives -808.
      return Item{static_cast<int32_t>(id % 1000), "big", Shade::Light};
    }).AddPathArgument("id");
    AddRoute<HttpMethod::Post>(context, "/t/v1/members/{id}/kick", [this](uint64_t id) {
      ++calls_;
      lastUnsigned_ = id;
      return HandlerResult(EmptyHandlerResult);
    }).AddPathArgument("id");
    AddRoute<HttpMethod::Post>(context, "/t/v1/token", [this](std::string token) {
      ++calls_;
      lastText_ = token;
      return HandlerResult(EmptyHandlerResult);
    }).AddBodyArgument("token");
    AddRoute<HttpMethod::Post>(context, "/t/v1/item", [this](Item item) -> RouteResult<Item> {
      ++calls_;
      item.id += 1;
      return item;
    }).AddBodyArgument("item");
    // One handler fed from two places. The argument names are attached in the order of its
    // parameters, so "id" describes the number and "data" the structure.
    AddRoute<HttpMethod::Patch>(context, "/t/v1/items/{id}",
                                [this](int32_t id, Item item) {
                                  ++calls_;
                                  lastNumber_ = id;
                                  lastText_ = item.name;
                                  return HandlerResult(EmptyHandlerResult);
                                })
        .AddPathArgument("id")
        .AddBodyArgument("data");
    AddRoute<HttpMethod::Delete>(context, "/t/v1/item", [this]() { ++calls_; });
    AddRoute<HttpMethod::Get>(context, "/t/v1/active", [this]() {
      ++calls_;
      return true;
    });
    AddRoute<HttpMethod::Post>(context, "/t/v1/fail", [this]() -> HandlerResult {
      ++calls_;
      ApiResponse response = MakeErrorResponse(503, "Service busy");
      response.meta.contentType = "application/problem";
      response.meta.headers["A"] = "1";
      return response;
    });
    AddRoute<HttpMethod::Get>(context, "/t/v1/stream", [this]() -> HandlerResult {
      ++calls_;
      ApiResponse response;
      response.meta.contentType = "text/csv";
      response.meta.headers = {{"X-One", "1"}, {"X-Two", "2"}, {"X-Three", "3"}};
      response.body = std::make_unique<TextStream>(std::string(10000, 'z'), &streamDeletions_);
      return response;
    });
    AddRoute<HttpMethod::Any>(context, "/t/v1/anything", [this]() { ++calls_; });
    // With an empty template there is no path to compare, and the request has to carry the
    // function's name instead.
    AddRoute<HttpMethod::Get>(context, "", [this]() { ++calls_; });
  }

  // Goes through the function name derived from method and template, so Get with
  // "/t/v1/items/{id}" is looked up as GetTV1ItemsById. The result is null if no such function is
  // registered. The name is fixed at registration, which is why an entry is still found this way
  // after its path has been changed.
  RouteEntry* EntryOf(HttpMethod method, const char* path) {
    BindingFunctionInfo* function = registry_.FindFunction(MakeRouteFunctionName(method, path));
    return function != nullptr ? registry_.FindRouteEntry(function) : nullptr;
  }

  struct Request {
    // The host's method codes are plain numbers that match HttpMethod: 2 is Get, and the tests
    // also use 1 for Delete, 5 for Patch and 6 for Post.
    uint32_t method = 2;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    const char* contentType = nullptr;
    std::string body;
    // Decides whether the record gets a body pointer or null, so a missing body can be told from
    // an empty one.
    bool hasBody = false;
    std::vector<HostArgument> arguments;
    const char* methodName = nullptr;
  };

  // A request with a body of that content type.
  static Request WithBody(uint32_t method, std::string path, const char* contentType,
                          std::string body) {
    Request request;
    request.method = method;
    request.path = std::move(path);
    request.contentType = contentType;
    request.body = std::move(body);
    request.hasBody = true;
    return request;
  }

  // Calls the endpoint of (method, template) as the host does and copies the answer.
  Answer Call(HttpMethod endpointMethod, const char* endpointTemplate, const Request& request) {
    RouteEntry* entry = EntryOf(endpointMethod, endpointTemplate);
    EXPECT_NE(entry, nullptr) << endpointTemplate;
    EndpointContext context{&registry_, entry};
    std::vector<HostHeader> headers;
    // Binding by reference matters: the pointers stored below lead into the strings of the
    // request, which outlive the call. Copies made in the loop would be gone after each pass.
    for (const auto& [name, value] : request.headers) {
      headers.push_back({const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str())});
    }
    HostRequest record{};
    record.method = request.method;
    record.path = request.path.c_str();
    record.arguments =
        request.arguments.empty() ? nullptr : const_cast<HostArgument*>(request.arguments.data());
    record.argumentCount = static_cast<uint32_t>(request.arguments.size());
    // The record only borrows its data. The context, the header array and the request's strings
    // all have to stay alive until the dispatch returns.
    record.endpointContext = &context;
    record.headers = headers.empty() ? nullptr : headers.data();
    record.headerCount = static_cast<uint32_t>(headers.size());
    record.contentType = request.contentType;
    record.body = request.hasBody ? request.body.c_str() : nullptr;
    record.bodyLength = static_cast<uint32_t>(request.body.size());
    record.callerId = 3;
    record.methodName = request.methodName;

    HostResponse response;
    // Zeroes the whole record, so that a field the call does not write reads as null or 0. Copy
    // depends on this when it takes a null streamRead to mean that there is no stream.
    memset(static_cast<void*>(&response), 0, sizeof response);
    OnHostEndpointRequest(&response, &record);
    return Copy(response);
  }

  // Takes over everything the tests need and only then releases the record, because the error,
  // content type and header pointers must not be read after that. It also checks that the release
  // and stream functions are the expected ones.
  Answer Copy(HostResponse& response) {
    Answer answer;
    answer.failed = response.error != nullptr;
    if (answer.failed) answer.error = response.error;
    answer.status = response.status;
    answer.contentTypeNull = response.contentType == nullptr;
    if (!answer.contentTypeNull) answer.contentType = response.contentType;
    for (uint32_t i = 0; i < response.headerCount; ++i) {
      answer.headers.emplace_back(response.headers[i].name, response.headers[i].value);
    }
    HostValueResult conversion{};
    HostValue value;
    // Relies on the value being the first member of the response, so the leading bytes are the
    // HostValue. Copying them also gives the conversion an aligned object in place of a packed
    // field.
    memcpy(&value, &response, sizeof value);
    EXPECT_TRUE(HostValueToProperty(&conversion, answer.value, &value, "<result>"));
    EXPECT_EQ(V(response.release), &ResetHostResponse);
    if (response.streamRead != nullptr) {
      answer.streamed = true;
      EXPECT_EQ(V(response.streamRead), &ReadHostStream);
      EXPECT_EQ(V(response.streamRelease), &ReleaseHostStream);
      EXPECT_EQ(V(response.streamSizeHint), 10000u);
      char buffer[4096];
      uint8_t more = 1;
      while (more != 0) {
        // The length goes both ways: the buffer's capacity on entry, the number of bytes written
        // on return. It has to be set again before each read.
        uint32_t length = sizeof buffer;
        if (!response.streamRead(response.streamContext, buffer, &length, &more)) {
          ADD_FAILURE() << "stream read failed";
          // A failed read may leave more at 1, and without the break the loop would not end.
          break;
        }
        answer.streamedBody.append(buffer, length);
      }
      // Resetting the response leaves the stream alone, so it has to be released separately, and
      // while the record still holds its pointer.
      response.streamRelease(response.streamContext);
    }
    const char* staticEmpty = kStaticEmptyContentType;
    // Compares addresses and has to run before the release, after which the pointer in the record
    // can no longer be relied on.
    const bool usesStaticEmpty = response.contentType == staticEmpty;
    response.release(&response);
    answer.released = true;
    // An empty content type that is not null must be the shared static text and not a separate
    // allocation. For a null type, or one such as "text/csv", both sides are false.
    EXPECT_EQ(usesStaticEmpty, !answer.contentTypeNull && answer.contentType.empty());
    return answer;
  }

  // The answer when no route fits: status 404 with a null content type. A handler that returns its
  // own 404 differs from it by its message and by what it puts into the response, and a binding
  // failure has status 0.
  static void ExpectInvalidFunction(const Answer& answer) {
    EXPECT_TRUE(answer.failed);
    EXPECT_EQ(answer.error, "Invalid function");
    EXPECT_EQ(answer.status, 404u);
    EXPECT_TRUE(answer.contentTypeNull);
    EXPECT_TRUE(answer.headers.empty());
    EXPECT_TRUE(answer.value.IsEmpty());
  }

  ApiRegistry registry_;
  std::vector<std::string> tags_{"Plugins", "Plugin t"};
  int calls_ = 0;
  int64_t lastNumber_ = 0;
  uint64_t lastUnsigned_ = 0;
  std::string lastText_;
  int streamDeletions_ = 0;
};

TEST_F(DispatchTest, PathOrMethodThatDoesNotFitIsAnInvalidFunction) {
  struct Case {
    HttpMethod endpointMethod;
    const char* endpoint;
    uint32_t method;
    const char* path;
  };
  // The path rows show that a template must fit the whole path, that a query counts as part of it,
  // and that a placeholder covers one segment, so "1/2" does not fit {id}. In the method rows 0
  // and 9 turn into Any, which a Get route does not accept, and 8 is a known method but the wrong
  // one.
  const Case cases[] = {
      {HttpMethod::Get, "/t/v1/item", 2, "/t/v1/other"},
      {HttpMethod::Get, "/t/v1/item", 2, "/t/v1/item/extra"},
      {HttpMethod::Get, "/t/v1/item", 2, "/t/v1/item?x=1"},
      {HttpMethod::Get, "/t/v1/items/{id}", 2, "/t/v1/items/1/2"},
      {HttpMethod::Post, "/t/v1/fail", 2, "/t/v1/fail"},  // a GET to a POST route
      {HttpMethod::Get, "/t/v1/item", 9, "/t/v1/item"},   // an unknown method is "any"
      {HttpMethod::Get, "/t/v1/item", 0, "/t/v1/item"},
      {HttpMethod::Get, "/t/v1/item", 8, "/t/v1/item"},  // custom
  };
  for (const Case& c : cases) {
    Request request;
    request.method = c.method;
    request.path = c.path;
    ExpectInvalidFunction(Call(c.endpointMethod, c.endpoint, request));
  }
  EXPECT_EQ(calls_, 0);
}

TEST_F(DispatchTest, RouteForAnyMethodAndRouteWithoutPath) {
  // Covers known codes as well as 0 and 42, which both turn into Any. A route declared for Any
  // takes them all.
  for (uint32_t method : {0u, 1u, 7u, 8u, 42u}) {
    Request request;
    request.method = method;
    request.path = "/t/v1/anything";
    request.methodName = "BREW";
    const Answer answer = Call(HttpMethod::Any, "/t/v1/anything", request);
    EXPECT_FALSE(answer.failed) << method;
  }
  Request byName;
  byName.path = "Get";  // the route function's name stands in for the missing path
  EXPECT_FALSE(Call(HttpMethod::Get, "", byName).failed);
  // Five calls from the loop and one by name.
  EXPECT_EQ(calls_, 6);
}

TEST_F(DispatchTest, HostWithoutEndpointContextGetsInvalidFunction) {
  // Zeroing leaves the endpoint context null, so there is neither a registry nor a route to use.
  // The response must still carry an error and a release function, because the host frees it like
  // any other.
  HostRequest record{};
  record.method = 2;
  record.path = "/t/v1/item";
  HostResponse response{};
  OnHostEndpointRequest(&response, &record);
  ASSERT_NE(V(response.error), nullptr);
  EXPECT_STREQ(response.error, "Invalid function");
  EXPECT_EQ(V(response.status), 404u);
  EXPECT_EQ(V(response.release), &ResetHostResponse);
  response.release(&response);
}

TEST_F(DispatchTest, ValueRoutesReturnConvertedValues) {
  Request request;
  request.path = "/t/v1/item";
  const Answer item = Call(HttpMethod::Get, "/t/v1/item", request);
  ASSERT_FALSE(item.failed) << item.error;
  // A handler that sets no status leaves 0 in the record, not 200; the same holds below for the
  // route that returns nothing.
  EXPECT_EQ(item.status, 0u);
  EXPECT_EQ(item.contentType, "");
  EXPECT_FALSE(item.contentTypeNull);
  EXPECT_EQ(item.value.Get("id").GetSigned(0), 7);
  EXPECT_EQ(*item.value.Get("name").GetString(nullptr), "seven");
  EXPECT_EQ(*item.value.Get("shade").GetString(nullptr), "Dark");  // enumerations by name

  request.path = "/t/v1/items";
  const Answer list = Call(HttpMethod::Get, "/t/v1/items", request);
  ASSERT_EQ(list.value.Size(), 2u);
  EXPECT_EQ(*list.value.Get(1).Get("name").GetString(nullptr), "b");

  request.path = "/t/v1/active";
  const Answer active = Call(HttpMethod::Get, "/t/v1/active", request);
  EXPECT_TRUE(active.value.GetBool(false));

  Request removal;
  removal.method = 1;
  removal.path = "/t/v1/item";
  const Answer removed = Call(HttpMethod::Delete, "/t/v1/item", removal);
  EXPECT_FALSE(removed.failed);
  EXPECT_TRUE(removed.value.IsEmpty());
  EXPECT_EQ(removed.status, 0u);
}

TEST_F(DispatchTest, ErrorResponsesCarryStatusContentTypeAndHeaders) {
  Request request;
  request.path = "/t/v1/missing";
  const Answer missing = Call(HttpMethod::Get, "/t/v1/missing", request);
  EXPECT_TRUE(missing.failed);
  EXPECT_EQ(missing.error, "No Item Here");
  EXPECT_EQ(missing.status, 404u);
  EXPECT_EQ(missing.contentType, "text/plain");
  EXPECT_EQ(missing.headers, (decltype(missing.headers){{"Retry", "later"}}));
  EXPECT_TRUE(missing.value.IsEmpty());

  request.method = 6;
  request.path = "/t/v1/fail";
  const Answer failed = Call(HttpMethod::Post, "/t/v1/fail", request);
  EXPECT_EQ(failed.error, "Service busy");
  EXPECT_EQ(failed.status, 503u);
  EXPECT_EQ(failed.contentType, "application/problem");
  EXPECT_EQ(failed.headers.size(), 1u);
}

TEST_F(DispatchTest, NumericPathArgumentsByRange) {
  struct Case {
    uint32_t method;
    HttpMethod endpointMethod;
    const char* endpoint;
    const char* path;
    const char* error;  // null: accepted
  };
  // Rows sit on the borders of each type. 2147483647 is the last int32 value, and one more is out
  // of range there but fine for int64. A number that does not fit the type is reported as out of
  // range, even -1 for uint64, while text such as "x" is a format error. An empty segment still
  // fits the placeholder but counts as a missing value.
  const Case cases[] = {
      {6, HttpMethod::Post, "/t/v1/items/{id}/small", "/t/v1/items/2147483647/small", nullptr},
      {6, HttpMethod::Post, "/t/v1/items/{id}/small", "/t/v1/items/2147483648/small",
       "Value 2147483648 for 'id' of type int32 is out of range"},
      {6, HttpMethod::Post, "/t/v1/items/{id}/small", "/t/v1/items/x/small",
       "Value x for 'id' of type int32 is in an incorrect format"},
      {6, HttpMethod::Post, "/t/v1/items/{id}/small", "/t/v1/items//small",
       "Expected value for argument 'id'."},
      {2, HttpMethod::Get, "/t/v1/items/{id}", "/t/v1/items/2147483648", nullptr},
      {2, HttpMethod::Get, "/t/v1/items/{id}", "/t/v1/items/-9223372036854775808", nullptr},
      {6, HttpMethod::Post, "/t/v1/members/{id}/kick", "/t/v1/members/18446744073709551615/kick",
       nullptr},
      {6, HttpMethod::Post, "/t/v1/members/{id}/kick", "/t/v1/members/-1/kick",
       "Value -1 for 'id' of type uint64 is out of range"},
      // A segment placeholder at the end takes a "?" into its value.
      {2, HttpMethod::Get, "/t/v1/items/{id}", "/t/v1/items/5?",
       "Value 5? for 'id' of type int64 is in an incorrect format"},
  };
  for (const Case& c : cases) {
    Request request;
    request.method = c.method;
    request.path = c.path;
    // Taken anew for each row, because accepted rows raise the counter and rejected ones must
    // leave it as it was.
    const int callsBefore = calls_;
    const Answer answer = Call(c.endpointMethod, c.endpoint, request);
    if (c.error == nullptr) {
      EXPECT_FALSE(answer.failed) << c.path << ": " << answer.error;
      EXPECT_EQ(calls_, callsBefore + 1) << c.path;
    } else {
      EXPECT_EQ(answer.error, c.error) << c.path;
      // A binding failure has status 0 and the empty content type, unlike an unmatched path with
      // its 404 and null type. The message is what tells the host about the failure.
      EXPECT_EQ(answer.status, 0u) << c.path;
      EXPECT_EQ(answer.contentType, "") << c.path;
      EXPECT_EQ(calls_, callsBefore) << "the handler must not run: " << c.path;
    }
  }
  // The largest uint64 value arrived without loss, and the rejected -1 row after it did not
  // overwrite it.
  EXPECT_EQ(lastUnsigned_, 18446744073709551615u);
}

TEST_F(DispatchTest, BodyArgumentsOfEachKind) {
  // The body is a JSON string, quotes included, and the handler receives the text without them.
  Request token = WithBody(6, "/t/v1/token", "application/json", "\"secret\"");
  EXPECT_FALSE(Call(HttpMethod::Post, "/t/v1/token", token).failed);
  EXPECT_EQ(lastText_, "secret");

  Request item =
      WithBody(6, "/t/v1/item", "application/x-yaml", "id: 41\nname: yaml\nshade: Dark\n");
  const Answer created = Call(HttpMethod::Post, "/t/v1/item", item);
  ASSERT_FALSE(created.failed) << created.error;
  // The handler adds 1 to the id, so 41 from the YAML text comes back as 42. This shows that the
  // structure went in and out through conversion.
  EXPECT_EQ(created.value.Get("id").GetSigned(0), 42);
  EXPECT_EQ(*created.value.Get("shade").GetString(nullptr), "Dark");

  // The id comes from the path and the structure from the body. The body gives only a name, and
  // the fields it leaves out are not an error.
  Request patch = WithBody(5, "/t/v1/items/9", "application/json", R"({"name":"patched"})");
  EXPECT_FALSE(Call(HttpMethod::Patch, "/t/v1/items/{id}", patch).failed);
  EXPECT_EQ(lastNumber_, 9);
  EXPECT_EQ(lastText_, "patched");
}

TEST_F(DispatchTest, MissingOrUnconvertibleStructureFailsWithoutCallingTheHandler) {
  Request item;
  item.method = 6;
  item.path = "/t/v1/item";
  const Answer missing = Call(HttpMethod::Post, "/t/v1/item", item);
  EXPECT_EQ(missing.error, "A value for 'item' is required.");
  item.contentType = "application/json";
  // Valid JSON, but a list where a structure is wanted, so the failure comes from the conversion
  // and not from the parser.
  item.body = "[1]";
  item.hasBody = true;
  const Answer wrong = Call(HttpMethod::Post, "/t/v1/item", item);
  EXPECT_EQ(wrong.error,
            "Couldn't assign value to 'item' of type DispatchItem because the input not a "
            "structure.");
  // The body is still the unsuitable list, yet the error is about the content type: that is judged
  // before the body is converted.
  item.contentType = "text/plain";
  const Answer unsupported = Call(HttpMethod::Post, "/t/v1/item", item);
  EXPECT_EQ(unsupported.error, "Unsupported body content type");
  EXPECT_EQ(calls_, 0);
}

TEST_F(DispatchTest, QueryAndHeaderAndPreBoundSources) {
  // With a query attached only a template that ends in a placeholder fits the path; the
  // placeholder takes the query too, and the query is bound as well.
  Request query;
  // The query names an argument that the path has already bound, which is an error of its own. It
  // is reported before the placeholder's text, "1?id=2", is found not to be a number.
  query.path = "/t/v1/items/1?id=2";
  EXPECT_EQ(Call(HttpMethod::Get, "/t/v1/items/{id}", query).error,
            "Argument 'id' for 'GetTV1ItemsById' was specified in an invalid location.");
  query.path = "/t/v1/item?x=1";
  EXPECT_EQ(Call(HttpMethod::Get, "/t/v1/item", query).error, "Invalid function");

  Request unknown = WithBody(5, "/t/v1/items/9?nope=1", "application/json", "{}");
  EXPECT_EQ(Call(HttpMethod::Patch, "/t/v1/items/{id}", unknown).error,
            "Unknown argument 'nope' for 'PatchTV1ItemsById'.");
  // The same unknown name is still in the query, but the content type error wins, so the body is
  // looked at before unknown names are reported.
  unknown.contentType = "text/plain";
  EXPECT_EQ(Call(HttpMethod::Patch, "/t/v1/items/{id}", unknown).error,
            "Unsupported body content type");
  EXPECT_EQ(calls_, 0);

  // A pre-bound value replaces what the path bound.
  Request prebound;
  prebound.method = 6;
  prebound.path = "/t/v1/items/1/small";
  // Bound by name, as a value the host has already converted: the handler gets 77 although the
  // path says 1.
  HostArgument argument{};
  argument.name = "id";
  argument.value.kind = kHostValueSigned;
  argument.value.payload.signedValue = 77;
  prebound.arguments.push_back(argument);
  EXPECT_FALSE(Call(HttpMethod::Post, "/t/v1/items/{id}/small", prebound).failed);
  EXPECT_EQ(lastNumber_, 77);

  // Headers bind only arguments that may come from anywhere or from a header.
  Request header;
  header.method = 6;
  header.path = "/t/v1/token";
  // The argument is declared as a body argument, so a header of the same name does not supply it
  // and it stays missing.
  header.headers = {{"token", "from-header"}};
  EXPECT_EQ(Call(HttpMethod::Post, "/t/v1/token", header).error,
            "A value for 'token' is required.");
}

TEST_F(DispatchTest, StreamedBodyWithHeadersPassesToTheHost) {
  Request request;
  request.path = "/t/v1/stream";
  const Answer answer = Call(HttpMethod::Get, "/t/v1/stream", request);
  EXPECT_FALSE(answer.failed);
  EXPECT_EQ(answer.contentType, "text/csv");
  EXPECT_EQ(answer.headers.size(), 3u);
  EXPECT_TRUE(answer.streamed);
  EXPECT_EQ(answer.streamedBody, std::string(10000, 'z'));
  // Exactly one deletion, from the stream release in Copy; neither the dispatch nor the release of
  // the response may add another.
  EXPECT_EQ(streamDeletions_, 1);
}

// A binding that asks for the request description.
class InfoBinding : public RouteBindingBase {
 public:
  InfoBinding(RouteEntry* entry, ApiRegistry* registry, const StaticType* wanted)
      : RouteBindingBase(entry, registry), wanted_(wanted) {}
  void* ParseArguments(HandlerResult&, const BoundArguments&, uint32_t) override {
    // A real allocation, so that the handle passed to FreeArguments can be deleted as the same
    // type and the count of frees means something.
    return new int(0);
  }
  void Invoke(HandlerResult& result, const RequestInfo* request, void*, uint32_t) override {
    // The request is copied field by field and the pointer is not kept, so the test can look at
    // the values after the call has returned.
    received = request != nullptr;
    if (request != nullptr) {
      path = request->path;
      headers = request->headers;
      callerId = request->callerId;
      method = request->method;
      time = request->time;
      registry = request->registry;
    }
    result.value.SetString("info");
  }
  void FreeArguments(void* handle) override {
    delete static_cast<int*>(handle);
    ++frees;
  }
  void* Function() override { return nullptr; }
  // The type returned here decides whether Invoke receives a request description or null.
  const StaticType* ArgumentType() const override { return wanted_; }

  bool received = false;
  std::string path;
  HeaderMap headers;
  uint32_t callerId = 0;
  HttpMethod method = HttpMethod::Any;
  uint64_t time = 0;
  BindingRegistry* registry = nullptr;
  int frees = 0;

 private:
  const StaticType* wanted_;
};

TEST_F(DispatchTest, BindingsAskingForTheRequestInfoReceiveIt) {
  // Two type ids ask for the description, and void is the counterexample that must get null. The
  // cast gives the list a single element type.
  for (const StaticType* wanted : {RequestInfoTypeId(), RequestInfoTypeIdAlt(),
                                   static_cast<const StaticType*>(StaticTypeOf<void>())}) {
    RouteEntry* entry = EntryOf(HttpMethod::Get, "/t/v1/active");
    auto binding = std::make_unique<InfoBinding>(entry, &registry_, wanted);
    // The raw pointer is taken before ownership moves into the entry. It stays valid for the
    // checks below, until the next pass assigns a new binding and destroys this one.
    InfoBinding* info = binding.get();
    entry->binding = std::move(binding);
    Request request;
    request.path = "/t/v1/active";
    // The same header name twice: the later value wins, so the map holds only "a" with "2".
    request.headers = {{"a", "1"}, {"a", "2"}};
    const uint64_t before = RequestTimeNow();
    const Answer answer = Call(HttpMethod::Get, "/t/v1/active", request);
    EXPECT_EQ(*answer.value.GetString(nullptr), "info");
    EXPECT_EQ(info->frees, 1);
    const bool wantsInfo = wanted != StaticTypeOf<void>();
    EXPECT_EQ(info->received, wantsInfo);
    if (wantsInfo) {
      EXPECT_EQ(info->path, "/t/v1/active");
      EXPECT_EQ(info->headers, (HeaderMap{{"a", "2"}}));
      EXPECT_EQ(info->callerId, 3u);
      EXPECT_EQ(info->method, HttpMethod::Get);
      EXPECT_GE(info->time, before);
      EXPECT_EQ(info->registry, &registry_);
    }
  }
}

TEST_F(DispatchTest, BuiltinHelpAndOtherBuiltins) {
  BindingFunctionInfo* help = registry_.RegisterFunction("Help", 0, false);
  help->tags = {"$builtin"};
  BindingFunctionInfo* other = registry_.RegisterFunction("Other", 0, false);
  other->tags = {"$builtin"};
  HostRequest request{};
  request.method = 2;
  request.path = "Help";
  std::vector<Route> routes;
  // The routes carry no entry. The "$builtin" tag on the function makes the dispatch answer by
  // itself, and the function's name tells a known builtin from an unsupported one.
  routes.emplace_back(help, nullptr, "Help");
  routes.emplace_back(other, nullptr, "Other");
  HostResponse response{};
  DispatchRequest(&registry_, &response, &request, routes);
  EXPECT_EQ(V(response.error), nullptr);
  EXPECT_EQ(V(response.status), 0u);
  EXPECT_EQ(V(response.contentType), nullptr);
  EXPECT_EQ(V(response.result.kind), static_cast<uint32_t>(kHostValueMap));
  BindingProperty value;
  HostValueResult conversion{};
  HostValue result;
  memcpy(&result, &response, sizeof result);
  ASSERT_TRUE(HostValueToProperty(&conversion, value, &result, ""));
  // A lower bound, since the list covers the routes from SetUp as well as the two functions added
  // here.
  EXPECT_GT(value.Get("functions").Size(), 10u);
  EXPECT_GT(value.Get("types").Size(), 2u);
  EXPECT_EQ(*value.Get("events").Get(0).Get("name").GetString(nullptr), "OnCallback");
  response.release(&response);

  request.path = "Other";
  // The record is used again right after its release, so the reset has to leave it fit for another
  // response. The last call below also expects the earlier error to be gone.
  DispatchRequest(&registry_, &response, &request, routes);
  ASSERT_NE(V(response.error), nullptr);
  EXPECT_STREQ(response.error, "Unsupported builtin function");
  EXPECT_EQ(V(response.status), 400u);
  response.release(&response);

  // Without a builtin registry the route is dispatched as any other (it has no entry, so no
  // handler runs).
  DispatchRequest(nullptr, &response, &request, routes);
  EXPECT_EQ(V(response.error), nullptr);
  response.release(&response);
}

TEST_F(DispatchTest, TheCallHoldsTheModuleEntryLock) {
  auto lock = std::make_shared<ModuleEntryLock>();
  // Set before the call, since the dispatch takes the lock from the registry. The handler sees it
  // held by its own thread, and it must be free again once the call has returned.
  registry_.entryLock = lock;
  bool held = false;
  const RouteContext context{&registry_, &tags_};
  AddRoute<HttpMethod::Get>(context, "/t/v1/locked", [&]() {
    held = lock->HeldByThisThread();
    return true;
  });
  Request request;
  request.path = "/t/v1/locked";
  EXPECT_FALSE(Call(HttpMethod::Get, "/t/v1/locked", request).failed);
  EXPECT_TRUE(held);
  EXPECT_FALSE(lock->HeldByThisThread());
}

// Argument values are kept between the calls of a thread; every call starts without them.
TEST_F(DispatchTest, AnArgumentOfOneCallIsGoneInTheNext) {
  Request token = WithBody(6, "/t/v1/token", "application/json", "\"secret\"");
  EXPECT_FALSE(Call(HttpMethod::Post, "/t/v1/token", token).failed);
  // Only the pointer becomes null; the text stays in the request, so the record still states a
  // length of 8. The null pointer alone has to make the argument missing, and "secret" from the
  // first call must not show up again.
  token.hasBody = false;
  EXPECT_EQ(Call(HttpMethod::Post, "/t/v1/token", token).error, "A value for 'token' is required.");

  Request kick;
  kick.method = 6;
  kick.path = "/t/v1/members/12/kick";
  EXPECT_FALSE(Call(HttpMethod::Post, "/t/v1/members/{id}/kick", kick).failed);
  // The empty segment binds nothing. If the 12 of the previous call were still there, the handler
  // would run with it instead of failing.
  kick.path = "/t/v1/members//kick";
  EXPECT_EQ(Call(HttpMethod::Post, "/t/v1/members/{id}/kick", kick).error,
            "Expected value for argument 'id'.");
  EXPECT_EQ(lastUnsigned_, 12u);
}

TEST_F(DispatchTest, AHandlerCallingBackInBindsItsOwnArguments) {
  const RouteContext context{&registry_, &tags_};
  int64_t outer = 0;
  std::string inner;
  AddRoute<HttpMethod::Post>(context, "/t/v1/outer/{id}", [&](int64_t id) {
    Request request;
    request.method = 6;
    request.path = "/t/v1/members/" + std::to_string(id + 1) + "/kick";
    // Runs a whole second call on the same thread while the outer one is still in its handler.
    // With argument values kept per thread, the inner call must neither disturb the outer values
    // nor pick them up: 41 outside leads to 42 inside, and 7 to 8.
    inner = Call(HttpMethod::Post, "/t/v1/members/{id}/kick", request).error;
    outer = id;
    return HandlerResult(EmptyHandlerResult);
  }).AddPathArgument("id");
  Request request;
  request.method = 6;
  request.path = "/t/v1/outer/41";
  const Answer answer = Call(HttpMethod::Post, "/t/v1/outer/{id}", request);
  EXPECT_FALSE(answer.failed) << answer.error;
  EXPECT_EQ(inner, "");
  EXPECT_EQ(outer, 41);
  EXPECT_EQ(lastUnsigned_, 42u);
  // A second round shows that the nested call left the thread's kept state usable.
  request.path = "/t/v1/outer/7";
  EXPECT_FALSE(Call(HttpMethod::Post, "/t/v1/outer/{id}", request).failed);
  EXPECT_EQ(outer, 7);
  EXPECT_EQ(lastUnsigned_, 8u);
}

// The route is compiled on the first call and kept; a template changed after that is still
// the one that counts.
TEST_F(DispatchTest, ATemplateChangedAfterTheFirstCallIsMatched) {
  Request request;
  request.path = "/t/v1/items/5";
  EXPECT_FALSE(Call(HttpMethod::Get, "/t/v1/items/{id}", request).failed);
  RouteEntry* entry = EntryOf(HttpMethod::Get, "/t/v1/items/{id}");
  ASSERT_NE(entry, nullptr);
  // Only the entry's path changes. The function keeps its name, so the lookup below still uses the
  // old template, while matching has to go by the new one: the old path fails and "/t/v1/things/6"
  // binds 6.
  entry->path = "/t/v1/things/{id}";
  ExpectInvalidFunction(Call(HttpMethod::Get, "/t/v1/items/{id}", request));
  request.path = "/t/v1/things/6";
  EXPECT_FALSE(Call(HttpMethod::Get, "/t/v1/items/{id}", request).failed);
  EXPECT_EQ(lastNumber_, 6);
}

TEST_F(DispatchTest, FirstCallsFromSeveralThreadsAtOnce) {
  const RouteContext context{&registry_, &tags_};
  // Atomic because the handler runs on several threads at once. The fixture's counters are plain
  // members, so this handler does not touch them.
  std::atomic<uint64_t> sum{0};
  AddRoute<HttpMethod::Post>(context, "/t/v1/count/{n}/add", [&](uint64_t n) {
    sum += n;
    return HandlerResult(EmptyHandlerResult);
  }).AddPathArgument("n");
  RouteEntry* entry = EntryOf(HttpMethod::Post, "/t/v1/count/{n}/add");
  ASSERT_NE(entry, nullptr);
  // One context shared by all threads. The route has not been called before they start, so its
  // first compilation happens while they compete for it.
  EndpointContext endpoint{&registry_, entry};
  constexpr int kThreads = 8;
  constexpr int kCalls = 200;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, since the loop variable changes while the thread is
    // running. The rest is captured by reference and has to outlive the join.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        // Gives each call a number of its own: thread 0 sends 0 to 199, thread 1 sends 200 to 399,
        // up to 1599.
        const std::string path = "/t/v1/count/" + std::to_string(t * kCalls + i) + "/add";
        HostRequest record{};
        record.method = 6;
        record.path = path.c_str();
        record.endpointContext = &endpoint;
        HostResponse response{};
        OnHostEndpointRequest(&response, &record);
        if (response.error != nullptr) ++failures;
        response.release(&response);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  constexpr uint64_t kCount = kThreads * kCalls;
  // The sum of 0 to 1599 is 1600 * 1599 / 2 = 1279200. A call that is lost or binds another
  // thread's number would shift it, even if no error were reported.
  EXPECT_EQ(sum.load(), kCount * (kCount - 1) / 2);
}

TEST(HostMethodToHttpMethod, KnownCodesStandForThemselves) {
  for (int32_t code = 1; code <= 8; ++code) {
    EXPECT_EQ(static_cast<int32_t>(HostMethodToHttpMethod(code)), code);
  }
  // 0 and 9 lie just outside the known range; these and the far values turn into Any instead of
  // failing.
  for (int32_t code : {0, 9, -1, 1000}) {
    EXPECT_EQ(HostMethodToHttpMethod(code), HttpMethod::Any) << code;
  }
}

}  // namespace
}  // namespace vek
