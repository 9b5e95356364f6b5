/*
 * Turns a slash-separated path into an event name by joining a fixed prefix and the leading path
 * elements with underscores.
 */
#include "plugin_runtime/json_api_event_name.h"

#include <vector>

#include "format_log/string_utils.h"
#include "plugin_runtime/plugin_manager_types.h"

namespace vek {

namespace {

constexpr char kPlatformConfigPart[] = "vek-platform-config";
// Elements kept, the prefix included.
constexpr uint32_t kEventNameElements = 4;
constexpr uint32_t kPlatformConfigEventNameElements = 6;

}  // namespace

std::string MakeJsonApiEventName(const std::string& path) {
  std::vector<std::string> elements{kJsonApiEventName};
  SplitAny(path, elements, "/");
  // Index 0 holds the prefix, so elements[1] is the first path element. Normally a/b/c/d keeps the
  // prefix, a, b and c.
  const uint32_t keep = elements.size() > 1 && elements[1] == kPlatformConfigPart
                            ? kPlatformConfigEventNameElements
                            : kEventNameElements;
  return JoinStrings(elements, "_", 0, keep);
}

}  // namespace vek
