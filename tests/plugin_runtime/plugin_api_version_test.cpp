/*
 * Checks how plugin API versions are compared and written as text. A plugin fits a core when the
 * majors are equal and the core's minor and patch, compared in that order, are not lower than the
 * plugin's. Prerelease and build have no say in that decision but do appear in the text. The
 * format adapter is expected to give the same text as FormatPluginApiVersion.
 */
#include "plugin_runtime/plugin_api_version.h"

#include <gtest/gtest.h>

#include <string>

#include "format_log/format.h"

namespace vek {
namespace {

// Leaves prerelease and build empty, so the text has neither a '-' nor a '+' part.
PluginApiVersion Version(uint32_t major, uint32_t minor, uint32_t patch) {
  return PluginApiVersion{major, minor, patch, {}, {}};
}

TEST(PluginApiVersion, ThisFrameworkSpeaks18_0_0) {
  EXPECT_EQ(kPluginApiVersion.major, 18u);
  EXPECT_EQ(kPluginApiVersion.minor, 0u);
  EXPECT_EQ(kPluginApiVersion.patch, 0u);
  EXPECT_EQ(kPluginApiVersion.prerelease, "");
  EXPECT_EQ(kPluginApiVersion.build, "");
}

// The major must be equal, not just high enough: 19.0.0 refuses a plugin at 18.0.0 as 17.9.9 does.
// The minor is settled before the patch, so 18.1.9 is too low for 18.2.3 although 9 is above 3.
TEST(IsPluginApiCompatible, SameMajorAndNoLowerMinorAndPatch) {
  struct Case {
    PluginApiVersion plugin;
    PluginApiVersion core;
    bool compatible;
  };
  const Case cases[] = {
      {Version(18, 0, 0), Version(18, 0, 0), true},
      {Version(18, 0, 0), Version(18, 0, 5), true},
      {Version(18, 0, 0), Version(18, 3, 0), true},
      {Version(18, 0, 0), Version(17, 9, 9), false},
      {Version(18, 0, 0), Version(19, 0, 0), false},
      // The rule for a plugin at 18.2.3: a lower patch of the same minor is refused, a higher
      // minor accepted whatever its patch.
      {Version(18, 2, 3), Version(18, 2, 2), false},
      {Version(18, 2, 3), Version(18, 2, 3), true},
      {Version(18, 2, 3), Version(18, 3, 0), true},
      {Version(18, 2, 3), Version(18, 1, 9), false},
      {Version(18, 2, 3), Version(0xFFFFFFFFu, 2, 3), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPluginApiCompatible(c.plugin, c.core), c.compatible)
        << FormatPluginApiVersion(c.plugin) << " on " << FormatPluginApiVersion(c.core);
  }
}

// Semantic versioning ranks 18.0.0-alpha below 18.0.0, but here such a core still accepts a plugin
// at 18.0.0.
TEST(IsPluginApiCompatible, IgnoresPrereleaseAndBuild) {
  PluginApiVersion core = Version(18, 0, 0);
  core.prerelease = "alpha";
  core.build = "1";
  EXPECT_TRUE(IsPluginApiCompatible(kPluginApiVersion, core));
}

// Each separator appears only with its own part, so a build without a prerelease gives "18.2.0+7".
// The largest 32-bit numbers show that the parts are printed as unsigned; signed printing would
// give -1.
TEST(FormatPluginApiVersion, NumbersThenPrereleaseThenBuild) {
  struct Case {
    PluginApiVersion version;
    const char* text;
  };
  const Case cases[] = {
      {Version(18, 2, 0), "18.2.0"},
      {{18, 2, 0, "rc1", "7"}, "18.2.0-rc1+7"},
      {{18, 2, 0, "rc1", ""}, "18.2.0-rc1"},
      {{18, 2, 0, "", "7"}, "18.2.0+7"},
      {Version(4294967295u, 4294967295u, 4294967295u), "4294967295.4294967295.4294967295"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPluginApiVersion(c.version), c.text);
}

TEST(PluginApiVersionFormatAdapter, RendersTheTextForLetterSOnly) {
  const PluginApiVersion version{18, 2, 0, "rc1", "7"};
  EXPECT_EQ(Format("OrvoClient/%1 (%2)", version, "x"), "OrvoClient/18.2.0-rc1+7 (x)");
  EXPECT_EQ(Format("%1$s", version), "18.2.0-rc1+7");
  // Any other letter falls back to the adapter's default, "s".
  EXPECT_EQ(Format("%1$d", version), "18.2.0-rc1+7");
}

}  // namespace
}  // namespace vek
