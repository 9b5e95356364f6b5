// The game-state pipeline as the client sees it through the development host: which pushed
// states are dropped, the matchmaking phase filled in before a ready check, the lobby, countdown
// and matchmaking resources published for each accepted state, and the session of a premade
// from its creation through matchmaking, the ready check and a removal.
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
using ::testing::IsEmpty;
using ::testing::Not;

// These constants are given to Logs() as search text. The lines it returns start with the log
// level, so an expected line for one of these notes is "0 " followed by the constant.
constexpr char kOutOfDate[] = "Received out-of-date TB dto.";
constexpr char kInvalid[] = "Received invalid TB dto.";
constexpr char kUsingLastPremade[] = "Using last known premade state for ready check.";
// Only a fragment of a longer message, which is enough to count its lines. The whole text, with
// both phases and both premade ids, is spelled out in
// TheFilledInSearchComesFirstAndIsLoggedWithBothStates.
constexpr char kMissedMatchmaking[] = "Missed MATCHMAKING phase";

class GameStatePipelineTest : public TeamBuilderTest {
 protected:
  // The default argument lets TEST_F create this fixture without arguments, while a derived
  // fixture such as PremadeSessionTest can pass a world set up its own way.
  explicit GameStatePipelineTest(DevTeamBuilderWorldOptions options = {})
      : TeamBuilderTest(std::move(options)) {}

  // A session whose lobby and matchmaking resource were published: the first state of a
  // session shows only its countdown and creates the matchmaking resource, the second one
  // sends both as updates. The records start empty afterwards.
  void StartSession(DevTbdGameState state) {
    PushState(state);
    // The state is taken by value, so the caller's counter does not move. The session ends up
    // storing the given counter plus one: StartSession(DraftPremadeState(1)) pushes 1 and 2 and
    // leaves 2 stored. Tests that go on with a newer state therefore start at 3 or above.
    ++state.counter;
    PushState(state);
    host.ClearRecords();
  }

  // Ends the session as a game launch does.
  void LaunchGame() {
    // The host runs until idle after each flip, so the start of the game client is handled before
    // its end is reported. Setting both values in a row would leave nothing in between for the
    // plugin to react to.
    world.SetGameClientRunning(true);
    host.RunUntilIdle();
    world.SetGameClientRunning(false);
    host.RunUntilIdle();
  }

  // Keeps only the result and drops the status, so a test that cares how the route answered has to
  // use Call() itself.
  DevValue Matchmaking() { return Call("GET /vek-lobby-team-builder/v1/matchmaking").result; }

  // Turns each recorded matchmaking event into its type and search state, such as "Update
  // Searching", in the order of publication. It covers only what was published since the records
  // were last cleared, so clear them right before the push under test.
  std::vector<std::string> MatchmakingSearchStates() const {
    std::vector<std::string> states;
    for (const PublishedEvent& event : Published(kMatchmakingPath)) {
      states.push_back(event.eventType + " " + TextAt(event.data, {"searchState"}));
    }
    return states;
  }
};

// --- Dropped states.

struct DropCase {
  const char* name;
  // Without a value the test pushes into an empty session, so the incoming state is the first one
  // the plugin sees.
  std::optional<int32_t> storedCounter;
  int32_t counter;
  int32_t queueId;
  const char* note;  // null: the state is accepted
};
// GoogleTest finds this overload through the namespace of the type and uses it to print the
// parameter of a failing case. Without it the output would be a dump of the struct's bytes.
void PrintTo(const DropCase& c, std::ostream* out) {
  *out << c.name;
}

class DropRulesTest : public GameStatePipelineTest,
                      public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropRulesTest, DropsStaleAndInvalidStatesWithTheirNote) {
  const DropCase& c = GetParam();
  // StartSession stores the counter it is given plus one, hence the minus one: for a stored
  // counter of 7 it pushes 6 and then 7.
  if (c.storedCounter.has_value()) StartSession(DraftPremadeState(*c.storedCounter - 1));
  // Three members make this lobby differ from the one stored above, so a state that wrongly got
  // through would have more than a countdown to publish.
  DevTbdGameState incoming = DraftPremadeState(c.counter, "premade-1", 3);
  incoming.queueId = c.queueId;
  PushState(incoming);

  const DevResponse countdown = Call("GET /vek-lobby-team-builder/v1/lobby/countdown");
  if (c.note == nullptr) {
    const std::vector<PublishedEvent> published = Published(kCountdownPath);
    // An ASSERT, since the next line reads the first element: after a failed EXPECT the test would
    // go on and index into an empty vector.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(TextAt(published[0].data, {"counter"}), std::to_string(c.counter));
    EXPECT_EQ(TextAt(countdown.result, {"counter"}), std::to_string(c.counter));
    EXPECT_THAT(Logs(kOutOfDate), IsEmpty());
    EXPECT_THAT(Logs(kInvalid), IsEmpty());
    return;
  }
  EXPECT_THAT(Published(), IsEmpty());
  // Counts every log line, not just the known notes, so the countdown request made above must not
  // log anything either. When nothing was stored, no StartSession has cleared the records, and the
  // count relies on them being empty when the test body begins.
  EXPECT_THAT(host.logs().size(), 1u) << "only the note";
  EXPECT_THAT(Logs(c.note), ElementsAre(std::string("0 ") + c.note));
  if (c.storedCounter.has_value()) {
    // The dropped state must not replace the stored one: after 5 arrives on top of 7, the route
    // still answers 7.
    EXPECT_EQ(TextAt(countdown.result, {"counter"}), std::to_string(*c.storedCounter));
  } else {
    // An invalid first state is not kept either, so the route has nothing to show.
    EXPECT_EQ(countdown.status, 404u);
  }
}

