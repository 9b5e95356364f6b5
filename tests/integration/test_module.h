// What the integration tests know of the test plugin (test_module_plugin.cpp): a module with
// an empty API on the framework, built as a shared library like the real plugin, with an entry
// function of its own. Besides what every module does, it answers two test events: one makes it
// allocate or free one block, one makes it log a line at each level.
#pragma once

namespace vek::test_module {

inline constexpr char kEntryName[] = "load_vek_test_module";
inline constexpr char kShortName[] = "vek-test-module";

// Payload: an unsigned size; a block of that many bytes is allocated and kept, replacing the
// one kept before (which is freed); 0 frees the kept block.
inline constexpr char kAllocateEvent[] = "OnTestModuleAllocate";
// Payload: a string; logged in group "GEN" as "level <n>: <text>" at the levels 0 to 3, then
// once more in group "XTR".
inline constexpr char kLogEvent[] = "OnTestModuleLog";

// Logged at level 2 when a test event finds another thread inside the module.
inline constexpr char kOverlapLine[] = "two threads inside the module";

// Logged in group "GEN" at level 0 by OnInitialize, with the host id and the user agent:
// "vek-test-module 1: initialised, user agent OrvoClient/18.0.0 (vek-test-module)".
inline constexpr char kInitializedLine[] = "%s %u: initialised, user agent %s";

}  // namespace vek::test_module
