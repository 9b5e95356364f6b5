// Runs a callable when the scope it guards ends, however it ends: a return, a break, or an
// exception on its way to the host boundary. For releases that must happen on every path.
//
//   const ScopeExit released([&] { release(context); });
#pragma once

#include <utility>

namespace vek {

template <typename Exit>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(Exit exit) : exit_(std::move(exit)) {}
  ~ScopeExit() {
    if (armed_) exit_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  // The work that was to be undone is kept: nothing runs at the end.
  void Dismiss() { armed_ = false; }

 private:
  Exit exit_;
  bool armed_ = true;
};

}  // namespace vek
