// The lobby routes as the client sees them, against the simulated team-builder service: reading
// the lobby, countdown and features; creating, joining and quitting a premade (with the
// bookkeeping of quit premades); position preferences; promoting and kicking; every error reply
// and precondition with its message and status; and bodies the routes refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// Method and path are kept in one string, the form in which Call and EndpointCall take a route.
// kMembers is a prefix ending in a slash, to be completed with a summoner id and an action.
constexpr char kCreateLobby[] = "POST /vek-lobby-team-builder/v1/lobby";
constexpr char kGetLobby[] = "GET /vek-lobby-team-builder/v1/lobby";
constexpr char kQuitLobby[] = "DELETE /vek-lobby-team-builder/v1/lobby";
constexpr char kGetCountdown[] = "GET /vek-lobby-team-builder/v1/lobby/countdown";
constexpr char kGetFeatures[] = "GET /vek-lobby-team-builder/v1/tb-enabled-features";
constexpr char kJoin[] = "POST /vek-lobby-team-builder/v1/invitations/accept";
constexpr char kPreferencesV1[] = "POST /vek-lobby-team-builder/v1/position-preferences";
constexpr char kPreferencesV2[] = "POST /vek-lobby-team-builder/v2/position-preferences";
constexpr char kMembers[] = "POST /vek-lobby-team-builder/v1/lobby/members/";
constexpr char kQueue420[] = R"({"queueId": 420})";

// The member ids are those of DevSimulatedPlayer(1) and DevSimulatedPlayer(2), which the fixture
// puts into each created premade.
constexpr uint64_t kLocalId = 1001;
constexpr uint64_t kFirstMemberId = 2001;
constexpr uint64_t kSecondMemberId = 2002;

// The id goes into the JSON text without escaping, so pass ids free of quotes and backslashes.
std::string JoinBody(const std::string& draftPremadeId) {
  return R"({"invitationMetaData": {"groupFinderId": ")" + draftPremadeId + R"("}})";
}

// A premade of the local player alone, as the service would send it.
DevTbdGameState PremadeState(int32_t counter, const std::string& draftPremadeId) {
  // Captain and local player share slot 0, so the local player owns this lobby. The counter orders
  // states: one lower than the stored state's is dropped as out of date.
  DevTbdGameState state;
  state.counter = counter;
  state.phaseName = "DRAFT_PREMADE";
  state.queueId = 420;
  DevTbdPremadeState premade;
  premade.draftPremadeId = draftPremadeId;
  premade.premadeChatRoomId = "room-" + draftPremadeId;
  premade.captainSlotId = 0;
  premade.localPlayerSlotId = 0;
  DevTbdSlot local;
  local.slotId = 0;
  local.summonerName = "LocalPlayer";
  local.summonerId = kLocalId;
  premade.draftSlots.push_back(local);
  state.premadeState = premade;
  return state;
}

// A lobby without a member array gives an empty list, so the comparison fails instead of the test
// crashing. Members themselves must have an id, as the lookup is dereferenced unchecked.
std::vector<uint64_t> MemberIds(const DevValue& lobby) {
  std::vector<uint64_t> ids;
  const DevValue* members = lobby.Find("members");
  if (members == nullptr || members->kind() != DevValue::Kind::kArray) return ids;
  for (const DevValue& member : members->AsArray()) ids.push_back(member.Find("id")->AsUnsigned());
  return ids;
}

// The service does not push the states its replies carry, so what the routes show of a reply
// they applied themselves.
DevTeamBuilderWorldOptions WithTwoMembers() {
  DevTeamBuilderWorldOptions options;
  options.service.premadeMembers = {DevSimulatedPlayer(1), DevSimulatedPlayer(2)};
  // With pushing on, a lobby could be right because of the push even if the route had ignored the
  // reply.
  options.service.pushRepliedStates = false;
  return options;
}

class LobbyRoutesTest : public TeamBuilderTest {
 protected:

  LobbyRoutesTest() : TeamBuilderTest(WithTwoMembers()) {}

  // A premade of the local player (captain) and two simulated players; the records are
  // cleared and the service's calls so far set aside.
  void EnterLobby() {
    // The fatal check leaves this helper but not the test that called it; a failed creation
    // therefore shows up there as further failures.
    const DevResponse created = Call(kCreateLobby, kQueue420);
    ASSERT_EQ(created.error, std::nullopt);
    // Without this, the creation's own calls, events and log lines would be counted in the exact
    // lists the tests compare afterwards.
    ForgetRecords();
  }

  // Reduces the calls since the last ForgetRecords to their names, for tests where the order
  // matters and the payloads do not.
  std::vector<std::string> NewMethods() const {
    std::vector<std::string> methods;
    for (const DevServiceCall& call : NewCalls()) methods.push_back(call.methodName);
    return methods;
  }

  // Asks the route rather than the stored state, so it shows what a client would see. An error
  // gives an empty text, which cannot be mistaken for one of the ids used here.
  std::string LobbyId() {
    const DevResponse lobby = Call(kGetLobby);
    return lobby.error.has_value() ? std::string() : Member(lobby.result, "invitationId").AsString();
  }

