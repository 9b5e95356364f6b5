// Awaiting a result: no wait for a ready future, one begin and one end wait around every yield
// otherwise, and a broken future fatal.
#include "plugin_runtime/await_result.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "binding/binding_property.h"

namespace vek {
namespace {

// Records the host calls in order; the yield runs a step the test sets.
struct RecordingHost {
  // AwaitResult accepts this type without a common base class, so the three methods below are all
  // it needs of a host.
  std::vector<std::string> calls;
  std::function<void(int yields)> onYield;
  int yields = 0;

  int32_t HostBeginWait(const std::string& description, uint32_t value) {
    calls.push_back("begin " + description + " " + std::to_string(value));
    return 0;
  }
  int32_t HostYield() {
    calls.push_back("yield");
    ++yields;
    // The counter is raised before the step runs, so the first yield passes 1.
    if (onYield) onYield(yields);
    return 0;
  }
  int32_t HostEndWait() {
    calls.push_back("end");
    return 0;
  }
};

using Result = MaybeType<Failure, std::string>;

TEST(AwaitResult, AReadyFutureReturnsWithoutWaiting) {
  RecordingHost host;
  std::promise<Result> promise;
  std::future<Result> future = promise.get_future();
  // A Failure is an ordinary value of the result type; it arrives through the future and is
  // returned, unlike the broken promise further down, which ends the process.
  promise.set_value(Failure(std::string("Finalizing")));
  Result result = AwaitResult(host, future);
  ASSERT_TRUE(result.IsFailure());
  EXPECT_STREQ(result.GetFailure().Message(), "Finalizing");
  EXPECT_TRUE(host.calls.empty());
  // Taking the result uses up the future's shared state, so the same future cannot be awaited
  // twice.
  EXPECT_FALSE(future.valid());
}

TEST(AwaitResult, OneBeginAndOneEndAroundEveryYield) {
  for (int polls : {1, 2, 5}) {
    RecordingHost host;
    std::promise<Result> promise;
    std::future<Result> future = promise.get_future();
    host.onYield = [&](int yields) {
      // Fulfilled from inside the yield on the same thread, so the wait has to look at the future
      // again after each yield. With polls at 2 the calls are begin, yield, yield, end. Equality
      // matters: a second set_value would throw.
      if (yields == polls) promise.set_value(std::string("done"));
    };
    Result result = AwaitResult(host, future);
    ASSERT_TRUE(result.HasValue());
    EXPECT_EQ(result.Value(), "done");
    std::vector<std::string> expected{"begin " + AwaitDescription<std::string>() + " 0"};
    for (int i = 0; i < polls; ++i) expected.push_back("yield");
    expected.push_back("end");
    EXPECT_EQ(host.calls, expected) << polls;
  }
}

TEST(AwaitResult, TheDescriptionNamesTheResultType) {
  using Awaited = MaybeType<Failure, BindingProperty>;
  // The text names the whole MaybeType with its Failure side, not the bare value type passed as
  // the template argument.
  EXPECT_EQ(AwaitDescription<BindingProperty>(),
            std::string("Wait: future<") + StaticType::Name<Awaited>() + ">");
}

TEST(AwaitResultDeathTest, ABrokenPromiseIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Destroying an unfulfilled promise makes its future ready with an error in place of a value.
  EXPECT_DEATH(
      {
        RecordingHost host;
        auto promise = std::make_unique<std::promise<Result>>();
        std::future<Result> future = promise->get_future();
        host.onYield = [&](int) { promise.reset(); };
        (void)AwaitResult(host, future);
      },
      "Expression: ALE-6D828C10");
  // A default-constructed future has no shared state at all, and ends with the same expression
  // code.
  EXPECT_DEATH(
      {
        RecordingHost host;
        std::future<Result> future;
        (void)AwaitResult(host, future);
      },
      "Expression: ALE-6D828C10");
}

}  // namespace
}  // namespace vek
