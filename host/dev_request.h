// Requests and responses as the development host keeps them: the plugin's outbound requests
// that request handlers answer, and the endpoint calls that the host makes into the plugin.
// Plain values; host_request_copy.h moves them into and out of the host records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dev_value.h"

namespace vek {

// The host's method codes.
enum DevMethod : uint32_t {
  kDevMethodAny = 0,
  kDevMethodDelete = 1,
  kDevMethodGet = 2,
  kDevMethodHead = 3,
  kDevMethodOptions = 4,
  kDevMethodPatch = 5,
  kDevMethodPost = 6,
  kDevMethodPut = 7,
  kDevMethodCustom = 8,
};

// "GET", "POST", ...; "ANY" for 0, "CUSTOM" for 8, "METHOD-<n>" beyond.
std::string DevMethodName(uint32_t method);

using DevHeader = std::pair<std::string, std::string>;

struct DevArgument {
  std::optional<std::string> name;  // none: a positional argument
  DevValue value;

  bool operator==(const DevArgument& other) const = default;
};

struct DevRequest {
  uint32_t method = kDevMethodGet;
  std::string methodName;  // custom methods only
  std::string path;        // as sent: a query after '?' included
  std::vector<DevArgument> arguments;
  std::vector<DevHeader> headers;
  std::string contentType;
  std::string body;
  uint32_t callerId = 0;

  // The path without its query, and the query without its '?'.
  std::string_view RoutePath() const;
  std::string_view Query() const;
  // "GET /path", the custom method's own name for method 8.
  std::string Describe() const;
};

struct DevResponse {
  uint32_t status = 200;
  DevValue result;
  std::optional<std::string> error;  // set: the call failed
  std::optional<std::string> contentType;
  std::vector<DevHeader> headers;
  uint8_t resultFlag = 0;
  uint32_t bodyKind = 0;
  // Endpoint responses that streamed their body: the bytes read; absent when not streamed.
  std::optional<std::string> streamedBody;

  static DevResponse Ok(DevValue result = DevValue());
  static DevResponse Failed(uint32_t status, std::string error);
};

}  // namespace vek
