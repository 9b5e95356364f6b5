/*
 * Checks the decisions behind showing the client during champion select: whose turn it is, whether
 * to arm a timer and with what delay, whether the team boost's inputs changed, and how a deadline
 * is computed. The functions are tested separately on plain values, with no clock or timer
 * running. FindLocalPlayerTurn and TeamBoostInputsChanged compare a state with the one before it
 * and take a null pointer when there is none.
 */
#include "team_builder/champion_select/ux_show_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "team_builder/champion_select/timer_deadline.h"
#include "tests/team_builder/champ_select_test_states.h"

namespace vek {
namespace {

using testing_support::JsonList;

constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

TEST(UxTimerDelayMillis, ArmsOnlyWithFifteenSecondsLeft) {
  struct Case {
    int64_t remaining;
    std::optional<int64_t> delay;
  };
  // The delay is the remaining time less 10000 ms and exists only from 15000 ms on: 15000 gives
  // 5000, 14999 gives none. The limit has to be checked before subtracting, because kI64Min -
  // 10000 would overflow.
  const Case cases[] = {
      {14999, std::nullopt}, {15000, 5000},    {30000, 20000},      {0, std::nullopt},
      {-20000, std::nullopt}, {kI64Min, std::nullopt}, {kI64Max, kI64Max - 10000},
  };
  for (const Case& c : cases) EXPECT_EQ(UxTimerDelayMillis(c.remaining), c.delay) << c.remaining;
}

TEST(ShouldArmUxTimer, ArmsForTheLocalTurnAndOnEnteringFinalization) {
  struct Case {
    const char* oldPhase;
    const char* newPhase;
    bool showRequested;
    bool armed;
  };
  // Without a requested show, only the step into FINALIZATION arms the timer. Staying in that
  // phase does not, so further updates there do not arm it again. An empty old phase counts as a
  // change, and the phase name must match in case.
  const Case cases[] = {
      {"BAN_PICK", "BAN_PICK", false, false},
      {"BAN_PICK", "BAN_PICK", true, true},
      {"BAN_PICK", "FINALIZATION", false, true},
      {"", "FINALIZATION", false, true},
      {"FINALIZATION", "FINALIZATION", false, false},
      {"PLANNING", "BAN_PICK", false, false},
      {"PLANNING", "BAN_PICK", true, true},
      {"BAN_PICK", "finalization", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShouldArmUxTimer(c.oldPhase, c.newPhase, c.showRequested), c.armed)
        << c.oldPhase << " -> " << c.newPhase << " " << c.showRequested;
  }
}

// The five sets make 0 to 4 the valid indexes. For local cell 2, set 1 holds a matching action
// behind another player's, and set 3 gives the actor as a string. Set 2 names cell 2 but is an
// object, so it holds no actions.
ChampionSelectStateV1 State(int32_t index, int32_t localPlayerCellId = 2) {
  ChampionSelectStateV1 cs;
  cs.localPlayerCellId = localPlayerCellId;
  cs.currentActionSetIndex = index;
  cs.actionSetList = JsonList(R"([
    [{"actionId": 1, "actorCellId": 0}, {"actionId": 2, "actorCellId": 1}],
    [{"actionId": 3, "actorCellId": 7}, {"actionId": 4, "actorCellId": 2}],
    {"actorCellId": 2},
    [{"actionId": 5}, {"actionId": 6, "actorCellId": "2"}],
    []
  ])");
  return cs;
}

TEST(FindLocalPlayerTurn, LooksAtTheNewSetWhenTheIndexChanges) {
  struct Case {
    const char* name;
    std::optional<int32_t> previousIndex;  // none: no earlier state
    int32_t index;
    LocalPlayerTurn turn;
  };
  // An unchanged index decides the result by itself: set 1 contains the local player's action, yet
  // going from 1 to 1 is Unchanged. Negative indexes must give OutOfBounds just like 5, the size
  // of the list.
  const Case cases[] = {
      {"first state, local turn", std::nullopt, 1, LocalPlayerTurn::LocalPlayer},
      {"first state, others", std::nullopt, 0, LocalPlayerTurn::OtherPlayers},
      {"same index", 1, 1, LocalPlayerTurn::Unchanged},
      {"next set", 0, 1, LocalPlayerTurn::LocalPlayer},
      {"set is no list", 1, 2, LocalPlayerTurn::OtherPlayers},
      {"actor read leniently", 2, 3, LocalPlayerTurn::LocalPlayer},
      {"empty set", 3, 4, LocalPlayerTurn::OtherPlayers},
      {"index -1", 0, -1, LocalPlayerTurn::OutOfBounds},
      {"index at the end", 0, 5, LocalPlayerTurn::OutOfBounds},
      {"index far beyond", 0, std::numeric_limits<int32_t>::max(), LocalPlayerTurn::OutOfBounds},
      {"most negative", 0, std::numeric_limits<int32_t>::min(), LocalPlayerTurn::OutOfBounds},
  };
  for (const Case& c : cases) {
    const ChampionSelectStateV1 current = State(c.index);
    std::optional<ChampionSelectStateV1> previous;
    if (c.previousIndex.has_value()) previous = State(*c.previousIndex);
    // The pointer refers to this iteration's optional and must not be kept beyond the call.
    EXPECT_EQ(FindLocalPlayerTurn(previous ? &*previous : nullptr, current), c.turn) << c.name;
  }
}

TEST(FindLocalPlayerTurn, AnActionWithoutActorIsNobodysTurn) {
  ChampionSelectStateV1 cs;
  // Cell 0 is a valid local player, so a missing actorCellId must not be read as 0 and match it.
  cs.localPlayerCellId = 0;
  cs.actionSetList = JsonList(R"([[{"actionId": 1}]])");
  EXPECT_EQ(FindLocalPlayerTurn(nullptr, cs), LocalPlayerTurn::OtherPlayers);
}

TEST(TeamBoostInputsChanged, OnNewSkinsOrActivation) {
  struct Case {
    const char* name;
    std::optional<TeamBuilderBoostInfo> previous;
    TeamBuilderBoostInfo current;
    bool changed;
  };
  auto boost = [](std::vector<int64_t> skins, bool activated) {
    TeamBuilderBoostInfo info;
    info.unlockedSkinIds = std::move(skins);
    info.battleBoostActivated = activated;
    // The cost is the same in each state, so no expected result depends on it.
    info.cost = 95;
    return info;
  };
  // A missing earlier state counts as one without skins and not activated, so an empty, inactive
  // boost is no change. Skins are compared by value, not just by number: {1} to {3} is a change.
  const Case cases[] = {
      {"nothing before, nothing now", std::nullopt, boost({}, false), false},
      {"nothing before, skins now", std::nullopt, boost({1}, false), true},
      {"nothing before, activated now", std::nullopt, boost({}, true), true},
      {"unchanged", boost({1, 2}, true), boost({1, 2}, true), false},
      {"a skin more", boost({1}, true), boost({1, 2}, true), true},
      {"another skin", boost({1}, true), boost({3}, true), true},
      {"activated", boost({}, false), boost({}, true), true},
      {"deactivated", boost({}, true), boost({}, false), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TeamBoostInputsChanged(c.previous ? &*c.previous : nullptr, c.current), c.changed)
        << c.name;
  }
}

TEST(DeadlineAfterMillis, AddsWithoutLeavingTheClock) {
  struct Case {
    uint64_t now;
    int64_t millis;
    uint64_t deadline;
  };
  // Times are in nanoseconds, so 1000 ms add 1'000'000'000. Results stop at 0 and kU64Max instead
  // of wrapping: from kU64Max - 999'999, one millisecond more would pass the end by one and wrap
  // to 0. Counted from 0, 18'446'744'073'709 ms is the largest delay that still fits.
  const Case cases[] = {
      {5'000'000'000, 1000, 6'000'000'000},
      {5'000'000'000, 0, 5'000'000'000},
      {5'000'000'000, -1000, 4'000'000'000},
      {5'000'000'000, -5000, 0},
      {5'000'000'000, -5001, 0},
      {5'000'000'000, kI64Min, 0},
      {5'000'000'000, kI64Max, kU64Max},
      {kU64Max - 1'000'000, 1, kU64Max - 0},
      {kU64Max - 999'999, 1, kU64Max},
      {0, 18'446'744'073'709, 18'446'744'073'709'000'000u},
      {0, 18'446'744'073'710, kU64Max},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeadlineAfterMillis(c.now, c.millis), c.deadline) << c.now << " + " << c.millis;
  }
}

}  // namespace
}  // namespace vek
