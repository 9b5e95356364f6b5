// Streamed bodies the host hands the plugin with a response: chunk by chunk, with the more
// flag, read errors and never-ending bodies as scripted, released exactly once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/dev_host.h"
#include "tests/integration/fake_plugin.h"

namespace vek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The stream fields of a response record, copied out: the record is packed.
struct StreamFields {
  HostStreamRead read;
  HostStreamRelease release;
  uint64_t sizeHint;
  void* context;
};

// The fields are returned by value, so a test can go on using them after the response record has
// been released and cleared.
StreamFields StreamOf(const HostResponse& response) {
  return StreamFields{response.streamRead, response.streamRelease, response.streamSizeHint,
                      response.streamContext};
}

struct Read {
  bool ok;
  std::string bytes;
  bool more;
};

// Makes one read as a plugin would. The length goes in as the buffer's capacity and comes back as
// the number of bytes delivered, to which the buffer is then cut.
Read ReadOnce(const StreamFields& stream, uint32_t capacity = 4096) {
  std::string buffer(capacity, '\0');
  uint32_t length = capacity;
  // Starts as neither 0 nor 1, so a flag the host failed to set would read as more and not pass
  // for an end.
  uint8_t more = 7;
  const bool ok = stream.read(stream.context, buffer.data(), &length, &more);
  buffer.resize(length);
  return Read{ok, buffer, more != 0};
}

class DevStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = host.LoadEntry(&FakePlugin::Entry);
    ASSERT_TRUE(plugin.Init());
  }

  // Serves GET /body with the stream and makes the request; the response stays unreleased.
  StreamFields Request(DevStream stream, HostResponse* response) {
    // The handler keeps its own copy of the stream script, because it stays registered after this
    // function has returned.
    host.RegisterRequestHandler(kDevMethodGet, "/body", [stream](const DevRequest&) {
      DevResponse answer;
      answer.stream = stream;
      return answer;
    });
    fake.Request(kDevMethodGet, "/body", {}, response);
    return StreamOf(*response);
  }

  // Picks the stream reads and releases out of the host's call record, in order, so a test can
  // compare the whole sequence as text.
  std::vector<std::string> StreamCalls() const {
    std::vector<std::string> calls;
    for (const DevCall& call : host.calls()) {
      if (call.kind == DevCallKind::kStreamRead || call.kind == DevCallKind::kStreamRelease) {
        calls.push_back(std::string(DevCallKindName(call.kind)) + " " + call.detail);
      }
    }
    return calls;
  }

  // Declared before the host because the host may still shut the plugin down, and so call the
  // fake, while it is being destroyed.
  FakePlugin fake;
  DevHost host;
  DevPlugin plugin;
};

TEST_F(DevStreamTest, ChunksComeInOrderWithTheirMoreFlags) {
  HostResponse response;
  DevStream script =
      DevStream::Chunks({{std::string(4096, 'a'), true}, {"bc", true}, {"d", false}});
  // The sum of the chunks, 4096 + 2 + 1; the plugin must be given the hint just as it was
  // scripted.
  script.sizeHint = 4099;
  const StreamFields stream = Request(script, &response);
  ASSERT_NE(stream.read, nullptr);
  ASSERT_NE(stream.release, nullptr);
  EXPECT_EQ(stream.sizeHint, 4099u);

  const Read first = ReadOnce(stream);
  EXPECT_TRUE(first.ok);
  // The first chunk fills the default buffer exactly, so it comes in one read and is not split.
  EXPECT_EQ(first.bytes, std::string(4096, 'a'));
  EXPECT_TRUE(first.more);
  const Read second = ReadOnce(stream);
  EXPECT_EQ(second.bytes, "bc");
  EXPECT_TRUE(second.more);
  const Read third = ReadOnce(stream);
  EXPECT_EQ(third.bytes, "d");
  EXPECT_FALSE(third.more);
  // The stream and the response are released separately; releasing the response does not close its
  // stream.
  stream.release(stream.context);
  response.release(&response);

  EXPECT_THAT(
      StreamCalls(),
      ElementsAre("streamRead GET /body: 4096 bytes, more", "streamRead GET /body: 2 bytes, more",
                  "streamRead GET /body: 1 bytes, end", "streamRelease GET /body"));
  EXPECT_THAT(host.faults(), IsEmpty());
}

