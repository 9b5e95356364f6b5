// The matchmaking and ready-check routes as the client sees them, against the simulated
// team-builder service: reading the matchmaking resource, starting and leaving a search,
// abandoning the low-priority queue, accepting and declining the ready check; every error reply
// and precondition with its message, the restriction reply, and bodies the routes refuse. The
// service here does not push the states its replies carry, so what the routes show of a reply
// they applied themselves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/team_builder_records.h"
#include "tests/integration/team_builder_fixture.h"

namespace vek::team_builder_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

// The tests send a route with a JSON body through Call and then compare the response with what the
// service was called with and what was published for the matchmaking resource. The Enter helpers
// build on one another, from lobby to search to ready check, and clear the records at the end, so
// a test sees what its own step caused. Failures are scripted with FailNext before the call they
// are meant for. A rejected call must leave the phase as it was, which is why several tests loop
// over faults without setting the session up again.
constexpr char kCreateLobby[] = "POST /vek-lobby-team-builder/v1/lobby";
constexpr char kGetMatchmaking[] = "GET /vek-lobby-team-builder/v1/matchmaking";
constexpr char kStartSearch[] = "POST /vek-lobby-team-builder/v1/matchmaking/search";
constexpr char kLeaveSearch[] = "DELETE /vek-lobby-team-builder/v1/matchmaking/search";
constexpr char kAbandon[] =
    "POST /vek-lobby-team-builder/v1/matchmaking/low-priority-queue/abandon";
constexpr char kAccept[] = "POST /vek-lobby-team-builder/v1/ready-check/accept";
constexpr char kDecline[] = "POST /vek-lobby-team-builder/v1/ready-check/decline";
// One text covers both ways of being outside the premade phase: no session at all, and a search
// that is already running.
constexpr char kPremadeStateText[] =
    "Lobby needs to be in premade state before entering matchmaking";

// The restriction test puts this summoner id into both restrictions and expects it back, once,
// among the penalized ids.
constexpr uint64_t kLocalId = 1001;

DevTeamBuilderWorldOptions WithoutPushedReplies() {
  DevTeamBuilderWorldOptions options;
  options.service.pushRepliedStates = false;
  options.service.matchFoundSeconds = -1.0;  // a match only when the test finds one
  return options;
}

// The state as the service last sent it, moved on to MATCHMAKING with an estimate.
DevTbdGameState Searching(DevTbdGameState state, int32_t counter, int64_t estimateMillis) {
  // The caller picks the counter so that two states can be ordered: lobby.counter + 2 is newer
  // than lobby.counter + 1.
  state.counter = counter;
  state.phaseName = "MATCHMAKING";
  // The estimate is in milliseconds here, while the resource shows seconds: 30000 becomes an
  // estimatedQueueTime of 30.0.
  state.matchmakingState = DevTbdMatchmakingState{estimateMillis, 0, ""};
  return state;
}

// Fixture whose helpers bring the session to a given phase. They return void because the ASSERT
// macros need that. A failed ASSERT leaves the helper but not the test that called it, so later
// failures in the same test may only be consequences.
class MatchmakingRoutesTest : public TeamBuilderTest {
 protected:
  MatchmakingRoutesTest() : TeamBuilderTest(WithoutPushedReplies()) {}

  void EnterLobby() {
    ASSERT_EQ(Call(kCreateLobby, R"({"queueId": 420})").error, std::nullopt);
    // Drops the calls and events of the setup. Without this the tests that expect no new calls
    // would find the lobby creation.
    ForgetRecords();
  }
  void EnterSearch() {
    EnterLobby();
    // The body is a JSON text of length zero, not a missing body; a start without any body is
    // refused.
    ASSERT_EQ(Call(kStartSearch, R"("")").error, std::nullopt);
    ForgetRecords();
  }
  void EnterReadyCheck() {
    EnterSearch();
    // The options turn off matches that come by themselves, so the ready check begins at this
    // point and at no other.
    ASSERT_TRUE(world.teamBuilder.FindMatch());
    // Lets the host work off what the match set in motion, so that the plugin knows of the ready
    // check before the test goes on.
    host.RunUntilIdle();
    ForgetRecords();
  }

