// One-shot host timers of a module, the host's turn in the middle of a module's work (yield)
// and the wait announcements. A timer's entry waits in the module's timer table until its
// callback has returned; the callback runs on a host thread with the module's entry lock held
// and the timer mutex free, so it may start further timers.
//
//   module.StartTimer("svc.method", [&module] { ... }, SteadyClockNanoseconds());  // next turn
//   module.StartTimer("retry", Retry, SteadyClockNanoseconds() + 3'000'000'000);   // in 3 s
#pragma once

#include <cstdint>

namespace vek {

inline constexpr char kYieldWaitDescription[] = "Wait: yield";

// Now on the steady clock, in nanoseconds: the clock of timer deadlines.
uint64_t SteadyClockNanoseconds();

// The seconds from now until deadline (both steady-clock nanoseconds); 0.0 when the deadline is
// now or past, never negative.
double SecondsUntilDeadline(uint64_t deadline, uint64_t now);

// The timer callback handed to the host; its context is an entry of a module's timer table.
// Holds the module's entry lock while the callback runs.
void OnHostTimer(void* context);

}  // namespace vek
