#include "team_builder/matchmaking_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vek {
namespace {

// Lies outside the 100 + n ids given to slots, so a dodger id of 777 can only have come from the
// context.
constexpr uint64_t kLocalSummonerId = 777;

TbdGameDtoV1 Game(const char* phase, int32_t counter = 5) {
  TbdGameDtoV1 game;
  game.phaseName = phase;
  game.queueId = 420;
  game.counter = counter;
  return game;
}

// Tells no previous state (nullptr) from a previous state whose phase is an empty text. The two
// lead to different search states.
std::optional<TbdGameDtoV1> Previous(const char* phase, int32_t counter = 5) {
  if (phase == nullptr) return std::nullopt;
  return Game(phase, counter);
}

// Slots numbered by the given ids; slot n belongs to summoner 100 + n.
TbLobbyPremadeStateResource PremadeWithSlots(const std::vector<int32_t>& slotIds) {
  TbLobbyPremadeStateResource premade;
  for (int32_t slotId : slotIds) {
    TbLobbySlotResource slot;
    slot.slotId = slotId;
    slot.summonerId = 100 + static_cast<uint64_t>(slotId);
    premade.draftSlots.push_back(slot);
  }
  return premade;
}

// slots are those present now, while reasonSlotIds are the ones the service blames; the two need
// not overlap. What the premade looked like earlier is not part of this state and goes to Compute
// as lastPremade.
TbdGameDtoV1 BackInPremade(const std::vector<int32_t>& slots, const char* reason,
                           const std::vector<int32_t>& reasonSlotIds) {
  TbdGameDtoV1 game = Game("DRAFT_PREMADE");
  game.premadeState = PremadeWithSlots(slots);
  game.premadeState->backwardsToPremadeTransitionReason.backwardsTransitionReason = reason;
  game.premadeState->backwardsToPremadeTransitionReason.slotIds = reasonSlotIds;
  return game;
}

TbdGameDtoV1 Searching(const char* reason, int32_t counter = 5) {
  TbdGameDtoV1 game = Game("MATCHMAKING", counter);
  // The optional must be filled before its reason can be set. This is also what sets the helper
  // apart from Game("MATCHMAKING"), which has the same phase but no matchmaking state.
  game.matchmakingState.emplace();
  game.matchmakingState->backwardsTransitionReason = reason;
  return game;
}

MatchmakingSearch Compute(
    const std::optional<TbdGameDtoV1>& previous, const TbdGameDtoV1& incoming,
    const std::optional<TbLobbyPremadeStateResource>& lastPremade = std::nullopt,
    bool retrieving = false, const std::optional<SentrelRestricted>& restriction = std::nullopt) {
  MatchmakingSearchContext context;
  // The context holds a pointer into the caller's optional, or null when there is none. It is used
  // only during the call below, so the optional outlives it even when it is the temporary made for
  // the default argument.
  context.lastPremadeState = lastPremade.has_value() ? &*lastPremade : nullptr;
  context.summonerId = kLocalSummonerId;
  context.retrievingLatestGameDto = retrieving;
  return ComputeMatchmakingSearch(previous, incoming, restriction, context);
}

TEST(ComputeMatchmakingSearch, SearchStateFollowsThePhases) {
  struct Case {
    const char* previous;  // nullptr: no previous state
    const char* incoming;
    MatchmakingSearchState state;
  };
  // Canceled needs a previous state in some phase other than DRAFT_PREMADE, and an empty phase
  // name counts as one. Without a previous state the same incoming phase gives Invalid. Searching
  // and Found depend on the incoming phase alone.
  const Case cases[] = {
      {nullptr, "MATCHMAKING", MatchmakingSearchState::Searching},
      {"DRAFT_PREMADE", "MATCHMAKING", MatchmakingSearchState::Searching},
      {nullptr, "AFK_CHECK", MatchmakingSearchState::Found},
      {"MATCHMAKING", "AFK_CHECK", MatchmakingSearchState::Found},
      {"MATCHMAKING", "DRAFT_PREMADE", MatchmakingSearchState::Canceled},
      {"AFK_CHECK", "DRAFT_PREMADE", MatchmakingSearchState::Canceled},
      {"CHAMPION_SELECT", "DRAFT_PREMADE", MatchmakingSearchState::Canceled},
      {"", "DRAFT_PREMADE", MatchmakingSearchState::Canceled},
      {"DRAFT_PREMADE", "DRAFT_PREMADE", MatchmakingSearchState::Invalid},
      {nullptr, "DRAFT_PREMADE", MatchmakingSearchState::Invalid},
      {"AFK_CHECK", "CHAMPION_SELECT", MatchmakingSearchState::Invalid},
      {"MATCHMAKING", "", MatchmakingSearchState::Invalid},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.previous ? c.previous : "(none)") + " -> " + c.incoming;
    const MatchmakingSearch search = Compute(Previous(c.previous), Game(c.incoming));
    EXPECT_EQ(search.searchState, c.state) << label;
    // Being in the queue means the MATCHMAKING phase only: in AFK_CHECK the search is Found but
    // this flag is already false.
    EXPECT_EQ(search.isCurrentlyInQueue, std::string(c.incoming) == "MATCHMAKING") << label;
    EXPECT_EQ(search.queueId, 420) << label;
  }
}

