// One pending one-shot host timer of a module: its id in the module's timer table and the
// callback that runs when the host fires it. The entry's address is the context handed to the
// host, so an entry must not move while its timer is pending (the table is node-based).
#pragma once

#include <cstdint>
#include <functional>

namespace vek {

class AppModule;

struct TimerEntry {
  AppModule* module = nullptr;
  uint64_t id = 0;
  std::function<void()> callback;
};

}  // namespace vek
