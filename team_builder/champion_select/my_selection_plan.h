// What the my-selection route has to send for a requested selection: each choice only when it
// is present and differs from the local player's current selection. Spells go as a pair (the
// one not requested stays as it is); a champion's base skin (a multiple of 1000) is sent as 0.
#pragma once

#include <cstdint>
#include <optional>

#include "team_builder/champion_select/champ_select_records.h"

namespace vek {

struct SpellChoice {
  uint64_t spell1Id = 0;
  uint64_t spell2Id = 0;
};

// In the order the route sends them; an empty member sends nothing.
struct MySelectionPlan {
  std::optional<SpellChoice> spells;
  std::optional<int64_t> wardSkinId;
  std::optional<int32_t> skinId;  // as sent
};

MySelectionPlan PlanMySelection(const ChampSelectPlayerSelection& current,
                                const ChampSelectMySelection& requested);

}  // namespace vek
