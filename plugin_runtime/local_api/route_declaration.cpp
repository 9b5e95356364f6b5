/*
 * Builds the CamelCase names routes are registered under, in one pass over the joined prefix and
 * path, with a flag carrying a pending capital from one character to the next.
 */
#include "plugin_runtime/local_api/route_declaration.h"

#include <cstring>

#include "format_log/format.h"
#include "format_log/string_utils.h"

namespace vek {

std::string MakeFunctionName(const char* prefix, const char* path) {
  std::string working;
  if (prefix != nullptr && prefix[0] != '\0') {
    working = Format("%1%2/", std::string(1, prefix[0]), ToLowerCopy(prefix + 1));
  }
  if (path != nullptr) working += path;

  std::string name;
  name.reserve(working.size() + 8);
  bool capitaliseNext = true;
  for (const char c : working) {
    if (c != '\0' && std::strchr("!+-./_", c) != nullptr) {
      capitaliseNext = true;
    } else if (c == '{') {
      name += "By";
      capitaliseNext = true;
    } else if (c == '}') {
      // dropped; the flag stays as it was
    } else if (capitaliseNext) {
      // A digit or other non-letter is copied unchanged but still uses up the flag, so "/v1/2fa"
      // gives "V12fa", not "V12Fa".
      name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      capitaliseNext = false;
    } else {
      name += c;
    }
  }
  return name;
}

std::string MakeRouteFunctionName(HttpMethod method, const char* path) {
  return MakeFunctionName(HttpMethodName(method), path);
}

}  // namespace vek