// Only a positive counter below the stored one is out of date: 5 after 7 is dropped, while 7, 8, 0
// and -3 after 7 all pass. A queue id of -1 makes a state invalid whatever its counter. The last
// case breaks both rules at once, 5 after 7 and queue -1, and must leave the out-of-date note
// alone, which fixes the order of the two checks.
INSTANTIATE_TEST_SUITE_P(
    Counters, DropRulesTest,
    ::testing::Values(DropCase{"LowerCounterIsOutOfDate", 7, 5, kQueueId, kOutOfDate},
                      DropCase{"EqualCounterIsAccepted", 7, 7, kQueueId, nullptr},
                      DropCase{"HigherCounterIsAccepted", 7, 8, kQueueId, nullptr},
                      DropCase{"CounterZeroAfterSevenIsAccepted", 7, 0, kQueueId, nullptr},
                      DropCase{"NegativeCounterIsNeverOutOfDate", 7, -3, kQueueId, nullptr},
                      DropCase{"QueueMinusOneIsInvalid", 7, 8, -1, kInvalid},
                      DropCase{"QueueMinusOneWithNothingStoredIsInvalid", std::nullopt, 3, -1,
                               kInvalid},
                      DropCase{"OutOfDateIsJudgedBeforeInvalid", 7, 5, -1, kOutOfDate}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(GameStatePipelineTest, StatesOfAQuitPremadeAreDroppedEvenWithNothingStored) {
  StartSession(DraftPremadeState(1, "premade-1"));
  // A status of 0 is how these tests see a request that succeeded; failures show codes such as
  // 404.
  EXPECT_EQ(Call("DELETE /vek-lobby-team-builder/v1/lobby").status, 0u);
  EXPECT_THAT(Logs("AddToAbandonedLobbyInvitationIds"),
              ElementsAre("3 AddToAbandonedLobbyInvitationIds: premade-1"));
  host.ClearRecords();

  // The counter 3 is above the 2 stored before the quit, and the quit has emptied the session
  // anyway. The remembered invitation id is thus the only reason left to call this state out of
  // date.
  PushState(DraftPremadeState(3, "premade-1"));
  EXPECT_THAT(Logs(kOutOfDate), ElementsAre(std::string("0 ") + kOutOfDate));
  EXPECT_THAT(Published(), IsEmpty());
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/lobby/countdown").status, 404u);

  // Another premade is welcome, and so is a state of the quit one that carries no counter.
  PushState(DraftPremadeState(4, "premade-2"));
  EXPECT_EQ(TextAt(Call("GET /vek-lobby-team-builder/v1/lobby").result, {"invitationId"}),
            "premade-2");
  PushState(DraftPremadeState(0, "premade-1"));
  EXPECT_EQ(TextAt(Call("GET /vek-lobby-team-builder/v1/lobby").result, {"invitationId"}),
            "premade-1");
  // Still the single line from the first push after the records were cleared, so neither of the
  // two accepted states added another.
  EXPECT_THAT(Logs(kOutOfDate), ElementsAre(std::string("0 ") + kOutOfDate));
}

// --- The matchmaking phase filled in before a ready check.

struct MissedMatchmakingCase {
  const char* name;
  const char* storedPhase;  // null: nothing stored
  // In the form MatchmakingSearchStates() returns, event type and then search state, oldest first.
  std::vector<std::string> matchmakingEvents;
  // Whether the log must hold the note about the missed phase, exactly once.
  bool synthetic;
};
void PrintTo(const MissedMatchmakingCase& c, std::ostream* out) {
  *out << c.name;
}

class MissedMatchmakingTest : public GameStatePipelineTest,
                              public ::testing::WithParamInterface<MissedMatchmakingCase> {};

TEST_P(MissedMatchmakingTest, PublishesASearchBeforeTheReadyCheckThatCameWithoutOne) {
  const MissedMatchmakingCase& c = GetParam();
  if (c.storedPhase != nullptr) {
    const std::string phase = c.storedPhase;
    // A draft premade state has to carry a premade, which PhaseState() does not supply, so that
    // phase gets its own builder.
    StartSession(phase == "DRAFT_PREMADE" ? DraftPremadeState(1) : PhaseState(1, phase));
  }
  // The counter 5 is above the 2 that StartSession leaves behind, so this state is never dropped
  // as out of date and the stored phase alone decides the outcome.
  PushState(PhaseState(5, "AFK_CHECK"));

  EXPECT_EQ(MatchmakingSearchStates(), c.matchmakingEvents);
  EXPECT_EQ(Logs(kMissedMatchmaking).size(), c.synthetic ? 1u : 0u);
  // The synthetic state is published, never stored.
  const DevValue countdown = Call("GET /vek-lobby-team-builder/v1/lobby/countdown").result;
  EXPECT_EQ(TextAt(countdown, {"phaseName"}), "AFK_CHECK");
  // Holds for the AfkCheck case too, where nothing is published: the ready check was already
  // showing, and the second state changes nothing in it.
  EXPECT_EQ(TextAt(Matchmaking(), {"searchState"}), "Found");
}

// The search is filled in whenever the stored phase is neither MATCHMAKING nor AFK_CHECK, and also
// when nothing is stored. With an empty session both events are creations, because the synthetic
// state does not become the stored one. After MATCHMAKING the search was already shown, so only
// the update to Found follows.
INSTANTIATE_TEST_SUITE_P(
    StoredPhases, MissedMatchmakingTest,
    ::testing::Values(
        MissedMatchmakingCase{"NothingStored", nullptr, {"Create Searching", "Create Found"}, true},
        MissedMatchmakingCase{
            "DraftPremade", "DRAFT_PREMADE", {"Update Searching", "Update Found"}, true},
        MissedMatchmakingCase{
            "ChampionSelect", "CHAMPION_SELECT", {"Update Searching", "Update Found"}, true},
        MissedMatchmakingCase{"Matchmaking", "MATCHMAKING", {"Update Found"}, false},
        MissedMatchmakingCase{"AfkCheck", "AFK_CHECK", {}, false}),
    [](const ::testing::TestParamInfo<MissedMatchmakingCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(GameStatePipelineTest, TheFilledInSearchComesFirstAndIsLoggedWithBothStates) {
  StartSession(DraftPremadeState(1, "premade-1"));
  PushState(PhaseState(3, "AFK_CHECK"));

  // The synthetic search goes out before the countdown of the real state, so a client sees
  // Searching before Found. No lobby line appears: the ready check falls back to the last known
  // premade in the same queue, which leaves the lobby view as it was.
  EXPECT_THAT(LobbyAndMatchmakingLines(),
              ElementsAre("Update /vek-lobby-team-builder/v1/matchmaking",
                          "Update /vek-lobby-team-builder/v1/lobby/countdown",
                          "Update /vek-lobby-team-builder/v1/matchmaking"));
  // The current premade is blank because the ready-check state carries none. The previous one
  // comes from the stored draft state.
  EXPECT_THAT(Logs(kMissedMatchmaking),
              ElementsAre("1 Missed MATCHMAKING phase, but found AFK_CHECK.  Artificially creating "
                          "MATCHMAKING event\n    previous phase  : DRAFT_PREMADE\n    previous "
                          "premade: premade-1\n    current phase   : AFK_CHECK\n    current "
                          "premade : "));
  const std::vector<PublishedEvent> searches = Published(kMatchmakingPath);
  ASSERT_EQ(searches.size(), 2u);
  // The filled-in state must read like a real search, in the queue and with its queue id, even
  // though the service never sent it.
  EXPECT_EQ(TextAt(searches[0].data, {"isCurrentlyInQueue"}), "true");
  EXPECT_EQ(TextAt(searches[0].data, {"queueId"}), "420");
  EXPECT_EQ(TextAt(searches[1].data, {"readyCheck", "state"}), "InProgress");
}

// --- The current lobby id and the last premade state.

TEST_F(GameStatePipelineTest, TheCurrentLobbyIdOutlivesStatesWithoutPremadeButNotTheSession) {
  StartSession(DraftPremadeState(1, "premade-1"));
  // This state has no premade, yet the first quit below still logs premade-1, so the id was kept
  // apart from the stored state.
  PushState(PhaseState(3, "MATCHMAKING"));
  Call("DELETE /vek-lobby-team-builder/v1/lobby");
  // The quit cleared the session, and with it the id.
  Call("DELETE /vek-lobby-team-builder/v1/lobby");
  // The second entry has an empty id. The first quit ended the session and cleared the current
  // lobby id, so the second had none left to add.
  EXPECT_THAT(Logs("AddToAbandonedLobbyInvitationIds"),
              ElementsAre("3 AddToAbandonedLobbyInvitationIds: premade-1",
                          "3 AddToAbandonedLobbyInvitationIds: "));
}

TEST_F(GameStatePipelineTest, TheLastPremadeStateOutlivesTheSession) {
  StartSession(DraftPremadeState(1, "premade-1", 3));
  LaunchGame();
  host.ClearRecords();

  // The launch ended the session, so this is a first state again and shows no lobby. It takes the
  // second push, with counter 5, to publish one.
  PushState(PhaseState(4, "AFK_CHECK"));
  EXPECT_THAT(Published(kLobbyPath), IsEmpty());  // the first state of the new session
  PushState(PhaseState(5, "AFK_CHECK"));
  const std::vector<PublishedEvent> lobbies = Published(kLobbyPath);
  ASSERT_EQ(lobbies.size(), 1u);
  // Neither ready-check state carries a premade, so the id and the three members can only come
  // from the draft state stored before the launch.
  EXPECT_EQ(TextAt(lobbies[0].data, {"invitationId"}), "premade-1");
  EXPECT_EQ(Member(lobbies[0].data, "members").AsArray().size(), 3u);
}

TEST_F(GameStatePipelineTest, ABackwardsTransitionReasonIsSeenOnlyByTheStateThatBringsIt) {
  StartSession(DraftPremadeState(1, "premade-1", 3));
  DevTbdGameState failed = DraftPremadeState(3, "premade-1", 3);
  failed.premadeState->backwardsTransitionReason = "AFK_CHECK_FAILED";
  // A slot id, not a player id. In a premade of three, slots 0, 1 and 2 hold players 1001, 2001
  // and 2002, so slot 2 has to come out as decliner 2002 below.
  failed.premadeState->backwardsTransitionSlotIds = {2};
  PushState(failed);
  DevValue search = Matchmaking();
  // Both the stored and the incoming phase are DRAFT_PREMADE here, so the result follows from the
  // transition reason and not from a change of phase.
  EXPECT_EQ(TextAt(search, {"readyCheck", "state"}), "PartyNotReady");
  EXPECT_EQ(TextAt(search, {"readyCheck", "declinerIds"}), "[2002]");

  // A notice computes from the stored state, whose reason is gone by now.
  ASSERT_TRUE(world.teamBuilder.PushQuitwardenAbandoned("Player0"));
  // The notice reaches the plugin through the host's loop. Reading the resource before the loop
  // has run would show the old search.
  host.RunUntilIdle();
  search = Matchmaking();
  EXPECT_EQ(TextAt(search, {"searchState"}), "AbandonedLowPriorityQueue");
  EXPECT_EQ(TextAt(search, {"readyCheck", "state"}), "Invalid");
  EXPECT_EQ(TextAt(search, {"readyCheck", "declinerIds"}), "[]");
}

// --- Lobby and countdown.

TEST_F(GameStatePipelineTest, TheLobbyIsSentOnChangeAndTheCountdownWithEveryState) {
  DevTbdGameState state = DraftPremadeState(1);
  state.premadeState->timer = 12000;
  // Clears the records first, so the returned lines belong to this push alone. The state is
  // captured by reference, which means that changes made between calls, such as the new premade
  // below, carry over to the later pushes.
  const auto push = [&](int32_t counter) {
    host.ClearRecords();
    state.counter = counter;
    PushState(state);
    return LobbyAndMatchmakingLines();
  };
  const std::string lobby = std::string("Update ") + kLobbyPath;
  const std::string countdown = std::string("Update ") + kCountdownPath;

  // A first state shows its countdown and creates the matchmaking resource but holds the lobby
  // back until the second one.
  EXPECT_THAT(push(1), ElementsAre(countdown, std::string("Create ") + kMatchmakingPath));
  const std::vector<PublishedEvent> countdowns = Published(kCountdownPath);
  ASSERT_EQ(countdowns.size(), 1u);
  EXPECT_EQ(TextAt(countdowns[0].data, {"phaseName"}), "DRAFT_PREMADE");
  EXPECT_EQ(TextAt(countdowns[0].data, {"timer"}), "12000");
  EXPECT_EQ(TextAt(countdowns[0].data, {"counter"}), "1");

  EXPECT_THAT(push(2), ElementsAre(lobby, countdown, std::string("Update ") + kMatchmakingPath));
  // Nothing but the counter has changed since the last push, so the lobby and the search stay
  // quiet. The countdown carries the counter and is sent regardless.
  EXPECT_THAT(push(3), ElementsAre(countdown));
  state.premadeState = PremadeOf("premade-1", 3);
  EXPECT_THAT(push(4), ElementsAre(lobby, countdown));

  host.ClearRecords();
  LaunchGame();
  // The end of the session deletes two resources only; the countdown gets no Delete event.
  EXPECT_THAT(LobbyAndMatchmakingLines(), ElementsAre(std::string("Delete ") + kLobbyPath,
                                                      std::string("Delete ") + kMatchmakingPath));

  // The lobby is the same as before the session ended, but it was deleted since.
  EXPECT_THAT(push(5), ElementsAre(countdown, std::string("Create ") + kMatchmakingPath));
  EXPECT_THAT(push(6), ElementsAre(lobby, countdown, std::string("Update ") + kMatchmakingPath));
}

TEST_F(GameStatePipelineTest, TheLobbyShowsEverySlotAsAMember) {
  DevTbdGameState state = DraftPremadeState(1, "premade-7", 3);
  DevTbdPremadeState& premade = *state.premadeState;
  // Slot 1 is the second member, so 2001 must be shown as the owner although the local player is
  // 1001.
  premade.captainSlotId = 1;
  premade.readyToMatchmake = false;
  premade.showPositionSelector = false;
  premade.autoFillProtectedForPromos = true;
  premade.readyState.premadeSizeAllowed = false;
  premade.readyState.allowablePremadeSizes = {1, 2, 5};
  premade.draftSlots[0].draftPositionPreferences = {"MIDDLE", "UTILITY"};
  premade.draftSlots[0].excludedPositionPreference = "BOTTOM";
  premade.draftSlots[0].autoFillEligible = true;
  premade.draftSlots[1].draftPositionPreferences = {"JUNGLE"};
  premade.draftSlots[2].draftPositionPreferences = {};
  premade.draftSlots[2].autoFillProtectedForSoloing = true;
  StartSession(state);
  host.ClearRecords();
  // StartSession worked on a copy, so this counter goes from 1 to 2, the same as the stored one.
  // An equal counter is accepted, so the push gets through.
  ++state.counter;
  // One changed flag on one member is enough for a new lobby event. Without some change the lobby
  // would equal the one already sent and there would be nothing to examine.
  state.premadeState->draftSlots[2].showPositionExcluder = true;
  PushState(state);

  const std::vector<PublishedEvent> lobbies = Published(kLobbyPath);
  ASSERT_EQ(lobbies.size(), 1u);
  const DevValue& lobby = lobbies[0].data;
  EXPECT_EQ(TextAt(lobby, {"invitationId"}), "premade-7");
  EXPECT_EQ(TextAt(lobby, {"chatRoomId"}), "room-premade-7");
  EXPECT_EQ(TextAt(lobby, {"chatRoomKey"}), "");
  EXPECT_EQ(TextAt(lobby, {"queueId"}), "420");
  EXPECT_EQ(TextAt(lobby, {"canStartMatchmaking"}), "false");
  EXPECT_EQ(TextAt(lobby, {"showPositionSelector"}), "false");
  EXPECT_EQ(TextAt(lobby, {"autoFillProtectedForPromos"}), "true");
  EXPECT_EQ(TextAt(lobby, {"isTeamBuilderManaged"}), "true");
  EXPECT_EQ(TextAt(lobby, {"premadeSizeAllowed"}), "false");
  EXPECT_EQ(TextAt(lobby, {"allowablePremadeSizes"}), "[1,2,5]");
  EXPECT_EQ(TextAt(lobby, {"specifiablePositionPreferences"}),
            R"(["TOP","JUNGLE","MIDDLE","BOTTOM","UTILITY"])");
  EXPECT_EQ(TextAt(lobby, {"removalReason"}), "None");
  EXPECT_EQ(TextAt(lobby, {"wasKicked"}), "false");

  const DevValue::Array& members = Member(lobby, "members").AsArray();
  ASSERT_EQ(members.size(), 3u);
  struct Expected {
    const char* id;
    const char* isOwner;
    const char* first;
    const char* second;
    const char* excluded;
  };
  // One row per slot, in slot order. A missing position preference is an empty string, while a
  // missing exclusion is null. Slot 1 has only JUNGLE, so its second preference is empty; slot 2
  // has an empty list, so both are.
  const Expected expected[] = {{"1001", "false", "MIDDLE", "UTILITY", "BOTTOM"},
                               {"2001", "true", "JUNGLE", "", "null"},
                               {"2002", "false", "", "", "null"}};
  for (size_t i = 0; i < members.size(); ++i) {
    // Adds the index to each failure message in the loop, which would otherwise not tell which
    // member differed.
    SCOPED_TRACE(i);
    EXPECT_EQ(TextAt(members[i], {"id"}), expected[i].id);
    EXPECT_EQ(TextAt(members[i], {"isOwner"}), expected[i].isOwner);
    EXPECT_EQ(TextAt(members[i], {"canInviteOthers"}), "false");
    EXPECT_EQ(TextAt(members[i], {"positionPreferences", "firstPreference"}), expected[i].first);
    EXPECT_EQ(TextAt(members[i], {"positionPreferences", "secondPreference"}), expected[i].second);
    EXPECT_EQ(TextAt(members[i], {"excludedPositionPreference"}), expected[i].excluded);
  }
  EXPECT_EQ(TextAt(members[0], {"autoFillEligible"}), "true");
  EXPECT_EQ(TextAt(members[2], {"autoFillProtectedForSoloing"}), "true");
  EXPECT_EQ(TextAt(members[2], {"showPositionExcluder"}), "true");
  // The local player, 1001, sits in slot 0 of this premade, so the separate entry must equal the
  // first member in full.
  EXPECT_EQ(Member(lobby, "localMember"), members[0]);
  // The route answers the same view.
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/lobby").result, lobby);
}

TEST_F(GameStatePipelineTest, ReadyCheckAndChampionSelectShowTheLastKnownPremade) {
  StartSession(DraftPremadeState(1, "premade-1", 3));
  // Queue 440 instead of 420 makes the lobby view change, which forces an event to look at. The
  // event mixes two sources: the queue comes from this state, the premade from the last draft
  // state.
  PushState(PhaseState(3, "AFK_CHECK", 440));
  std::vector<PublishedEvent> lobbies = Published(kLobbyPath);
  ASSERT_EQ(lobbies.size(), 1u);
  EXPECT_EQ(TextAt(lobbies[0].data, {"queueId"}), "440");
  EXPECT_EQ(TextAt(lobbies[0].data, {"invitationId"}), "premade-1");
  EXPECT_EQ(Member(lobbies[0].data, "members").AsArray().size(), 3u);
  EXPECT_THAT(Logs(kUsingLastPremade), ElementsAre(std::string("0 ") + kUsingLastPremade));
  // The route shows only a premade the stored state has.
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/lobby").status, 404u);

  host.ClearRecords();
  // Searching does not fall back to the last known premade. The same lack of a premade that showed
  // three members during the ready check now gives an empty lobby, and the note about the fallback
  // must not appear.
  PushState(PhaseState(4, "MATCHMAKING", 450));
  lobbies = Published(kLobbyPath);
  ASSERT_EQ(lobbies.size(), 1u);
  EXPECT_EQ(TextAt(lobbies[0].data, {"queueId"}), "450");
  EXPECT_EQ(TextAt(lobbies[0].data, {"invitationId"}), "");
  EXPECT_EQ(TextAt(lobbies[0].data, {"members"}), "[]");
  EXPECT_EQ(TextAt(lobbies[0].data, {"isTeamBuilderManaged"}), "false");
  EXPECT_THAT(Logs(kUsingLastPremade), IsEmpty());
  const std::vector<PublishedEvent> countdowns = Published(kCountdownPath);
  ASSERT_EQ(countdowns.size(), 1u);
  // This state has no premade to take a timer from, so the countdown shows zero.
  EXPECT_EQ(TextAt(countdowns[0].data, {"timer"}), "0");
}

// --- Matchmaking.

TEST_F(GameStatePipelineTest, TheMatchmakingResourceIsCreatedThenUpdatedOnChange) {
  // Returns the search events of this one push, so an empty list means that the state was handled
  // without touching the matchmaking resource.
  const auto push = [&](const DevTbdGameState& state) {
    host.ClearRecords();
    PushState(state);
    return MatchmakingSearchStates();
  };
  // The creation is not recorded, so the next state updates although nothing changed.
  EXPECT_THAT(push(DraftPremadeState(1)), ElementsAre("Create Invalid"));
  EXPECT_THAT(push(DraftPremadeState(2)), ElementsAre("Update Invalid"));
  EXPECT_THAT(push(DraftPremadeState(3)), IsEmpty());
  EXPECT_THAT(push(PhaseState(4, "MATCHMAKING")), ElementsAre("Update Searching"));
  EXPECT_THAT(push(PhaseState(5, "MATCHMAKING")), IsEmpty());
  // Going back to the lobby while searching cancels the search. The same draft phase read Invalid
  // above, when it followed another draft state, so the previous phase matters as much as the new
  // one.
  EXPECT_THAT(push(DraftPremadeState(6)), ElementsAre("Update Canceled"));
  host.ClearRecords();
  LaunchGame();
  EXPECT_THAT(PublishedLines(kMatchmakingPath),
              ElementsAre(std::string("Delete ") + kMatchmakingPath));
}

struct SearchCase {
  const char* name;
  // Their counters have to rise within a case, or the plugin could drop one as out of date and
  // judge a different transition.
  std::vector<DevTbdGameState> states;  // the last one is judged
  const char* searchState;
  const char* readyCheckState;
  const char* dodgeState;
  // Compared as text, so "0" stands for no known dodger.
  const char* dodgerId;
};
void PrintTo(const SearchCase& c, std::ostream* out) {
  *out << c.name;
}

class MatchmakingSearchTest : public GameStatePipelineTest,
                              public ::testing::WithParamInterface<SearchCase> {};

TEST_P(MatchmakingSearchTest, ShowsTheSearchOfTheLastTransition) {
  const SearchCase& c = GetParam();
  // The earlier states are more than setup: the one before the last gives the phase the transition
  // starts from, and a draft state further back provides the last known premade.
  for (const DevTbdGameState& state : c.states) PushState(state);
  const DevValue search = Matchmaking();
  EXPECT_EQ(TextAt(search, {"searchState"}), c.searchState);
  EXPECT_EQ(TextAt(search, {"readyCheck", "state"}), c.readyCheckState);
  EXPECT_EQ(TextAt(search, {"dodgeData", "state"}), c.dodgeState);
  EXPECT_EQ(TextAt(search, {"dodgeData", "dodgerId"}), c.dodgerId);
}

// Changes a copy and hands it back, so it can wrap a builder call. The state must already have its
// matchmaking part, since that is dereferenced without a check.
DevTbdGameState WithEstimate(DevTbdGameState state, int64_t millis) {
  state.matchmakingState->estimatedMatchmakingTimeMillis = millis;
  return state;
}

DevTbdGameState BackFromChampionSelect(int32_t counter, int32_t members, const char* reason,
                                       std::vector<int32_t> reasonSlotIds = {}) {
  DevTbdGameState state = DraftPremadeState(counter, "premade-1", members);
  state.premadeState->backwardsTransitionReason = reason;
  state.premadeState->backwardsTransitionSlotIds = std::move(reasonSlotIds);
  return state;
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, MatchmakingSearchTest,
    ::testing::Values(
        SearchCase{"MatchmakingToDraftPremadeIsCanceled",
                   {PhaseState(1, "MATCHMAKING"), DraftPremadeState(2)},
                   "Canceled",
                   "Invalid",
                   "Invalid",
                   "0"},
        SearchCase{"DraftPremadeToDraftPremadeIsInvalid",
                   {DraftPremadeState(1), DraftPremadeState(2, "premade-1", 3)},
                   "Invalid",
                   "Invalid",
                   "Invalid",
                   "0"},
        SearchCase{"MatchFoundStartsTheReadyCheck",
                   {PhaseState(1, "MATCHMAKING"), PhaseState(2, "AFK_CHECK")},
                   "Found",
                   "InProgress",
                   "Invalid",
                   "0"},
        SearchCase{"ChampionSelectMeansEveryoneIsReady",
                   {PhaseState(1, "AFK_CHECK"), PhaseState(2, "CHAMPION_SELECT")},
                   "Invalid",
                   "EveryoneReady",
                   "Invalid",
                   "0"},
        SearchCase{"SearchingAgainAfterTheReadyCheckMeansAStrangerWasNotReady",
                   {PhaseState(1, "AFK_CHECK"), PhaseState(2, "MATCHMAKING")},
                   "Searching",
                   "StrangerNotReady",
                   "Invalid",
                   "0"},
        SearchCase{"SearchingAgainFromChampionSelectMeansAStrangerDodged",
                   {PhaseState(1, "CHAMPION_SELECT"), PhaseState(2, "MATCHMAKING")},
                   "Searching",
                   "Invalid",
                   "StrangerDodged",
                   "0"},
        SearchCase{"TheMissingMemberOfTheLastPremadeDodged",
                   {DraftPremadeState(1, "premade-1", 5), PhaseState(2, "CHAMPION_SELECT"),
                    BackFromChampionSelect(3, 4, "PLAYER_LEFT_CHAMPION_SELECT")},
                   "Canceled",
                   "Invalid",
                   "PartyDodged",
                   "2004"},
        SearchCase{"WithAsManyMembersTheServicesFirstPresentSlotDodged",
                   {DraftPremadeState(1, "premade-1", 5), PhaseState(2, "CHAMPION_SELECT"),
                    BackFromChampionSelect(3, 5, "PLAYER_LEFT_CHAMPION_SELECT", {9, 3, 1})},
                   "Canceled",
                   "Invalid",
                   "PartyDodged",
                   "2003"},
        SearchCase{"WithMoreMembersAndNobodyMissingAStrangerDodged",
                   {DraftPremadeState(1, "premade-1", 4), PhaseState(2, "CHAMPION_SELECT"),
                    BackFromChampionSelect(3, 5, "PLAYER_TIMED_OUT_ON_REQUIRED_ACTION", {2})},
                   "Canceled",
                   "Invalid",
                   "StrangerDodged",
                   "0"},
        SearchCase{"BackFromChampionSelectWithoutReasonAStrangerDodged",
                   {DraftPremadeState(1, "premade-1", 5), PhaseState(2, "CHAMPION_SELECT"),
                    BackFromChampionSelect(3, 5, "")},
                   "Canceled",
                   "Invalid",
                   "StrangerDodged",
                   "0"}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST_F(GameStatePipelineTest, TheEstimatedQueueTimeIsInSecondsAndNeverNegative) {
  PushState(WithEstimate(PhaseState(1, "MATCHMAKING"), 90000));
  DevValue search = Matchmaking();
  EXPECT_EQ(TextAt(search, {"isCurrentlyInQueue"}), "true");
  // Computed in single precision.
  EXPECT_FLOAT_EQ(static_cast<float>(Member(search, "estimatedQueueTime").AsFloat()), 90.0f);
  // Would give minus five seconds, which must be shown as zero.
  PushState(WithEstimate(PhaseState(2, "MATCHMAKING"), -5000));
  search = Matchmaking();
  // The kind is checked as well as the value: zero must still be published as a floating-point
  // number and not turn into an integer.
  EXPECT_EQ(Member(search, "estimatedQueueTime").kind(), DevValue::Kind::kFloat);
  EXPECT_EQ(Member(search, "estimatedQueueTime").AsFloat(), 0.0);
}

// A failed ready check whose premade puts every player in one slot and whose reason names that
// slot once per player would name each player once per mention; the list stops at one entry
// per old slot, new slot and mention, and the rest is dropped with one warning.
TEST_F(GameStatePipelineTest, DeclinersOfSlotsSharingASlotIdAreBounded) {
  constexpr int32_t kPlayers = 8000;
  constexpr int32_t kSharedSlotId = 1;
  PushState(DraftPremadeState(1, "premade-1", 5));
  PushState(PhaseState(2, "AFK_CHECK"));
  DevTbdGameState failed = DraftPremadeState(3, "premade-1", 0);
  failed.premadeState->backwardsTransitionReason = "AFK_CHECK_FAILED";
  for (int32_t index = 0; index < kPlayers; ++index) {
    DevTbdSlot slot;
    slot.slotId = kSharedSlotId;
    slot.summonerId = 10000 + static_cast<uint64_t>(index);
    failed.premadeState->draftSlots.push_back(slot);
    failed.premadeState->backwardsTransitionSlotIds.push_back(kSharedSlotId);
  }
  host.ClearRecords();
  PushState(failed);

  const std::vector<PublishedEvent> published = Published(kMatchmakingPath);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(TextAt(published[0].data, {"readyCheck", "state"}), "PartyNotReady");
  const std::vector<DevValue>& declinerIds =
      Member(Member(published[0].data, "readyCheck"), "declinerIds").AsArray();
  // The four old slots that are gone, then the shared slot's players in order, again and again.
  const size_t limit = 5 + 2 * static_cast<size_t>(kPlayers);
  ASSERT_EQ(declinerIds.size(), limit);
  EXPECT_THAT(
      std::vector<DevValue>(declinerIds.begin(), declinerIds.begin() + 6),
      ElementsAre(DevValue::Unsigned(1001), DevValue::Unsigned(2002), DevValue::Unsigned(2003),
                  DevValue::Unsigned(2004), DevValue::Unsigned(10000), DevValue::Unsigned(10001)));
  // The walk keeps 2 * kPlayers + 1 entries: the players twice over and the first once more.
  EXPECT_EQ(declinerIds[4 + kPlayers], DevValue::Unsigned(10000));
  EXPECT_EQ(declinerIds[3 + 2 * kPlayers], DevValue::Unsigned(10000 + kPlayers - 1));
  EXPECT_EQ(declinerIds.back(), DevValue::Unsigned(10000));
  const uint64_t named = uint64_t{kPlayers} * kPlayers;
  EXPECT_THAT(Logs("decliner ids"),
              ElementsAre("1 Ready check failure: dropped " + std::to_string(named - (limit - 4)) +
                          " decliner ids past the first " + std::to_string(limit) +
                          "; the premade's slots share slotIds"));
  EXPECT_EQ(Matchmaking(), published[0].data);
}

// --- A premade's session against the simulated service.

class PremadeSessionTest : public GameStatePipelineTest {
 protected:
  // Static, because it runs to build the argument of the base constructor, before any part of this
  // object exists.
  static DevTeamBuilderWorldOptions WithOneMember() {
    DevTeamBuilderWorldOptions options;
    options.service.premadeMembers = {DevSimulatedPlayer(1)};
    return options;
  }
  PremadeSessionTest() : GameStatePipelineTest(WithOneMember()) {}

  // A failed ASSERT leaves only this helper, not the test that called it, so the test continues
  // and reports failures of its own. The macro also requires the function to return void.
  void CreatePremade() {
    const DevResponse created = Call("POST /vek-lobby-team-builder/v1/lobby", R"({"queueId":420})");
    ASSERT_EQ(created.status, 0u) << created.error.value_or("");
  }

  // Joins the ids in lobby order, such as "1001,2001", so one comparison checks both who is in and
  // the order they are shown in.
  static std::string MemberIds(const DevValue& lobby) {
    std::string ids;
    for (const DevValue& member : Member(lobby, "members").AsArray()) {
      ids += (ids.empty() ? "" : ",") + TextAt(member, {"id"});
    }
    return ids;
  }

  // An empty DevValue stands for "nothing published", which spares calling back() on an empty
  // vector. The value is returned as a copy because the list it comes from is local.
  DevValue LastPublished(const char* uri) const {
    const std::vector<PublishedEvent> published = Published(uri);
    return published.empty() ? DevValue() : published.back().data;
  }
};

TEST_F(PremadeSessionTest, ACreatedPremadeFollowsThePlayersWhoJoinAndLeave) {
  const DevResponse created = Call("POST /vek-lobby-team-builder/v1/lobby", R"({"queueId":420})");
  ASSERT_EQ(created.status, 0u) << created.error.value_or("");
  EXPECT_EQ(TextAt(created.result, {"invitationId"}), "draft-premade-1");
  EXPECT_EQ(TextAt(created.result, {"queueId"}), "420");
  EXPECT_EQ(MemberIds(created.result), "1001,2001");
  // The feature toggles are fetched before the premade is created, so the order of the two calls
  // is part of the check.
  EXPECT_THAT(ServiceMethods(), ElementsAre("retrieveFeatureToggles", "createDraftPremadeV1"));
  EXPECT_THAT(world.teamBuilder.Payloads("createDraftPremadeV1"),
              ElementsAre(R"({"queueId":420})"));

  host.ClearRecords();
  ASSERT_EQ(world.teamBuilder.AddPlayer(DevSimulatedPlayer(2)), 2);
  // The service's push is handled only when the host runs, so each change of members needs this
  // before the lobby is read.
  host.RunUntilIdle();
  EXPECT_EQ(MemberIds(LastPublished(kLobbyPath)), "1001,2001,2002");
  ASSERT_TRUE(world.teamBuilder.RemovePlayer(2001));
  host.RunUntilIdle();
  EXPECT_EQ(MemberIds(LastPublished(kLobbyPath)), "1001,2002");
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/lobby").result, LastPublished(kLobbyPath));
  // Compared with the service's own counter and not with a fixed number, so the test does not
  // depend on how many states the service has sent so far.
  EXPECT_EQ(TextAt(LastPublished(kCountdownPath), {"counter"}),
            std::to_string(world.teamBuilder.State().counter));
}

TEST_F(PremadeSessionTest, MatchmakingReachesTheReadyCheckAndFallsBackWhenAMemberDeclines) {
  CreatePremade();
  // Has to be arranged before the search starts, because the ready check opens and is answered
  // while the clock is being advanced.
  world.teamBuilder.DeclineNextReadyCheck(2001);
  const DevResponse search = Call("POST /vek-lobby-team-builder/v1/matchmaking/search", "\"\"");
  ASSERT_EQ(search.status, 0u) << search.error.value_or("");
  EXPECT_EQ(TextAt(search.result, {"searchState"}), "Searching");
  EXPECT_EQ(TextAt(search.result, {"isCurrentlyInQueue"}), "true");
  EXPECT_FLOAT_EQ(static_cast<float>(Member(search.result, "estimatedQueueTime").AsFloat()), 90.0f);

  host.ClearRecords();
  host.AdvanceClock(5.0);  // the match is found
  DevValue published = LastPublished(kMatchmakingPath);
  EXPECT_EQ(TextAt(published, {"searchState"}), "Found");
  EXPECT_EQ(TextAt(published, {"readyCheck", "state"}), "InProgress");
  // The service leaves the premade out now; the lobby stays the one last known.
  EXPECT_THAT(Published(kLobbyPath), IsEmpty());
  EXPECT_THAT(Logs(kUsingLastPremade), Not(IsEmpty()));

  host.ClearRecords();
  host.AdvanceClock(1.0);  // the member declines
  published = LastPublished(kMatchmakingPath);
  EXPECT_EQ(TextAt(published, {"searchState"}), "Canceled");
  EXPECT_EQ(TextAt(published, {"readyCheck", "state"}), "PartyNotReady");
  EXPECT_EQ(TextAt(published, {"readyCheck", "declinerIds"}), "[2001]");
  EXPECT_EQ(TextAt(LastPublished(kCountdownPath), {"phaseName"}), "DRAFT_PREMADE");
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/matchmaking").result, published);
}

TEST_F(PremadeSessionTest, DecliningTheReadyCheckReturnsToTheLobby) {
  CreatePremade();
  Call("POST /vek-lobby-team-builder/v1/matchmaking/search", "\"\"");
  // Finds the match at once instead of advancing the clock, so the ready check is still open when
  // the decline is sent.
  ASSERT_TRUE(world.teamBuilder.FindMatch());
  host.RunUntilIdle();
  host.ClearRecords();

  EXPECT_EQ(Call("POST /vek-lobby-team-builder/v1/ready-check/decline").status, 0u);
  // Accepting and declining use the same service method, so the flag in the payload is what tells
  // them apart.
  EXPECT_THAT(world.teamBuilder.Payloads("indicateAfkReadinessV1"),
              ElementsAre(R"({"afkReady":false})"));
  const DevValue published = LastPublished(kMatchmakingPath);
  EXPECT_EQ(TextAt(published, {"readyCheck", "state"}), "PartyNotReady");
  EXPECT_EQ(TextAt(published, {"readyCheck", "declinerIds"}), "[1001]");
  // During the ready check this route answers 404, as the stored state has no premade then.
  // Success shows that the state with the lobby is stored again.
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/lobby").status, 0u);
}

TEST_F(PremadeSessionTest, AKickedPlayerSeesTheLobbyEndAndItsResourcesGo) {
  CreatePremade();
  host.ClearRecords();
  ASSERT_TRUE(world.teamBuilder.KickLocalPlayer());
  host.RunUntilIdle();
  // The order matters to the client: the lobby is first updated with the kick marked in it, and
  // only then deleted, so the reason can be seen before the resource disappears.
  EXPECT_THAT(
      LobbyAndMatchmakingLines(),
      ElementsAre(std::string("Update ") + kLobbyPath, std::string("Update ") + kCountdownPath,
                  std::string("Delete ") + kLobbyPath, std::string("Delete ") + kMatchmakingPath));
  EXPECT_EQ(TextAt(Published(kLobbyPath)[0].data, {"wasKicked"}), "true");
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/lobby").status, 404u);
  // The countdown got no Delete event, but its route has nothing to answer from once the session
  // is gone.
  EXPECT_EQ(Call("GET /vek-lobby-team-builder/v1/lobby/countdown").status, 404u);
}

// --- Calls that wait for the service while the host runs other work.

DevServiceReply GameStateReply(const DevTbdGameState& state) {
  DevServiceReply reply;
  reply.status = "OK";
  // The name marks the payload as a game state. A reply built this way goes through the same
  // pipeline as a pushed state, including the check of its counter.
  reply.methodName = "tbdGameDtoV1";
  reply.payload = DevTbdGameStateJson(state);
  return reply;
}

TEST_F(PremadeSessionTest, TwoCallsWaitingAtOnceAreCountedAsTheyStartAndEnd) {
  CreatePremade();
  host.ClearRecords();
  // The simulated service stays silent on these two calls, so both really wait and the test can
  // answer them by hand, in the order it wants.
  world.teamBuilder.FailNext("leaveMatchmakingV1", DevTeamBuilderFault::NoAnswer());
  world.teamBuilder.FailNext("retrieveFeatureToggles", DevTeamBuilderFault::NoAnswer());
  DevResponse features;
  OnNextServiceCall("leaveMatchmakingV1", [&](const DevServiceCall& leave) {
    // The first call is captured by value: the handler's parameter is only a reference, and a copy
    // remains usable whenever this inner handler runs.
    OnNextServiceCall("retrieveFeatureToggles", [&, leave](const DevServiceCall& toggles) {
      // The first call's reply arrives first, but its wait ends after the second one's.
      world.login.Reply(leave, GameStateReply(DraftPremadeState(40)));
      DevServiceReply enabled;
      enabled.status = "OK";
      enabled.payload = DevEnabledFeaturesJson({"DRAFT_POSITION_SELECTOR"});
      world.login.Reply(toggles, enabled);
    });
    // Sent from within the handler of the first call, so the second request starts while the first
    // one is still waiting. That overlap is what brings the count to 2.
    features = EndpointCall(plugin, "GET /vek-lobby-team-builder/v1/tb-enabled-features").Send();
  });
  const DevResponse left = Call("DELETE /vek-lobby-team-builder/v1/matchmaking/search");

  EXPECT_EQ(left.status, 0u) << left.error.value_or("");
  EXPECT_EQ(features.status, 0u) << features.error.value_or("");
  EXPECT_EQ(TextAt(features.result, {"enabledFeatures"}), R"(["DRAFT_POSITION_SELECTOR"])");
  // The second wait is nested in the first, so it has to end first: the count goes 1, 2, then back
  // to 1 when the features arrive and to 0 when the search is left. The lines of the creation were
  // cleared before and do not show up here.
  EXPECT_THAT(Logs("Concurrent requests"),
              ElementsAre("3 vek-lobby-team-builder: Concurrent requests: 1",
                          "3 vek-lobby-team-builder: Concurrent requests: 2",
                          "3 vek-lobby-team-builder: Concurrent requests: 1",
                          "3 vek-lobby-team-builder: Concurrent requests: 0"));
  // The reply to the first call was applied although its wait ended last.
  EXPECT_EQ(TextAt(Call("GET /vek-lobby-team-builder/v1/lobby/countdown").result, {"counter"}),
            "40");
}

// A route waiting for its reply while the service pushes a state of another premade, then
// answers with a state of a third one: the route goes on with whatever is stored by then.
struct WaitingRouteCase {
  const char* name;
  const char* requestLine;
  const char* body;
  // The service method whose answer is held back; it must be the one the route calls, or the
  // handler below never runs.
  const char* method;
  const char* storedPhase;  // of the state stored before the call
  bool appliesReply;        // whether the reply's game state reaches the pipeline
};
void PrintTo(const WaitingRouteCase& c, std::ostream* out) {
  *out << c.name;
}

class WaitingRouteTest : public GameStatePipelineTest,
                         public ::testing::WithParamInterface<WaitingRouteCase> {};

TEST_P(WaitingRouteTest, GoesOnWithTheStateStoredAfterItsWait) {
  const WaitingRouteCase& c = GetParam();
  // A std::string, so that the comparison looks at the characters; comparing the pointer with a
  // literal would compare addresses.
  const std::string storedPhase = c.storedPhase;
  StartSession(storedPhase == "DRAFT_PREMADE" ? DraftPremadeState(1, "premade-1", 3)
                                              : PhaseState(1, storedPhase));
  world.teamBuilder.FailNext(c.method, DevTeamBuilderFault::NoAnswer());
  OnNextServiceCall(c.method, [this](const DevServiceCall& call) {
    ASSERT_TRUE(world.teamBuilder.PushState(DraftPremadeState(20, "pushed-premade", 5)));
    // The reply is held until the pushed state has been published. Sent right away, reply 21 could
    // be handled first, and state 20 would then be dropped as out of date.
    RunWhen(
        [this] {
          const std::vector<PublishedEvent> countdowns = Published(kCountdownPath);
          return !countdowns.empty() && TextAt(countdowns.back().data, {"counter"}) == "20";
        },
        [this, call] {
          // The form of the call decides the form of the answer: a plain feature list, or a game
          // state with counter 21, just above the pushed 20 so that it is accepted.
          world.login.Reply(call, call.methodForm
                                      ? DevServiceReply{"OK", DevEnabledFeaturesJson({}), "", {}}
                                      : GameStateReply(DraftPremadeState(21, "reply-premade", 1)));
        });
  });
  const DevResponse response = Call(c.requestLine, c.body);

  EXPECT_EQ(response.status, 0u) << response.error.value_or("");
  const DevValue countdown = Call("GET /vek-lobby-team-builder/v1/lobby/countdown").result;
  // When the reply carries no state into the pipeline, the pushed one must remain, with counter 20
  // and its own premade. In no case may the state from before the call come back.
  EXPECT_EQ(TextAt(countdown, {"counter"}), c.appliesReply ? "21" : "20");
  const DevValue lobby = Call("GET /vek-lobby-team-builder/v1/lobby").result;
  EXPECT_EQ(TextAt(lobby, {"invitationId"}), c.appliesReply ? "reply-premade" : "pushed-premade");
  // The creation answers the lobby of the state stored after its reply.
  if (std::string(c.method) == "createDraftPremadeV1") {
    EXPECT_EQ(response.result, lobby);
  }
}

// Each row starts from a phase that suits its route, such as MATCHMAKING for leaving the search
// and AFK_CHECK for answering the ready check. The promote and kick rows name player 2002, who is
// the third member of the premade stored before the call.
INSTANTIATE_TEST_SUITE_P(
    Routes, WaitingRouteTest,
    ::testing::Values(
        WaitingRouteCase{"CreatePremade", "POST /vek-lobby-team-builder/v1/lobby",
                         R"({"queueId":420})", "createDraftPremadeV1", "DRAFT_PREMADE", true},
        WaitingRouteCase{"EnabledFeatures", "GET /vek-lobby-team-builder/v1/tb-enabled-features",
                         "", "retrieveFeatureToggles", "DRAFT_PREMADE", false},
        WaitingRouteCase{"JoinPremade", "POST /vek-lobby-team-builder/v1/invitations/accept",
                         R"({"invitationId":"i-1","invitationMetaData":{"groupFinderId":"g-1"}})",
                         "joinDraftPremadeV1", "DRAFT_PREMADE", true},
        WaitingRouteCase{"PositionPreferencesV1",
                         "POST /vek-lobby-team-builder/v1/position-preferences",
                         R"({"firstPreference":"TOP","secondPreference":"MIDDLE"})",
                         "specifyDraftPositionPreferencesV1", "DRAFT_PREMADE", true},
        WaitingRouteCase{
            "PositionPreferencesV2", "POST /vek-lobby-team-builder/v2/position-preferences",
            R"({"firstPreference":"TOP","secondPreference":"MIDDLE","excludedPreference":"FILL"})",
            "specifyDraftPositionPreferencesV2", "DRAFT_PREMADE", true},
        WaitingRouteCase{"Promote", "POST /vek-lobby-team-builder/v1/lobby/members/2002/promote",
                         "", "promoteToCaptainV1", "DRAFT_PREMADE", true},
        WaitingRouteCase{"Kick", "POST /vek-lobby-team-builder/v1/lobby/members/2002/kick", "",
                         "kickPlayerV1", "DRAFT_PREMADE", true},
        WaitingRouteCase{"StartMatchmaking", "POST /vek-lobby-team-builder/v1/matchmaking/search",
                         "\"token\"", "startMatchmakingV1", "DRAFT_PREMADE", true},
        WaitingRouteCase{"LeaveMatchmaking", "DELETE /vek-lobby-team-builder/v1/matchmaking/search",
                         "", "leaveMatchmakingV1", "MATCHMAKING", true},
        WaitingRouteCase{"AbandonLowPriorityQueue",
                         "POST /vek-lobby-team-builder/v1/matchmaking/low-priority-queue/abandon",
                         "\"token\"", "abandonQuitwardenLowPriorityQueueV1", "MATCHMAKING", false},
        WaitingRouteCase{"AcceptReadyCheck", "POST /vek-lobby-team-builder/v1/ready-check/accept",
                         "", "indicateAfkReadinessV1", "AFK_CHECK", true},
        WaitingRouteCase{"DeclineReadyCheck", "POST /vek-lobby-team-builder/v1/ready-check/decline",
                         "", "indicateAfkReadinessV1", "AFK_CHECK", true}),
    [](const ::testing::TestParamInfo<WaitingRouteCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(GameStatePipelineTest, AReplyOlderThanAStatePushedDuringTheWaitIsDropped) {
  StartSession(PhaseState(1, "MATCHMAKING"));
  world.teamBuilder.FailNext("leaveMatchmakingV1", DevTeamBuilderFault::NoAnswer());
  OnNextServiceCall("leaveMatchmakingV1", [this](const DevServiceCall& call) {
    ASSERT_TRUE(world.teamBuilder.PushState(PhaseState(10, "MATCHMAKING")));
    // StartSession cleared the records, so the first countdown event can only come from the state
    // pushed just above.
    RunWhen([this] { return !Published(kCountdownPath).empty(); },
            [this, call] { world.login.Reply(call, GameStateReply(DraftPremadeState(9))); });
  });
  EXPECT_EQ(Call("DELETE /vek-lobby-team-builder/v1/matchmaking/search").status, 0u);
  // Reply 9 is newer than the 2 stored when the call went out but older than the pushed 10. It is
  // dropped, which shows that the comparison uses the counter stored when the reply arrives. The
  // route still succeeds.
  EXPECT_THAT(Logs(kOutOfDate), ElementsAre(std::string("0 ") + kOutOfDate));
  // Had the draft state in the reply been applied, the search would read Canceled.
  EXPECT_EQ(TextAt(Matchmaking(), {"searchState"}), "Searching");
}

TEST_F(GameStatePipelineTest, AReplyAfterAPushedStateIsComparedWithThePushedOne) {
  StartSession(PhaseState(1, "AFK_CHECK"));
  world.teamBuilder.FailNext("indicateAfkReadinessV1", DevTeamBuilderFault::NoAnswer());
  OnNextServiceCall("indicateAfkReadinessV1", [this](const DevServiceCall& call) {
    // This push moves the stored phase from AFK_CHECK to MATCHMAKING while the accept call waits,
    // so reply 11 has a search as its predecessor and not the ready check the call began with.
    ASSERT_TRUE(world.teamBuilder.PushState(PhaseState(10, "MATCHMAKING")));
    RunWhen(
        [this] { return !Published(kCountdownPath).empty(); },
        [this, call] { world.login.Reply(call, GameStateReply(PhaseState(11, "MATCHMAKING"))); });
  });
  EXPECT_EQ(Call("POST /vek-lobby-team-builder/v1/ready-check/accept").status, 0u);
  // Searching after searching; after the ready check it would read as a stranger not ready.
  const DevValue search = Matchmaking();
  EXPECT_EQ(TextAt(search, {"searchState"}), "Searching");
  EXPECT_EQ(TextAt(search, {"readyCheck", "state"}), "Invalid");
}

}  // namespace
}  // namespace vek::team_builder_test