TEST(ComputeMatchmakingSearch, LeavesTheMembersItNeverSetsAtTheirDefaults) {
  TbdGameDtoV1 game = Searching("AFK_CHECK_FAILED");
  // Gives the computation a time it could have used. timeInQueue must still be 0, and the failed
  // ready check must not change playerResponse or dodgeWarning either.
  game.matchmakingState->timeInMatchmakingMillis = 61000;
  const MatchmakingSearch search = Compute(Previous("AFK_CHECK", 1), game);
  const MatchmakingSearch defaults;
  EXPECT_EQ(search.lobbyId, defaults.lobbyId);
  EXPECT_EQ(search.timeInQueue, 0.0f);
  EXPECT_EQ(search.readyCheck.playerResponse, MatchmakingReadyCheckResponse::None);
  EXPECT_EQ(search.readyCheck.dodgeWarning, MatchmakingDodgeWarning::None);
  EXPECT_EQ(search.readyCheck.timer, 0.0f);
  EXPECT_EQ(search.lowPriorityData.penaltyTimeRemaining, 0.0);
}

// The reason decides where an entry goes. QUITWARDENED adds the summoner to the low-priority data,
// and the other reason used here becomes an error whose type and message are both that reason.
// Milliseconds turn into seconds: 120000 gives 120.0 and 1500 gives 1.5.
TEST(ComputeMatchmakingSearch, RestrictionsBecomePenaltiesAndErrors) {
  SentrelRestricted notice;
  SentrelRestriction quitwardened;
  quitwardened.summonerId = 501;
  quitwardened.reason = "QUITWARDENED";
  quitwardened.remainingMillis = 120000;
  quitwardened.payload = "token-1";
  quitwardened.queueId = 999;
  SentrelRestriction other;
  other.summonerId = 502;
  other.reason = "QUEUE_DODGER";
  other.remainingMillis = 1500;
  notice.sentrelRestrictions = {quitwardened, other};

  const MatchmakingSearch search =
      Compute(std::nullopt, Game("DRAFT_PREMADE"), std::nullopt, false, notice);

  EXPECT_EQ(search.lowPriorityData.penalizedSummonerIds, (std::vector<uint64_t>{501}));
  EXPECT_DOUBLE_EQ(search.lowPriorityData.penaltyTime, 120.0);
  EXPECT_EQ(search.lowPriorityData.quitwardenedAccessToken, "token-1");
  ASSERT_EQ(search.errors.size(), 1u);
  EXPECT_EQ(search.errors[0].id, -1);
  EXPECT_EQ(search.errors[0].errorType, "QUEUE_DODGER");
  EXPECT_EQ(search.errors[0].message, "QUEUE_DODGER");
  EXPECT_EQ(search.errors[0].penalizedSummonerId, 502u);
  EXPECT_DOUBLE_EQ(search.errors[0].penaltyTimeRemaining, 1.5);
  EXPECT_EQ(search.queueId, 420);  // the entry's queueId is not used
}

