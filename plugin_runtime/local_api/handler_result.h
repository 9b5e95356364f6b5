// The one result of a route call: the value to return or the failure, the flags handed to the
// host unchanged, status, content type, headers and an optional streamed body (owned). A
// handler that produces no value returns a copy of EmptyHandlerResult on success, or an error
// ApiResponse, which becomes a failed result with the response's message, status, content
// type and headers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "binding/binding_result.h"
#include "plugin_runtime/local_api/api_response.h"

namespace vek {

class HandlerResult {
 public:
  // Ok, empty value, default meta, no body.
  HandlerResult() = default;
  // Everything but the body, which stays with other.
  HandlerResult(const HandlerResult& other);
  HandlerResult(HandlerResult&& other) = default;
  // The body it had is deleted.
  HandlerResult& operator=(HandlerResult&& other) = default;
  HandlerResult& operator=(const HandlerResult& other) = delete;

  // Flags copied, meta and body moved; an error response becomes the failure with its message
  // (and then carries no body).
  HandlerResult(ApiResponse&& response);  // NOLINT: handlers return responses
  HandlerResult& operator=(ApiResponse&& response);
  // The value replaced; the body deleted.
  HandlerResult& operator=(BindingResult&& value);

  bool Ok() const { return value.Ok(); }
  // "" when ok.
  const std::string& ErrorText() const { return value.ErrorText(); }
  // Ok, empty value, flags 0, default meta, body deleted.
  void Reset();
  // The value becomes the failure {"error": text}; the body is deleted.
  void SetFailure(const std::string& text);

  ApiResponseMeta& Meta() { return meta; }
  const ApiResponseMeta& Meta() const { return meta; }
  std::unique_ptr<ResponseStream>& Body() { return body; }

  BindingResult value;
  uint8_t resultFlag = 0;
  uint32_t bodyKind = 0;
  ApiResponseMeta meta;
  std::unique_ptr<ResponseStream> body;
};

// The default result, built at load: ok, no value, status 0.
extern const HandlerResult EmptyHandlerResult;

}  // namespace vek
