/*
 * Keeps one sink and its user pointer under a single mutex, so a writer never sees one without its
 * partner.
 */
#include "platform/debugger_console.h"

#include <mutex>

namespace vek::platform {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

DebuggerConsoleSink gSink = nullptr;
void* gSinkUser = nullptr;

}  // namespace

DebuggerConsoleSink SetDebuggerConsoleSink(DebuggerConsoleSink sink, void* user,
                                           void** previousUser) {
  std::lock_guard<std::mutex> hold(SinkMutex());
  const DebuggerConsoleSink previous = gSink;
  if (previousUser != nullptr) *previousUser = gSinkUser;
  gSink = sink;
  gSinkUser = user;
  return previous;
}

void WriteDebuggerConsole(const char* text) {
  if (text == nullptr) return;
  std::lock_guard<std::mutex> hold(SinkMutex());
  // The sink runs with the mutex held, so it must not call either function of this interface
  // itself.
  if (gSink != nullptr) gSink(text, gSinkUser);
}

}  // namespace vek::platform