  // Builds for example "POST /vek-lobby-team-builder/v1/lobby/members/2001/kick" and sends it
  // without a body.
  DevResponse MemberAction(uint64_t summonerId, const char* action) {
    return Call(std::string(kMembers) + std::to_string(summonerId) + "/" + action);
  }
};

TEST_F(LobbyRoutesTest, ReadingWithoutASessionIsNotFound) {
  for (const char* route : {kGetLobby, kGetCountdown}) {
    const DevResponse response = Call(route);
    EXPECT_THAT(response.error, Optional(std::string("No Team Builder Lobby"))) << route;
    EXPECT_EQ(response.status, 404u) << route;
  }
}

TEST_F(LobbyRoutesTest, CreatesAPremadeAndAnswersItsLobby) {
  // The extra invitationId must have no effect: the answer carries the service's id, and the
  // payload checked below holds the queue alone.
  const DevResponse created = Call(kCreateLobby, R"({"queueId": 420, "invitationId": "ignored"})");
  ASSERT_EQ(created.error, std::nullopt);
  // A successful route leaves the status at 0 instead of setting 200; the other success checks in
  // these tests rely on the same convention.
  EXPECT_EQ(created.status, 0u);
  EXPECT_EQ(Member(created.result, "queueId").AsSigned(), 420);
  EXPECT_EQ(Member(created.result, "invitationId").AsString(), "draft-premade-1");
  EXPECT_EQ(Member(created.result, "isTeamBuilderManaged"), DevValue::Bool(true));
  EXPECT_THAT(MemberIds(created.result), ElementsAre(kLocalId, kFirstMemberId, kSecondMemberId));
  EXPECT_EQ(Member(Member(created.result, "localMember"), "isOwner"), DevValue::Bool(true));

  // The features are asked first, in the method form; then the creation with the queue only.
  const std::vector<DevServiceCall> calls = NewCalls();
  // Fatal, since the two calls are indexed right after it.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].methodName, "retrieveFeatureToggles");
  EXPECT_TRUE(calls[0].methodForm);
  EXPECT_EQ(calls[0].callbackName, "featureTogglesRetrieved");
  EXPECT_EQ(calls[0].payload, "");
  EXPECT_EQ(calls[1].methodName, "createDraftPremadeV1");
  EXPECT_FALSE(calls[1].methodForm);
  EXPECT_EQ(calls[1].payload, R"({"queueId":420})");

  // The first state of a session publishes only its countdown; the lobby comes with the next.
  const std::vector<PublishedEvent> countdowns = Published(kCountdownPath);
  ASSERT_FALSE(countdowns.empty());
  EXPECT_EQ(Member(countdowns.front().data, "phaseName").AsString(), "DRAFT_PREMADE");

  const DevResponse lobby = Call(kGetLobby);
  EXPECT_EQ(lobby.error, std::nullopt);
  // Creation and the later read must give the same lobby, so the answer is no special form built
  // from the request.
  EXPECT_EQ(lobby.result, created.result);
  const DevResponse countdown = Call(kGetCountdown);
  EXPECT_EQ(countdown.error, std::nullopt);
  EXPECT_EQ(Member(countdown.result, "phaseName").AsString(), "DRAFT_PREMADE");
  // Compared with the service's current counter rather than a fixed number, so the test does not
  // depend on how many states creation takes.
  EXPECT_EQ(Member(countdown.result, "counter").AsSigned(), world.teamBuilder.State().counter);
}

TEST_F(LobbyRoutesTest, TheLobbyRouteNeedsAPremadeStateInTheStoredState) {
  EnterLobby();
  // The ready check comes without a premade state: the published lobby falls back to the last
  // one, the route does not.
  DevTbdGameState readyCheck = world.teamBuilder.State();
  // Raised by one so that the state counts as newer than the stored one; otherwise it could be
  // dropped and the old lobby would still be there.
  readyCheck.counter += 1;
  readyCheck.phaseName = "AFK_CHECK";
  readyCheck.premadeState.reset();
  ASSERT_TRUE(world.teamBuilder.PushState(readyCheck));
  host.RunUntilIdle();

  // Lobby and countdown part ways here: the lobby needs the premade part and answers 404, the
  // countdown reads just the phase and its numbers.
  const DevResponse lobby = Call(kGetLobby);
  EXPECT_THAT(lobby.error, Optional(std::string("No Team Builder Lobby")));
  EXPECT_EQ(lobby.status, 404u);
  const DevResponse countdown = Call(kGetCountdown);
  EXPECT_EQ(countdown.error, std::nullopt);
  EXPECT_EQ(Member(countdown.result, "phaseName").AsString(), "AFK_CHECK");
  EXPECT_EQ(Member(countdown.result, "timer").AsSigned(), 0);
}

