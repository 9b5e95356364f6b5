// The edge between the host and the plugin. The standard library may throw (std::bad_alloc,
// std::length_error) and the host's frames cannot take an exception: every function the host
// calls runs its body through RunAtHostBoundary, which turns whatever was thrown into that
// function's ordinary failure (an endpoint's 500 answer, a callback's error line, init's false).
//
//   bool initialised = RunAtHostBoundary([&] { return module->Initialize(api); },
//                                        [](const char* text) { return false; });
#pragma once

#include <type_traits>

namespace vek {

inline constexpr char kOutOfMemoryText[] = "Internal error: out of memory";

// What was thrown, as one line: kOutOfMemoryText for std::bad_alloc, "Internal error: " and
// what() for another std::exception. A fixed buffer, since it is made when memory may be out.
struct HostBoundaryText {
  char text[160] = {};
};

// Describes the exception being handled; call it only inside a catch. A thread's forced unwinding
// (its cancellation) is no failure and goes on.
void DescribeCaughtException(HostBoundaryText& out);

// The error line a callback leaves for what it caught: "<where>: <text>". Allocation may fail
// again here; the line is then lost, never thrown.
void LogHostBoundaryFailure(const char* where, const char* text) noexcept;

// body() when it returns; otherwise failed(text) with the text of what it threw. When failed
// throws as well, a default value (nothing, false, 0, null) is returned.
template <typename Body, typename Failed>
auto RunAtHostBoundary(Body&& body, Failed&& failed) -> decltype(body()) {
  using Result = decltype(body());
  HostBoundaryText caught;
  try {
    return body();
  } catch (...) {
    DescribeCaughtException(caught);
  }
  try {
    return failed(static_cast<const char*>(caught.text));
  } catch (...) {
    if constexpr (!std::is_void_v<Result>) return Result{};
  }
}

}  // namespace vek
