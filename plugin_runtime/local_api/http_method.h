// HTTP method codes as route entries, host requests and outbound requests carry them, with
// their exact upper-case names. Code 0 accepts any method; 8 is a custom method whose name
// travels separately.
#pragma once

#include <cstdint>

namespace vek {

enum class HttpMethod : uint32_t {
  Any = 0,
  Delete = 1,
  Get = 2,
  Head = 3,
  Options = 4,
  Patch = 5,
  Post = 6,
  Put = 7,
  Custom = 8,
};

// "DELETE", "GET", "HEAD", "OPTIONS", "PATCH", "POST", "PUT"; "" for Any, Custom and every
// other code. The text is static.
const char* HttpMethodName(HttpMethod method);

}  // namespace vek