TEST_F(LobbyRoutesTest, CreationErrorsWithTheirStatus) {
  struct Case {
    const char* name;
    DevTeamBuilderFault fault;
    const char* error;
    uint32_t status;
  };
  // The queue id of -1 is what makes this state invalid. It is used by the last case, whose reply
  // looks like a success by status and method name.
  DevTbdGameState invalid = PremadeState(3, "invalid-premade");
  invalid.queueId = -1;
  // Two cases are easy to miss. A failed call arrives with status OK and is recognised by its
  // method name callFailedV1, and a restriction answers 403 and names the queue, where the other
  // failures answer 500.
  const Case cases[] = {
      {"failure", DevTeamBuilderFault::Error("service fell over"),
       "Error creating Team Builder Premade: service fell over", 500},
      {"unavailable", DevTeamBuilderFault::Status("SERVICE UNAVAILABLE"),
       "Error creating Team Builder Premade: methodName=createDraftPremadeV1, status=SERVICE "
       "UNAVAILABLE",
       500},
      {"unknown", DevTeamBuilderFault::Status("SERVICE UNKNOWN"),
       "Error creating Team Builder Premade: methodName=createDraftPremadeV1, status=SERVICE "
       "UNKNOWN",
       500},
      {"call failed", DevTeamBuilderFault::CallFailed(),
       "Error creating Team Builder Premade: methodName=callFailedV1, status=OK", 500},
      {"restricted", DevTeamBuilderFault::SentrelRestricted({{kLocalId, "QUEUE_DODGER", 60000, "", -1}}),
       "Error: Didn't create lobby. Server returned Sentrel Restricted for queueId 420", 403},
      {"other method", DevTeamBuilderFault::Reply("OK", "somethingElseV1", "{}"),
       "Error: Didn't create lobby. Server returned a non-lobby result: "
       "methodName=somethingElseV1, status=OK",
       500},
      // The reply's state is dropped as invalid and none was stored before.
      {"no state stored",
       DevTeamBuilderFault::Reply("OK", "tbdGameDtoV1", DevTbdGameStateJson(invalid)),
       "Error: Didn't create lobby. No lobby state after the service's reply", 500},
  };
  for (const Case& c : cases) {
    // The fault applies to the next call of that method, so it has to be set again for each case.
    world.teamBuilder.FailNext("createDraftPremadeV1", c.fault);
    const DevResponse response = Call(kCreateLobby, kQueue420);
    EXPECT_THAT(response.error, Optional(std::string(c.error))) << c.name;
    EXPECT_EQ(response.status, c.status) << c.name;
    // No case may leave a session behind. This also keeps the cases independent, since the
    // following creation would otherwise start inside a premade.
    EXPECT_EQ(Call(kGetLobby).status, 404u) << c.name;
    // A restriction on creation is not applied to the matchmaking resource.
    EXPECT_THAT(Published(kMatchmakingPath), IsEmpty()) << c.name;
  }
}

TEST_F(LobbyRoutesTest, InvalidContextOnCreationQuitsFirstAndThenGoesOn) {
  EnterLobby();
  // The status is an error, yet the reply carries a usable state. Its counter is one above the
  // service's current one, and its premade id differs from the one being left.
  world.teamBuilder.FailNext("createDraftPremadeV1",
                             DevTeamBuilderFault::Reply("Error: INVALID_CONTEXT", "tbdGameDtoV1",
                                                        DevTbdGameStateJson(PremadeState(
                                                            world.teamBuilder.State().counter + 1,
                                                            "fresh-premade"))));
  const DevResponse created = Call(kCreateLobby, kQueue420);
  ASSERT_EQ(created.error, std::nullopt);
  EXPECT_EQ(Member(created.result, "invitationId").AsString(), "fresh-premade");
  // The quit follows the refused creation, and no second creation is sent: the state in the first
  // reply is used.
  EXPECT_THAT(NewMethods(), ElementsAre("retrieveFeatureToggles", "createDraftPremadeV1", "quitV2"));
  // The old premade is gone before the new state arrives; the new one then stands alone.
  const std::vector<std::string> lobbyLines = PublishedLines(kLobbyPath);
  ASSERT_FALSE(lobbyLines.empty());
  // Were the new state stored before the quit, this deletion would come later and wipe out the
  // fresh premade.
  EXPECT_EQ(lobbyLines.front(), "Delete /vek-lobby-team-builder/v1/lobby");
  // The old id is the one remembered as abandoned, so late states of the old premade are dropped
  // while those of the new one pass.
  EXPECT_EQ(Logs("AddToAbandonedLobbyInvitationIds").front(),
            "3 AddToAbandonedLobbyInvitationIds: draft-premade-1");
  EXPECT_EQ(LobbyId(), "fresh-premade");
}

