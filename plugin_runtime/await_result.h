// Waits for a future of a service-proxy result without blocking the thread: zero-timeout polls,
// each followed by a yield to the host, announced to the host as one wait. A future that was
// ready at once costs no wait; a broken future (no shared state, a promise destroyed without a
// value) is fatal, since a waiting handler cannot go on without its result.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <string>

#include "binding/failure.h"
#include "binding/maybe_type.h"
#include "binding/static_type.h"
#include "format_log/assertion.h"
#include "format_log/format.h"

namespace vek {

inline constexpr char kAwaitFutureErrorCode[] = "ALE-6D828C10";
inline constexpr char kAwaitWaitDescription[] = "Wait: future<%1>";

// The host's wait description for a result type: "Wait: future<%1>" with the display name of
// MaybeType<Failure,R>.
template <typename R>
std::string AwaitDescription() {
  return Format(kAwaitWaitDescription, StaticType::Name<MaybeType<Failure, R>>());
}

// Host: anything with HostBeginWait(const std::string&, uint32_t), HostYield() and
// HostEndWait(); a module passes forwards that release its entry lock around the yield, so
// that the reply can be matched on another thread meanwhile. The future is taken over: it is
// no longer valid afterwards.
template <typename R, typename Host>
MaybeType<Failure, R> AwaitResult(Host& host, std::future<MaybeType<Failure, R>>& future) {
  if (!future.valid()) FatalAssertion(kAwaitFutureErrorCode);
  bool announced = false;
  while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (!announced) {
      announced = true;
      host.HostBeginWait(AwaitDescription<R>(), 0);
    }
    host.HostYield();
  }
  if (announced) host.HostEndWait();
  std::future<MaybeType<Failure, R>> taken = std::move(future);
  try {
    return taken.get();
  } catch (const std::future_error&) {  // thrown by the standard library: a broken promise
    FatalAssertion(kAwaitFutureErrorCode);
  }
}

}  // namespace vek
