/*
 * Answers the ward skin service's two methods on the simulated login plugin, one asking for the
 * selected ward skin and one changing it. Attach registers both with a single handler, which looks
 * up the behaviour scripted for the method, updates the selection under the lock and then builds
 * the reply outside it. A reply goes back at once, later through the host's timer, as an error, or
 * not at all. The call history is not kept here but filtered from the login plugin's own log.
 */
#include "host/simulated_ward_skins.h"

#include <rapidjson/document.h>

#include <utility>

#include "host/dev_host.h"

namespace vek {
namespace {

// The "wardSkinId" of a selection request: a JSON object with an integer there.
std::optional<int64_t> RequestedWardSkinId(const std::string& payload) {
  rapidjson::Document document;
  document.Parse(payload.c_str(), payload.size());
  // The object check has to come before FindMember, which RapidJSON allows only on objects.
  // {"wardSkinId":7} gives 7, while 7.5, "7" or a missing member gives nullopt.
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  const auto member = document.FindMember("wardSkinId");
  if (member == document.MemberEnd() || !member->value.IsInt64()) return std::nullopt;
  return member->value.GetInt64();
}

}  // namespace

DevWardSkinsService::DevWardSkinsService(DevSimulatedLogin& login, int64_t selectedWardSkinId)
    : login_(login), selectedWardSkinId_(selectedWardSkinId) {}

void DevWardSkinsService::Attach(DevHost& host) {
  {
    // The host is stored before the handlers are registered, so a delayed reply finds it from the
    // first call on.
    std::lock_guard lock(mutex_);
    host_ = &host;
  }
  for (const char* method : {kDevRequestSelectedWardSkinMethod, kDevSelectWardSkinMethod}) {
    // The handler captures a bare this, so the service must outlive its registration.
    login_.SetService(kDevWardSkinsServiceName, method,
                      [this](const DevServiceCall& call) { return OnCall(call); });
  }
}

int64_t DevWardSkinsService::SelectedWardSkinId() const {
  std::lock_guard lock(mutex_);
  return selectedWardSkinId_;
}

void DevWardSkinsService::SetSelectedWardSkinId(int64_t id) {
  std::lock_guard lock(mutex_);
  selectedWardSkinId_ = id;
}

void DevWardSkinsService::SetBehaviour(const std::string& methodName,
                                       DevWardSkinsBehaviour behaviour) {
  std::lock_guard lock(mutex_);
  // Replaces the method's earlier behaviour and holds for every later call; OnCall does not use it
  // up.
  behaviours_[methodName] = std::move(behaviour);
}

std::vector<DevServiceCall> DevWardSkinsService::Calls() const {
  std::vector<DevServiceCall> calls;
  for (DevServiceCall& call : login_.Calls()) {
    if (call.serviceName == kDevWardSkinsServiceName) calls.push_back(std::move(call));
  }
  return calls;
}

std::vector<std::string> DevWardSkinsService::Payloads(const std::string& methodName) const {
  std::vector<std::string> payloads;
  for (const DevServiceCall& call : Calls()) {
    if (call.methodName == methodName) payloads.push_back(call.payload);
  }
  return payloads;
}

DevServiceReply DevWardSkinsService::Confirmation(int64_t id,
                                                  const DevWardSkinsBehaviour& behaviour) const {
  DevServiceReply reply;
  reply.payload = behaviour.answer == DevWardSkinsAnswer::kWithoutId
                      ? "{}"
                      : "{\"selectedWardSkinId\":" + std::to_string(id) + "}";
  return reply;
}

std::optional<DevServiceReply> DevWardSkinsService::OnCall(const DevServiceCall& call) {
  DevWardSkinsBehaviour behaviour;
  DevHost* host;
  int64_t id;
  {
    std::lock_guard lock(mutex_);
    if (auto found = behaviours_.find(call.methodName); found != behaviours_.end()) {
      behaviour = found->second;
    }
    host = host_;
    if (call.methodName == kDevSelectWardSkinMethod) {
      const std::optional<int64_t> requested = RequestedWardSkinId(call.payload);
      // A request the service cannot read is refused like any other error of the service.
      if (!requested.has_value()) {
        // This overrides whatever was scripted, so an unreadable selection gets an error even
        // under kNever.
        behaviour.answer = DevWardSkinsAnswer::kErrorCallbackReply;
        behaviour.error = "invalid selection request: " + call.payload;
      } else if (behaviour.answer == DevWardSkinsAnswer::kAtOnce ||
                 behaviour.answer == DevWardSkinsAnswer::kLate) {
        // Only these two answers store the new id; under the others the old selection stays.
        selectedWardSkinId_ = *requested;
      }
    }
    // Read after the update, so a confirmation carries the new id.
    id = selectedWardSkinId_;
  }

  switch (behaviour.answer) {
    case DevWardSkinsAnswer::kNever:
      return std::nullopt;
    case DevWardSkinsAnswer::kError: {
      DevServiceReply failed;
      failed.status = "500";
      failed.error = behaviour.error;
      return failed;
    }
    case DevWardSkinsAnswer::kErrorCallbackReply: {
      DevServiceReply failed;
      failed.status = "500";
      failed.error = behaviour.error;
      // Without an error callback name the error goes where the reply would.
      if (!call.errorCallbackName.empty()) failed.methodName = call.errorCallbackName;
      return failed;
    }
    case DevWardSkinsAnswer::kLate: {
      // Without a host the reply cannot be scheduled, yet a selection made by this call is already
      // stored.
      if (host == nullptr) return std::nullopt;
      // Built now, not when the timer fires: if 8 is selected and 9 set during the delay, the
      // reply still says 8.
      const DevServiceReply reply = Confirmation(id, behaviour);
      host->Post(behaviour.delaySeconds, "wardSkins reply",
                 [this, call, reply] { login_.Reply(call, reply); });
      return std::nullopt;
    }
    case DevWardSkinsAnswer::kAtOnce:
    case DevWardSkinsAnswer::kWithoutId:
      break;
  }
  return Confirmation(id, behaviour);
}

}  // namespace vek
