// The test plugins' second export, for tests of running out of memory: arms the plugin's own
// injected allocation failure (FailAllocationAfter), which the host cannot reach otherwise.
// Included by one source of each test plugin that offers it; the export map keeps the symbol.
#pragma once

#include <cstdint>

#include "format_log/allocator_hooks.h"

extern "C" __attribute__((visibility("default"))) bool vek_test_fail_allocation_after(
    uint64_t count) {
  return vek::FailAllocationAfter(count);
}