  // Reads the resource back through its route, so comparing it with a reply shows that the reply
  // was also stored. Error and status are dropped; a test that cares about them calls the route
  // itself.
  DevValue Matchmaking() { return Call(kGetMatchmaking).result; }
  std::string SearchState() { return Member(Matchmaking(), "searchState").AsString(); }
};

// No Enter helper runs here: the route answers with defaults rather than an error when there is no
// session, with -1 as the queue id.
TEST_F(MatchmakingRoutesTest, ReadsTheDefaultResourceBeforeAnySession) {
  const DevResponse matchmaking = Call(kGetMatchmaking);
  ASSERT_EQ(matchmaking.error, std::nullopt);
  EXPECT_EQ(Member(matchmaking.result, "queueId").AsSigned(), -1);
  EXPECT_EQ(Member(matchmaking.result, "searchState").AsString(), "Invalid");
  EXPECT_EQ(Member(Member(matchmaking.result, "readyCheck"), "playerResponse").AsString(), "None");
  EXPECT_EQ(Member(Member(matchmaking.result, "dodgeData"), "state").AsString(), "Invalid");
}

TEST_F(MatchmakingRoutesTest, StartsASearchWithTheToken) {
  EnterLobby();
  const DevResponse started = Call(kStartSearch, R"("token-1")");
  ASSERT_EQ(started.error, std::nullopt);
  // Success carries status 0, but so does input refused before the handler, so the status alone
  // does not tell them apart and the error is checked first.
  EXPECT_EQ(started.status, 0u);
  EXPECT_EQ(Member(started.result, "searchState").AsString(), "Searching");
  EXPECT_EQ(Member(started.result, "isCurrentlyInQueue"), DevValue::Bool(true));
  EXPECT_EQ(Member(started.result, "queueId").AsSigned(), 420);
  EXPECT_FLOAT_EQ(Member(started.result, "estimatedQueueTime").AsFloat(), 90.0);
  // The payload is compared as text, so the key name, the spacing and the number of calls all have
  // to match.
  EXPECT_THAT(NewPayloads("startMatchmakingV1"), ElementsAre(R"({"accessTokenStr":"token-1"})"));
  EXPECT_EQ(Matchmaking(), started.result);
  // Stops the test here when nothing was published, because back() on an empty vector is
  // undefined.
  ASSERT_FALSE(Published(kMatchmakingPath).empty());
  EXPECT_EQ(Published(kMatchmakingPath).back().data, started.result);
}

// The key stays in the payload with an empty value instead of being left out.
TEST_F(MatchmakingRoutesTest, AnEmptyTokenIsSentAsAnEmptyText) {
  EnterLobby();
  ASSERT_EQ(Call(kStartSearch, R"("")").error, std::nullopt);
  EXPECT_THAT(NewPayloads("startMatchmakingV1"), ElementsAre(R"({"accessTokenStr":""})"));
}

TEST_F(MatchmakingRoutesTest, StartNeedsThePremadePhase) {
  // This has to come before EnterSearch, while there is still no session.
  const DevResponse withoutSession = Call(kStartSearch, R"("t")");
  EXPECT_THAT(withoutSession.error, Optional(std::string(kPremadeStateText)));
  EXPECT_EQ(withoutSession.status, 500u);

  EnterSearch();
  const DevResponse whileSearching = Call(kStartSearch, R"("t")");
  EXPECT_THAT(whileSearching.error, Optional(std::string(kPremadeStateText)));
  EXPECT_EQ(whileSearching.status, 500u);
  // EnterSearch cleared the records, so this speaks for the second start: it was turned down
  // without asking the service.
  EXPECT_THAT(NewCalls(), IsEmpty());
}

