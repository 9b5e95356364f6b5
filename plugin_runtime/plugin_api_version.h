// The plugin API version that plugin and host exchange in the plugin record, with the rule
// that decides whether a host can run this plugin and the version's text form. Prerelease and
// build travel with a version but never decide compatibility.
#pragma once

#include <cstdint>
#include <string>

#include "format_log/format.h"

namespace vek {

struct PluginApiVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t patch = 0;
  std::string prerelease;
  std::string build;
};

// The plugin API this framework speaks: 18.0.0, built when the library loads.
extern const PluginApiVersion kPluginApiVersion;

// True when core has plugin's major version and its (minor, patch) is not lower than the
// plugin's.
bool IsPluginApiCompatible(const PluginApiVersion& plugin, const PluginApiVersion& core);

// "major.minor.patch", then "-" and the prerelease and "+" and the build where they are set:
// "18.2.0", "18.2.0-rc1+7".
std::string FormatPluginApiVersion(const PluginApiVersion& version);

// Formats as FormatPluginApiVersion; conversion letter "s" only.
template <>
struct FormatArgAdapter<PluginApiVersion>
    : FormatTextArgAdapter<FormatArgAdapter<PluginApiVersion>, PluginApiVersion> {
  static std::string Text(const PluginApiVersion& version) {
    return FormatPluginApiVersion(version);
  }
};

}  // namespace vek
