// The plugin's identity: its kind (backend or frontend) and the names the host knows it by.
// The full name is the short name behind a prefix chosen by the kind's name; an unknown kind
// is not an error, it gets the prefix "hux-xx-" and a log line.
#pragma once

#include <string>

#include "format_log/format.h"

namespace vek {

struct PluginType {
  std::string name;
  std::string extra;
};

// Built when the library loads; this plugin registers as backend.
extern const PluginType kBackendPluginType;   // "backend"
extern const PluginType kFrontendPluginType;  // "frontend", not used

struct PluginInfo {
  PluginInfo() = default;
  // Fills the identity through GetFullNameFromShortNameAndType.
  PluginInfo(const std::string& shortName, const PluginType& type);

  std::string fullName;
  std::string shortName;
  std::string typeName;
  std::string typeExtra;
};

// fullName = prefix + shortName, the prefix chosen by the exact type name: "backend"
// "hux-be-", "frontend" "hux-fe-", anything else "hux-xx-" with a level-2 "DBG" line.
void GetFullNameFromShortNameAndType(PluginInfo& out, const std::string& shortName,
                                     const PluginType& type);

// Formats as name, ":", extra; conversion letter "s" only.
template <>
struct FormatArgAdapter<PluginType>
    : FormatTextArgAdapter<FormatArgAdapter<PluginType>, PluginType> {
  static std::string Text(const PluginType& type) { return type.name + ":" + type.extra; }
};

}  // namespace vek
