// One-line summaries of what the team-builder plugin answers and publishes, for the session
// transcript: a lobby by its queue, members and captain; the countdown by its phase; the
// matchmaking search by its state, ready check and dodge; a champion-select session by its
// phase, teams and actions; lists by their counts. Read by member names, so that any other
// value still gets a summary of its first members.
#pragma once

#include <string>

#include "host/dev_value.h"

namespace vek {

// At most about 160 characters; "" for nil.
std::string SummarizeValue(const DevValue& value);

}  // namespace vek