TEST_F(MatchmakingRoutesTest, StartErrors) {
  EnterLobby();
  struct Case {
    DevTeamBuilderFault fault;
    const char* error;
  };
  // The error text depends on the kind of fault. An error's own message follows the prefix
  // directly, while a bad status is spelled out with method name and status. The last case has
  // status OK but answers under the method name callFailedV1, so an OK status alone does not make
  // a start succeed.
  const Case cases[] = {
      {DevTeamBuilderFault::Error("queue closed"),
       "Error starting team builder matchmaking: queue closed"},
      {DevTeamBuilderFault::Status("SERVICE UNAVAILABLE"),
       "Error starting team builder matchmaking: methodName=startMatchmakingV1, status=SERVICE "
       "UNAVAILABLE"},
      {DevTeamBuilderFault::Status("SERVICE UNKNOWN"),
       "Error starting team builder matchmaking: methodName=startMatchmakingV1, status=SERVICE "
       "UNKNOWN"},
      {DevTeamBuilderFault::CallFailed(),
       "Error starting team builder matchmaking: methodName=callFailedV1, status=OK"},
  };
  for (const Case& c : cases) {
    // The script applies to the next call of this method, so it is set again for each case.
    world.teamBuilder.FailNext("startMatchmakingV1", c.fault);
    const DevResponse response = Call(kStartSearch, R"("t")");
    EXPECT_THAT(response.error, Optional(std::string(c.error)));
    EXPECT_EQ(response.status, 500u) << c.error;
  }
  // The lobby is still in its premade phase after four failures. Had one of them begun a search,
  // the next case would have met the premade message instead of its own.
  EXPECT_EQ(SearchState(), "Invalid");
}

TEST_F(MatchmakingRoutesTest, ARestrictionReplyIsPublishedAndAnswered) {
  EnterLobby();
  // Two restrictions of the same summoner take different ways through the plugin. QUITWARDENED
  // fills lowPriorityData, where 120000 ms become a penaltyTime of 120.0 and the token is kept.
  // QUEUE_DODGER becomes an entry of errors, where 60000 ms become 60.0.
  world.teamBuilder.FailNext(
      "startMatchmakingV1",
      DevTeamBuilderFault::SentrelRestricted({{kLocalId, "QUITWARDENED", 120000, "lpq-token", 420},
                                              {kLocalId, "QUEUE_DODGER", 60000, "", 420}}));
  const DevResponse started = Call(kStartSearch, R"("t")");
  // A restriction is not a failed call: the route answers with the resource, and the client finds
  // the reason inside it.
  ASSERT_EQ(started.error, std::nullopt);

  const std::vector<PublishedEvent> published = Published(kMatchmakingPath);
  // Both restrictions arrive in a single update, so a subscriber does not see one without the
  // other.
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].eventType, "Update");
  EXPECT_EQ(published[0].data, started.result);

  const DevValue& lowPriority = Member(started.result, "lowPriorityData");
  EXPECT_THAT(Member(lowPriority, "penalizedSummonerIds").AsArray(),
              ElementsAre(DevValue::Unsigned(kLocalId)));
  EXPECT_EQ(Member(lowPriority, "penaltyTime").AsFloat(), 120.0);
  EXPECT_EQ(Member(lowPriority, "quitwardenedAccessToken").AsString(), "lpq-token");
  const DevValue& errors = Member(started.result, "errors");
  // One entry, not two: the low-priority restriction is not repeated among the errors.
  ASSERT_EQ(errors.AsArray().size(), 1u);
  EXPECT_EQ(Member(errors.AsArray()[0], "errorType").AsString(), "QUEUE_DODGER");
  EXPECT_EQ(Member(errors.AsArray()[0], "penaltyTimeRemaining").AsFloat(), 60.0);
  EXPECT_EQ(Matchmaking(), started.result);
}

TEST_F(MatchmakingRoutesTest, StartAnswersAStatePushedDuringItsWait) {
  EnterLobby();
  // The state is copied before the start, so both later states are built from the same counter.
  const DevTbdGameState lobby = world.teamBuilder.State();
  const DevTbdGameState replied = Searching(lobby, lobby.counter + 1, 90000);
  const DevTbdGameState pushed = Searching(lobby, lobby.counter + 2, 30000);
  // With a lobby counter of n, the push carries n + 2 and 30 seconds, and the reply that follows
  // carries n + 1 and 90 seconds. The older reply must not replace the newer push, so the route
  // has to answer 30.0.
  PushThenReply("startMatchmakingV1", pushed, replied);
  const DevResponse started = Call(kStartSearch, R"("t")");
  ASSERT_EQ(started.error, std::nullopt);
  EXPECT_FLOAT_EQ(Member(started.result, "estimatedQueueTime").AsFloat(), 30.0);
}

