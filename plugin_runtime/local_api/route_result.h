// What a route handler that produces a value returns: the value, or an error response that
// says why there is none. Built from a value (a default, ok response) or from an ApiResponse
// (a default value), so a handler returns either directly:
//
//   if (!lobby) return ApiResponse::NotFound("No Team Builder Lobby");
//   return *lobby;
#pragma once

#include <utility>

#include "plugin_runtime/local_api/api_response.h"

namespace vek {

template <typename T>
class RouteResult {
 public:
  using ValueType = T;

  RouteResult() = default;
  RouteResult(const T& result) : value(result) {}        // NOLINT: handlers return plain values
  RouteResult(T&& result) : value(std::move(result)) {}  // NOLINT
  RouteResult(ApiResponse&& error) : response(std::move(error)) {}  // NOLINT
  RouteResult(RouteResult&&) = default;
  RouteResult& operator=(RouteResult&&) = default;

  // Destroyed in reverse: the response (its body first), then the value.
  T value{};
  ApiResponse response;
};

}  // namespace vek
