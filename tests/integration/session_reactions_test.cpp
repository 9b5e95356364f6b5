// How the team builder follows the other plugins' sessions, seen through the development host:
// a login reconnect fetches the latest game state once, with its retries on the virtual clock;
// a logout forgets the local player; a game launch ends the team-builder session. The fetch
// waits for the service, and states pushed meanwhile are compared with its answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/integration/team_builder_fixture.h"
#include "tests/integration/team_builder_states.h"

namespace vek::team_builder_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kFetchMethod[] = "retrieveLatestTbdGameDtoV1";
// Only the fixed start of the message. The logged line goes on with the error text, and Logs()
// also finds lines by a part of them.
constexpr char kFetchFailed[] = "Failed to get latest TB dto";
constexpr char kFetched[] = "Successfully retrieved latest TB dto on reconnect.";
// Compared whole with the label of the pending work. If the two drift apart, RetryPending() is
// always false and the checks that expect no retry pass without testing anything.
constexpr char kRetryTimer[] = "timer vek-lobby-team-builder.retrieve-latest-tbd-game-dto";
constexpr char kClearingOnLaunch[] = "Clearing TB dto info on game launch.";

// The answer for a fetch that a test holds open with NoAnswer() and then answers by hand through
// world.login.
DevServiceReply GameStateReply(const DevTbdGameState& state) {
  DevServiceReply reply;
  reply.status = "OK";
  reply.methodName = "tbdGameDtoV1";
  reply.payload = DevTbdGameStateJson(state);
  return reply;
}

// The same answer, arranged before the fetch is made. Although it goes through the fault
// interface, it is a successful reply.
DevTeamBuilderFault FetchAnswer(const DevTbdGameState& state) {
  return DevTeamBuilderFault::Reply("OK", "tbdGameDtoV1", DevTbdGameStateJson(state));
}

class SessionReactionsTest : public TeamBuilderTest {
 protected:
  // Pushes the state twice with a rising counter, so the default session is stored at counter 2.
  // Later states in a test need higher counters, or they count as out of date. The records are
  // cleared last, so that a test's checks start from its own steps.
  void StartSession(DevTbdGameState state = DraftPremadeState(1)) {
    PushState(state);
    ++state.counter;
    PushState(state);
    host.ClearRecords();
  }

  // The queue is drained after each half, so that the lost connection has been handled before the
  // new one arrives.
  void Reconnect() {
    world.Disconnect();
    host.RunUntilIdle();
    world.Reconnect();
    host.RunUntilIdle();
  }

  size_t Fetches() const { return CountServiceCalls(kFetchMethod); }

  bool RetryPending() const {
    for (const DevPendingWork& work : host.PendingWork()) {
      if (work.label == kRetryTimer) return true;
    }
    return false;
  }

  // Read through the plugin's own route, so the counter tells which of several competing states
  // the plugin kept.
  std::string StoredCounter() {
    return TextAt(Call("GET /vek-lobby-team-builder/v1/lobby/countdown").result, {"counter"});
  }
};

// --- Login.

TEST_F(SessionReactionsTest, AReconnectFetchesTheLatestStateOnce) {
  StartSession();
  // Counter 5 is newer than the stored 2, so the fetched state must replace it. The answer stays
  // in place for any further fetch, which would then show in the count and as a second log line.
  world.teamBuilder.FailAlways(kFetchMethod, FetchAnswer(DraftPremadeState(5, "premade-1", 3)));
  Reconnect();
  world.Reconnect();  // connected again: no reconnect
  host.RunUntilIdle();

  EXPECT_EQ(Fetches(), 1u);
  EXPECT_THAT(world.teamBuilder.Payloads(kFetchMethod), ElementsAre(""));
  EXPECT_THAT(Logs(kFetched), ElementsAre(std::string("3 ") + kFetched));
  EXPECT_EQ(StoredCounter(), "5");
}

TEST_F(SessionReactionsTest, AReconnectWithoutSessionFetchesNothing) {
  Reconnect();
  EXPECT_EQ(Fetches(), 0u);
}

