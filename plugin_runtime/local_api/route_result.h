// What a route handler that produces a value returns: the value, and (with the dispatcher)
// the response that says whether it succeeded. Only the value part is fixed here, so that
// handler signatures can name the type.
#pragma once

#include <utility>

namespace vek {

template <typename T>
class RouteResult {
 public:
  using ValueType = T;

  RouteResult() = default;
  RouteResult(const T& result) : value(result) {}  // NOLINT: handlers return plain values
  RouteResult(T&& result) : value(std::move(result)) {}

  T value{};
};

}  // namespace vek
