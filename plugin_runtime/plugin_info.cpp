/*
 * Turns a short name and a kind into the identity strings kept in a PluginInfo; the constructor
 * delegates to the free function, which can also refill an existing object.
 */
#include "plugin_runtime/plugin_info.h"

#include "format_log/log_record.h"
#include "format_log/plugin_log.h"

namespace vek {

namespace {

constexpr char kBackendTypeName[] = "backend";
constexpr char kFrontendTypeName[] = "frontend";
constexpr char kBackendPrefix[] = "hux-be-";
constexpr char kFrontendPrefix[] = "hux-fe-";
constexpr char kUnknownTypePrefix[] = "hux-xx-";

}  // namespace

const PluginType kBackendPluginType{kBackendTypeName, {}};
const PluginType kFrontendPluginType{kFrontendTypeName, {}};

PluginInfo::PluginInfo(const std::string& shortName, const PluginType& type) {
  GetFullNameFromShortNameAndType(*this, shortName, type);
}

void GetFullNameFromShortNameAndType(PluginInfo& out, const std::string& shortName,
                                     const PluginType& type) {
  // Stays in place when neither kind name matches, so an unknown kind still gets a full name:
  // "foo" becomes "hux-xx-foo".
  const char* prefix = kUnknownTypePrefix;
  if (type.name == kBackendTypeName) {
    prefix = kBackendPrefix;
  } else if (type.name == kFrontendTypeName) {
    prefix = kFrontendPrefix;
  } else {
    const std::string message =
        Format("GetFullNameFromShortNameAndType(\"%1\", \"%2\") called with an unknown type",
               shortName, type);
    PluginLog(kLogLevelError, kLogGroupDbg, 0, "            Plugin Manager| %s", message.c_str());
  }
  // shortName must not refer to out.fullName, which is overwritten here before shortName is read
  // again.
  out.fullName = prefix + shortName;
  out.shortName = shortName;
  out.typeName = type.name;
  out.typeExtra = type.extra;
}

}  // namespace vek
