// The result of one route call as the dispatcher sees it, and what a handler without a typed
// value returns. Only the type is fixed here, so that handler signatures can name it; its
// value, status, content type, headers and streamed body come with the dispatcher.
#pragma once

namespace vek {

class HandlerResult {
 public:
  HandlerResult() = default;
};

}  // namespace vek
