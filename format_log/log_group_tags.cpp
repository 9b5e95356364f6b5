#include "format_log/log_group_tags.h"

#include <atomic>
#include <cstddef>
#include <utility>

namespace vek {
namespace {

constexpr uint32_t Pack(const char* tag) {
  uint32_t packed = 0;
  for (uint32_t i = 0; i < 3 && tag[i] != '\0'; ++i) {
    packed |= static_cast<uint32_t>(static_cast<unsigned char>(tag[i])) << (8 * i);
  }
  return packed;
}

constexpr uint32_t kUnregistered = Pack("???");
constexpr uint32_t kLastPresetSlot = 7;

constexpr uint32_t InitialSlot(size_t slot) {
  constexpr const char* kPresets[] = {"DBG", "GEN", "XTR", "PRF", "MEM", "DSK", "NET", "TST"};
  return slot <= kLastPresetSlot ? Pack(kPresets[slot]) : kUnregistered;
}

// Each slot holds its three characters packed into one word, so that a reader never sees a
// half-written tag.
struct TagTable {
  template <size_t... Slot>
  constexpr explicit TagTable(std::index_sequence<Slot...>) : slots{InitialSlot(Slot)...} {}

  std::atomic<uint32_t> slots[kLogGroupSlots];
  std::atomic<uint32_t> usedSlot{kLastPresetSlot};
};

constinit TagTable gTags{std::make_index_sequence<kLogGroupSlots>()};

uint64_t MaskOfSlot(uint32_t slot) {
  return slot < 64 ? 1ull << slot : 0;
}

}  // namespace

uint64_t LogGroupMaskFromTag(const char* tag) {
  if (tag == nullptr) return 0;
  const uint32_t packed = Pack(tag);
  // Past 256 registrations the slot index wraps modulo 256, so a new tag then takes the place
  // of an older one (the presets included); the search never reads beyond the table.
  uint32_t used = gTags.usedSlot.load(std::memory_order_acquire);
  if (used >= kLogGroupSlots) used = kLogGroupSlots - 1;
  for (uint32_t i = 0; i <= used; ++i) {
    if (gTags.slots[i].load(std::memory_order_acquire) == packed) return MaskOfSlot(i);
  }
  const uint32_t slot =
      (gTags.usedSlot.fetch_add(1, std::memory_order_acq_rel) + 1) % kLogGroupSlots;
  gTags.slots[slot].store(packed, std::memory_order_release);
  return MaskOfSlot(slot);
}

void LogGroupTagOfSlot(uint32_t slot, char out[4]) {
  const uint32_t packed = gTags.slots[slot % kLogGroupSlots].load(std::memory_order_acquire);
  for (uint32_t i = 0; i < 3; ++i) out[i] = static_cast<char>((packed >> (8 * i)) & 0xFF);
  out[3] = '\0';
}

}  // namespace vek
