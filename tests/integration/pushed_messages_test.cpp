// The messages the team-builder service pushes besides game states, as the client sees them
// through the development host: a removal from the service with each of its reasons, a failed
// game start, queue restrictions and the abandoned low-priority queue; and the message log,
// switched by configuration, that never shows an access token.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/integration/team_builder_fixture.h"
#include "tests/integration/team_builder_states.h"

namespace vek::team_builder_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The start of each line of the message log. Tests use it to pick the lines out and then compare
// the whole text, with the log level in front.
constexpr char kMessageReceived[] = "Teambuilder service proxy message received: ";
constexpr char kClearingOnRemoval[] = "Clearing TB dto info on removed from service.";

// Shared steps of these tests. Each helper runs the host until it is idle, or uses PushState, so
// that a test can look at the published events and logs straight after the call.
class ServiceNoticesTest : public TeamBuilderTest {
 protected:
  // A premade of three whose lobby was published; the records start empty afterwards.
  void StartSession(DevTbdGameState state = DraftPremadeState(1, "premade-1", 3)) {
    // The state goes out twice, the second time with its counter one higher, so a session started
    // from counter 1 stands at 2 when the test begins. Later checks and pushes count on that.
    PushState(state);
    ++state.counter;
    PushState(state);
    host.ClearRecords();
  }

  void Remove(const std::string& reason, const std::string& backwardsTransitionReason = "",
              std::vector<uint64_t> initiators = {}) {
    DevTeamBuilderRemoval removal;
    removal.reason = reason;
    removal.backwardsTransitionReason = backwardsTransitionReason;
    removal.initiatorSummonerIds = std::move(initiators);
    // A fatal failure here leaves only Remove; the calling test goes on with its own checks.
    ASSERT_TRUE(world.teamBuilder.RemoveLocalPlayer(removal));
    host.RunUntilIdle();
  }

  void SetMessageLogging(DevValue value) {
    world.SetLogAllLcdsMessages(std::move(value));
    host.RunUntilIdle();
  }
};

// --- Removal from the service.

// The matchmaking event a removal sends before the lobby's, when it sends one.
struct RemovalSearch {
  // The defaults describe a search in which nothing is wrong, so a case sets only the fields that
  // its reason changes. All are texts because TextAt gives every value as text: "[]" for an empty
  // list, "0" for a number.
  const char* searchState = "Invalid";
  const char* readyCheckState = "Invalid";
  const char* declinerIds = "[]";
  const char* dodgeState = "Invalid";
  const char* dodgerId = "0";
};

// One row of the table below: the first four values after the name's are what the service sends or
// what the lobby must show for it, and the last is the search expected before the lobby.
struct RemovalCase {
  const char* name;
  const char* reason;
  const char* backwardsTransitionReason;
  std::vector<uint64_t> initiators;
  const char* removalReason;
  std::optional<RemovalSearch> search;
};
// Found by GoogleTest through the argument's namespace; a failing case is then shown by its name
// and not as raw bytes.
void PrintTo(const RemovalCase& c, std::ostream* out) {
  *out << c.name;
}

class RemovalTest : public ServiceNoticesTest, public ::testing::WithParamInterface<RemovalCase> {};

