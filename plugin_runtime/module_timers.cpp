#include "plugin_runtime/module_timers.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <utility>

#include "format_log/scope_exit.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/host_boundary.h"
#include "plugin_runtime/module_entry_lock.h"
#include "plugin_runtime/timer_entry.h"
#include "platform/high_resolution_clock.h"

namespace vek {

// The platform's monotonic counter counts nanoseconds.
uint64_t SteadyClockNanoseconds() {
  return platform::HighResolutionCounter();
}

double SecondsUntilDeadline(uint64_t deadline, uint64_t now) {
  // Unsigned difference only in the direction that cannot wrap: a past deadline must give a
  // zero delay, not one of centuries.
  if (deadline <= now) return 0.0;
  return static_cast<double>(deadline - now) * 1e-9;
}

int32_t AppModule::StartTimer(const std::string& name, std::function<void()> callback,
                              uint64_t deadline) {
  const double seconds = SecondsUntilDeadline(deadline, SteadyClockNanoseconds());
  TimerEntry* entry;
  {
    std::lock_guard lock(timerMutex);
    const uint64_t id = nextTimerId++;
    entry = &timers.emplace(id, TimerEntry{this, id, std::move(callback)}).first->second;
  }
  // The host may fire the timer on another thread before this returns; the entry stays where
  // it is until its callback has run.
  return HostStartTimer(name.c_str(), &OnHostTimer, entry, seconds, 0);
}

void AppModule::OnTimerFired(TimerEntry* entry) {
  // The entry goes also when its callback throws: the host fires a timer only once.
  const ScopeExit removed([this, id = entry->id] {
    std::function<void()> finished;  // destroyed after the mutex: its captures may start timers
    std::lock_guard lock(timerMutex);
    auto it = timers.find(id);
    if (it == timers.end()) return;
    finished = std::move(it->second.callback);
    timers.erase(it);
  });
  if (entry->callback) entry->callback();
}

void OnHostTimer(void* context) {
  auto* entry = static_cast<TimerEntry*>(context);
  if (entry == nullptr || entry->module == nullptr) return;
  AppModule* module = entry->module;
  ModuleEntryGuard entered(module->entryLock);
  RunAtHostBoundary([&] { module->OnTimerFired(entry); },
                    [](const char* text) { LogHostBoundaryFailure("Timer", text); });
}

void AppModule::Yield() {
  HostBeginWait(kYieldWaitDescription, 0);
  {
    // Other host calls into the module may run while this thread gives the host its turn.
    ModuleEntryRelease released(*entryLock);
    HostYield();
  }
  HostEndWait();
}

}  // namespace vek
