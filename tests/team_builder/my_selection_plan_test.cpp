/*
 * Pins how PlanMySelection turns a request and the player's current selection into the parts to
 * send. Current supplies the baseline, and each table row pairs a request with the expected plan,
 * where an empty optional means that part is not sent. The second test puts the base skin itself
 * in the baseline.
 */
#include "team_builder/champion_select/my_selection_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace vek {
namespace {

ChampSelectPlayerSelection Current() {
  ChampSelectPlayerSelection current;
  current.championId = 17;
  current.selectedSkinId = 17003;
  current.wardSkinId = 4;
  current.spell1Id = 4;
  current.spell2Id = 14;
  return current;
}

TEST(PlanMySelection, SendsOnlyWhatIsPresentAndChanged) {
  constexpr std::nullopt_t none = std::nullopt;
  struct Case {
    const char* name;
    ChampSelectMySelection requested;
    std::optional<SpellChoice> spells;
    std::optional<int64_t> wardSkinId;
    std::optional<int32_t> skinId;
  };
  // Request values stand in the order skin, spell 1, spell 2, ward skin. One changed spell brings
  // the other along from the baseline: asking for 7 alone yields {7, 14}.
  const Case cases[] = {
      {"nothing requested", {}, none, none, none},
      {"the current values", {17003, 4, 14, 4}, none, none, none},
      {"spell 1 changed", {none, 7, none, none}, SpellChoice{7, 14}, none, none},
      {"spell 2 changed", {none, none, 3, none}, SpellChoice{4, 3}, none, none},
      {"spell 1 same, spell 2 changed", {none, 4, 3, none}, SpellChoice{4, 3}, none, none},
      {"spells swapped", {none, 14, 4, none}, SpellChoice{14, 4}, none, none},
      {"ward skin", {none, none, none, 9}, none, 9, none},
      {"ward skin 0 is a choice", {none, none, none, 0}, none, 0, none},
      {"another skin", {17005, none, none, none}, none, none, 17005},
      {"the base skin goes as 0", {17000, none, none, none}, none, none, 0},
      {"any multiple of 1000", {23000, none, none, none}, none, none, 0},
      {"everything at once", {17001, 1, 2, 3}, SpellChoice{1, 2}, 3, 17001},
  };
  for (const Case& c : cases) {
    const MySelectionPlan plan = PlanMySelection(Current(), c.requested);
    // The assertion comes first because the block below dereferences both optionals; a mismatch
    // ends the whole test, later rows included.
    ASSERT_EQ(plan.spells.has_value(), c.spells.has_value()) << c.name;
    if (c.spells.has_value()) {
      EXPECT_EQ(plan.spells->spell1Id, c.spells->spell1Id) << c.name;
      EXPECT_EQ(plan.spells->spell2Id, c.spells->spell2Id) << c.name;
    }
    EXPECT_EQ(plan.wardSkinId, c.wardSkinId) << c.name;
    EXPECT_EQ(plan.skinId, c.skinId) << c.name;
  }
}

TEST(PlanMySelection, ComparesWithTheDerivedBaseSkinOfTheSelection) {
  // A cell without a skin shows championId * 1000: asking for exactly that sends nothing.
  ChampSelectPlayerSelection current = Current();
  // The comparison must use the requested 17000, before it becomes 0; comparing 0 with 17000 would
  // report a change.
  current.selectedSkinId = 17000;
  ChampSelectMySelection requested;
  requested.selectedSkinId = 17000;
  EXPECT_FALSE(PlanMySelection(current, requested).skinId.has_value());
}

}  // namespace
}  // namespace vek
