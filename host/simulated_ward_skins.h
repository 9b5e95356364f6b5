// The remote ward-skin service "wardSkins" behind the simulated login plugin's service proxy:
// it keeps the local player's selected ward skin, answers "requestSelectedWardSkin" under the
// request's callback name ("receiveSelectedWardSkin") and "selectWardSkin" under
// "receiveSelectionConfirmation", both with {"selectedWardSkinId"}. Tests script per method how
// the next calls are answered: at once, late on the host's virtual clock, never, without the id,
// or with an error. Thread-safe; no lock of its own is held while it replies.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/simulated_login.h"
#include "host/simulated_plugin.h"

namespace vek {

inline constexpr char kDevWardSkinsServiceName[] = "wardSkins";
inline constexpr char kDevRequestSelectedWardSkinMethod[] = "requestSelectedWardSkin";
inline constexpr char kDevSelectWardSkinMethod[] = "selectWardSkin";

enum class DevWardSkinsAnswer {
  kAtOnce,             // the reply, queued at once
  kLate,               // the reply after delaySeconds of virtual time
  kNever,              // no reply at all
  kWithoutId,          // a reply whose payload has no "selectedWardSkinId"; nothing changes
  kError,              // a failed reply under the callback name, with the error text
  kErrorCallbackReply  // the service's error, sent under the request's error callback name
};

struct DevWardSkinsBehaviour {
  DevWardSkinsAnswer answer = DevWardSkinsAnswer::kAtOnce;
  double delaySeconds = 1.0;
  std::string error = "ward skin service unavailable";
};

class DevWardSkinsService : public DevSimulatedPlugin {
 public:
  explicit DevWardSkinsService(DevSimulatedLogin& login, int64_t selectedWardSkinId = 1);

  // Answers both methods on the login plugin's proxy.
  void Attach(DevHost& host) override;

  int64_t SelectedWardSkinId() const;
  void SetSelectedWardSkinId(int64_t id);

  // How every later call of the method is answered (kAtOnce until set).
  void SetBehaviour(const std::string& methodName, DevWardSkinsBehaviour behaviour);

  // The calls of this service, oldest first, and the payloads of one method's calls.
  std::vector<DevServiceCall> Calls() const;
  std::vector<std::string> Payloads(const std::string& methodName) const;

 private:
  std::optional<DevServiceReply> OnCall(const DevServiceCall& call);
  // {"selectedWardSkinId": id}, or {} when the behaviour leaves the id out.
  DevServiceReply Confirmation(int64_t id, const DevWardSkinsBehaviour& behaviour) const;

  DevSimulatedLogin& login_;
  mutable std::mutex mutex_;
  DevHost* host_ = nullptr;
  int64_t selectedWardSkinId_;
  std::map<std::string, DevWardSkinsBehaviour> behaviours_;
};

}  // namespace vek