TEST_F(MatchmakingRoutesTest, LeavesTheSearch) {
  EnterSearch();
  const DevResponse left = Call(kLeaveSearch);
  ASSERT_EQ(left.error, std::nullopt);
  EXPECT_TRUE(left.result.IsNil());
  // Leaving sends one call with an empty payload, not an empty JSON object.
  EXPECT_THAT(NewPayloads("leaveMatchmakingV1"), ElementsAre(""));
  // A search that was left reads "Canceled", which differs from the "Invalid" of a lobby that
  // never searched.
  EXPECT_EQ(SearchState(), "Canceled");
  ASSERT_FALSE(Published(kMatchmakingPath).empty());
  EXPECT_EQ(Member(Published(kMatchmakingPath).back().data, "searchState").AsString(), "Canceled");
}

TEST_F(MatchmakingRoutesTest, LeaveErrors) {
  EnterSearch();
  struct Case {
    DevTeamBuilderFault fault;
    const char* error;
  };
  // These are the same four kinds of fault as for the start, with the prefix and method name of
  // leaving.
  const Case cases[] = {
      {DevTeamBuilderFault::Error("lost"), "Failed to leave team builder matchmaking: lost"},
      {DevTeamBuilderFault::Status("SERVICE UNAVAILABLE"),
       "Failed to leave team builder matchmaking: methodName=leaveMatchmakingV1, status=SERVICE "
       "UNAVAILABLE"},
      {DevTeamBuilderFault::Status("SERVICE UNKNOWN"),
       "Failed to leave team builder matchmaking: methodName=leaveMatchmakingV1, status=SERVICE "
       "UNKNOWN"},
      {DevTeamBuilderFault::CallFailed(),
       "Failed to leave team builder matchmaking: methodName=callFailedV1, status=OK"},
  };
  for (const Case& c : cases) {
    world.teamBuilder.FailNext("leaveMatchmakingV1", c.fault);
    const DevResponse response = Call(kLeaveSearch);
    EXPECT_THAT(response.error, Optional(std::string(c.error)));
    EXPECT_EQ(response.status, 500u) << c.error;
  }
  // The search goes on after a failed leave, which is also what lets the next case try to leave it
  // again.
  EXPECT_EQ(SearchState(), "Searching");
}

TEST_F(MatchmakingRoutesTest, LeaveWithAnotherStatusIgnoresTheReply) {
  EnterSearch();
  // A reply that would cancel the search, but not with status "OK" exactly.
  DevTbdGameState backInLobby = world.teamBuilder.State();
  backInLobby.counter += 1;
  backInLobby.phaseName = "DRAFT_PREMADE";
  backInLobby.matchmakingState.reset();
  for (const char* status : {"Error: INVALID_CONTEXT", "ok", "OK "}) {
    host.ClearRecords();
    world.teamBuilder.FailNext(
        "leaveMatchmakingV1",
        DevTeamBuilderFault::Reply(status, "tbdGameDtoV1", DevTbdGameStateJson(backInLobby)));
    const DevResponse left = Call(kLeaveSearch);
    EXPECT_EQ(left.error, std::nullopt) << status;
    EXPECT_THAT(Logs("Ignoring TB dto"),
                ElementsAre(std::string("0 Ignoring TB dto because of leaveMatchmakingV1 "
                                        "response: ") +
                            status));
    EXPECT_THAT(PublishedLines(), IsEmpty()) << status;
    EXPECT_EQ(SearchState(), "Searching") << status;
  }
}

