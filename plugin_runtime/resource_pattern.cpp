/*
 * Walks the pattern once, with a single position in the uri that only moves forward.
 */
#include "plugin_runtime/resource_pattern.h"

namespace vek {

bool ResourcePatternMatches(std::string_view pattern, std::string_view uri) {
  size_t at = 0;
  for (const char want : pattern) {
    if (want != '*') {
      if (at == uri.size() || uri[at] != want) return false;
      ++at;
      continue;
    }
    const size_t start = at;
    while (at < uri.size() && uri[at] != '/') ++at;
    if (at == start) return false;  // '*' needs at least one character
  }
  return at == uri.size();
}

}  // namespace vek
