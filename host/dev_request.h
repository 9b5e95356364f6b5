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

// A streamed body that the host hands the plugin with a response: each read answers the next
// chunk (a chunk larger than the plugin's buffer is split over several reads).
struct DevStreamChunk {
  std::string bytes;
  bool more = true;  // the read's more flag

  bool operator==(const DevStreamChunk& other) const = default;
};

struct DevStream {
  std::vector<DevStreamChunk> chunks;
  // The read with this index, counted from 0, reports a read error instead of data.
  std::optional<size_t> failAtRead;
  // Once the chunks are used up, every read answers the last chunk again: a body that never
  // ends.
  bool repeatLast = false;
  uint64_t sizeHint = 0;

  // The chunks in order, each read answering one.
  static DevStream Chunks(std::vector<DevStreamChunk> chunks);
  // The body in pieces of chunkSize bytes, the last one with more clear.
  static DevStream Split(std::string_view body, size_t chunkSize);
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
  // Responses to the plugin's requests: a body the plugin reads as a stream.
  std::optional<DevStream> stream;

  static DevResponse Ok(DevValue result = DevValue());
  static DevResponse Failed(uint32_t status, std::string error);
};

}  // namespace vek