TEST_F(MatchmakingRoutesTest, AbandonsTheLowPriorityQueueWithoutUsingTheReply) {
  EnterSearch();
  DevTbdGameState backInLobby = world.teamBuilder.State();
  backInLobby.counter += 1;
  backInLobby.phaseName = "DRAFT_PREMADE";
  backInLobby.matchmakingState.reset();
  world.teamBuilder.FailNext(
      "abandonQuitwardenLowPriorityQueueV1",
      DevTeamBuilderFault::Reply("OK", "tbdGameDtoV1", DevTbdGameStateJson(backInLobby)));
  const DevResponse abandoned = Call(kAbandon, R"("lpq-token")");
  ASSERT_EQ(abandoned.error, std::nullopt);
  EXPECT_TRUE(abandoned.result.IsNil());
  EXPECT_THAT(NewPayloads("abandonQuitwardenLowPriorityQueueV1"),
              ElementsAre(R"({"accessTokenStr":"lpq-token"})"));
  EXPECT_THAT(PublishedLines(), IsEmpty());
  EXPECT_EQ(SearchState(), "Searching");

  // Without the script the service pushes its notice and state, which the resource follows.
  ASSERT_EQ(Call(kAbandon, R"("lpq-token")").error, std::nullopt);
  EXPECT_FALSE(Published(kMatchmakingPath).empty());
}

// There is no session here. The service's faults still come back, so the route has no phase check
// in front of its call.
TEST_F(MatchmakingRoutesTest, AbandonErrors) {
  struct Case {
    DevTeamBuilderFault fault;
    const char* error;
  };
  const Case cases[] = {
      {DevTeamBuilderFault::Error("nope"), "Failed to leave team builder low priority queue: nope"},
      {DevTeamBuilderFault::Status("SERVICE UNAVAILABLE"),
       "Failed to leave team builder low priority queue: "
       "methodName=abandonQuitwardenLowPriorityQueueV1, status=SERVICE UNAVAILABLE"},
      {DevTeamBuilderFault::Status("SERVICE UNKNOWN"),
       "Failed to leave team builder low priority queue: "
       "methodName=abandonQuitwardenLowPriorityQueueV1, status=SERVICE UNKNOWN"},
      {DevTeamBuilderFault::CallFailed(),
       "Failed to leave team builder low priority queue: methodName=callFailedV1, status=OK"},
  };
  for (const Case& c : cases) {
    world.teamBuilder.FailNext("abandonQuitwardenLowPriorityQueueV1", c.fault);
    const DevResponse response = Call(kAbandon, R"("t")");
    EXPECT_THAT(response.error, Optional(std::string(c.error)));
    EXPECT_EQ(response.status, 500u) << c.error;
  }
}

TEST_F(MatchmakingRoutesTest, AcceptsAndDeclinesTheReadyCheck) {
  EnterReadyCheck();
  ASSERT_EQ(Member(Member(Matchmaking(), "readyCheck"), "state").AsString(), "InProgress");
  const DevResponse accepted = Call(kAccept);
  ASSERT_EQ(accepted.error, std::nullopt);
  EXPECT_TRUE(accepted.result.IsNil());
  EXPECT_THAT(NewPayloads("indicateAfkReadinessV1"), ElementsAre(R"({"afkReady":true})"));

  ForgetRecords();
  // Declining sends the premade back to its lobby; the reply's state says so.
  const DevResponse declined = Call(kDecline);
  ASSERT_EQ(declined.error, std::nullopt);
  EXPECT_THAT(NewPayloads("indicateAfkReadinessV1"), ElementsAre(R"({"afkReady":false})"));
  EXPECT_EQ(
      Member(Call("GET /vek-lobby-team-builder/v1/lobby/countdown").result, "phaseName").AsString(),
      "DRAFT_PREMADE");
}

TEST_F(MatchmakingRoutesTest, ReadyCheckAnswersNeedTheReadyCheckPhase) {
  struct Case {
    const char* route;
    const char* error;
  };
  const Case withoutSession[] = {
      {kAccept,
       "Cannot accept team builder AFK check because the current phase is: Not in a phase"},
      {kDecline,
       "Cannot decline team builder AFK check because the current phase is: Not in a phase"},
  };
  for (const Case& c : withoutSession) {
    const DevResponse response = Call(c.route);
    EXPECT_THAT(response.error, Optional(std::string(c.error)));
    EXPECT_EQ(response.status, 500u) << c.error;
  }

  EnterLobby();
  const Case inLobby[] = {
      {kAccept, "Cannot accept team builder AFK check because the current phase is: DRAFT_PREMADE"},
      {kDecline,
       "Cannot decline team builder AFK check because the current phase is: DRAFT_PREMADE"},
  };
  for (const Case& c : inLobby) {
    const DevResponse response = Call(c.route);
    EXPECT_THAT(response.error, Optional(std::string(c.error)));
    EXPECT_EQ(response.status, 500u) << c.error;
  }
  EXPECT_THAT(NewCalls(), IsEmpty());
}

