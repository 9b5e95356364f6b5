/*
 * Compares two versions field by field, the first difference deciding, and renders a version as
 * text.
 */
#include "plugin_runtime/plugin_api_version.h"

namespace vek {

const PluginApiVersion kPluginApiVersion{18, 0, 0, {}, {}};

bool IsPluginApiCompatible(const PluginApiVersion& plugin, const PluginApiVersion& core) {
  if (core.major != plugin.major) return false;
  // A higher host minor wins whatever its patch: plugin 18.1.5 runs on core 18.2.0 but not on
  // 18.1.4.
  if (core.minor != plugin.minor) return core.minor > plugin.minor;
  return core.patch >= plugin.patch;
}

std::string FormatPluginApiVersion(const PluginApiVersion& version) {
  std::string text = Format("%1.%2.%3", version.major, version.minor, version.patch);
  if (!version.prerelease.empty()) text += "-" + version.prerelease;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

}  // namespace vek
