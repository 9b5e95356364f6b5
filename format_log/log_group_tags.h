// The table of three-character log group tags: slot i names mask bit i. Slots 0 to 7 are
// preset ("DBG", "GEN", "XTR", "PRF", "MEM", "DSK", "NET", "TST"); more are registered at run
// time; unregistered slots read "???". Only slots below 64 have a mask bit.
#pragma once

#include <cstdint>

namespace vek {

inline constexpr uint32_t kLogGroupSlots = 256;

// The mask of tag (its first three characters), registering it in the next free slot when it
// is new. "LOC", registered at load, gets slot 8 (mask 0x100). Safe from any thread.
uint64_t LogGroupMaskFromTag(const char* tag);

// The tag of slot (modulo 256) as a NUL-terminated text in out.
void LogGroupTagOfSlot(uint32_t slot, char out[4]);

}  // namespace vek
