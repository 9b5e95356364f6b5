#include "plugin_runtime/host_boundary.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace vek {
namespace {

// What a call that threw answers: the text of what it threw.
std::string FailureTextOf(const std::function<void()>& thrower) {
  return RunAtHostBoundary(
      [&] {
        thrower();
        return std::string("returned");
      },
      [](const char* text) { return std::string(text); });
}

TEST(HostBoundary, WhatWasThrownBecomesTheFailureText) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    const char* text;
  };
  const Case cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, "Internal error: out of memory"},
      {"length_error", [] { throw std::length_error("vector::reserve"); },
       "Internal error: vector::reserve"},
      {"not an exception", [] { throw 7; }, "Internal error: unknown exception"},
      {"nothing", [] {}, "returned"},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureTextOf(c.thrower), c.text) << c.name;
}

TEST(HostBoundary, AFailureThatThrowsItselfGivesTheDefaultValue) {
  const auto throwsToo = [](const char*) -> int { throw std::bad_alloc(); };
  EXPECT_EQ(RunAtHostBoundary([]() -> int { throw std::bad_alloc(); }, throwsToo), 0);
  EXPECT_EQ(RunAtHostBoundary([] { return 5; }, throwsToo), 5);
  bool failedRan = false;
  RunAtHostBoundary([] { throw std::length_error("x"); },
                    [&](const char*) {
                      failedRan = true;
                      throw std::bad_alloc();
                    });
  EXPECT_TRUE(failedRan);
}

}  // namespace
}  // namespace vek