TEST_F(MatchmakingRoutesTest, ReadyCheckAnswerErrors) {
  EnterReadyCheck();
  struct Case {
    DevTeamBuilderFault fault;
    const char* error;
  };
  const Case cases[] = {
      {DevTeamBuilderFault::Error("late"),
       "Failed to indicate team builder ready check readiness: late"},
      {DevTeamBuilderFault::Status("SERVICE UNAVAILABLE"),
       "Failed to indicate team builder ready check readiness: methodName=indicateAfkReadinessV1, "
       "status=SERVICE UNAVAILABLE"},
      {DevTeamBuilderFault::Status("SERVICE UNKNOWN"),
       "Failed to indicate team builder ready check readiness: methodName=indicateAfkReadinessV1, "
       "status=SERVICE UNKNOWN"},
      {DevTeamBuilderFault::CallFailed(),
       "Failed to indicate team builder ready check readiness: methodName=callFailedV1, "
       "status=OK"},
  };
  // Both routes report through the same service method and share its error texts, so four faults
  // and two routes give eight calls.
  for (const char* route : {kAccept, kDecline}) {
    for (const Case& c : cases) {
      world.teamBuilder.FailNext("indicateAfkReadinessV1", c.fault);
      const DevResponse response = Call(route);
      EXPECT_THAT(response.error, Optional(std::string(c.error))) << route;
      EXPECT_EQ(response.status, 500u) << route << " " << c.error;
    }
  }
  // None of the failures ended the ready check. If one had, the calls after it would have failed
  // on the phase instead.
  EXPECT_EQ(Member(Member(Matchmaking(), "readyCheck"), "state").AsString(), "InProgress");
}

TEST_F(MatchmakingRoutesTest, BadInputIsRefusedAndChangesNothing) {
  EnterLobby();
  const DevValue before = Matchmaking();
  // Clears the records after the read above, so the final checks cover the refused calls alone.
  ForgetRecords();
  // The brackets balance, 1200 arrays inside one another, so it is not a syntax error that gets
  // this body refused.
  const std::string deep = std::string(1200, '[') + std::string(1200, ']');
  // The cases are a missing body, bodies of the wrong type, deep nesting, a surplus named
  // argument, and arguments for routes that take none.
  const EndpointCall cases[] = {
      EndpointCall(plugin, kStartSearch),
      EndpointCall(plugin, kStartSearch).Json("{}"),
      EndpointCall(plugin, kStartSearch).Json("[1]"),
      EndpointCall(plugin, kStartSearch).Json(deep),
      EndpointCall(plugin, kStartSearch).Json(R"("t")").Argument("extra", DevValue::Signed(1)),
      EndpointCall(plugin, kAbandon).Json(R"({"token": "t"})"),
      EndpointCall(plugin, kAbandon).Json(deep),
      EndpointCall(plugin, kAccept).Argument(DevValue::Bool(true)),
      EndpointCall(plugin, kLeaveSearch).Argument("quitwardenToken", DevValue::String("t")),
  };
  for (const EndpointCall& c : cases) {
    const DevResponse response = c.Send();
    // Runs work a call might have left behind, so that it would show up in the records checked
    // below.
    host.RunUntilIdle();
    EXPECT_TRUE(response.error.has_value()) << c.request().Describe();
    // Status 0 sets these refusals apart from errors of the route itself, which carry 500.
    EXPECT_EQ(response.status, 0u) << c.request().Describe();
  }
  EXPECT_THAT(NewCalls(), IsEmpty());
  EXPECT_THAT(PublishedLines(), IsEmpty());
  EXPECT_EQ(Matchmaking(), before);
}

}  // namespace
}  // namespace vek::team_builder_test
