// Seconds computed from millisecond counts, bit for bit: every build rounds each product once,
// to double or to single precision as the count's rule says. The counts are ones where a
// product first rounded to a wider precision (or a count converted without its double step)
// comes out one unit in the last place apart.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>

#include "team_builder/champion_select/champ_select_session_view.h"
#include "team_builder/matchmaking_search.h"
#include "tests/team_builder/champ_select_test_states.h"

namespace vek {
namespace {

MatchmakingSearch SearchWithRestrictions(const TbdGameDtoV1& game, uint32_t remainingMillis) {
  SentrelRestriction quitwardened;
  quitwardened.summonerId = 501;
  quitwardened.reason = "QUITWARDENED";
  quitwardened.remainingMillis = remainingMillis;
  SentrelRestriction other = quitwardened;
  other.reason = "QUEUE_DODGER";
  SentrelRestricted notice;
  notice.sentrelRestrictions = {quitwardened, other};
  return ComputeMatchmakingSearch(std::nullopt, game, notice, MatchmakingSearchContext{});
}

TEST(SecondsRounding, PenaltySecondsAreTheDoubleProductOfTheCountAndAThousandth) {
  struct Case {
    uint32_t millis;
    uint64_t seconds;  // the bits of the double
  };
  const Case cases[] = {
      {19839, 0x4033d6c8b4395811},          // 19.839000000000002
      {21121, 0x40351ef9db22d0e5},          // 21.120999999999999
      {28031, 0x403c07ef9db22d0f},          // 28.031000000000002
      {34175, 0x4041166666666667},          // 34.175000000000004
      {4026531965, 0x414eb851fb851eb9},     // 4026531.9650000003
      {120000, std::bit_cast<uint64_t>(120.0)},
  };
  TbdGameDtoV1 game;
  game.phaseName = "DRAFT_PREMADE";
  for (const Case& c : cases) {
    const MatchmakingSearch search = SearchWithRestrictions(game, c.millis);
    EXPECT_EQ(std::bit_cast<uint64_t>(search.lowPriorityData.penaltyTime), c.seconds) << c.millis;
    ASSERT_EQ(search.errors.size(), 1u);
    EXPECT_EQ(std::bit_cast<uint64_t>(search.errors[0].penaltyTimeRemaining), c.seconds)
        << c.millis;
  }
}

TEST(SecondsRounding, EstimatedQueueTimeIsTheSingleProductOfTheCountThroughDouble) {
  struct Case {
    int64_t millis;
    uint32_t seconds;  // the bits of the float
  };
  const Case cases[] = {
      // Through double the count is 2^54, straight to single precision 2^54 + 2^31.
      {18014399583223809, 0x5583126f},  // 18014399365120
      {10773999, 0x46285800},           // 10774, not the double product 10773.9995...
      {43094995, 0x47285700},           // 43095
      {90000, 0x42b40001},              // 90.00000762939453
      {-5000, 0},
  };
  for (const Case& c : cases) {
    TbdGameDtoV1 game;
    game.phaseName = "MATCHMAKING";
    game.matchmakingState.emplace();
    game.matchmakingState->estimatedMatchmakingTimeMillis = c.millis;
    const MatchmakingSearch search =
        ComputeMatchmakingSearch(std::nullopt, game, std::nullopt, MatchmakingSearchContext{});
    EXPECT_EQ(std::bit_cast<uint32_t>(search.estimatedQueueTime), c.seconds) << c.millis;
  }
}

TEST(SecondsRounding, TimerSecondsFloorTheSingleProduct) {
  // The single-precision product rounds up to the next whole second where the exact (or the
  // double) product stays below it.
  struct Case {
    int64_t remaining;
    int32_t seconds;
    int32_t adjustedSeconds;  // of remaining - 3
  };
  const Case cases[] = {
      {10774002, 10774, 10774},
      {21548001, 21548, 21548},
      {16384002, 16384, 16384},
      {43094998, 43095, 43095},
  };
  for (const Case& c : cases) {
    ChampionSelectStateV1 cs;
    cs.currentTimeRemainingMillis = c.remaining;
    const std::optional<ChampSelectTimer> timer =
        BuildChampSelectTimer(testing_support::WithChampSelect(cs));
    ASSERT_TRUE(timer.has_value());
    EXPECT_EQ(timer->timeLeftInPhaseInSec, c.seconds) << c.remaining;
    EXPECT_EQ(timer->adjustedTimeLeftInPhaseInSec, c.adjustedSeconds) << c.remaining;
  }
}

}  // namespace
}  // namespace vek
