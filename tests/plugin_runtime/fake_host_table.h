// A host function table for unit tests of a module: every entry the module calls is recorded
// as one readable line, and each entry answers a fixed result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_runtime/host_records.h"

namespace vek::testing_support {

// The table is the base, so each entry finds the fake from the table pointer it is given.
struct FakeHostTable : HostFunctionTable {
  HostFunctionTable* table() { return this; }

  HostApi api{this, 7};
  std::vector<std::string> calls;
  struct Subscription {
    std::string name;
    uint32_t hostId;
    HostEventCallback callback;
    void* context;
    uint32_t flags;
  };
  std::vector<Subscription> subscriptions;
  uint32_t result = 0;  // what every entry with a result answers

  FakeHostTable();
  FakeHostTable(const FakeHostTable&) = delete;
  FakeHostTable& operator=(const FakeHostTable&) = delete;

  static FakeHostTable& Of(HostFunctionTable* table);
};

}  // namespace vek::testing_support
