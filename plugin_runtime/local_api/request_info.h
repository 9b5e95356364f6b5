// The description of a request that a route binding may ask for: who called, when, with which
// method, path and headers. A binding receives it when its ArgumentType is RequestInfoTypeId
// or RequestInfoTypeIdAlt; no route of the plugin asks for it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "plugin_runtime/local_api/argument_binding.h"
#include "plugin_runtime/local_api/http_method.h"

namespace vek {

class BindingRegistry;

struct RequestInfo {
  uint32_t callerId = 0;
  std::string unusedText;  // never set
  uint32_t unusedWord = 0;
  BindingRegistry* registry = nullptr;  // the owning registry of the route's function
  uint64_t time = 0;  // of the call, in 100-nanosecond units since 1970-01-01 00:00 UTC
  HttpMethod method = HttpMethod::Any;
  std::string customMethod;  // only for a custom method that names itself
  std::string path;          // unchanged, query included
  uint8_t reserved[20] = {};
  HeaderMap headers;
  std::map<std::string, std::string> unusedMap;  // never set
  std::string unusedName;
  uint32_t unusedCount = 1;
};

// The system time in 100-nanosecond units since 1970-01-01 00:00 UTC.
uint64_t RequestTimeNow();

}  // namespace vek
