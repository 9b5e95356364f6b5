// The simulated resource publisher: event names by the path rule, both sends of every change,
// GETs answered from the current value.
#include "host/dev_resource_plugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/dev_host.h"
#include "tests/integration/fake_plugin.h"

namespace vek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The path is split at slashes and empty parts are dropped, so //a//b/ gives a and b. Up to three
// parts make the name, which cuts /countdown off the lobby path; under vek-platform-config up to
// five are kept. With no parts the bare prefix remains.
TEST(DevJsonApiEventName, KeepsThreePartsOrFiveForPlatformConfig) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/vek-lobby-team-builder/v1/lobby", "OnJsonApiEvent_vek-lobby-team-builder_v1_lobby"},
      {"/vek-lobby-team-builder/v1/lobby/countdown",
       "OnJsonApiEvent_vek-lobby-team-builder_v1_lobby"},
      {"/vek-platform-config/v1/namespaces/ChatDomain/ChampSelectDomainName",
       "OnJsonApiEvent_vek-platform-config_v1_namespaces_ChatDomain_ChampSelectDomainName"},
      {"//a//b/", "OnJsonApiEvent_a_b"},
      {"a/b", "OnJsonApiEvent_a_b"},
      {"/", "OnJsonApiEvent"},
      {"", "OnJsonApiEvent"},
  };
  for (const Case& c : cases) EXPECT_EQ(DevJsonApiEventName(c.path), c.name) << c.path;
}

// Starts each test with a running plugin and a publisher attached to the same host, so changes can
// be followed both in the host's event record and in what the fake receives.
class DevResourcePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = host.LoadEntry(&FakePlugin::Entry);
    ASSERT_TRUE(plugin.Init());
  }

  FakePlugin fake;
  DevHost host;
  DevPlugin plugin;
  // Must stay below host, because its initialiser calls into it. The host holds the publisher, and
  // this is a reference to it.
  DevResourcePlugin& resources = host.AddSimulatedPlugin<DevResourcePlugin>();
};

// Three changes take effect and each sends two events, six in all. The second Delete finds nothing
// and sends none.
TEST_F(DevResourcePluginTest, ChangesGoOutTwiceWithOnePayload) {
  const char* path = "/vek-gameflow/v1/session";
  resources.Set(path, DevValue::String("one"));
  resources.Set(path, DevValue::String("two"));
  resources.Delete(path);
  resources.Delete(path);  // nothing left to delete

  const std::vector<DevEvent> events = host.events();
  ASSERT_EQ(events.size(), 6u);
  const char* types[] = {"Create", "Update", "Delete"};
  // A deletion carries nil as its data.
  const DevValue data[] = {DevValue::String("one"), DevValue::String("two"), DevValue()};
  for (size_t i = 0; i < 3; ++i) {
    // Event 2i has the name made from the path and event 2i + 1 the bare name, so the second
    // change is found at 2 and 3.
    EXPECT_EQ(events[2 * i].name, "OnJsonApiEvent_vek-gameflow_v1_session");
    EXPECT_EQ(events[2 * i + 1].name, "OnJsonApiEvent");
    EXPECT_EQ(events[2 * i].payload, DevResourceEventPayload(path, types[i], data[i]));
    EXPECT_EQ(events[2 * i + 1].payload, events[2 * i].payload);
  }
}

TEST_F(DevResourcePluginTest, SubscribersReceiveTheEventsOfTheirName) {
  fake.onInit = nullptr;
  fake.Subscribe("OnJsonApiEvent_vek-login_v1_session");
  resources.Set("/vek-login/v1/session", DevValue::Unsigned(1));
  // Has another event name, so the fake must not receive it although it subscribed to one that
  // also ends in v1_session.
  resources.Set("/vek-gameflow/v1/session", DevValue::Unsigned(2));
  // Sending only queues the deliveries; the subscriber gets them when the host runs.
  host.RunUntilIdle();
  const std::vector<FakeReceivedEvent> received = fake.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].payload,
            DevResourceEventPayload("/vek-login/v1/session", "Create", DevValue::Unsigned(1)));
}

// Follows one resource through preset, change and deletion, with a GET after each step.
TEST_F(DevResourcePluginTest, GetAnswersTheCurrentValueOr404) {
  resources.Preset("/r/x", DevValue::String("first"));
  // Preset stores the value without announcing it, unlike Set.
  EXPECT_THAT(host.events(), IsEmpty());
  EXPECT_EQ(fake.Request(kDevMethodGet, "/r/x"), DevValue::String("first"));
  resources.Set("/r/x", DevValue::String("second"));
  // The query is ignored when the resource is looked up, and the read still counts for /r/x.
  EXPECT_EQ(fake.Request(kDevMethodGet, "/r/x?fresh=1"), DevValue::String("second"));
  resources.Delete("/r/x");
  fake.Request(kDevMethodGet, "/r/x");
  // All three GETs are counted, including the one that was answered with 404.
  EXPECT_EQ(resources.Reads("/r/x"), 3u);
  const std::vector<DevServedRequest> served = host.requests();
  ASSERT_EQ(served.size(), 3u);
  EXPECT_EQ(served[2].response.status, 404u);
  EXPECT_EQ(served[2].response.error, "No resource at /r/x");
  // Asking for a missing resource is an ordinary answer, not a fault.
  EXPECT_THAT(host.faults(), IsEmpty());
}

// The publisher is filled while it belongs to no host and then handed over, so values preset
// earlier must survive being attached.
TEST(DevResourcePluginAttach, ValuesPresetBeforeAttachAreServed) {
  FakePlugin fake;
  DevHost host;
  auto publisher = std::make_unique<DevResourcePlugin>();
  publisher->Preset("/early", DevValue::Bool(true));
  host.AddSimulatedPlugin(std::move(publisher));
  DevPlugin plugin = host.LoadEntry(&FakePlugin::Entry);
  ASSERT_TRUE(plugin.Init());
  EXPECT_EQ(fake.Request(kDevMethodGet, "/early"), DevValue::Bool(true));
}

}  // namespace
}  // namespace vek
