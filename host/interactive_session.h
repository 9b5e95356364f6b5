// The development host's prompt: session commands read one line at a time from a stream and
// run at once against a started session; a malformed line or an unknown route is reported with
// its line number and the prompt goes on. End of input or "quit" ends it.
#pragma once

#include <cstdio>

#include "host/session_runner.h"

namespace vek {

// prompt: the text written to promptOut before each line (nothing when null). true when every
// line met its expectations, as for a script.
bool RunInteractiveSession(DevTeamBuilderSession& session, FILE* in, FILE* promptOut,
                           const char* prompt);

}  // namespace vek