// Starts a session of three, removes the local player and checks three things in turn: the order
// of the events, the contents of the lobby and search they carry, and what the resources answer
// afterwards.
TEST_P(RemovalTest, ShowsTheRemovedLobbyThenEndsTheSession) {
  const RemovalCase& c = GetParam();
  StartSession();
  Remove(c.reason, c.backwardsTransitionReason, c.initiators);

  // The final lobby and countdown are shown first and deleted afterwards, so that a client still
  // learns why the lobby ended.
  std::vector<std::string> expected = {
      std::string("Update ") + kLobbyPath, std::string("Update ") + kCountdownPath,
      std::string("Delete ") + kLobbyPath, std::string("Delete ") + kMatchmakingPath};
  if (c.search.has_value()) {
    // The search goes in front of the four lines, so a case with one expects five events beginning
    // with the matchmaking update.
    expected.insert(expected.begin(), std::string("Update ") + kMatchmakingPath);
  }
  EXPECT_EQ(LobbyAndMatchmakingLines(), expected);

  // The vector is kept in a local because the reference to the lobby below points into it.
  const std::vector<PublishedEvent> lobbies = Published(kLobbyPath);
  ASSERT_FALSE(lobbies.empty());
  const DevValue& lobby = lobbies[0].data;
  EXPECT_EQ(TextAt(lobby, {"removalReason"}), c.removalReason);
  // Only "KICKED" sets the flag; every other row must show "false".
  EXPECT_EQ(TextAt(lobby, {"wasKicked"}), std::string(c.reason) == "KICKED" ? "true" : "false");
  EXPECT_EQ(TextAt(lobby, {"invitationId"}), "premade-1");
  EXPECT_EQ(Member(lobby, "members").AsArray().size(), 3u);
  // 2 is the counter of the second state that StartSession pushed.
  EXPECT_EQ(TextAt(Published(kCountdownPath)[0].data, {"counter"}), "2");

  if (c.search.has_value()) {
    // Copied, since the vector that Published returns is gone at the end of this statement. Entry
    // 0 is the update; the delete of the same path comes after it.
    const DevValue search = Published(kMatchmakingPath)[0].data;
    EXPECT_EQ(TextAt(search, {"searchState"}), c.search->searchState);
    EXPECT_EQ(TextAt(search, {"readyCheck", "state"}), c.search->readyCheckState);
    EXPECT_EQ(TextAt(search, {"readyCheck", "declinerIds"}), c.search->declinerIds);
    EXPECT_EQ(TextAt(search, {"dodgeData", "state"}), c.search->dodgeState);
    EXPECT_EQ(TextAt(search, {"dodgeData", "dodgerId"}), c.search->dodgerId);
    // A default resource, not the one computed from the game state.
    EXPECT_EQ(TextAt(search, {"queueId"}), "-1");
  }
  // The removal's events leave the last computed resource alone.
  EXPECT_EQ(TextAt(Call("GET /vek-lobby-team-builder/v1/matchmaking").result, {"queueId"}), "420");
  // Compares the whole list, so the line must appear exactly once, at level 0.
  EXPECT_THAT(Logs(kClearingOnRemoval), ElementsAre(std::string("0 ") + kClearingOnRemoval));
  // The countdown is gone with the session, whereas the matchmaking resource checked above still
  // answers.
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/lobby/countdown").status, 404u);
}

// A search that differs from the defaults in its state alone.
RemovalSearch SearchState(const char* state) {
  RemovalSearch search;
  search.searchState = state;
  return search;
}

// The order of the decliners counts: the case with initiators {2002, 2001} expects "[2002,2001]",
// unsorted.
RemovalSearch PartyNotReady(const char* declinerIds) {
  RemovalSearch search;
  search.readyCheckState = "PartyNotReady";
  search.declinerIds = declinerIds;
  return search;
}

// The search and ready-check states stay "Invalid"; a dodge shows up in dodgeData only.
RemovalSearch Dodged(const char* state, const char* dodgerId) {
  RemovalSearch search;
  search.dodgeState = state;
  search.dodgerId = dodgerId;
  return search;
}

