/*
 * Checks how a plugin's full name is built: a prefix chosen by the type's name, then the short
 * name. "backend" gives hux-be-, "frontend" gives hux-fe-, and any other name gives hux-xx- along
 * with one logged error. The fixture puts a recording target on a fresh log manager, so the tests
 * can count and read those errors.
 */
#include "plugin_runtime/plugin_info.h"

#include <gtest/gtest.h>

#include <string>

#include "format_log/format.h"
#include "format_log/log_manager.h"
#include "tests/support/log_capture.h"

namespace vek {
namespace {

using testing_support::FreshLogManagerTest;
using testing_support::RecordingLogTarget;

class PluginInfoTest : public FreshLogManagerTest {
 protected:
  void SetUp() override {
    FreshLogManagerTest::SetUp();
    SilenceConsoleTargets();
    // Has to follow the base SetUp, which replaces the log manager. A target registered before
    // that would belong to the manager being dropped.
    target_.ConfigureAll();
  }
  RecordingLogTarget target_;
};

// The comparison is case-sensitive, so "Backend" is unknown. Name and extra are stored as given
// even then, and an unknown type still yields a usable full name.
TEST_F(PluginInfoTest, PrefixFollowsTheExactTypeName) {
  struct Case {
    PluginType type;
    const char* fullName;
    bool logs;
  };
  const Case cases[] = {
      {kBackendPluginType, "hux-be-vek-lobby-team-builder", false},
      {kFrontendPluginType, "hux-fe-vek-lobby-team-builder", false},
      {{"backend", "extra"}, "hux-be-vek-lobby-team-builder", false},  // the extra is not compared
      {{"Backend", ""}, "hux-xx-vek-lobby-team-builder", true},
      {{"", ""}, "hux-xx-vek-lobby-team-builder", true},
  };
  for (const Case& c : cases) {
    // Drops the lines of earlier cases, so the count below belongs to this case alone.
    target_.Clear();
    PluginInfo info;
    GetFullNameFromShortNameAndType(info, "vek-lobby-team-builder", c.type);
    EXPECT_EQ(info.fullName, c.fullName) << c.type.name;
    EXPECT_EQ(info.shortName, "vek-lobby-team-builder");
    EXPECT_EQ(info.typeName, c.type.name);
    EXPECT_EQ(info.typeExtra, c.type.extra);
    EXPECT_EQ(target_.Lines().size(), c.logs ? 1u : 0u) << c.type.name;
  }
}

TEST_F(PluginInfoTest, UnknownTypeLogsAnErrorNamingShortNameAndType) {
  // The constructor goes through the same naming step, as the function name in the logged message
  // shows.
  const PluginInfo info("my-plugin", PluginType{"Backend", "x"});
  EXPECT_EQ(info.fullName, "hux-xx-my-plugin");
  const auto lines = target_.Lines();
  // Stops the test if nothing was logged, because lines[0] would then read past the end.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, kLogLevelError);
  EXPECT_EQ(lines[0].groups, kLogGroupDbg);
  EXPECT_EQ(lines[0].message,
            "            Plugin Manager| GetFullNameFromShortNameAndType(\"my-plugin\", "
            "\"Backend:x\") called with an unknown type");
}

TEST(PluginInfo, DefaultIsEmptyAndConstantsAreBackendAndFrontend) {
  const PluginInfo info;
  // The joined text is empty only if each of the four parts is.
  EXPECT_EQ(info.fullName + info.shortName + info.typeName + info.typeExtra, "");
  EXPECT_EQ(kBackendPluginType.name, "backend");
  EXPECT_EQ(kBackendPluginType.extra, "");
  EXPECT_EQ(kFrontendPluginType.name, "frontend");
  EXPECT_EQ(kFrontendPluginType.extra, "");
}

// The colon is written even when the extra is empty.
TEST(PluginTypeFormatAdapter, RendersNameColonExtra) {
  EXPECT_EQ(Format("%1", kBackendPluginType), "backend:");
  EXPECT_EQ(Format("[%1$s]", PluginType{"a", "b"}), "[a:b]");
}

}  // namespace
}  // namespace vek
