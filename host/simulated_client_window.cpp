/*
 * Stamps each POST with the host's virtual time under the mutex that also guards the getters,
 * which hand out copies, so a caller's list does not change when further requests come in.
 */
#include "host/simulated_client_window.h"

#include "host/dev_host.h"

namespace vek {

void DevSimulatedClientWindow::Attach(DevHost& host) {
  {
    std::lock_guard lock(mutex_);
    host_ = &host;
  }
  host.RegisterRequestHandler(kDevMethodPost, kDevUxShowPath, [this](const DevRequest&) {
    std::lock_guard lock(mutex_);
    showTimes_.push_back(host_->Now());
    return DevResponse::Ok();
  });
}

size_t DevSimulatedClientWindow::ShowCount() const {
  std::lock_guard lock(mutex_);
  return showTimes_.size();
}

std::vector<double> DevSimulatedClientWindow::ShowTimes() const {
  std::lock_guard lock(mutex_);
  return showTimes_;
}

}  // namespace vek