// Split makes a single chunk of 7 bytes here and sets the size hint to 7. With room for 4, the
// first read gives abcd and says more, and the second gives the remaining 3 bytes and the end.
TEST_F(DevStreamTest, AChunkLargerThanTheBufferIsSplitOverReads) {
  HostResponse response;
  const StreamFields stream = Request(DevStream::Split("abcdefg", 7), &response);
  EXPECT_EQ(stream.sizeHint, 7u);
  const Read first = ReadOnce(stream, 4);
  EXPECT_EQ(first.bytes, "abcd");
  EXPECT_TRUE(first.more);
  const Read second = ReadOnce(stream, 4);
  EXPECT_EQ(second.bytes, "efg");
  EXPECT_FALSE(second.more);
  stream.release(stream.context);
  response.release(&response);
  EXPECT_THAT(host.faults(), IsEmpty());
}

TEST_F(DevStreamTest, AScriptedReadErrorAnswersFalse) {
  HostResponse response;
  DevStream script = DevStream::Chunks({{"x", true}, {"y", true}});
  // Counted from 0, so the second read fails and the chunk y is not delivered.
  script.failAtRead = 1;
  const StreamFields stream = Request(script, &response);
  EXPECT_TRUE(ReadOnce(stream).ok);
  const Read failed = ReadOnce(stream);
  EXPECT_FALSE(failed.ok);
  // A failed read sets the length to 0, so no stale bytes look like data.
  EXPECT_EQ(failed.bytes, "");
  // A stream that failed still has to be released by the plugin.
  stream.release(stream.context);
  response.release(&response);
  EXPECT_THAT(StreamCalls(),
              ElementsAre("streamRead GET /body: 1 bytes, more", "streamRead GET /body: read error",
                          "streamRelease GET /body"));
}

// Once the script runs out, its last chunk comes again with the more flag set, which imitates a
// body without an end.
TEST_F(DevStreamTest, ARepeatingStreamNeverEnds) {
  HostResponse response;
  DevStream script = DevStream::Chunks({{"[", true}, {"1,", true}});
  script.repeatLast = true;
  const StreamFields stream = Request(script, &response);
  std::string body;
  for (int i = 0; i < 100; ++i) {
    const Read read = ReadOnce(stream);
    ASSERT_TRUE(read.more);
    body += read.bytes;
  }
  // The first read gives the single byte [ and the other 99 give two bytes each: 1 + 198 = 199.
  EXPECT_EQ(body.size(), 1u + 99u * 2u);
  stream.release(stream.context);
  response.release(&response);
}

// Misuses a stream in three ways and expects one fault for each, with the host looking the context
// up instead of following the pointer.
TEST_F(DevStreamTest, UseAfterReleaseIsAFaultAndNeverFollowed) {
  HostResponse response;
  const StreamFields stream = Request(DevStream::Split("z", 4096), &response);
  EXPECT_EQ(ReadOnce(stream).bytes, "z");
  // The stream is still held at this point, so the fault can name the plugin and the request.
  ReadOnce(stream);  // after the end
  stream.release(stream.context);
  // After the release the host no longer knows the context, so the read answers false and the
  // fault can name neither plugin nor request.
  EXPECT_FALSE(ReadOnce(stream).ok);
  stream.release(stream.context);
  response.release(&response);
  EXPECT_THAT(
      host.faults(),
      ElementsAre("plugin 1: stream of GET /body read after its end",
                  "stream read with a context the host does not hold (released already?)",
                  "stream release with a context the host does not hold (released twice?)"));
}

// Shutdown is the point where the host looks for streams that are still open and names the request
// each came from.
TEST_F(DevStreamTest, AStreamLeftUnreleasedIsReportedAtShutdown) {
  HostResponse response;
  Request(DevStream::Split("z", 4096), &response);
  response.release(&response);  // the response alone: its stream stays open
  plugin.Shutdown();
  EXPECT_THAT(host.faults(), ElementsAre("plugin 1: stream of GET /body not released by shutdown"));
}

}  // namespace
}  // namespace vek
