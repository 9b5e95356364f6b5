// The clocks a development host may give a plugin it loads, so that a session on its virtual
// clock stamps and schedules the same in every run. The library refers to these functions
// weakly: in a program that defines and exports them, the system time and the high-resolution
// counter ask them first and answer what they write when they return true; anywhere else (the
// client's host) the names stay unresolved and the real clocks run.
#pragma once

#include <cstdint>

extern "C" {

// The system time, in the ticks of platform::SystemTimeTicks.
bool vek_dev_host_system_time_ticks(int64_t* ticks);
// The monotonic counter, in nanoseconds (platform::HighResolutionCounter's frequency).
bool vek_dev_host_monotonic_nanoseconds(uint64_t* nanoseconds);

}  // extern "C"
