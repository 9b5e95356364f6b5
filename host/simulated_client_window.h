// The client's window-show endpoint as the development host simulates it: every POST of
// "/orvoclient/ux-show" is answered with success and recorded with the virtual time at which
// it came. Thread-safe.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "host/simulated_plugin.h"

namespace vek {

inline constexpr char kDevUxShowPath[] = "/orvoclient/ux-show";

class DevSimulatedClientWindow : public DevSimulatedPlugin {
 public:
  void Attach(DevHost& host) override;

  size_t ShowCount() const;
  // The host's virtual time (seconds) of every request, oldest first.
  std::vector<double> ShowTimes() const;

 private:
  mutable std::mutex mutex_;
  DevHost* host_ = nullptr;
  std::vector<double> showTimes_;
};

}  // namespace vek