// The same step back from champion select to the premade is read in two ways: when a reconnect's
// fetch brings it, the local player 1001 dodged; when the service pushes it, a stranger did. The
// counters rise from 2 through 6, so that no state is dropped as old.
TEST_F(SessionReactionsTest, TheFetchedStateAfterAChampionSelectTellsTheLocalPlayerDodged) {
  StartSession(DraftPremadeState(1, "premade-1", 5));
  PushState(PhaseState(3, "CHAMPION_SELECT"));
  world.teamBuilder.FailNext(kFetchMethod, FetchAnswer(DraftPremadeState(4, "premade-1", 5)));
  Reconnect();
  DevValue search = Call("GET /vek-lobby-team-builder/v1/matchmaking").result;
  EXPECT_EQ(TextAt(search, {"dodgeData", "state"}), "PartyDodged");
  EXPECT_EQ(TextAt(search, {"dodgeData", "dodgerId"}), "1001");

  // The same step pushed by the service is a stranger's dodge.
  PushState(PhaseState(5, "CHAMPION_SELECT"));
  PushState(DraftPremadeState(6, "premade-1", 5));
  search = Call("GET /vek-lobby-team-builder/v1/matchmaking").result;
  EXPECT_EQ(TextAt(search, {"dodgeData", "state"}), "StrangerDodged");
}

TEST_F(SessionReactionsTest, TheLocalPlayerIsKeptWhileKnownAndForgottenOnLogout) {
  StartSession(DraftPremadeState(1, "premade-1", 5));
  PushState(PhaseState(3, "CHAMPION_SELECT"));
  // Another summoner in a session that stays known does not replace the local player.
  DevLoginSession other;
  // Only the summoner changes, with no logout in between. The dodge after the reconnect must still
  // name 1001, not 1003.
  other.summonerId = 1003;
  other.connected = false;
  world.SetLoginSession(other);
  host.RunUntilIdle();
  // Has to be arranged before the connection returns, because the fetch starts while that event is
  // delivered.
  world.teamBuilder.FailNext(kFetchMethod, FetchAnswer(DraftPremadeState(4, "premade-1", 5)));
  world.Reconnect();
  host.RunUntilIdle();
  EXPECT_EQ(
      TextAt(Call("GET /vek-lobby-team-builder/v1/matchmaking").result, {"dodgeData", "dodgerId"}),
      "1001");

  // A logout forgets the local player; a login still in progress names none, and its
  // connection counts as a reconnect.
  PushState(PhaseState(5, "CHAMPION_SELECT"));
  world.LogOut();
  host.RunUntilIdle();
  DevLoginSession next;
  // Until the state is SUCCEEDED, summoner 1002 is not taken as the local player, so the dodge
  // found by this fetch has dodger 0.
  next.state = "IN_PROGRESS";
  next.summonerId = 1002;
  world.teamBuilder.FailNext(kFetchMethod, FetchAnswer(DraftPremadeState(6, "premade-1", 5)));
  world.SetLoginSession(next);
  host.RunUntilIdle();
  EXPECT_EQ(Fetches(), 2u);
  EXPECT_EQ(
      TextAt(Call("GET /vek-lobby-team-builder/v1/matchmaking").result, {"dodgeData", "dodgerId"}),
      "0");

  // The first login that succeeds names the local player.
  PushState(PhaseState(7, "CHAMPION_SELECT"));
  next.state = "SUCCEEDED";
  world.SetLoginSession(next);
  host.RunUntilIdle();
  world.teamBuilder.FailNext(kFetchMethod, FetchAnswer(DraftPremadeState(8, "premade-1", 5)));
  Reconnect();
  // One fetch for each connection: the first reconnect, the login in progress and this reconnect.
  // The change to SUCCEEDED in between added none.
  EXPECT_EQ(Fetches(), 3u);
  EXPECT_EQ(
      TextAt(Call("GET /vek-lobby-team-builder/v1/matchmaking").result, {"dodgeData", "dodgerId"}),
      "1002");
}

// --- Retries of the fetch.

