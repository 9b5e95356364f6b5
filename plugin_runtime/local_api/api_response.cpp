/*
 * Builds failed responses in two layers: the Make functions format a message template, and the
 * ApiResponse functions they call set status and message, all of them ending in Error.
 */
#include "plugin_runtime/local_api/api_response.h"

#include <utility>

namespace vek {

ApiResponse ApiResponse::Error(int32_t status, const std::string& text) {
  ApiResponse response;
  response.errorMessage = text;
  response.body.reset();
  response.ok = false;
  response.meta.status = status;
  return response;
}

ApiResponse ApiResponse::InternalServerError(const std::string& text) {
  // The default is chosen after formatting, so a template that formats to an empty text still
  // answers "Internal server error"; MakeErrorResponse has no such default and keeps the empty
  // message.
  return Error(kInternalServerErrorStatus, text.empty() ? kInternalServerErrorText : text);
}

ApiResponse ApiResponse::NotFound(const std::string& text) {
  return Error(kNotFoundStatus, text.empty() ? kNotFoundText : text);
}

ApiResponse MakeErrorResponse(int32_t status, const char* messageTemplate) {
  return ApiResponse::Error(status, Format(messageTemplate));
}

ApiResponse MakeInternalServerError(const char* messageTemplate) {
  return ApiResponse::InternalServerError(Format(messageTemplate));
}

ApiResponse MakeInternalServerError(const char* messageTemplate, const std::string& argument) {
  return ApiResponse::InternalServerError(Format(messageTemplate, argument));
}

ApiResponse MakeInternalServerError(const char* messageTemplate, const Failure& failure) {
  return ApiResponse::InternalServerError(Format(messageTemplate, failure));
}

ApiResponse MakeNotFound(const char* messageTemplate) {
  return ApiResponse::NotFound(Format(messageTemplate));
}

}  // namespace vek