TEST_F(LobbyRoutesTest, InvalidContextWithoutAStateQuitsAndReportsTheReply) {
  EnterLobby();
  // The service refuses a second premade while we are in one.
  const DevResponse created = Call(kCreateLobby, kQueue420);
  // The same status as in the test above, but the reply names the called method and not
  // tbdGameDtoV1. There is no state to go on with, so the reply itself is reported.
  EXPECT_THAT(created.error, Optional(std::string(
                                 "Error: Didn't create lobby. Server returned a non-lobby result: "
                                 "methodName=createDraftPremadeV1, status=Error: INVALID_CONTEXT")));
  EXPECT_EQ(created.status, 500u);
  EXPECT_THAT(NewMethods(), ElementsAre("retrieveFeatureToggles", "createDraftPremadeV1", "quitV2"));
  // The old premade has been left even though the creation failed, so a client ends up with no
  // lobby at all.
  EXPECT_EQ(Call(kGetLobby).status, 404u);
}

TEST_F(LobbyRoutesTest, CreationAnswersAStatePushedDuringItsWait) {
  // While the creation waits, the service pushes a newer state of the premade and only then
  // replies: the route answers what is stored after the wait, not the reply's own state.
  const DevTbdGameState replied = PremadeState(5, "premade-x");
  // Same premade with a counter of 6 against the reply's 5. The different chat room id tells which
  // of the two states the answer was built from.
  DevTbdGameState pushed = PremadeState(6, "premade-x");
  pushed.premadeState->premadeChatRoomId = "room-pushed";
  // Has to be set up before the call, because the push must land while the route is still waiting
  // for its reply.
  PushThenReply("createDraftPremadeV1", pushed, replied);
  const DevResponse created = Call(kCreateLobby, kQueue420);
  ASSERT_EQ(created.error, std::nullopt);
  EXPECT_EQ(Member(created.result, "chatRoomId").AsString(), "room-pushed");
  // State 6 is stored first, so the reply's state 5 is older and is dropped with one log line. The
  // route then answers from the stored state 6.
  EXPECT_THAT(Logs("Received out-of-date TB dto."), ElementsAre("0 Received out-of-date TB dto."));
}

TEST_F(LobbyRoutesTest, EnabledFeatures) {
  const DevResponse features = Call(kGetFeatures);
  ASSERT_EQ(features.error, std::nullopt);
  const DevValue& enabled = Member(features.result, "enabledFeatures");
  ASSERT_EQ(enabled.kind(), DevValue::Kind::kArray);
  // The matcher is ordered, so the features must also come back in this sequence.
  EXPECT_THAT(enabled.AsArray(), ElementsAre(DevValue::String("DRAFT_POSITION_SELECTOR"),
                                             DevValue::String("DRAFT_POSITION_EXCLUDER")));

  // The failure's own text is not told.
  world.teamBuilder.FailNext("retrieveFeatureToggles", DevTeamBuilderFault::Error("offline"));
  const DevResponse failed = Call(kGetFeatures);
  // A fixed text with status 503; "offline" from the service must not appear in it.
  EXPECT_THAT(failed.error, Optional(std::string("Unable to retrieve feature toggles... Probably "
                                                 "couldn't reach TB Service.")));
  EXPECT_EQ(failed.status, 503u);
}

TEST_F(LobbyRoutesTest, CreationGoesOnWhenTheFeaturesFail) {
  // Creation asks for the features first, so this fault hits before the premade is requested. The
  // failure must not stop the creation or show in its answer.
  world.teamBuilder.FailNext("retrieveFeatureToggles", DevTeamBuilderFault::Error("offline"));
  EXPECT_EQ(Call(kCreateLobby, kQueue420).error, std::nullopt);
  EXPECT_EQ(LobbyId(), "draft-premade-1");
}

TEST_F(LobbyRoutesTest, QuitClearsTheSessionAtOnceAndDropsLateStatesOfThePremade) {
  EnterLobby();
  // Taken before the quit, while the service still has the premade, to build the late state from.
  const DevTbdGameState before = world.teamBuilder.State();
  // The route answers before the service does: here it never does.
  world.teamBuilder.FailNext("quitV2", DevTeamBuilderFault::NoAnswer());
  const DevResponse quit = Call(kQuitLobby);
  EXPECT_EQ(quit.error, std::nullopt);
  EXPECT_EQ(quit.status, 0u);
  EXPECT_TRUE(quit.result.IsNil());
  // Matched as the full ordered list: the lobby, matchmaking and bannable champions resources are
  // withdrawn, and nothing else is published.
  EXPECT_THAT(PublishedLines(), ElementsAre("Delete /vek-lobby-team-builder/v1/lobby",
                                            "Delete /vek-lobby-team-builder/v1/matchmaking",
                                            "Delete /vek-lobby-team-builder/champ-select/v1/bannable-champions"));
  const std::vector<DevServiceCall> calls = NewCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].methodName, "quitV2");
  EXPECT_FALSE(calls[0].methodForm);
  EXPECT_EQ(calls[0].payload, "");
  EXPECT_THAT(Logs("AddToAbandonedLobbyInvitationIds"),
              ElementsAre("3 AddToAbandonedLobbyInvitationIds: draft-premade-1"));
  // The success line belongs to the service's answer, not to the route's own reply, and that
  // answer never comes here.
  EXPECT_THAT(Logs("Successfully quit TB."), IsEmpty());

  // A late state of the quit premade, however new, does not bring it back.
  DevTbdGameState late = before;
  // Ten counts ahead, so the counter cannot be the reason for dropping it. What remains is the
  // premade id, remembered as abandoned by the quit.
  late.counter += 10;
  ForgetRecords();
  ASSERT_TRUE(world.teamBuilder.PushState(late));
  host.RunUntilIdle();
  // The log line is the same as for a state with an old counter, although here the premade id
  // decided.
  EXPECT_THAT(Logs("Received out-of-date TB dto."), ElementsAre("0 Received out-of-date TB dto."));
  EXPECT_THAT(PublishedLines(), IsEmpty());
  EXPECT_EQ(Call(kGetLobby).status, 404u);
}

