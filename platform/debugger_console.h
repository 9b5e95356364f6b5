// The debugger console: a process-wide sink for diagnostic text. No debugger listens here, so
// the sink is empty by default and text written to it goes nowhere; tests install a sink to
// capture it.
#pragma once

namespace vek::platform {

using DebuggerConsoleSink = void (*)(const char* text, void* user);

// Installs sink (null removes it) and returns the one it replaces, with its user pointer.
DebuggerConsoleSink SetDebuggerConsoleSink(DebuggerConsoleSink sink, void* user,
                                           void** previousUser = nullptr);

// Hands text to the sink, if any; calls are serialised.
void WriteDebuggerConsole(const char* text);

}  // namespace vek::platform
