/*
 * Keeps a copy of each session-event POST and works out the plain event names from those copies
 * only when asked, all under one mutex.
 */
#include "host/simulated_gameflow.h"

#include "host/dev_host.h"

namespace vek {

void DevSimulatedGameflow::Attach(DevHost& host) {
  host.RegisterRequestHandler(kDevMethodPost, kDevGameflowSessionEventPath,
                              [this](const DevRequest& request) {
                                std::lock_guard lock(mutex_);
                                requests_.push_back(request);
                                return DevResponse::Ok();
                              });
}

std::vector<std::string> DevSimulatedGameflow::SessionEvents() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> events;
  for (const DevRequest& request : requests_) {
    // An event with no arguments, or whose first one is not a string, still adds an empty entry,
    // so the result matches SessionEventRequests() index for index.
    const bool named =
        !request.arguments.empty() && request.arguments[0].value.kind() == DevValue::Kind::kString;
    events.push_back(named ? request.arguments[0].value.AsString() : std::string());
  }
  return events;
}

std::vector<DevRequest> DevSimulatedGameflow::SessionEventRequests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace vek