TEST_F(LobbyRoutesTest, QuitLogsTheServicesAnswerAndWorksWithoutAPremade) {
  const DevResponse quit = Call(kQuitLobby);
  EXPECT_EQ(quit.error, std::nullopt);
  // The quit is sent even with no premade known locally, so a session that exists only on the
  // service's side can be left too.
  EXPECT_THAT(NewMethods(), ElementsAre("quitV2"));
  // Without a premade the id in the log line is empty, but the line is still written.
  EXPECT_THAT(Logs("AddToAbandonedLobbyInvitationIds"),
              ElementsAre("3 AddToAbandonedLobbyInvitationIds: "));
  EXPECT_THAT(Logs("Successfully quit TB."), ElementsAre("3 Successfully quit TB."));

  // A failed quit is not reported.
  ForgetRecords();
  world.teamBuilder.FailNext("quitV2", DevTeamBuilderFault::Error("gone"));
  // The client gets the same success as before, because the route does not wait for the service.
  // The missing success line is the only trace checked here.
  EXPECT_EQ(Call(kQuitLobby).error, std::nullopt);
  EXPECT_THAT(Logs("Successfully quit TB."), IsEmpty());
}

TEST_F(LobbyRoutesTest, JoinsAPremadeByItsInvitation) {
  // Queue 440 instead of the usual 420, so the queue shown after joining must have come from the
  // joined premade.
  world.teamBuilder.AddOpenPremade("premade-7", 440, {DevSimulatedPlayer(3)});
  const DevResponse joined = Call(kJoin, JoinBody("premade-7"));
  ASSERT_EQ(joined.error, std::nullopt);
  EXPECT_EQ(joined.status, 0u);
  EXPECT_TRUE(joined.result.IsNil());
  // The groupFinderId of the request body goes to the service under the name draftPremadeId.
  EXPECT_THAT(NewPayloads("joinDraftPremadeV1"),
              ElementsAre(R"({"draftPremadeId":"premade-7"})"));
  EXPECT_EQ(LobbyId(), "premade-7");
  EXPECT_EQ(Member(Call(kGetLobby).result, "queueId").AsSigned(), 440);
}

TEST_F(LobbyRoutesTest, JoinWithoutAGroupFinderIdSendsAnEmptyId) {
  // One body has the object without the id, the other has a number where the object should be.
  // Both are accepted and treated alike.
  for (const char* body : {R"({"invitationMetaData": {}})", R"({"invitationMetaData": 5})"}) {
    ForgetRecords();
    // The join is made to fail so that no premade is entered and the next body starts from the
    // same situation.
    world.teamBuilder.FailNext("joinDraftPremadeV1", DevTeamBuilderFault::Error("no such"));
    Call(kJoin, body);
    EXPECT_THAT(NewPayloads("joinDraftPremadeV1"),
                ElementsAre(R"({"draftPremadeId":""})"))
        << body;
  }
}

TEST_F(LobbyRoutesTest, JoinErrorsWithTheirStatus) {
  struct Case {
    const char* name;
    DevTeamBuilderFault fault;
    const char* error;
    uint32_t status;
  };
  // The full premade case lists its size violation second, behind another restriction, so the
  // whole list must be searched. A restriction without that entry is no 403 as it is on creation,
  // but a non-lobby result with status 500.
  const Case cases[] = {
      {"failure", DevTeamBuilderFault::Error("PREMADE_NOT_FOUND"),
       "Error joining Team Builder Premade: PREMADE_NOT_FOUND", 500},
      {"unavailable", DevTeamBuilderFault::Status("SERVICE UNAVAILABLE"),
       "Error joining Team Builder Premade: methodName=joinDraftPremadeV1, status=SERVICE "
       "UNAVAILABLE",
       500},
      {"unknown", DevTeamBuilderFault::Status("SERVICE UNKNOWN"),
       "Error joining Team Builder Premade: methodName=joinDraftPremadeV1, status=SERVICE UNKNOWN",
       500},
      {"call failed", DevTeamBuilderFault::CallFailed(),
       "Error joining Team Builder Premade: methodName=callFailedV1, status=OK", 500},
      {"full", DevTeamBuilderFault::SentrelRestricted(
                   {{kLocalId, "QUEUE_DODGER", 0, "", -1}, {kLocalId, "MAX_PREMADE_SIZE_VIOLATED", 0, "", -1}}),
       "LobbyFullException", 403},
      {"other restriction", DevTeamBuilderFault::SentrelRestricted({{kLocalId, "QUEUE_DODGER", 0, "", -1}}),
       "Error: Didn't join lobby. Server returned a non-lobby result: "
       "methodName=sentrelRestrictedV2, status=OK",
       500},
      {"other method", DevTeamBuilderFault::Reply("OK", "somethingElseV1", "[1, 2]"),
       "Error: Didn't join lobby. Server returned a non-lobby result: "
       "methodName=somethingElseV1, status=OK",
       500},
  };
  for (const Case& c : cases) {
    world.teamBuilder.FailNext("joinDraftPremadeV1", c.fault);
    const DevResponse response = Call(kJoin, JoinBody("premade-7"));
    EXPECT_THAT(response.error, Optional(std::string(c.error))) << c.name;
    EXPECT_EQ(response.status, c.status) << c.name;
    // A failed join leaves no lobby behind, which also lets each case start without a session.
    EXPECT_EQ(Call(kGetLobby).status, 404u) << c.name;
  }
}

