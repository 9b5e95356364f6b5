/*
 * Checks how a HandlerResult becomes the plain record that the host receives, and who owns what
 * afterwards. The tests fill a result, write it into a zeroed HostResponse, compare the fields and
 * then reset the record. A streamed body takes its own path: its pointer moves from the result
 * into the record, outlives the reset and ends with ReleaseHostStream. ChunkStream reports its
 * destruction through a flag so that this can be observed.
 */
#include "plugin_runtime/local_api/host_response_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "binding/type_declaration.h"
#include "format_log/allocator_hooks.h"
#include "plugin_runtime/local_api/handler_result.h"

namespace vek {

enum class WriterMood : int32_t { Calm = 4, Wild = 9 };
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<WriterMood> = 0x3E5B0001;

namespace {

// Fields of the packed record, read by value.
template <typename T>
T V(T field) {
  // The comparison macros take their operands by reference, and a packed field may be misaligned
  // for its type, so an ordinary copy is compared instead.
  return field;
}

class ChunkStream : public ResponseStream {
 public:
  ChunkStream(bool* deleted, bool fail) : deleted_(deleted), fail_(fail) {}
  ~ChunkStream() override { *deleted_ = true; }
  bool Read(char* buffer, uint32_t& length, bool& more) override {
    // A failing read returns before it touches the buffer, the length or the more flag, so the
    // caller may use none of them.
    if (fail_) return false;
    const char text[] = "abc";
    length = std::min<uint32_t>(length, 3);
    memcpy(buffer, text, length);
    more = false;
    return true;
  }
  uint32_t Size() override { return 3; }

 private:
  bool* deleted_;
  bool fail_;
};

TEST(WriteHostResponse, SuccessWithoutContentTypeWritesTheStaticEmptyText) {
  HandlerResult result;
  result.value.SetSigned(int64_t{-5});
  HostResponse response{};
  WriteHostResponse(&response, result, nullptr);
  EXPECT_EQ(V(response.error), nullptr);
  EXPECT_EQ(V(response.result.kind), static_cast<uint32_t>(kHostValueSigned));
  EXPECT_EQ(V(response.contentType), kStaticEmptyContentType);
  EXPECT_EQ(V(response.headerCount), 0u);
  EXPECT_EQ(V(response.headers), nullptr);
  EXPECT_EQ(V(response.streamRead), nullptr);
  ResetHostResponse(&response);  // must not free the static text
  EXPECT_EQ(kStaticEmptyContentType[0], '\0');
}

TEST(WriteHostResponse, FailureWithFlagsStatusTypeAndHeaders) {
  HandlerResult result;
  result.SetFailure("Error starting team builder matchmaking: nope");
  result.resultFlag = 7;
  result.meta.status = 503;
  result.meta.contentType = "application/problem+json";
  result.meta.headers = {{"A", "1"}, {"B", "2"}, {"C", "3"}};
  // Pairs of the body kind set and the kind expected in the record: 1 and 3 pass through, 4 comes
  // out as 0. The same result is written four times, so writing must leave its error, status and
  // headers in place.
  for (const auto& [kind, written] : {std::pair{0u, 0u}, {1u, 1u}, {3u, 3u}, {4u, 0u}}) {
    result.bodyKind = kind;
    HostResponse response{};
    WriteHostResponse(&response, result, nullptr);
    EXPECT_STREQ(response.error, "Error starting team builder matchmaking: nope");
    EXPECT_EQ(V(response.ownsError), 1);
    EXPECT_EQ(V(response.result.kind), static_cast<uint32_t>(kHostValueNil));
    EXPECT_EQ(V(response.resultFlag), 7);
    EXPECT_EQ(V(response.bodyKind), written);
    EXPECT_EQ(V(response.status), 503u);
    EXPECT_STREQ(response.contentType, "application/problem+json");
    ASSERT_EQ(V(response.headerCount), 3u);
    std::map<std::string, std::string> headers;
    for (uint32_t i = 0; i < 3; ++i) {
      // Compares addresses, not texts: the record needs its own copy of the name, because the
      // reset must not reach into the result's map.
      EXPECT_NE(response.headers[i].name, result.meta.headers.begin()->first.c_str());
      headers[response.headers[i].name] = response.headers[i].value;
    }
    EXPECT_EQ(headers, (std::map<std::string, std::string>{{"A", "1"}, {"B", "2"}, {"C", "3"}}));
    ResetHostResponse(&response);
  }
}

TEST(WriteHostResponse, EnumerationsByNameWhenTheRegistryKnowsThem) {
  BindingRegistry registry;
  // Only Calm gets a name, so 4 is written as the string "Calm" while 9 has none and falls back to
  // a signed number.
  DeclareEnumeration<WriterMood>(registry, "WriterMood").Value("Calm", WriterMood::Calm);
  for (int32_t value : {4, 9}) {
    HandlerResult result;
    result.value.SetEnum(BindingEnumRecord{value, MemberStaticTypeOf<WriterMood>()});
    HostResponse response{};
    WriteHostResponse(&response, result, &registry);
    if (value == 4) {
      EXPECT_EQ(V(response.result.kind), static_cast<uint32_t>(kHostValueOwnedString));
      EXPECT_STREQ(response.result.payload.string.text, "Calm");
    } else {
      EXPECT_EQ(V(response.result.kind), static_cast<uint32_t>(kHostValueSigned));
    }
    ResetHostResponse(&response);
  }
}

TEST(WriteHostResponse, StreamedBodyPassesToTheHost) {
  for (bool fail : {false, true}) {
    bool deleted = false;
    HandlerResult result;
    result.body = std::make_unique<ChunkStream>(&deleted, fail);
    HostResponse response{};
    WriteHostResponse(&response, result, nullptr);
    EXPECT_EQ(result.body, nullptr);  // taken out of the result
    ASSERT_EQ(V(response.streamRead), &ReadHostStream);
    EXPECT_EQ(V(response.streamRelease), &ReleaseHostStream);
    EXPECT_EQ(V(response.streamSizeHint), 3u);
    char buffer[8];
    uint32_t length = sizeof buffer;
    uint8_t more = 1;
    EXPECT_EQ(response.streamRead(response.streamContext, buffer, &length, &more), !fail);
    if (!fail) {
      EXPECT_EQ(std::string(buffer, length), "abc");
      EXPECT_EQ(more, 0);
    }
    // The pointer is saved before the reset, because the record is not a place to look for it
    // afterwards and the stream still has to be released by hand.
    void* stream = response.streamContext;
    ResetHostResponse(&response);  // leaves the stream alone
    EXPECT_FALSE(deleted);
    ReleaseHostStream(stream);
    EXPECT_TRUE(deleted);
  }
}

TEST(WriteHostResponse, ReleasingAStreamDeletesIt) {
  bool deleted = false;
  ReleaseHostStream(new ChunkStream(&deleted, false));
  EXPECT_TRUE(deleted);
  // A null stream is accepted and ignored.
  ReleaseHostStream(nullptr);
}

}  // namespace
}  // namespace vek