// The entries are applied in order, and each value follows its own rule. Penalty time comes from
// the last QUITWARDENED entry, 30000 ms, so it ends at 30.0. The token comes from the last entry
// with a payload, whatever its reason, so the OTHER entry supplies "second".
TEST(ComputeMatchmakingSearch, LaterRestrictionsOverwritePenaltyTimeAndToken) {
  SentrelRestricted notice;
  const struct {
    const char* reason;
    uint32_t millis;
    const char* payload;
  } entries[] = {
      {"QUITWARDENED", 60000, "first"},
      {"OTHER", std::numeric_limits<uint32_t>::max(), "second"},
      {"QUITWARDENED", 30000, ""},
  };
  for (const auto& entry : entries) {
    SentrelRestriction restriction;
    // The size is read before the entry is added, so the ids run 600, 601, 602. Only 600 and 602
    // are penalized; 601 belongs to the error.
    restriction.summonerId = 600 + notice.sentrelRestrictions.size();
    restriction.reason = entry.reason;
    restriction.remainingMillis = entry.millis;
    restriction.payload = entry.payload;
    notice.sentrelRestrictions.push_back(restriction);
  }

  const MatchmakingSearch search =
      Compute(std::nullopt, Game("MATCHMAKING"), std::nullopt, false, notice);

  EXPECT_EQ(search.lowPriorityData.penalizedSummonerIds, (std::vector<uint64_t>{600, 602}));
  EXPECT_DOUBLE_EQ(search.lowPriorityData.penaltyTime, 30.0);
  // An empty payload leaves the token of the entry before it.
  EXPECT_EQ(search.lowPriorityData.quitwardenedAccessToken, "second");
  ASSERT_EQ(search.errors.size(), 1u);
  // The largest unsigned 32-bit value, 4294967295 ms, must become seconds without turning negative
  // or losing its thousandths, which a float could not hold at this size.
  EXPECT_DOUBLE_EQ(search.errors[0].penaltyTimeRemaining, 4294967.295);
}

TEST(ComputeMatchmakingSearch, NoNoticeGivesNoPenalties) {
  const MatchmakingSearch search = Compute(std::nullopt, Game("MATCHMAKING"));
  EXPECT_TRUE(search.lowPriorityData.penalizedSummonerIds.empty());
  EXPECT_TRUE(search.lowPriorityData.quitwardenedAccessToken.empty());
  EXPECT_TRUE(search.errors.empty());
}

