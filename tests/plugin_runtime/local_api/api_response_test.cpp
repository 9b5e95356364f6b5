/*
 * Checks the response a local API handler returns: its default state, the helpers that build
 * failures, and its ownership of the body stream. Failures carry a message and a status but no
 * body or content type. CountingStream counts its own deletions to show when the body is
 * destroyed.
 */
#include "plugin_runtime/local_api/api_response.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vek {
namespace {

// A stream without data. It reports its destruction through a counter that must outlive it.
class CountingStream : public ResponseStream {
 public:
  explicit CountingStream(int* deletions) : deletions_(deletions) {}
  ~CountingStream() override { ++*deletions_; }
  bool Read(char*, uint32_t& length, bool& more) override {
    length = 0;
    more = false;
    return true;
  }
  uint32_t Size() override { return 0; }

 private:
  int* deletions_;
};

TEST(ApiResponse, DefaultIsAnEmptySuccess) {
  // Success is the default, yet the status is 0 and not 200, so code that reads it must expect the
  // unset value.
  const ApiResponse response;
  EXPECT_TRUE(response.ok);
  EXPECT_EQ(response.errorMessage, "");
  EXPECT_EQ(response.resultFlag, 0);
  EXPECT_EQ(response.bodyKind, 0u);
  EXPECT_EQ(response.meta.status, 0);
  EXPECT_EQ(response.meta.contentType, "");
  EXPECT_TRUE(response.meta.headers.empty());
  EXPECT_EQ(response.body, nullptr);
}

TEST(ApiResponse, ErrorHelpersGiveMessageAndStatus) {
  struct Case {
    ApiResponse response;
    const char* message;
    int32_t status;
  };
  // The Make functions format their text: a %1 without an argument disappears, and %% becomes one
  // percent sign. An empty message turns into a default for 404 and 500, but stays empty for
  // Error(503, ""). A Failure given as argument contributes its message.
  Case cases[] = {
      {ApiResponse::Error(403, "No"), "No", 403},
      {ApiResponse::Error(503, ""), "", 503},
      {ApiResponse::NotFound(""), "Not found", 404},
      {ApiResponse::NotFound("No champ select session in progress."),
       "No champ select session in progress.", 404},
      {ApiResponse::InternalServerError(""), "Internal server error", 500},
      {ApiResponse::InternalServerError("Broken"), "Broken", 500},
      {MakeErrorResponse(400, "Bad %1"), "Bad ", 400},
      {MakeErrorResponse(400, "100%% sure"), "100% sure", 400},
      {MakeNotFound("No Team Builder Lobby"), "No Team Builder Lobby", 404},
      {MakeNotFound(""), "Not found", 404},
      {MakeInternalServerError("Error starting team builder matchmaking: %1", std::string("x")),
       "Error starting team builder matchmaking: x", 500},
      {MakeInternalServerError(""), "Internal server error", 500},
      {MakeInternalServerError("Error starting team builder matchmaking: %1",
                               Failure(std::string("Finalizing"))),
       "Error starting team builder matchmaking: Finalizing", 500},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.response.ok) << c.message;
    EXPECT_EQ(c.response.errorMessage, c.message);
    EXPECT_EQ(c.response.meta.status, c.status) << c.message;
    EXPECT_EQ(c.response.body, nullptr) << c.message;
    EXPECT_EQ(c.response.meta.contentType, "") << c.message;
  }
}

TEST(ApiResponse, OwnsItsBodyAndMovesIt) {
  int deletions = 0;
  {
    ApiResponse response;
    response.body = std::make_unique<CountingStream>(&deletions);
    ApiResponse moved(std::move(response));
    // The move leaves the source without a body, so the stream is deleted once, when moved goes
    // out of scope.
    EXPECT_EQ(response.body, nullptr);
    EXPECT_NE(moved.body, nullptr);
    EXPECT_EQ(deletions, 0);
  }
  EXPECT_EQ(deletions, 1);
}

}  // namespace
}  // namespace vek