// For PREMADE_CREATED_BY_PARTIES the backwards transition reason decides the outcome. The dodger
// is the local player if among the initiators, even in second place: {2002, local} gives "1001".
// Otherwise it is the first, so {2002, 2001} gives "2002", and no initiators give "0". An unknown
// transition reason shows "Other" without a search. The last argument names each test after its
// row, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Reasons, RemovalTest,
    ::testing::Values(
        RemovalCase{"Kicked", "KICKED", "", {}, "Kicked", std::nullopt},
        RemovalCase{"Quit", "QUIT", "", {}, "Left", std::nullopt},
        RemovalCase{"GroupDisbanded", "GROUP_DISBANDED", "", {}, "Disbanded", std::nullopt},
        RemovalCase{"Timeout", "TIMEOUT", "", {}, "Timeout", std::nullopt},
        RemovalCase{
            "ServiceError", "SERVICE_ERROR", "", {}, "ServiceError", SearchState("ServiceError")},
        RemovalCase{"GameStartError",
                    "GAME_START_ERROR",
                    "",
                    {},
                    "GameStartError",
                    SearchState("ServiceError")},
        RemovalCase{"ServiceShutdown",
                    "SERVICE_SHUTDOWN",
                    "",
                    {},
                    "ServiceShutdown",
                    SearchState("ServiceShutdown")},
        RemovalCase{"PartyNotReady",
                    "PREMADE_CREATED_BY_PARTIES",
                    "AFK_CHECK_FAILED",
                    {2002, 2001},
                    "None",
                    PartyNotReady("[2002,2001]")},
        RemovalCase{"LocalPlayerDodgedAmongOthers",
                    "PREMADE_CREATED_BY_PARTIES",
                    "PLAYER_LEFT_CHAMPION_SELECT",
                    {2002, kLocalSummonerId},
                    "None",
                    Dodged("PartyDodged", "1001")},
        RemovalCase{"FirstInitiatorDodged",
                    "PREMADE_CREATED_BY_PARTIES",
                    "PLAYER_TIMED_OUT_ON_REQUIRED_ACTION",
                    {2002, 2001},
                    "None",
                    Dodged("PartyDodged", "2002")},
        RemovalCase{"DodgedWithoutInitiators",
                    "PREMADE_CREATED_BY_PARTIES",
                    "PLAYER_LEFT_CHAMPION_SELECT",
                    {},
                    "None",
                    Dodged("PartyDodged", "0")},
        RemovalCase{"PartyLeftMatchmaking",
                    "PREMADE_CREATED_BY_PARTIES",
                    "PLAYER_LEFT_MATCHMAKING",
                    {2001},
                    "None",
                    SearchState("Canceled")},
        RemovalCase{"TournamentDodged",
                    "CHAMPION_SELECT_CREATED_BY_PARTIES",
                    "",
                    {},
                    "None",
                    Dodged("TournamentDodged", "0")},
        RemovalCase{"PremadeCreatedForAnotherReason",
                    "PREMADE_CREATED_BY_PARTIES",
                    "SOMETHING_ELSE",
                    {2001},
                    "Other",
                    std::nullopt},
        RemovalCase{"UnknownReason", "NOT_A_REASON", "", {}, "Other", std::nullopt}),
    [](const ::testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

// No state was pushed first, so there is no session to end: nothing may be published and a single
// level 1 line tells of it.
TEST_F(ServiceNoticesTest, ARemovalWithoutSessionIsOnlyNoted) {
  Remove("KICKED");
  EXPECT_THAT(Published(), IsEmpty());
  EXPECT_THAT(Logs("removed from service"),
              ElementsAre("1 Did not handle removed from service as we have no tbdGameDto"));
}

// --- Queue restrictions, the low-priority queue and a failed game start.

TEST_F(ServiceNoticesTest, ARestrictionNoticeShowsPenaltiesAndErrorsEveryTime) {
  StartSession(DraftPremadeState(1));
  // One restriction of each kind: the QUITWARDENED one must end up in lowPriorityData, the other
  // in the errors list. Times go in as milliseconds and are shown in seconds, so 120000 becomes
  // 120.0 and 30000 becomes 30.0.
  const std::vector<DevSentrelRestriction> restrictions = {
      {kLocalSummonerId, "QUITWARDENED", 120000, "access-token", kQueueId},
      {2001, "QUEUE_DODGER", 30000, "", kQueueId}};
  ASSERT_TRUE(world.teamBuilder.PushSentrelRestricted(restrictions));
  host.RunUntilIdle();
  // The very same notice again, to show that a repeat is published as well.
  ASSERT_TRUE(world.teamBuilder.PushSentrelRestricted(restrictions));
  host.RunUntilIdle();

  const std::vector<PublishedEvent> searches = Published(kMatchmakingPath);
  ASSERT_EQ(searches.size(), 2u);  // not compared with what was sent before
  EXPECT_EQ(searches[0].eventType, "Update");
  // Equal data also shows that penalties and errors are rebuilt for each notice and do not pile
  // up.
  EXPECT_EQ(searches[1].data, searches[0].data);
  const DevValue& search = searches[0].data;
  EXPECT_EQ(TextAt(search, {"lowPriorityData", "penalizedSummonerIds"}), "[1001]");
  EXPECT_DOUBLE_EQ(Member(Member(search, "lowPriorityData"), "penaltyTime").AsFloat(), 120.0);
  EXPECT_EQ(TextAt(search, {"lowPriorityData", "quitwardenedAccessToken"}), "access-token");
  const DevValue::Array& errors = Member(search, "errors").AsArray();
  // Exactly one: the local player's QUITWARDENED restriction must not appear here too.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(TextAt(errors[0], {"id"}), "-1");
  EXPECT_EQ(TextAt(errors[0], {"errorType"}), "QUEUE_DODGER");
  EXPECT_EQ(TextAt(errors[0], {"message"}), "QUEUE_DODGER");
  EXPECT_EQ(TextAt(errors[0], {"penalizedSummonerId"}), "2001");
  EXPECT_DOUBLE_EQ(Member(errors[0], "penaltyTimeRemaining").AsFloat(), 30.0);
  // Unlike the search sent on a removal, this one is also what the resource answers from then on.
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/matchmaking").result, search);
}

TEST_F(ServiceNoticesTest, TheAbandonedLowPriorityQueueIsShownWithoutChangingWhatWasPublished) {
  DevTbdGameState searching = PhaseState(1, "MATCHMAKING");
  StartSession(searching);
  ASSERT_TRUE(world.teamBuilder.PushQuitwardenAbandoned("Player0"));
  host.RunUntilIdle();
  std::vector<PublishedEvent> searches = Published(kMatchmakingPath);
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(searches[0].eventType, "Update");
  EXPECT_EQ(TextAt(searches[0].data, {"searchState"}), "AbandonedLowPriorityQueue");
  // Only the search state changes; the player still counts as being in the queue.
  EXPECT_EQ(TextAt(searches[0].data, {"isCurrentlyInQueue"}), "true");
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/matchmaking").result, searches[0].data);

  // What the game-state path published last is still the search, so the same state again
  // sends nothing.
  host.ClearRecords();
  // StartSession worked on its own copy, so this state still has counter 1 although 1 and 2 were
  // sent; 3 is the next one. Apart from the counter it is the state already published.
  searching.counter = 3;
  PushState(searching);
  EXPECT_THAT(Published(kMatchmakingPath), IsEmpty());
}

TEST_F(ServiceNoticesTest, AFailedGameStartIsToldToTheGameflow) {
  // Needs no session: the failure is passed on to the gameflow even when no game state was ever
  // pushed.
  ASSERT_TRUE(world.teamBuilder.PushGameStartFailed());
  host.RunUntilIdle();
  EXPECT_THAT(world.gameflow.SessionEvents(), ElementsAre("GAMEFLOW_EVENT.GAME_START_FAILED"));
  EXPECT_THAT(Logs("Game failed"), ElementsAre("1 Game failed to start"));
}

// --- The message log.

struct LoggingCase {
  // One configured value and whether it must switch the message log on.
  const char* name;
  std::optional<DevValue> value;  // none: the key is deleted
  bool on;
};
void PrintTo(const LoggingCase& c, std::ostream* out) {
  *out << c.name;
}

class MessageLoggingTest : public ServiceNoticesTest,
                           public ::testing::WithParamInterface<LoggingCase> {};

TEST_P(MessageLoggingTest, FollowsTheConfiguredValue) {
  const LoggingCase& c = GetParam();
  // Starts from the opposite setting, so the result can only come from the change that follows: a
  // case that expects logging begins with it off, and the deleted key begins as true.
  SetMessageLogging(DevValue::Bool(!c.on));
  if (c.value.has_value()) {
    SetMessageLogging(*c.value);
  } else {
    world.resources.Delete(kDevLogAllLcdsMessagesPath);
    host.RunUntilIdle();
  }
  // Forgets what the configuration changes logged, leaving only the lines of the message pushed
  // next.
  host.ClearRecords();
  ASSERT_TRUE(world.teamBuilder.PushRaw("gameStartFailedV1", R"({"reason":"no client"})"));
  host.RunUntilIdle();

  if (c.on) {
    // Message lines have level 3 and end with the payload as it was pushed.
    EXPECT_THAT(Logs(kMessageReceived),
                ElementsAre(std::string("3 ") + kMessageReceived + R"({"reason":"no client"})"));
  } else {
    EXPECT_THAT(Logs(kMessageReceived), IsEmpty());
  }
  // The handler runs either way.
  EXPECT_THAT(world.gameflow.SessionEvents(), ElementsAre("GAMEFLOW_EVENT.GAME_START_FAILED"));
}

// Text counts as on for "1" and "true" and as off for "false" and the empty text. A structure is
// off even if it holds a true member, and a deleted key falls back to off although the value
// before it was true.
INSTANTIATE_TEST_SUITE_P(
    Values, MessageLoggingTest,
    ::testing::Values(LoggingCase{"TextFalse", DevValue::String("false"), false},
                      LoggingCase{"TextOne", DevValue::String("1"), true},
                      LoggingCase{"TextTrue", DevValue::String("true"), true},
                      LoggingCase{"EmptyText", DevValue::String(""), false},
                      LoggingCase{"BoolTrue", DevValue::Bool(true), true},
                      LoggingCase{"BoolFalse", DevValue::Bool(false), false},
                      LoggingCase{"Structure",
                                  DevValue::MakeMap({{"enabled", DevValue::Bool(true)}}), false},
                      LoggingCase{"Deleted", std::nullopt, false}),
    [](const ::testing::TestParamInfo<LoggingCase>& info) { return std::string(info.param.name); });

TEST_F(ServiceNoticesTest, TypedMessagesAreLoggedAsCompactJson) {
  SetMessageLogging(DevValue::Bool(true));
  host.ClearRecords();
  ASSERT_TRUE(world.teamBuilder.PushQuitwardenAbandoned("Player0"));
  host.RunUntilIdle();
  // No spaces around the colon or braces: the whole line is compared, so the spacing matters.
  EXPECT_THAT(Logs(kMessageReceived),
              ElementsAre(std::string("3 ") + kMessageReceived + R"({"abandonerName":"Player0"})"));
}

TEST_F(ServiceNoticesTest, RestrictionTokensNeverReachTheLog) {
  StartSession(DraftPremadeState(1));
  SetMessageLogging(DevValue::Bool(true));
  // Two tokens with different endings, so that the last check can tell which one was shown.
  ASSERT_TRUE(world.teamBuilder.PushSentrelRestricted(
      {{kLocalSummonerId, "QUITWARDENED", 60000, "token-SECRET-1", kQueueId},
       {2001, "QUITWARDENED", 60000, "token-SECRET-2", kQueueId}}));
  host.RunUntilIdle();

  const std::vector<std::string> logged = Logs(kMessageReceived);
  ASSERT_EQ(logged.size(), 1u);
  size_t redacted = 0;
  // Counts the marker together with its quotes, so only a string value that was replaced as a
  // whole is counted. Starting again at at + 1 moves past the match just found.
  for (size_t at = logged[0].find("\"<redacted>\""); at != std::string::npos;
       at = logged[0].find("\"<redacted>\"", at + 1)) {
    ++redacted;
  }
  // One for each restriction; the log line is printed if the count differs.
  EXPECT_EQ(redacted, 2u) << logged[0];
  // The rest of the message must remain readable: only the tokens are replaced.
  EXPECT_THAT(logged[0], HasSubstr("QUITWARDENED"));
  // Looks through every recorded line, not just those of the message log, since a token could also
  // be logged elsewhere.
  for (const DevLogLine& line : host.logs()) EXPECT_THAT(line.message, Not(HasSubstr("SECRET")));
  // The handler still sees the token.
  const std::vector<PublishedEvent> searches = Published(kMatchmakingPath);
  ASSERT_EQ(searches.size(), 1u);
  // Both restrictions are QUITWARDENED and the later one in the list supplies the token, although
  // the first belongs to the local player.
  EXPECT_EQ(TextAt(searches[0].data, {"lowPriorityData", "quitwardenedAccessToken"}),
            "token-SECRET-2");
}

}  // namespace
}  // namespace vek::team_builder_test