// With a leave or timeout reason, a last premade of a different size is searched for its first
// slot that is gone now; otherwise the service's slots are tried in their order until one is
// present. A hit means PartyDodged with that summoner, and no hit means StrangerDodged with id 0.
TEST(ComputeMatchmakingSearch, DodgeData) {
  const std::optional<TbLobbyPremadeStateResource> fiveSlots = PremadeWithSlots({0, 1, 2, 3, 4});
  const std::optional<TbLobbyPremadeStateResource> fourSlots = PremadeWithSlots({0, 1, 2, 3});
  const std::optional<TbLobbyPremadeStateResource> noLast;
  struct Case {
    const char* label;
    const char* previous;
    TbdGameDtoV1 incoming;
    std::optional<TbLobbyPremadeStateResource> lastPremade;
    bool retrieving;
    MatchmakingDodgeState state;
    uint64_t dodgerId;
  };
  // In the second row slots 1 and 2 are gone, so the first, 1, gives 101 and the service's slot 3
  // is ignored. With equal counts, {9, 3, 1} skips the absent 9 and gives 103. With an empty
  // reason after champion select, the local player is named only when the state was being
  // retrieved; a pushed state points to a stranger.
  const Case cases[] = {
      {"left, a slot of five missing", "CHAMPION_SELECT",
       BackInPremade({0, 1, 3, 4}, "PLAYER_LEFT_CHAMPION_SELECT", {}), fiveSlots, false,
       MatchmakingDodgeState::PartyDodged, 102},
      {"timed out, the first missing slot", "CHAMPION_SELECT",
       BackInPremade({0, 3, 4}, "PLAYER_TIMED_OUT_ON_REQUIRED_ACTION", {3}), fiveSlots, false,
       MatchmakingDodgeState::PartyDodged, 101},
      {"counts differ, nobody missing: the service's slots are not consulted", "CHAMPION_SELECT",
       BackInPremade({0, 1, 2, 3, 4}, "PLAYER_LEFT_CHAMPION_SELECT", {2}), fourSlots, false,
       MatchmakingDodgeState::StrangerDodged, 0},
      {"equal counts: the first service slot present", "CHAMPION_SELECT",
       BackInPremade({0, 1, 2, 3, 4}, "PLAYER_LEFT_CHAMPION_SELECT", {9, 3, 1}), fiveSlots, false,
       MatchmakingDodgeState::PartyDodged, 103},
      {"no last premade: the service's slot", nullptr,
       BackInPremade({0, 1}, "PLAYER_LEFT_CHAMPION_SELECT", {1}), noLast, false,
       MatchmakingDodgeState::PartyDodged, 101},
      {"no service slot present", "CHAMPION_SELECT",
       BackInPremade({0, 1}, "PLAYER_TIMED_OUT_ON_REQUIRED_ACTION", {7}), noLast, false,
       MatchmakingDodgeState::StrangerDodged, 0},
      {"no service slots", "CHAMPION_SELECT",
       BackInPremade({0, 1}, "PLAYER_LEFT_CHAMPION_SELECT", {}), noLast, false,
       MatchmakingDodgeState::StrangerDodged, 0},
      {"no reason, fetched after a reconnect", "CHAMPION_SELECT", BackInPremade({0, 1}, "", {}),
       fiveSlots, true, MatchmakingDodgeState::PartyDodged, kLocalSummonerId},
      {"no reason, pushed", "CHAMPION_SELECT", BackInPremade({0, 1}, "", {}), fiveSlots, false,
       MatchmakingDodgeState::StrangerDodged, 0},
      {"ready check failed after champion select", "CHAMPION_SELECT",
       BackInPremade({0, 1}, "AFK_CHECK_FAILED", {1}), noLast, false,
       MatchmakingDodgeState::StrangerDodged, 0},
      {"no reason after matchmaking", "MATCHMAKING", BackInPremade({0, 1}, "", {}), fiveSlots, true,
       MatchmakingDodgeState::Invalid, 0},
      {"no reason, no previous", nullptr, BackInPremade({0, 1}, "", {}), fiveSlots, true,
       MatchmakingDodgeState::Invalid, 0},
      {"premade phase without premade state", "CHAMPION_SELECT", Game("DRAFT_PREMADE"), fiveSlots,
       true, MatchmakingDodgeState::Invalid, 0},
      {"searching again, left", nullptr, Searching("PLAYER_LEFT_CHAMPION_SELECT"), noLast, false,
       MatchmakingDodgeState::StrangerDodged, 0},
      {"searching again, timed out", "AFK_CHECK", Searching("PLAYER_TIMED_OUT_ON_REQUIRED_ACTION"),
       noLast, false, MatchmakingDodgeState::StrangerDodged, 0},
      {"searching after champion select", "CHAMPION_SELECT", Searching(""), noLast, true,
       MatchmakingDodgeState::StrangerDodged, 0},
      {"searching after the ready check", "AFK_CHECK", Searching(""), noLast, false,
       MatchmakingDodgeState::Invalid, 0},
      {"searching without matchmaking state", "CHAMPION_SELECT", Game("MATCHMAKING"), noLast, false,
       MatchmakingDodgeState::Invalid, 0},
      {"ready check after champion select", "CHAMPION_SELECT", Game("AFK_CHECK"), noLast, false,
       MatchmakingDodgeState::Invalid, 0},
  };
  for (const Case& c : cases) {
    const MatchmakingSearch search =
        Compute(Previous(c.previous), c.incoming, c.lastPremade, c.retrieving);
    EXPECT_EQ(search.dodgeData.state, c.state) << c.label;
    EXPECT_EQ(search.dodgeData.dodgerId, c.dodgerId) << c.label;
  }
}

