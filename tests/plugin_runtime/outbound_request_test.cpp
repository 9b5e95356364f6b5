// The request record an outbound request hands the host, and the failure of arguments that
// cannot be packed, against a fake host table.
#include "plugin_runtime/outbound_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin_runtime/plugin_registration.h"
#include "tests/plugin_runtime/fake_host_table.h"
#include "tests/support/log_capture.h"

namespace vek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing_support::FakeHostTable;
using testing_support::FreshLogManagerTest;

// What the fake host saw of the last request: the record itself, pointers included.
HostRequest gSent;
// Reset by SetUp. A count of zero is how a test proves that nothing reached the host.
int gRequests = 0;

// Runs an AppModule against the fake host table through the same steps a host takes: register,
// keep the callbacks, init, and shutdown at the end. The request entry is replaced before init, so
// the module is given a table that already records.
class OutboundRequestTest : public FreshLogManagerTest {
 protected:
  void SetUp() override {
    FreshLogManagerTest::SetUp();
    SilenceConsoleTargets();
    gRequests = 0;
    memset(&gSent, 0, sizeof gSent);
    // The lambda captures nothing, so it reports through the globals. Assigning the record copies
    // its pointers but not the memory behind them, which is why the tests compare addresses
    // instead of reading through them.
    host.request = [](HostFunctionTable*, HostResponse*, const HostRequest* request) {
      ++gRequests;
      gSent = *request;
      return 0u;
    };
    module = new AppModule();
    HostPluginRecord record;
    memset(&record, 0, sizeof record);
    record.apiMajor = 18;
    RegisterPlugin(module, &record, "vek-test");
    // Copied into the fixture because the record is local to SetUp, while TearDown still needs
    // shutdown.
    callbacks = *record.callbacks;
    // A failed init ends SetUp here. GoogleTest then skips the test body but still runs TearDown.
    ASSERT_TRUE(callbacks.init(module, &host.api));
  }
  void TearDown() override {
    // Shutdown comes before the base TearDown, so the module still runs with the fixture's log
    // manager reference held.
    callbacks.shutdown(module);
    FreshLogManagerTest::TearDown();
  }

  FakeHostTable host;
  AppModule* module = nullptr;
  PluginCallbacks callbacks{};
};

TEST_F(OutboundRequestTest, ARequestWithoutArgumentsSendsANullArrayAndNothingElse) {
  const std::string url = "/orvoclient/ux-show";
  EXPECT_TRUE(module->HttpRequest(HttpMethod::Post, url).HasValue());
  ASSERT_EQ(gRequests, 1);
  // Read field by field into locals: the record is packed.
  const HostRequest sent = gSent;
  // EXPECT_EQ binds its operands by reference, and a field of a packed record may be misaligned
  // for that.
  const uint32_t method = sent.method, argumentCount = sent.argumentCount,
                 headerCount = sent.headerCount, bodyLength = sent.bodyLength,
                 callerId = sent.callerId;
  // Held as void pointers so that a mismatch prints addresses. A char pointer would be printed as
  // text.
  const void* const path = sent.path;
  const void* const arguments = sent.arguments;
  const void* const endpointContext = sent.endpointContext;
  const void* const headers = sent.headers;
  const void* const contentType = sent.contentType;
  const void* const body = sent.body;
  const void* const methodName = sent.methodName;
  EXPECT_EQ(method, static_cast<uint32_t>(HttpMethod::Post));
  EXPECT_EQ(path, url.c_str());  // the caller's own text, not a copy
  EXPECT_EQ(arguments, nullptr);
  EXPECT_EQ(argumentCount, 0u);
  // The caller id comes from the table that was passed to init.
  EXPECT_EQ(callerId, host.api.hostId);
  EXPECT_EQ(endpointContext, nullptr);
  EXPECT_EQ(headers, nullptr);
  EXPECT_EQ(headerCount, 0u);
  EXPECT_EQ(contentType, nullptr);
  EXPECT_EQ(body, nullptr);
  EXPECT_EQ(bodyLength, 0u);
  EXPECT_EQ(methodName, nullptr);
}

// An unknown method is not a local failure: HttpRequest still succeeds and the host gets 0. For
// example 8 goes out as 8, while 9 and 0xFFFFFFFF go out as 0.
TEST_F(OutboundRequestTest, MethodCodesOutsideOneToEightGoOutAsZero) {
  struct Case {
    uint32_t code;
    uint32_t sent;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {6, 6}, {8, 8}, {9, 0}, {42, 0}, {0xFFFFFFFFu, 0}};
  for (const Case& c : cases) {
    // No case expects this value, so a record left from the previous round cannot pass for a new
    // one.
    gSent.method = 0xDEAD;
    EXPECT_TRUE(module->HttpRequest(static_cast<HttpMethod>(c.code), "/x").HasValue());
    const uint32_t sent = gSent.method;  // a copy: the record is packed
    EXPECT_EQ(sent, c.sent) << c.code;
  }
}

// Calls SendPacked directly with a ready-made packing failure, which reaches the refusal without
// needing an argument that really fails to pack.
TEST_F(OutboundRequestTest, ArgumentsThatCannotBePackedAreCode400AndNothingIsSent) {
  std::vector<HostArgument> arguments;
  // Two values give two records. The list must hold something here, or finding it empty at the end
  // would prove nothing.
  ASSERT_TRUE(PackHostArguments(module, arguments, std::string("kept"), 7u).HasValue());
  ASSERT_EQ(arguments.size(), 2u);
  HostResponse response;
  outbound_detail::ZeroHostResponse(&response);
  const MaybeType<Failure, void> result =
      outbound_detail::SendPacked(*module, &response, HttpMethod::Put, "/a/b", arguments,
                                  Failure("Couldn't assign value to 'x'."));
  ASSERT_TRUE(result.IsFailure());
  // The cause's own code is replaced, while its text is kept at the end of the new message, after
  // the verb and the path.
  EXPECT_EQ(result.GetFailure().Code(), kRequestNotSentCode);
  EXPECT_STREQ(result.GetFailure().Message(),
               "Request not sent: Error converting parameters for PUT /a/b: Couldn't assign value "
               "to 'x'.");
  EXPECT_EQ(gRequests, 0);
  // The records packed before the failure are freed with it.
  EXPECT_THAT(arguments, IsEmpty());
}

}  // namespace
}  // namespace vek