TEST_F(LobbyRoutesTest, JoiningAFullPremadeIsForbidden) {
  // Five members are already in, so the local player would be the sixth. Here the service itself
  // refuses, whereas the previous test scripts the refusal.
  world.teamBuilder.AddOpenPremade("full-premade", 420,
                                   {DevSimulatedPlayer(1), DevSimulatedPlayer(2),
                                    DevSimulatedPlayer(3), DevSimulatedPlayer(4),
                                    {3005, "Fifth", {"UNSELECTED", "UNSELECTED"}}});
  const DevResponse response = Call(kJoin, JoinBody("full-premade"));
  EXPECT_THAT(response.error, Optional(std::string("LobbyFullException")));
  EXPECT_EQ(response.status, 403u);
}

TEST_F(LobbyRoutesTest, JoinWhileInAPremadeQuitsItFirst) {
  EnterLobby();
  world.teamBuilder.AddOpenPremade("premade-7", 440, {DevSimulatedPlayer(3)});
  // The service answers INVALID_CONTEXT; the plugin leaves its premade and reports the reply.
  const DevResponse response = Call(kJoin, JoinBody("premade-7"));
  EXPECT_THAT(response.error,
              Optional(std::string("Error: Didn't join lobby. Server returned a non-lobby result: "
                                   "methodName=joinDraftPremadeV1, status=Error: INVALID_CONTEXT")));
  // As on creation, the quit comes after the refused call. The join is not repeated by the plugin,
  // so the client has to ask again.
  EXPECT_THAT(NewMethods(), ElementsAre("joinDraftPremadeV1", "quitV2"));
  EXPECT_EQ(Call(kGetLobby).status, 404u);

  // Out of the service's session now, the join goes through.
  EXPECT_EQ(Call(kJoin, JoinBody("premade-7")).error, std::nullopt);
  // The first attempt has cleared both sides: the plugin dropped its lobby and the service ended
  // its session.
  EXPECT_EQ(LobbyId(), "premade-7");
}

TEST_F(LobbyRoutesTest, RejoiningAQuitPremadeAcceptsItsStatesAgain) {
  world.teamBuilder.AddOpenPremade("premade-7", 440, {DevSimulatedPlayer(3)});
  ASSERT_EQ(Call(kJoin, JoinBody("premade-7")).error, std::nullopt);
  // Puts premade-7 on the list of abandoned ids, which is what the second join has to undo.
  ASSERT_EQ(Call(kQuitLobby).error, std::nullopt);
  EXPECT_EQ(Call(kGetLobby).status, 404u);

  ForgetRecords();
  // Offered under the same id on purpose; a new id would never have been blocked.
  world.teamBuilder.AddOpenPremade("premade-7", 440, {DevSimulatedPlayer(3)});
  const DevResponse rejoined = Call(kJoin, JoinBody("premade-7"));
  ASSERT_EQ(rejoined.error, std::nullopt);
  // Joining takes the id off the abandoned list. If it stayed there, the states of the joined
  // premade would be dropped as out of date and the lobby would remain 404.
  EXPECT_THAT(Logs("RemoveFromAbandonedLobbyIds"),
              ElementsAre("3 RemoveFromAbandonedLobbyIds: premade-7"));
  EXPECT_THAT(Logs("Received out-of-date TB dto."), IsEmpty());
  EXPECT_EQ(LobbyId(), "premade-7");
}