// Decliners are gathered in two steps: first the last premade's slots that are gone, if the slot
// counts differ, then the service's slots that are present now. Ids are not deduplicated. Anyone
// in the list makes the state PartyNotReady; an empty list after a failed check makes it
// StrangerNotReady.
TEST(ComputeMatchmakingSearch, ReadyCheck) {
  const std::optional<TbLobbyPremadeStateResource> fiveSlots = PremadeWithSlots({0, 1, 2, 3, 4});
  const std::optional<TbLobbyPremadeStateResource> noLast;
  // Slot 2's player came back in slot 5.
  TbdGameDtoV1 moved = BackInPremade({0, 1, 3, 4}, "AFK_CHECK_FAILED", {5});
  // Copies an element of the vector into the same vector, which push_back has to support even when
  // it reallocates. The copy is then turned into slot 5 with summoner 102.
  moved.premadeState->draftSlots.push_back(moved.premadeState->draftSlots.front());
  moved.premadeState->draftSlots.back().slotId = 5;
  moved.premadeState->draftSlots.back().summonerId = 102;
  // Removing slot 0 leaves slots 1, 3, 4 and 5, four against the earlier five, so the search for
  // missing slots runs. It goes by slot id: 0 and 2 are gone, giving 100 and 102, and the
  // service's slot 5 adds 102 again.
  moved.premadeState->draftSlots.erase(moved.premadeState->draftSlots.begin());
  struct Case {
    const char* label;
    std::optional<TbdGameDtoV1> previous;
    TbdGameDtoV1 incoming;
    std::optional<TbLobbyPremadeStateResource> lastPremade;
    MatchmakingReadyCheckState state;
    std::vector<uint64_t> declinerIds;
  };
  // When searching resumes after AFK_CHECK without a reason, only a higher counter counts as a
  // failed check: 5 to 6 does, while 5 to 5 and 5 to 4 do not. The step from -3 to -2 shows that
  // the comparison is signed.
  const Case cases[] = {
      {"ready check",
       Previous("MATCHMAKING"),
       Game("AFK_CHECK"),
       noLast,
       MatchmakingReadyCheckState::InProgress,
       {}},
      {"champion select",
       Previous("AFK_CHECK"),
       Game("CHAMPION_SELECT"),
       noLast,
       MatchmakingReadyCheckState::EveryoneReady,
       {}},
      {"failed, nobody named",
       Previous("AFK_CHECK"),
       BackInPremade({0, 1}, "AFK_CHECK_FAILED", {}),
       noLast,
       MatchmakingReadyCheckState::StrangerNotReady,
       {}},
      {"failed, a missing player then the service's slot",
       Previous("AFK_CHECK"),
       BackInPremade({0, 1, 3, 4}, "AFK_CHECK_FAILED", {4}),
       fiveSlots,
       MatchmakingReadyCheckState::PartyNotReady,
       {102, 104}},
      {"failed, equal counts: only the service's slots",
       Previous("AFK_CHECK"),
       BackInPremade({0, 1, 2, 3, 4}, "AFK_CHECK_FAILED", {3, 8, 1}),
       fiveSlots,
       MatchmakingReadyCheckState::PartyNotReady,
       {103, 101}},
      {"failed, a slot named twice",
       Previous("AFK_CHECK"),
       BackInPremade({0, 1}, "AFK_CHECK_FAILED", {1, 1}),
       noLast,
       MatchmakingReadyCheckState::PartyNotReady,
       {101, 101}},
      {"failed, a player in a new slot",
       Previous("AFK_CHECK"),
       moved,
       fiveSlots,
       MatchmakingReadyCheckState::PartyNotReady,
       {100, 102, 102}},
      {"failed, nobody among the new slots",
       Previous("AFK_CHECK"),
       BackInPremade({0, 1}, "AFK_CHECK_FAILED", {7}),
       noLast,
       MatchmakingReadyCheckState::StrangerNotReady,
       {}},
      {"premade, another reason",
       Previous("AFK_CHECK"),
       BackInPremade({0, 1}, "PLAYER_LEFT_CHAMPION_SELECT", {1}),
       noLast,
       MatchmakingReadyCheckState::Invalid,
       {}},
      {"premade phase without premade state",
       Previous("AFK_CHECK"),
       Game("DRAFT_PREMADE"),
       fiveSlots,
       MatchmakingReadyCheckState::Invalid,
       {}},
      {"searching, ready check failed",
       std::nullopt,
       Searching("AFK_CHECK_FAILED"),
       noLast,
       MatchmakingReadyCheckState::StrangerNotReady,
       {}},
      {"searching after the ready check, newer",
       Previous("AFK_CHECK", 5),
       Game("MATCHMAKING", 6),
       noLast,
       MatchmakingReadyCheckState::StrangerNotReady,
       {}},
      {"searching after the ready check, same counter",
       Previous("AFK_CHECK", 5),
       Game("MATCHMAKING", 5),
       noLast,
       MatchmakingReadyCheckState::Invalid,
       {}},
      {"searching after the ready check, older",
       Previous("AFK_CHECK", 5),
       Searching("", 4),
       noLast,
       MatchmakingReadyCheckState::Invalid,
       {}},
      {"searching after the ready check, negative counters",
       Previous("AFK_CHECK", -3),
       Game("MATCHMAKING", -2),
       noLast,
       MatchmakingReadyCheckState::StrangerNotReady,
       {}},
      {"searching after the premade, newer",
       Previous("DRAFT_PREMADE", 5),
       Game("MATCHMAKING", 6),
       noLast,
       MatchmakingReadyCheckState::Invalid,
       {}},
      {"searching, no previous",
       std::nullopt,
       Game("MATCHMAKING", 6),
       noLast,
       MatchmakingReadyCheckState::Invalid,
       {}},
  };
  for (const Case& c : cases) {
    const MatchmakingSearch search = Compute(c.previous, c.incoming, c.lastPremade);
    EXPECT_EQ(search.readyCheck.state, c.state) << c.label;
    // Vector equality covers order and repeats, so the missing players must come before the
    // service's slots.
    EXPECT_EQ(search.readyCheck.declinerIds, c.declinerIds) << c.label;
  }
}

