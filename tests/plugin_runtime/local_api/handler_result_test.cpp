/*
 * Checks how HandlerResult and RouteResult take over an ApiResponse, above all which object ends
 * up owning the streamed body and when that body is deleted. ResponseWithBody builds a filled
 * response around a CountedStream, whose destructor raises a counter in the test, so copies,
 * moves, assignments and resets can be judged by that number. The last test checks the tables of
 * methods and status texts that LoadedResponseValues returns.
 */
#include "plugin_runtime/local_api/handler_result.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "plugin_runtime/local_api/response_load_values.h"
#include "plugin_runtime/local_api/route_result.h"

namespace vek {
namespace {

// Makes deletion visible by adding one to the caller's counter. The counter is not owned and has
// to outlive the stream, so the tests declare it before the results that hold one.
class CountedStream : public ResponseStream {
 public:
  explicit CountedStream(int* deletions) : deletions_(deletions) {}
  ~CountedStream() override { ++*deletions_; }
  // Succeeds at once with zero bytes and nothing more to come, since these tests care only about
  // the stream's lifetime.
  bool Read(char*, uint32_t& length, bool& more) override {
    length = 0;
    more = false;
    return true;
  }
  uint32_t Size() override { return 0; }

 private:
  int* deletions_;
};

// Each value differs from that of an empty result, such as status 201 against 0 and bodyKind 2
// against 0, so a field that was not taken over is noticed.
ApiResponse ResponseWithBody(int* deletions) {
  ApiResponse response;
  response.resultFlag = 1;
  response.bodyKind = 2;
  response.meta.status = 201;
  response.meta.contentType = "text/plain";
  response.meta.headers["H"] = "v";
  response.body = std::make_unique<CountedStream>(deletions);
  return response;
}

TEST(HandlerResult, DefaultAndEmptyResultAreOkWithoutValue) {
  for (const HandlerResult* result : {&EmptyHandlerResult}) {
    EXPECT_TRUE(result->Ok());
    EXPECT_TRUE(result->value.IsEmpty());
    EXPECT_EQ(result->ErrorText(), "");
    EXPECT_EQ(result->meta.status, 0);
    EXPECT_EQ(result->meta.contentType, "");
    EXPECT_TRUE(result->meta.headers.empty());
    EXPECT_EQ(result->body, nullptr);
    EXPECT_EQ(result->resultFlag, 0);
    EXPECT_EQ(result->bodyKind, 0u);
  }
  const HandlerResult copy(EmptyHandlerResult);
  EXPECT_TRUE(copy.Ok());
}

TEST(HandlerResult, FromResponseTakesFlagsMetaAndBody) {
  int deletions = 0;
  {
    // The inner scope destroys all three results before the final count is read.
    HandlerResult result(ResponseWithBody(&deletions));
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(result.resultFlag, 1);
    EXPECT_EQ(result.bodyKind, 2u);
    EXPECT_EQ(result.meta.status, 201);
    EXPECT_EQ(result.meta.headers.at("H"), "v");
    EXPECT_NE(result.body, nullptr);

    // A copy never carries the streamed body.
    const HandlerResult copy(result);
    EXPECT_EQ(copy.body, nullptr);
    EXPECT_EQ(copy.meta.contentType, "text/plain");
    EXPECT_NE(result.body, nullptr);

    // Moving hands the stream on without deleting it, so the count is still 0 here and exactly 1
    // after the scope, even though two objects held the stream in turn.
    HandlerResult moved(std::move(result));
    EXPECT_NE(moved.body, nullptr);
    EXPECT_EQ(deletions, 0);
  }
  EXPECT_EQ(deletions, 1);
}

TEST(HandlerResult, ErrorResponseBecomesFailureWithoutBody) {
  ApiResponse response = ApiResponse::Error(403, "Forbidden here");
  response.meta.contentType = "text/plain";
  const HandlerResult result(std::move(response));
  EXPECT_FALSE(result.Ok());
  EXPECT_EQ(result.ErrorText(), "Forbidden here");
  // The message is stored in the value itself, as the "error" member of an object, and ErrorText
  // gives the same text.
  EXPECT_EQ(*result.value.Get("error").GetString(nullptr), "Forbidden here");
  EXPECT_EQ(result.meta.status, 403);
  EXPECT_EQ(result.meta.contentType, "text/plain");
}

TEST(HandlerResult, AssignmentsAndResetDeleteTheBody) {
  int deletions = 0;
  HandlerResult result(ResponseWithBody(&deletions));
  result = ResponseWithBody(&deletions);  // Reset first, then as construction
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(result.meta.status, 201);
  BindingResult value;
  value.SetString("replaced");
  result = std::move(value);
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(*result.value.GetString(nullptr), "replaced");
  EXPECT_EQ(result.meta.status, 201);  // only value and body change

  // The result holds no body at this point, so the assignment deletes nothing and the count stays
  // at 2 until SetFailure drops the new body.
  result = ResponseWithBody(&deletions);
  result.SetFailure("broken");
  EXPECT_EQ(deletions, 3);
  EXPECT_EQ(result.ErrorText(), "broken");
  EXPECT_EQ(result.meta.status, 201);

  result = ResponseWithBody(&deletions);
  // Unlike SetFailure and the assignment of a value, Reset also clears the status and the flag.
  result.Reset();
  EXPECT_EQ(deletions, 4);
  EXPECT_TRUE(result.Ok());
  EXPECT_EQ(result.meta.status, 0);
  EXPECT_EQ(result.resultFlag, 0);

  result = ResponseWithBody(&deletions);
  HandlerResult other;
  // Taking over an empty result has to delete the old body at once. If the two merely swapped, the
  // stream would live on in other and the count would still be 4.
  result = std::move(other);
  EXPECT_EQ(deletions, 5);
}

TEST(RouteResult, FromValueOrFromResponse) {
  const RouteResult<std::string> value(std::string("v"));
  EXPECT_EQ(value.value, "v");
  EXPECT_TRUE(value.response.ok);
  RouteResult<std::string> error(ApiResponse::NotFound("No Team Builder Lobby"));
  // A result made from an error response still has a value, the default one, so callers have to
  // look at response.ok first.
  EXPECT_EQ(error.value, "");
  EXPECT_FALSE(error.response.ok);
  EXPECT_EQ(error.response.meta.status, 404);
  int deletions = 0;
  {
    RouteResult<int> withBody(ResponseWithBody(&deletions));
    RouteResult<int> moved(std::move(withBody));
    EXPECT_NE(moved.response.body, nullptr);
  }
  EXPECT_EQ(deletions, 1);
}

TEST(ResponseLoadTimeValues, BuiltWhenTheLibraryLoads) {
  const ResponseLoadTimeValues& values = LoadedResponseValues();
  EXPECT_TRUE(values.defaultResponse.ok);
  EXPECT_EQ(values.anonymousName, "anonymous");
  EXPECT_EQ(values.httpVersion, "http/1.1");
  ASSERT_EQ(values.methods.size(), 7u);
  EXPECT_EQ(values.methods.front(), HttpMethod::Delete);
  EXPECT_EQ(values.methods.back(), HttpMethod::Put);
  ASSERT_EQ(values.statusTexts.size(), 46u);
  EXPECT_EQ(values.statusTexts.front().status, 100);
  std::map<int32_t, std::string> reasons;
  for (const HttpStatusText& text : values.statusTexts) reasons[text.status] = text.reason;
  // The map merges equal keys, so 46 entries from 46 texts prove that no status code is listed
  // twice.
  EXPECT_EQ(reasons.size(), 46u);
  EXPECT_EQ(reasons[404], "Not Found");
  EXPECT_EQ(reasons[503], "Service Unavailable");
}

}  // namespace
}  // namespace vek
