// The gameflow plugin's session-event endpoint as the development host simulates it: every POST
// of "/vek-gameflow/v1/session/event" is answered with success and recorded for the test. The
// gameflow session resource itself is published through DevResourcePlugin. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/dev_request.h"
#include "host/simulated_plugin.h"

namespace vek {

inline constexpr char kDevGameflowSessionEventPath[] = "/vek-gameflow/v1/session/event";

class DevSimulatedGameflow : public DevSimulatedPlugin {
 public:
  void Attach(DevHost& host) override;

  // The first argument of every event posted so far, as text ("" when it is not a string).
  std::vector<std::string> SessionEvents() const;
  std::vector<DevRequest> SessionEventRequests() const;

 private:
  mutable std::mutex mutex_;
  std::vector<DevRequest> requests_;
};

}  // namespace vek