// Slots sharing a slotId that the reason names again and again: each mention names every
// such slot, until the list holds one entry per old slot, new slot and mention.
TEST(ComputeMatchmakingSearch, DeclinersOfSlotsSharingASlotIdStopAtTheirBound) {
  const std::optional<TbLobbyPremadeStateResource> twoSlots = PremadeWithSlots({0, 1});
  TbdGameDtoV1 failed = BackInPremade({7, 7, 7}, "AFK_CHECK_FAILED", {7, 8, 7, 7});
  for (size_t index = 0; index < 3; ++index) {
    failed.premadeState->draftSlots[index].summonerId = 1 + index;
  }
  const MatchmakingSearch search = Compute(Previous("AFK_CHECK"), failed, twoSlots);
  EXPECT_EQ(search.readyCheck.state, MatchmakingReadyCheckState::PartyNotReady);
  // 2 old, 3 new and 4 mentions: the two players gone, then 7 of the 9 named.
  EXPECT_EQ(search.readyCheck.declinerIds, (std::vector<uint64_t>{100, 101, 1, 2, 3, 1, 2, 3, 1}));
}

TEST(ComputeMatchmakingSearch, TheFirstOfSlotsSharingASlotIdDodged) {
  TbdGameDtoV1 back = BackInPremade({4, 2, 2}, "PLAYER_LEFT_CHAMPION_SELECT", {3, 2});
  back.premadeState->draftSlots[1].summonerId = 21;
  back.premadeState->draftSlots[2].summonerId = 22;
  const MatchmakingSearch search = Compute(Previous("CHAMPION_SELECT"), back);
  EXPECT_EQ(search.dodgeData.state, MatchmakingDodgeState::PartyDodged);
  EXPECT_EQ(search.dodgeData.dodgerId, 21u);
}

TEST(ComputeMatchmakingSearch, EstimatedQueueTimeInSecondsNeverNegative) {
  struct Case {
    int64_t millis;
    float seconds;
  };
  // Negative estimates become 0, down to the smallest 64-bit value. The largest one must give
  // about 9.22e15 seconds without overflowing; EXPECT_FLOAT_EQ allows a few float steps, so the
  // shortened literal is close enough.
  const Case cases[] = {
      {0, 0.0f},
      {1500, 1.5f},
      {-5000, 0.0f},
      {std::numeric_limits<int64_t>::min(), 0.0f},
      {std::numeric_limits<int64_t>::max(), 9.223372e15f},
  };
  for (const Case& c : cases) {
    TbdGameDtoV1 game = Searching("");
    game.matchmakingState->estimatedMatchmakingTimeMillis = c.millis;
    EXPECT_FLOAT_EQ(Compute(std::nullopt, game).estimatedQueueTime, c.seconds) << c.millis;
  }
}

TEST(ComputeMatchmakingSearch, EstimatedQueueTimeIsComputedInSinglePrecision) {
  TbdGameDtoV1 game = Searching("");
  game.matchmakingState->estimatedMatchmakingTimeMillis = 90000;
  const float seconds = Compute(std::nullopt, game).estimatedQueueTime;
  // 90000 times the float nearest 0.001 rounds to the float just above 90.
  EXPECT_FLOAT_EQ(seconds, 90.0f);
  // Compares exactly, where the check above tolerates a small difference. Dividing by 1000 would
  // give 90 itself and fail here, so the multiplication in float is part of the expected behavior.
  EXPECT_EQ(seconds, 90000.0f * 0.001f);
}

// The phase alone does not promise a matchmaking state. Without one the estimate must stay 0 and
// the empty optional must not be read.
TEST(ComputeMatchmakingSearch, EstimatedQueueTimeNeedsAMatchmakingState) {
  TbdGameDtoV1 game = Game("MATCHMAKING");
  EXPECT_EQ(Compute(std::nullopt, game).estimatedQueueTime, 0.0f);
}

}  // namespace
}  // namespace vek
