/*
 * Moves a handler's response or value into the one result of a call, keeping value, failure and
 * streamed body consistent: setting a value or a failure deletes the body.
 */
#include "plugin_runtime/local_api/handler_result.h"

#include <utility>

namespace vek {

const HandlerResult EmptyHandlerResult;

HandlerResult::HandlerResult(const HandlerResult& other)
    : value(other.value),
      resultFlag(other.resultFlag),
      bodyKind(other.bodyKind),
      meta(other.meta) {}

HandlerResult::HandlerResult(ApiResponse&& response)
    : resultFlag(response.resultFlag),
      bodyKind(response.bodyKind),
      meta(std::move(response.meta)),
      body(std::move(response.body)) {
  // Comes after the moves, so the body just taken over is deleted while status and headers stay.
  if (!response.ok) SetFailure(response.errorMessage);
}

HandlerResult& HandlerResult::operator=(ApiResponse&& response) {
  // Clears an earlier failure, which a successful response would otherwise leave standing.
  Reset();
  resultFlag = response.resultFlag;
  bodyKind = response.bodyKind;
  meta = std::move(response.meta);
  body = std::move(response.body);
  if (!response.ok) SetFailure(response.errorMessage);
  return *this;
}

HandlerResult& HandlerResult::operator=(BindingResult&& replacement) {
  value = std::move(replacement);
  // Flags and meta keep their settings.
  body.reset();
  return *this;
}

void HandlerResult::Reset() {
  value.ResetOk();
  resultFlag = 0;
  bodyKind = 0;
  meta = ApiResponseMeta();
  body.reset();
}

void HandlerResult::SetFailure(const std::string& text) {
  value.SetError(text);
  body.reset();
}

}  // namespace vek
