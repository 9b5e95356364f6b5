/*
 * Takes a plugin from load to shutdown and checks what passes between it and the host: versions,
 * host ids, the registration record, the host's function table, and the error text when loading
 * fails. The DevHostLoading cases hand FakePlugin's entry function straight to LoadEntry, so they
 * can compare what the host reports with the fake's own fields. The DevHostLibrary cases go
 * through LoadLibrary with a path and judge the plugin by its handle, the host's log and the
 * recorded faults. A handle has to be loaded before Init does anything, and Shutdown ends its use.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/dev_host.h"
#include "tests/integration/fake_plugin.h"

namespace vek {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(DevHostLoading, TheEntryFunctionSeesTheHostVersionAndFillsTheRecord) {
  // The first is whatever a default DevApiVersion holds, the second differs from the plugin's
  // 18.1.2, so a mix-up of host and plugin version would show.
  const DevApiVersion versions[] = {DevApiVersion{}, DevApiVersion{18, 2, 5}};
  for (const DevApiVersion& hostVersion : versions) {
    FakePlugin fake;
    fake.versionWords[1] = 1;  // the plugin's own, told apart from the host's
    fake.versionWords[2] = 2;
    DevHost host(DevHostOptions{.apiVersion = hostVersion});
    DevPlugin plugin = host.LoadEntry(&FakePlugin::Entry);
    ASSERT_TRUE(plugin.loaded()) << plugin.error();

    EXPECT_EQ(
        (DevApiVersion{fake.hostVersionSeen[0], fake.hostVersionSeen[1], fake.hostVersionSeen[2]}),
        hostVersion);
    // Word 0 is not set above, so the 18 is the fake's default; 1 and 2 are the words set for this
    // test.
    EXPECT_EQ(plugin.version(), (DevApiVersion{18, 1, 2}));
    EXPECT_EQ(plugin.shortName(), "fake-plugin");
    const void* context = plugin.record().context;  // copies: the fields may be misaligned
    const PluginCallbacks* callbacks = plugin.record().callbacks;
    EXPECT_EQ(context, &fake);
    EXPECT_EQ(callbacks, &fake.callbacks);
    ASSERT_EQ(plugin.endpointTable(), &fake.endpointTable);
    EXPECT_EQ(plugin.endpointTable()->endpointCount, 2u);
    EXPECT_EQ(plugin.endpointTable()->typeCount, 5u);
    EXPECT_EQ(plugin.state(), DevPluginState::kLoaded);
    // The host is new in each round, so the plugin gets id 1 both times and its entry call is the
    // first one recorded.
    EXPECT_EQ(host.calls().front(), (DevCall{DevCallKind::kEntry, 1, "entry function"}));
  }
}

TEST(DevHostLoading, TheDefaultHostVersionIs18_0_0) {
  EXPECT_EQ(DevHostOptions{}.apiVersion, (DevApiVersion{18, 0, 0}));
  EXPECT_EQ(DevHostOptions{}.apiVersion.ToString(), "18.0.0");
}

// The entry function runs but leaves its record empty, which the host reports as a load failure
// with a reason.
TEST(DevHostLoading, AnEmptyRecordMeansThePluginDidNotRegister) {
  DevHost host;
  DevPlugin plugin = host.LoadEntry(&FakePlugin::EmptyEntry);
  EXPECT_FALSE(plugin.loaded());
  EXPECT_EQ(plugin.state(), DevPluginState::kNotLoaded);
  EXPECT_THAT(plugin.error(), HasSubstr("did not register"));
  EXPECT_FALSE(plugin.Init());  // a handle that never loaded calls nothing
}

// Loading the same entry twice still makes two plugins, with ids counted up from firstHostId: 10,
// then 11.
TEST(DevHostLoading, HostIdsAreGivenOutInLoadOrder) {
  FakePlugin fake;
  DevHost host(DevHostOptions{.firstHostId = 10});
  EXPECT_EQ(host.LoadEntry(&FakePlugin::Entry).hostId(), 10u);
  EXPECT_EQ(host.LoadEntry(&FakePlugin::Entry).hostId(), 11u);
}

TEST(DevHostLoading, InitGetsAHostApiThatLastsUntilShutdownReturned) {
  FakePlugin fake;
  DevHost host;
  DevPlugin plugin = host.LoadEntry(&FakePlugin::Entry);
  ASSERT_TRUE(plugin.Init());
  EXPECT_EQ(plugin.state(), DevPluginState::kRunning);
  ASSERT_NE(fake.api, nullptr);
  EXPECT_EQ(fake.api->hostId, plugin.hostId());
  const HostFunctionTable& table = *fake.table();
  // The functions have different types, so they are cast to plain pointers to fit one array for
  // the null check.
  const void* entries[] = {
      reinterpret_cast<const void*>(table.request),
      reinterpret_cast<const void*>(table.secondEntry),
      reinterpret_cast<const void*>(table.sendEvent),
      reinterpret_cast<const void*>(table.subscribe),
      reinterpret_cast<const void*>(table.unsubscribe),
      reinterpret_cast<const void*>(table.startTimer),
      reinterpret_cast<const void*>(table.yield),
      reinterpret_cast<const void*>(table.beginWait),
      reinterpret_cast<const void*>(table.endWait),
      reinterpret_cast<const void*>(table.log),
  };
  for (const void* entry : entries) EXPECT_NE(entry, nullptr);

  // The plugin keeps the pointer, not a copy, and may still call through it while shutting down.
  HostApi* kept = fake.api;
  fake.onShutdown = [kept](FakePlugin& self) {
    EXPECT_EQ(self.api, kept);
    self.Log(3, "going");
  };
  plugin.Shutdown();
  // The one log line was written from inside the shutdown callback, so the table still worked
  // then; the empty fault list shows the host accepts such a call.
  ASSERT_EQ(host.logs().size(), 1u);
  EXPECT_EQ(host.logs()[0].message, "going");
  EXPECT_THAT(host.faults(), IsEmpty());
}

TEST(DevHostLibrary, LoadsByPathAndDrivesThePlugin) {
  DevHost host;
  DevPlugin plugin = host.LoadLibrary(VEK_FAKE_PLUGIN_PATH);
  ASSERT_TRUE(plugin.loaded()) << plugin.error();
  EXPECT_EQ(plugin.shortName(), "fake-library-plugin");
  EXPECT_EQ(plugin.version(), (DevApiVersion{18, 0, 0}));
  ASSERT_NE(plugin.endpointTable(), nullptr);
  EXPECT_EQ(plugin.endpointTable()->endpointCount, 3u);
  EXPECT_EQ(plugin.endpointTable()->typeCount, 4u);
  EXPECT_EQ(plugin.endpointTable()->eventCount, 2u);

  ASSERT_TRUE(plugin.Init());
  host.RunUntilIdle();  // the zero-delay timer started at init
  host.SendEvent(DevEvent{"OnFakeLibraryEvent"});
  host.RunUntilIdle();
  std::vector<std::string> lines;
  for (const DevLogLine& line : host.logs()) {
    // Level names come padded to six characters, which is why the expected lines start with spaces
    // for WARN and OKAY.
    lines.push_back(DevLogLevelName(line.level) + "| " + line.message);
  }
  EXPECT_THAT(lines, ::testing::ElementsAre("ALWAYS| fake library init", "  WARN| timer fired",
                                            "  OKAY| event OnFakeLibraryEvent"));
  // Read while the plugin is still running, because the host refuses memoryStats after shutdown
  // and then reports zeros.
  EXPECT_EQ(plugin.MemoryStats().Allocations(), 7u);
  plugin.Shutdown();
  EXPECT_EQ(plugin.state(), DevPluginState::kShutDown);
  EXPECT_THAT(host.faults(), IsEmpty());
}

TEST(DevHostLibrary, LoadFailuresSayWhy) {
  struct Case {
    const char* path;
    DevApiVersion hostVersion;
    const char* error;
  };
  // The last case uses the library that loads in the test above; host version 19.0.0 alone turns
  // it into one that does not register.
  const Case cases[] = {
      {"/nonexistent/libnothing.so", {}, "cannot load /nonexistent/libnothing.so"},
      {VEK_FAKE_PLUGIN_WITHOUT_ENTRY_PATH, {}, "has no entry function load_vek_lobby_team_builder"},
      {VEK_FAKE_PLUGIN_PATH, {19, 0, 0}, "did not register"},
  };
  for (const Case& c : cases) {
    DevHost host(DevHostOptions{.apiVersion = c.hostVersion});
    DevPlugin plugin = host.LoadLibrary(c.path);
    EXPECT_FALSE(plugin.loaded()) << c.path;
    EXPECT_THAT(plugin.error(), HasSubstr(c.error));
  }
}

}  // namespace
}  // namespace vek