TEST_F(LobbyRoutesTest, SetsPositionPreferences) {
  EnterLobby();
  const DevResponse v1 = Call(kPreferencesV1, R"({"firstPreference": "TOP", "secondPreference": "MIDDLE"})");
  ASSERT_EQ(v1.error, std::nullopt);
  EXPECT_TRUE(v1.result.IsNil());
  EXPECT_THAT(NewPayloads("specifyDraftPositionPreferencesV1"),
              ElementsAre(R"({"firstPreference":"TOP","secondPreference":"MIDDLE"})"));
  // The service does not push the state it replies with, so these values can show up only if the
  // route applied the reply.
  const DevValue preferences =
      Member(Member(Call(kGetLobby).result, "localMember"), "positionPreferences");
  EXPECT_EQ(Member(preferences, "firstPreference").AsString(), "TOP");
  EXPECT_EQ(Member(preferences, "secondPreference").AsString(), "MIDDLE");

  const DevResponse v2 = Call(
      kPreferencesV2,
      R"({"firstPreference": "BOTTOM", "secondPreference": "UTILITY", "excludedPreference": "TOP"})");
  ASSERT_EQ(v2.error, std::nullopt);
  // The keys are sent in alphabetical order, with excludedPreference first although the body has
  // it last. The comparison is on text, so the order counts.
  EXPECT_THAT(NewPayloads("specifyDraftPositionPreferencesV2"),
              ElementsAre(R"({"excludedPreference":"TOP","firstPreference":"BOTTOM","secondPreference":"UTILITY"})"));
  const DevValue local = Member(Call(kGetLobby).result, "localMember");
  EXPECT_EQ(Member(Member(local, "positionPreferences"), "firstPreference").AsString(), "BOTTOM");
  // The excluded position sits on the member itself, beside positionPreferences and not inside it.
  EXPECT_EQ(Member(local, "excludedPositionPreference").AsString(), "TOP");
}

TEST_F(LobbyRoutesTest, PositionPreferenceErrorsNameThePreferences) {
  EnterLobby();
  struct Case {
    const char* route;
    const char* method;
    const char* body;
    DevTeamBuilderFault fault;
    const char* error;
  };
  // The error lists what was asked for: two names on the first version of the route, three on the
  // second. The service's own text "no" is left out.
  const Case cases[] = {
      {kPreferencesV1, "specifyDraftPositionPreferencesV1",
       R"({"firstPreference": "TOP", "secondPreference": "MIDDLE"})",
       DevTeamBuilderFault::Error("no"), "Error changing position preferences to [TOP, MIDDLE]"},
      // A reply that is no game state fails its conversion.
      {kPreferencesV1, "specifyDraftPositionPreferencesV1",
       R"({"firstPreference": "TOP", "secondPreference": "MIDDLE"})",
       DevTeamBuilderFault::Reply("OK", "tbdGameDtoV1", ""),
       "Error changing position preferences to [TOP, MIDDLE]"},
      {kPreferencesV2, "specifyDraftPositionPreferencesV2",
       R"({"firstPreference": "TOP", "secondPreference": "MIDDLE", "excludedPreference": "FILL"})",
       DevTeamBuilderFault::Error("no"),
       "Error changing position preferences to [TOP, MIDDLE, FILL]"},
  };
  // The cases share one lobby, since a failed change does not end the session.
  for (const Case& c : cases) {
    world.teamBuilder.FailNext(c.method, c.fault);
    const DevResponse response = Call(c.route, c.body);
    EXPECT_THAT(response.error, Optional(std::string(c.error))) << c.method;
    EXPECT_EQ(response.status, 500u) << c.method;
  }
}

TEST_F(LobbyRoutesTest, PromotesAndKicksBySlotOfTheSummoner) {
  EnterLobby();
  ASSERT_EQ(MemberAction(kSecondMemberId, "promote").error, std::nullopt);
  // The client names a summoner and the service wants a slot: 2002 sits in slot 2 behind the local
  // player in slot 0 and 2001 in slot 1.
  EXPECT_THAT(NewPayloads("promoteToCaptainV1"), ElementsAre(R"({"slotId":2})"));
  const DevValue lobby = Call(kGetLobby).result;
  ASSERT_EQ(Member(lobby, "members").AsArray().size(), 3u);
  // Ownership must move, not just be added, so the new captain and the local member are both
  // checked.
  EXPECT_EQ(Member(Member(lobby, "members").AsArray()[2], "isOwner"), DevValue::Bool(true));
  EXPECT_EQ(Member(Member(lobby, "localMember"), "isOwner"), DevValue::Bool(false));

  // Captain again (scripted), then a kick.
  world.teamBuilder.Update([](DevTbdGameState& state) { state.premadeState->captainSlotId = 0; });
  // The scripted change reaches the plugin as a pushed state, which needs the host to run before
  // the kick is sent.
  host.RunUntilIdle();
  ASSERT_EQ(MemberAction(kFirstMemberId, "kick").error, std::nullopt);
  EXPECT_THAT(NewPayloads("kickPlayerV1"), ElementsAre(R"({"slotId":1})"));
  // Slot 1 belonged to 2001, so 1001 and 2002 remain, in their old order.
  EXPECT_THAT(MemberIds(Call(kGetLobby).result), ElementsAre(kLocalId, kSecondMemberId));
}