TEST_F(SessionReactionsTest, AFailedFetchIsRetriedOnceAfterThreeSeconds) {
  StartSession();
  // Fails the retry as well, which shows that an ordinary error gets one retry and no more.
  world.teamBuilder.FailAlways(kFetchMethod, DevTeamBuilderFault::Error("service is down"));
  Reconnect();
  EXPECT_EQ(Fetches(), 1u);
  EXPECT_THAT(Logs(kFetchFailed), ElementsAre("1 Failed to get latest TB dto: service is down"));

  // Brackets the 3 s delay: nothing at 2.9 s, the second fetch by 3.1 s.
  host.AdvanceClock(2.9);
  EXPECT_EQ(Fetches(), 1u);
  host.AdvanceClock(0.2);
  EXPECT_EQ(Fetches(), 2u);
  EXPECT_EQ(Logs(kFetchFailed).size(), 2u);
  EXPECT_FALSE(RetryPending());
  host.AdvanceClock(30.0);
  EXPECT_EQ(Fetches(), 2u);

  // A new reconnect brings a new budget.
  Reconnect();
  host.AdvanceClock(30.0);
  // Two fetches from the first reconnect and two from this one, its first try and its single
  // retry.
  EXPECT_EQ(Fetches(), 4u);
}

TEST_F(SessionReactionsTest, ATemporaryErrorIsRetriedEveryThreeSecondsUntilTheSessionEnds) {
  StartSession();
  // The marker inside the error text selects the other policy: retries without the limit of one,
  // and no failure logged for them.
  world.teamBuilder.FailAlways(kFetchMethod,
                               DevTeamBuilderFault::Error("busy: TEMPORARY_ERROR_CONSIDER_RETRY"));
  Reconnect();
  // Fetch n is made at 3 * (n - 1) seconds, so the fifth is checked at 12 s. The last advance
  // brings the clock to 15 s and makes a sixth.
  for (size_t fetches = 1; fetches <= 5; ++fetches) {
    EXPECT_EQ(Fetches(), fetches);
    EXPECT_TRUE(RetryPending());
    host.AdvanceClock(3.0);
  }
  EXPECT_THAT(Logs(kFetchFailed), IsEmpty());

  world.SetGameClientRunning(true);  // the session ends
  host.RunUntilIdle();
  // Taken after the launch has been handled. The following 30 s would hold ten more retries if the
  // session still counted.
  const size_t before = Fetches();
  host.AdvanceClock(30.0);
  EXPECT_EQ(Fetches(), before);
  EXPECT_FALSE(RetryPending());
}

// --- Waits of the fetch.

TEST_F(SessionReactionsTest, AStatePushedWhileTheFetchWaitsIsComparedWithItsAnswer) {
  StartSession();
  world.Disconnect();
  host.RunUntilIdle();
  // Keeps the fetch open, so that the test decides what happens before its answer.
  world.teamBuilder.FailNext(kFetchMethod, DevTeamBuilderFault::NoAnswer());
  OnNextServiceCall(kFetchMethod, [this](const DevServiceCall& call) {
    ASSERT_TRUE(world.teamBuilder.PushState(DraftPremadeState(10, "pushed-premade", 5)));
    // The published countdown proves that the pushed state 10 was taken in during the wait. Only
    // then does the fetch answer with 9, which is older and must be dropped. The call is captured
    // by value because the reply may run after this callback has returned.
    RunWhen([this] { return !Published(kCountdownPath).empty(); },
            [this, call] { world.login.Reply(call, GameStateReply(DraftPremadeState(9))); });
  });
  world.Reconnect();
  host.RunUntilIdle();

  EXPECT_THAT(Logs(kFetched), ElementsAre(std::string("3 ") + kFetched));
  EXPECT_THAT(Logs("out-of-date"), ElementsAre("0 Received out-of-date TB dto."));
  EXPECT_EQ(StoredCounter(), "10");
}

