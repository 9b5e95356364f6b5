#include "team_builder/champion_select/my_selection_plan.h"

namespace vek {
namespace {

// Skin ids are the champion id times 1000 plus the skin's number; number 0 is the base skin,
// which the service knows as skin 0.
constexpr int32_t kSkinsPerChampion = 1000;

template <typename T>
bool Changes(const std::optional<T>& requested, const T& current) {
  return requested.has_value() && *requested != current;
}

}  // namespace

MySelectionPlan PlanMySelection(const ChampSelectPlayerSelection& current,
                                const ChampSelectMySelection& requested) {
  MySelectionPlan plan;
  if (Changes(requested.spell1Id, current.spell1Id) ||
      Changes(requested.spell2Id, current.spell2Id)) {
    plan.spells = SpellChoice{requested.spell1Id.value_or(current.spell1Id),
                              requested.spell2Id.value_or(current.spell2Id)};
  }
  if (Changes(requested.wardSkinId, current.wardSkinId)) plan.wardSkinId = requested.wardSkinId;
  if (Changes(requested.selectedSkinId, current.selectedSkinId)) {
    const int32_t skinId = *requested.selectedSkinId;
    plan.skinId = skinId % kSkinsPerChampion == 0 ? 0 : skinId;
  }
  return plan;
}

}  // namespace vek