TEST_F(LobbyRoutesTest, MemberActionPreconditionsAndErrors) {
  // Without a lobby the summoner is not even looked up: the answer is 400 for the missing lobby,
  // not 404 for the player.
  for (const char* action : {"promote", "kick"}) {
    const DevResponse response = MemberAction(kFirstMemberId, action);
    EXPECT_THAT(response.error, Optional(std::string("No lobby in progress"))) << action;
    EXPECT_EQ(response.status, 400u) << action;
  }

  EnterLobby();
  for (const char* action : {"promote", "kick"}) {
    // No slot holds 9999, so there is no slot id that could be sent.
    const DevResponse response = MemberAction(9999, action);
    EXPECT_THAT(response.error, Optional(std::string("Team Builder Player Not Found"))) << action;
    EXPECT_EQ(response.status, 404u) << action;
  }
  // Both refusals are decided from the stored state; the service must not have been asked.
  EXPECT_THAT(NewCalls(), IsEmpty());

  struct Case {
    const char* action;
    const char* method;
    const char* error;
  };
  // The two actions differ in what they pass on: promoting appends the service's text after a
  // colon, kicking leaves it out. Both get the same fault below, so the difference comes from the
  // routes.
  const Case cases[] = {
      {"promote", "promoteToCaptainV1", "Unable to promote Team Builder player: not captain"},
      {"kick", "kickPlayerV1", "Unable to kick Team Builder player"},
  };
  for (const Case& c : cases) {
    world.teamBuilder.FailNext(c.method, DevTeamBuilderFault::Error("not captain"));
    const DevResponse response = MemberAction(kFirstMemberId, c.action);
    EXPECT_THAT(response.error, Optional(std::string(c.error))) << c.action;
    EXPECT_EQ(response.status, 500u) << c.action;
  }
  // Failed actions must leave the stored lobby as it was, with all three members in place.
  EXPECT_THAT(MemberIds(Call(kGetLobby).result),
              ElementsAre(kLocalId, kFirstMemberId, kSecondMemberId));
}

TEST_F(LobbyRoutesTest, BadInputIsRefusedAndChangesNothing) {
  EnterLobby();
  // Kept for comparison at the end. The records are cleared after this read, so that what follows
  // belongs to the bad calls alone.
  const DevResponse lobbyBefore = Call(kGetLobby);
  ForgetRecords();
  // Well-formed JSON of 1200 arrays inside each other, so it is the depth that gets it refused. It
  // is used both as a whole body and inside a field.
  const std::string deep = std::string(1200, '[') + std::string(1200, ']');
  const std::string kick = std::string(kMembers) + "2001/kick";
  // The numbers sit just past their ranges: 4294967296 is 2 to the 32nd, and 18446744073709551616
  // is 2 to the 64th, one more than an unsigned 64-bit id can hold. Other cases have a missing
  // body, a wrong JSON type, an id that is no number or is negative, or an argument the route does
  // not take.
  const EndpointCall cases[] = {
      EndpointCall(plugin, kCreateLobby),
      EndpointCall(plugin, kCreateLobby).Json("[1]"),
      EndpointCall(plugin, kCreateLobby).Json(R"("queue")"),
      EndpointCall(plugin, kCreateLobby).Json(R"({"queueId": "many"})"),
      EndpointCall(plugin, kCreateLobby).Json(R"({"queueId": 4294967296})"),
      EndpointCall(plugin, kCreateLobby).Json(deep),
      EndpointCall(plugin, kCreateLobby).Json(R"({"queueId": )" + deep + "}"),
      EndpointCall(plugin, kCreateLobby).Json(kQueue420).Argument("extra", DevValue::Signed(1)),
      EndpointCall(plugin, kJoin).Json("[1]"),
      EndpointCall(plugin, kJoin).Json(R"({"invitationMetaData": )" + deep + "}"),
      EndpointCall(plugin, kPreferencesV1).Json("7"),
      EndpointCall(plugin, kPreferencesV2).Json(R"({"firstPreference": []})"),
      EndpointCall(plugin, std::string(kMembers) + "abc/kick"),
      EndpointCall(plugin, std::string(kMembers) + "-1/promote"),
      EndpointCall(plugin, std::string(kMembers) + "18446744073709551616/kick"),
      EndpointCall(plugin, kick).Argument(DevValue::Signed(2002)),
      EndpointCall(plugin, kQuitLobby).Argument("lobby", DevValue::Signed(1)),
  };
  for (const EndpointCall& c : cases) {
    const DevResponse response = c.Send();
    // Lets any work a refused call might have queued run now, so that the checks after the loop
    // would see its effects.
    host.RunUntilIdle();
    EXPECT_TRUE(response.error.has_value()) << c.request().Describe();
    // Refused input has an error but status 0, unlike the errors of the routes themselves, which
    // carry 4xx or 5xx.
    EXPECT_EQ(response.status, 0u) << c.request().Describe();
  }
  EXPECT_THAT(NewCalls(), IsEmpty());
  EXPECT_THAT(PublishedLines(), IsEmpty());
  // The session outlives all the refused calls, including the quit with a surplus argument and the
  // attempts to create another premade.
  EXPECT_EQ(Call(kGetLobby).result, lobbyBefore.result);
}

}  // namespace
}  // namespace vek::team_builder_test
