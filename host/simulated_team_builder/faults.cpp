// Scripted faults: a call meets the next fault queued for its method, else the one set for every
// call, else the method's own rule; a fault replaces the answer or only parts of it.
#include "host/simulated_team_builder/machine.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vek {

using namespace team_builder_service_detail;

DevTeamBuilderFault DevTeamBuilderFault::NoAnswer() {
  DevTeamBuilderFault fault;
  fault.answer = false;
  return fault;
}

DevTeamBuilderFault DevTeamBuilderFault::Status(std::string status) {
  DevTeamBuilderFault fault;
  fault.status = std::move(status);
  return fault;
}

DevTeamBuilderFault DevTeamBuilderFault::CallFailed() {
  DevTeamBuilderFault fault;
  fault.status = kOk;
  fault.methodName = kCallFailed;
  return fault;
}

DevTeamBuilderFault DevTeamBuilderFault::Error(std::string error) {
  DevTeamBuilderFault fault;
  fault.error = std::move(error);
  return fault;
}

DevTeamBuilderFault DevTeamBuilderFault::Reply(std::string status, std::string methodName,
                                               std::string payload) {
  DevTeamBuilderFault fault;
  fault.status = std::move(status);
  fault.methodName = std::move(methodName);
  fault.payload = std::move(payload);
  return fault;
}

DevTeamBuilderFault DevTeamBuilderFault::SentrelRestricted(
    std::vector<DevSentrelRestriction> restrictions) {
  return Reply(kOk, kSentrelMethod, DevSentrelRestrictedJson(restrictions));
}

Outcome Machine::Call(const DevServiceCall& call, double now) {
  std::optional<DevTeamBuilderFault> fault;
  auto next = nextFaults.find(call.methodName);
  if (next != nextFaults.end() && !next->second.empty()) {
    fault = std::move(next->second.front());
    next->second.pop_front();
  } else if (auto always = alwaysFaults.find(call.methodName); always != alwaysFaults.end()) {
    fault = always->second;
  }
  if (fault.has_value() && !fault->answer) return Outcome{};
  if (fault.has_value() && !fault->performMethod) {
    DevServiceReply reply =
        MakeReply(fault->status.value_or(kOk), fault->payload.value_or(""), fault->methodName);
    reply.error = fault->error;
    return Answer(std::move(reply));
  }
  Outcome outcome;
  auto method = Methods().find(call.methodName);
  if (method != Methods().end()) {
    outcome = (this->*method->second)(call, Payload(call.payload), now);
  } else {
    outcome = Answer(MakeReply(kOk, "", ReplyMethod(call, kCallFailed)));
  }
  if (fault.has_value() && outcome.reply.has_value()) {
    if (fault->status.has_value()) outcome.reply->status = *fault->status;
    if (fault->methodName.has_value()) outcome.reply->methodName = fault->methodName;
    if (fault->payload.has_value()) outcome.reply->payload = *fault->payload;
    outcome.reply->error = fault->error;
  }
  return outcome;
}

void DevTeamBuilderService::FailNext(const std::string& methodName, DevTeamBuilderFault fault) {
  std::lock_guard lock(mutex_);
  machine_->nextFaults[methodName].push_back(std::move(fault));
}

void DevTeamBuilderService::FailAlways(const std::string& methodName, DevTeamBuilderFault fault) {
  std::lock_guard lock(mutex_);
  machine_->alwaysFaults[methodName] = std::move(fault);
}

void DevTeamBuilderService::ClearFaults() {
  std::lock_guard lock(mutex_);
  machine_->nextFaults.clear();
  machine_->alwaysFaults.clear();
}

}  // namespace vek
