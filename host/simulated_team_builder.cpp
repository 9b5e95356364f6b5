// The service's face: its calls and timers run the machine under the lock, and what the
// machine describes (a reply, pushes, timers, a game's start) goes out after the lock is released.
// The rules themselves are in host/simulated_team_builder/.
#include "host/simulated_team_builder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/dev_host.h"
#include "host/simulated_team_builder/machine.h"

namespace vek {

using namespace team_builder_service_detail;

// The machine keeps a reference to the options it is given, so it gets the options_ member and not
// the parameter, which ends with the constructor. This relies on options_ being declared before
// machine_.
DevTeamBuilderService::DevTeamBuilderService(DevSimulatedLogin& login,
                                             DevTeamBuilderOptions options)
    : login_(login), options_(std::move(options)), machine_(std::make_unique<Machine>(options_)) {}

// Defined here because deleting the machine needs its complete type.
DevTeamBuilderService::~DevTeamBuilderService() = default;

void DevTeamBuilderService::Attach(DevHost& host) {
  {
    std::lock_guard lock(mutex_);
    host_ = &host;
  }
  for (const auto& [methodName, method] : Machine::Methods()) {
    // The handler captures this, so the service must live as long as the login may still call it.
    login_.SetService(kDevTeamBuilderServiceName, methodName,
                      [this](const DevServiceCall& call) { return OnCall(call); });
  }
}

std::optional<DevServiceReply> DevTeamBuilderService::OnCall(const DevServiceCall& call) {
  Outcome outcome;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    // Before Attach there is no clock, and time stands at 0.
    const double now = host_ != nullptr ? host_->Now() : 0.0;
    outcome = machine_->Call(call, now);
  }
  // Taken out before the outcome is moved away. Returning it makes the login send the reply event;
  // without a value the call stays unanswered.
  std::optional<DevServiceReply> reply = std::move(outcome.reply);
  Dispatch(std::move(outcome), true);
  return reply;
}

// Posted timers are not cancelled. Each one arrives here, and the machine decides by the epoch or
// number it carries whether it still counts.
void DevTeamBuilderService::OnTimer(int kind, uint64_t epoch, int32_t argument) {
  Outcome outcome;
  {
    std::lock_guard lock(mutex_);
    const double now = host_ != nullptr ? host_->Now() : 0.0;
    outcome = machine_->OnTimer(kind, epoch, argument, now);
  }
  Dispatch(std::move(outcome), false);
}

// Carries out an Outcome without the mutex: timers first, then the game-start function, then the
// pushes, at once or posted to the host. Answers false without a host or when a push sent at once
// was refused by the login; deferred pushes are reported as delivered.
bool DevTeamBuilderService::Dispatch(Outcome outcome, bool deferPushes) {
  DevHost* host;
  std::function<void()> startGame;
  {
    std::lock_guard lock(mutex_);
    host = host_;
    // Copied under the lock and run after it, so the function may itself use the service.
    if (outcome.gameStarted) startGame = onGameStart_;
  }
  if (host == nullptr) return false;
  for (const Outcome::Timer& timer : outcome.timers) {
    host->Post(timer.seconds, kTimerLabels[timer.kind],
               [this, kind = timer.kind, epoch = timer.epoch, argument = timer.argument] {
                 OnTimer(kind, epoch, argument);
               });
  }
  if (startGame) startGame();
  if (outcome.pushes.empty()) return true;
  auto send = [this, pushes = std::move(outcome.pushes)] {
    bool delivered = true;
    for (const Outcome::Push& push : pushes) {
      // The Push call stands left of && so that each push is tried even after an earlier one was
      // refused.
      delivered =
          login_.Push(kDevTeamBuilderServiceName, push.methodName, push.payload, kOk) && delivered;
    }
    return delivered;
  };
  if (!deferPushes) return send();
  // Posted from inside a call, the pushes run after the reply event, which is queued next.
  host->Post(0.0, "teambuilder-draft push", [send = std::move(send)] { send(); });
  return true;
}

DevTbdGameState DevTeamBuilderService::State() const {
  std::lock_guard lock(mutex_);
  return machine_->state;
}

bool DevTeamBuilderService::Update(const std::function<void(DevTbdGameState& state)>& change) {
  return Change([&](Machine& machine, double) {
           const std::string phase = machine.state.phaseName;
           DevTbdGameState next = machine.state;
           change(next);
           // The lobby is kept apart from the state, so an edited premade is copied back;
           // otherwise the next Commit would overwrite it. A state without one leaves the lobby
           // alone.
           if (next.premadeState.has_value()) machine.premade = next.premadeState;
           machine.state = std::move(next);
           // Only a new phase name makes the running timers lapse. An edit within the phase leaves
           // the current search, ready check or step going.
           if (machine.state.phaseName != phase) {
             ++machine.epoch;
             machine.everyoneReady = false;
           }
           return machine.Pushed(machine.Send());
         })
      .delivered;
}

// Sends the given state as it stands, without touching the service's own state or its counter.
bool DevTeamBuilderService::PushState(const DevTbdGameState& state) {
  return PushRaw(kGameStateMethod, DevTbdGameStateJson(state));
}

// Goes straight to the login, past the machine and its mutex. The answer is false when no plugin
// registered for this method.
bool DevTeamBuilderService::PushRaw(const std::string& methodName, const std::string& payload,
                                    const std::string& status) {
  return login_.Push(kDevTeamBuilderServiceName, methodName, payload, status);
}

bool DevTeamBuilderService::PushSentrelRestricted(
    const std::vector<DevSentrelRestriction>& restrictions) {
  return PushRaw(kSentrelMethod, DevSentrelRestrictedJson(restrictions));
}

bool DevTeamBuilderService::PushGameStartFailed() {
  return PushRaw(kGameStartFailedMethod, "{}");
}

bool DevTeamBuilderService::PushQuitwardenAbandoned(const std::string& abandonerName) {
  return PushRaw(kQuitwardenMethod, DevQuitwardenAbandonedJson(abandonerName));
}

std::vector<DevServiceCall> DevTeamBuilderService::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// In order of arrival, including calls that were refused or hit by a fault, since OnCall logs a
// call before the machine sees it.
std::vector<std::string> DevTeamBuilderService::Payloads(const std::string& methodName) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> payloads;
  for (const DevServiceCall& call : calls_) {
    if (call.methodName == methodName) payloads.push_back(call.payload);
  }
  return payloads;
}

}  // namespace vek