TEST_F(SessionReactionsTest, TheRetriedFetchWaitsLikeTheFirst) {
  StartSession();
  // An ordinary error on the first fetch sets the retry timer; the second fault then holds the
  // retried fetch open.
  world.teamBuilder.FailNext(kFetchMethod, DevTeamBuilderFault::Error("service is down"));
  Reconnect();
  world.teamBuilder.FailNext(kFetchMethod, DevTeamBuilderFault::NoAnswer());
  // Work due with the retry timer runs after it, inside the retried fetch's wait.
  double due = -1.0;
  // The initial -1 makes the assertion below fail if no retry timer is pending, instead of posting
  // the work at a wrong time.
  for (const DevPendingWork& work : host.PendingWork()) {
    if (work.label == kRetryTimer) due = work.due;
  }
  ASSERT_GE(due, 0.0);
  host.Post(due - host.Now(), "test: during the retried fetch", [this] {
    const std::vector<DevServiceCall> calls = world.teamBuilder.Calls();
    // The failed first fetch and the retried one. The second is still waiting, and it is the one
    // answered below.
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_TRUE(world.teamBuilder.PushState(DraftPremadeState(10, "pushed-premade", 5)));
    RunWhen([this] { return !Published(kCountdownPath).empty(); },
            [this, call = calls.back()] {
              // Counter 11 beats the pushed 10, so here the late answer wins, and the lobby shows
              // its invitation id.
              world.login.Reply(call, GameStateReply(DraftPremadeState(11, "fetched", 1)));
            });
  });
  host.AdvanceClock(3.0);

  EXPECT_EQ(Fetches(), 2u);
  EXPECT_EQ(StoredCounter(), "11");
  EXPECT_EQ(TextAt(Call("GET /vek-lobby-team-builder/v1/lobby").result, {"invitationId"}),
            "fetched");
}

TEST_F(SessionReactionsTest, ASessionEndedWhileTheFetchWaitsStaysEnded) {
  StartSession();
  world.teamBuilder.FailNext(kFetchMethod, DevTeamBuilderFault::NoAnswer());
  world.Disconnect();
  host.RunUntilIdle();
  // The launch ends the session while the fetch is open. The reply waits for the clearing to be
  // logged, and its error is the temporary kind, which would be retried for as long as a session
  // exists.
  OnNextServiceCall(kFetchMethod, [this](const DevServiceCall& call) {
    world.SetGameClientRunning(true);
    RunWhen([this] { return !Logs(kClearingOnLaunch).empty(); },
            [this, call] {
              DevServiceReply failed;
              failed.error = "busy: TEMPORARY_ERROR_CONSIDER_RETRY";
              world.login.Reply(call, failed);
            });
  });
  world.Reconnect();
  host.RunUntilIdle();
  host.AdvanceClock(30.0);

  EXPECT_EQ(Fetches(), 1u);  // the retry found no session
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/lobby/countdown").status, 404u);
}

// --- Gameflow.

TEST_F(SessionReactionsTest, TheFirstLaunchSeenInAnUpdateEndsTheSession) {
  StartSession();
  // A Create does not record the running flag.
  world.resources.Delete(kDevGameflowSessionPath);
  host.RunUntilIdle();
  // With the session resource deleted, this write creates it anew, so the launch is not noticed
  // and the stored counter stays at 2.
  world.SetGameClientRunning(true);
  host.RunUntilIdle();
  EXPECT_THAT(Logs(kClearingOnLaunch), IsEmpty());
  EXPECT_EQ(StoredCounter(), "2");

  // The same value again, but now as an update. It is the first time the running flag is recorded,
  // so it counts as a launch.
  world.SetGameClientRunning(true);
  host.RunUntilIdle();
  EXPECT_THAT(Logs(kClearingOnLaunch), ElementsAre(std::string("0 ") + kClearingOnLaunch));
  EXPECT_THAT(LobbyAndMatchmakingLines(), ElementsAre(std::string("Delete ") + kLobbyPath,
                                                      std::string("Delete ") + kMatchmakingPath));
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/lobby").status, 404u);

  // Still running: a new session is not ended until the game launches again.
  PushState(DraftPremadeState(3));
  world.SetGameClientRunning(true);
  host.RunUntilIdle();
  EXPECT_EQ(Logs(kClearingOnLaunch).size(), 1u);
  // Only a change from not running to running is a launch, so the flag has to go down before the
  // second clearing can happen.
  world.SetGameClientRunning(false);
  host.RunUntilIdle();
  world.SetGameClientRunning(true);
  host.RunUntilIdle();
  EXPECT_EQ(Logs(kClearingOnLaunch).size(), 2u);
}

TEST_F(SessionReactionsTest, ALaunchWithoutSessionClearsNothing) {
  world.SetGameClientRunning(true);
  host.RunUntilIdle();
  EXPECT_THAT(Logs(kClearingOnLaunch), IsEmpty());
  // Without a session there is nothing to delete, so the launch must not publish any resource
  // event either.
  EXPECT_THAT(Published(), IsEmpty());
}

}  // namespace
}  // namespace vek::team_builder_test
