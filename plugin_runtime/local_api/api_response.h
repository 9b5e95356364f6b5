// What a route handler answers: success or an error message, a status, a content type,
// headers and optionally a streamed body. The error helpers build the responses the handlers
// return ("Internal server error" 500, "Not found" 404, any status with a formatted message).
// A response is a plain value that owns its body; only Error makes it failed, and a failed
// response never carries a body.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "binding/failure.h"
#include "format_log/format.h"

namespace vek {

inline constexpr char kInternalServerErrorText[] = "Internal server error";
inline constexpr char kNotFoundText[] = "Not found";
inline constexpr int32_t kInternalServerErrorStatus = 500;
inline constexpr int32_t kNotFoundStatus = 404;

struct ApiResponseMeta {
  int32_t status = 0;  // 0: none was set
  std::string contentType;
  std::unordered_map<std::string, std::string> headers;
};

// A streamed body. Read fills at most length bytes, sets length to what it wrote and more to
// whether data will follow; false reports a read error. Size is the expected total, a hint.
class ResponseStream {
 public:
  virtual bool Read(char* buffer, uint32_t& length, bool& more) = 0;
  virtual uint32_t Size() = 0;
  virtual ~ResponseStream() = default;
};

struct ApiResponse {
  ApiResponse() = default;
  ApiResponse(ApiResponse&&) = default;
  ApiResponse& operator=(ApiResponse&&) = default;

  // A failed response with that status and message; it carries no body.
  static ApiResponse Error(int32_t status, const std::string& text);
  // Error(500, text), "Internal server error" for an empty text.
  static ApiResponse InternalServerError(const std::string& text);
  // Error(404, text), "Not found" for an empty text.
  static ApiResponse NotFound(const std::string& text);

  std::string errorMessage;  // when ok is false
  uint8_t resultFlag = 0;    // handed to the host unchanged
  uint32_t bodyKind = 0;     // handed to the host as 1, 2 or 3, any other value as 0
  ApiResponseMeta meta;
  std::unique_ptr<ResponseStream> body;
  bool ok = true;
};

// Error(status, Format(messageTemplate)).
ApiResponse MakeErrorResponse(int32_t status, const char* messageTemplate);

// InternalServerError of the template formatted with its argument (none, a text, or a
// failure, which is formatted as its text form).
ApiResponse MakeInternalServerError(const char* messageTemplate);
ApiResponse MakeInternalServerError(const char* messageTemplate, const std::string& argument);
ApiResponse MakeInternalServerError(const char* messageTemplate, const Failure& failure);

// NotFound(Format(messageTemplate)).
ApiResponse MakeNotFound(const char* messageTemplate);

}  // namespace vek
