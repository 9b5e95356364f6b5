// Values the framework builds for the local API when the library is loaded, and destroys at
// process exit: a default (ok) response, the texts "anonymous" and "http/1.1", the method
// codes DELETE to PUT, and the 46 HTTP status codes with their HTTP/1.1 reason phrases.
// Nothing in the plugin reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_runtime/local_api/api_response.h"
#include "plugin_runtime/local_api/http_method.h"

namespace vek {

struct HttpStatusText {
  int32_t status;
  const char* reason;
};

struct ResponseLoadTimeValues {
  ApiResponse defaultResponse;
  std::string anonymousName;
  std::string httpVersion;
  std::vector<HttpMethod> methods;
  std::vector<HttpStatusText> statusTexts;
};

// The values as the library's load built them.
const ResponseLoadTimeValues& LoadedResponseValues();

}  // namespace vek
