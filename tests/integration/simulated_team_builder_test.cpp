// The simulated team-builder service without the plugin: a hand-written plugin calls it through
// the simulated login plugin's proxy and watches its replies and pushes. Lobby, matchmaking and
// ready check on the virtual clock, the ways a ready check fails, joins and captain actions,
// scripted faults, and the session resources of the other plugins.
#include "host/simulated_team_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/dev_host.h"
#include "host/team_builder_world.h"
#include "tests/integration/fake_plugin.h"

namespace vek {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A reply or push as the plugin receives it.
struct Message {
  // The proxy event it arrived by, which separates replies from pushes.
  std::string event;
  // The name the message itself carries, which can differ from the method that was called.
  std::string methodName;
  std::string status;
  std::string payload;
  std::string error;
};

// Flattens an event's payload into plain strings for comparison. A missing field becomes an empty
// string, so a Message cannot tell an absent field from an empty one.
Message ToMessage(const FakeReceivedEvent& event) {
  auto text = [&event](const char* name) {
    const DevValue* field = event.payload.Find(name);
    return field != nullptr ? field->AsString() : std::string();
  };
  return Message{event.name, text("methodName"), text("status"), text("payload"), text("error")};
}

// Plays the plugin's side of the conversation with the service. Calls go out through the login
// plugin's proxy, the host's queue or virtual clock moves things on, and the tests compare the
// messages received since a mark with the service's own state. Nothing waits for real time.
class SimulatedTeamBuilderTest : public ::testing::Test {
 protected:
  // Static, since it supplies the options while the members are still being initialised. The one
  // member is why a new lobby has two slots: the local player and simulated player 1.
  static DevTeamBuilderWorldOptions WithOneMember() {
    DevTeamBuilderWorldOptions options;
    options.service.premadeMembers = {DevSimulatedPlayer(1)};
    return options;
  }

  void SetUp() override {
    plugin = host.LoadEntry(&FakePlugin::Entry);
    ASSERT_TRUE(plugin.Init());
    fake.Subscribe(kDevServiceProxyUuidEvent);
    fake.Subscribe(kDevServiceProxyMethodEvent);
    fake.Subscribe(kDevServiceProxyAsyncEvent);
    // Pushes reach only plugins that registered for them, so each pushed name these tests watch is
    // registered here, once per name.
    for (const char* pushed : {"tbdGameDtoV1", "removedFromServiceV1", "gameStartFailedV1",
                               "sentrelRestrictedV2", "quitwardenLowPriorityQueueAbandonedV1"}) {
      const std::string path =
          std::string(kDevServiceProxyAsyncPrefix) + kDevTeamBuilderServiceName + "/" + pushed;
      Post(path.c_str(), {DevValue::Unsigned(fake.hostId())});
    }
  }

  // Sends one POST and releases the response. The result is handed back through a pointer, so
  // callers that do not need it can leave it out.
  void Post(const char* path, const std::vector<DevValue>& arguments, DevValue* result = nullptr) {
    HostResponse response;
    DevValue value = fake.Request(kDevMethodPost, path, arguments, &response);
    if (response.release != nullptr) response.release(&response);
    if (result != nullptr) *result = value;
  }

  // A uuid-form call; runs the queue and answers the reply, if one came.
  std::optional<Message> Call(const char* method, const std::string& payload = "") {
    // Taken before the request, so that a reply delivered early is not missed and older messages
    // are not searched.
    const size_t before = fake.received().size();
    DevValue uuid;
    Post(kDevServiceProxyUuidPath,
         {DevValue::String(kDevTeamBuilderServiceName), DevValue::String(method),
          DevValue::Unsigned(fake.hostId()), DevValue::String(payload)},
         &uuid);
    host.RunUntilIdle();
    const std::vector<FakeReceivedEvent> received = fake.received();
    for (size_t i = before; i < received.size(); ++i) {
      const DevValue* replied = received[i].payload.Find("uuid");
      // Pushes and replies to other calls may arrive in the same run, so both the event's name and
      // the uuid must match.
      if (received[i].name == kDevServiceProxyUuidEvent && replied != nullptr && *replied == uuid) {
        return ToMessage(received[i]);
      }
    }
    // An empty result means the queue ran dry without a reply, which is what a NoAnswer fault
    // looks like from here.
    return std::nullopt;
  }

  // Everything received since the mark, replies and pushes in order.
  std::vector<Message> Since(size_t mark) const {
    std::vector<Message> messages;
    const std::vector<FakeReceivedEvent> received = fake.received();
    for (size_t i = mark; i < received.size(); ++i) messages.push_back(ToMessage(received[i]));
    return messages;
  }
  // Leaves out the replies. A call that changes the state brings the same state twice, once as
  // reply and once as push, and most checks want only the latter.
  std::vector<Message> PushesSince(size_t mark) const {
    std::vector<Message> pushes;
    for (const Message& message : Since(mark)) {
      if (message.event == kDevServiceProxyAsyncEvent) pushes.push_back(message);
    }
    return pushes;
  }
  // A position in the list of received events; anything at or after it is new.
  size_t Mark() const { return fake.received().size(); }

  // The service's present state written as its messages carry it, so payloads can be compared as
  // text.
  std::string StateJson() const { return DevTbdGameStateJson(service.State()); }

  // A failed ASSERT in this helper leaves only the helper; the calling test goes on with the
  // failure recorded.
  void CreatePremade() {
    const std::optional<Message> reply = Call("createDraftPremadeV1", "{\"queueId\":420}");
    ASSERT_TRUE(reply.has_value());
    ASSERT_EQ(reply->status, "OK");
  }
  // Brings the service to the ready check without touching the clock: the match is found on
  // demand, so the ready check's full time is still ahead.
  void SearchAndFindMatch() {
    CreatePremade();
    ASSERT_EQ(Call("startMatchmakingV1", "{\"accessTokenStr\":\"\"}")->status, "OK");
    ASSERT_TRUE(service.FindMatch());
    host.RunUntilIdle();
    ASSERT_EQ(service.State().phaseName, "AFK_CHECK");
  }

  // The world is built from the host and the service reference from the world, so these members
  // have to stay in this order.
  FakePlugin fake;
  DevHost host;
  DevPlugin plugin;
  DevTeamBuilderWorld world{host, WithOneMember()};
  DevTeamBuilderService& service = world.teamBuilder;
};

TEST_F(SimulatedTeamBuilderTest, LobbyMatchmakingAndReadyCheckFollowTheVirtualClock) {
  // The hook edits the state once everyone has accepted, before it is sent. Here it swaps the
  // ready check for a bare champion select, so the test can see that its changes go out.
  service.SetAfterEveryoneReady([](DevTbdGameState& state) {
    state.phaseName = "CHAMPION_SELECT";
    state.afkCheckState.reset();
    state.championSelectState.emplace();
    state.championSelectState->subphase = "PLANNING";
  });
  size_t mark = Mark();
  const std::optional<Message> created = Call("createDraftPremadeV1", "{\"queueId\":420}");
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->methodName, "tbdGameDtoV1");
  EXPECT_EQ(created->payload, StateJson());
  const DevTbdGameState lobby = service.State();
  EXPECT_EQ(lobby.counter, 1);
  EXPECT_EQ(lobby.phaseName, "DRAFT_PREMADE");
  EXPECT_EQ(lobby.queueId, 420);
  ASSERT_TRUE(lobby.premadeState.has_value());
  // The player who creates the lobby takes slot 0 and is its captain. The local player is 1001,
  // simulated player 1 is 2001.
  EXPECT_EQ(lobby.premadeState->captainSlotId, 0);
  EXPECT_EQ(lobby.premadeState->localPlayerSlotId, 0);
  ASSERT_EQ(lobby.premadeState->draftSlots.size(), 2u);
  EXPECT_EQ(lobby.premadeState->draftSlots[0].summonerId, 1001u);
  EXPECT_EQ(lobby.premadeState->draftSlots[1].summonerId, 2001u);
  // The replied state follows as a push, after the reply.
  const std::vector<Message> afterCreate = Since(mark);
  // Exactly two messages: one change gives one reply and one push.
  ASSERT_EQ(afterCreate.size(), 2u);
  EXPECT_EQ(afterCreate[0].event, kDevServiceProxyUuidEvent);
  EXPECT_EQ(afterCreate[1].event, kDevServiceProxyAsyncEvent);
  EXPECT_EQ(afterCreate[1].payload, created->payload);

  const std::optional<Message> searching = Call("startMatchmakingV1", "{\"accessTokenStr\":\"\"}");
  // The reply already holds the state after the change, not the one before it.
  EXPECT_EQ(searching->payload, StateJson());
  EXPECT_EQ(service.State().phaseName, "MATCHMAKING");
  EXPECT_EQ(service.State().matchmakingState->estimatedMatchmakingTimeMillis, 90000);
  // The service records payloads as the text it was sent.
  EXPECT_THAT(service.Payloads("startMatchmakingV1"), ElementsAre("{\"accessTokenStr\":\"\"}"));

  mark = Mark();
  // The match comes five seconds into the search: nothing after four, one push as the fifth
  // passes.
  host.AdvanceClock(4.0);
  EXPECT_THAT(PushesSince(mark), IsEmpty());
  host.AdvanceClock(1.0);
  const DevTbdGameState found = service.State();
  EXPECT_EQ(found.phaseName, "AFK_CHECK");
  // The phases exclude each other: entering the ready check drops the lobby's part of the state.
  EXPECT_FALSE(found.premadeState.has_value());
  ASSERT_TRUE(found.afkCheckState.has_value());
  EXPECT_EQ(found.afkCheckState->remainingAfkMillis, 10000);
  EXPECT_EQ(found.afkCheckState->inventoryDraft.allChampionIds,
            service.options().inventory.allChampionIds);
  EXPECT_THAT(PushesSince(mark), ElementsAre(::testing::Field(&Message::payload, StateJson())));

  // The local player's answer alone is sent back at once but does not end the ready check.
  EXPECT_THAT(Call("indicateAfkReadinessV1", "{\"afkReady\":true}")->payload,
              HasSubstr("\"afkReady\":true"));
  EXPECT_FALSE(service.EveryoneReady());  // the simulated member has not answered yet
  mark = Mark();
  // The simulated member answers within this second and completes the ready check.
  host.AdvanceClock(1.0);
  EXPECT_TRUE(service.EveryoneReady());
  const std::vector<Message> pushes = PushesSince(mark);
  // The last acceptance and the move to champion select go out as one state, not two.
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_THAT(pushes[0].payload, HasSubstr("\"phaseName\":\"CHAMPION_SELECT\""));
  EXPECT_THAT(pushes[0].payload, HasSubstr("\"championSelectState\":{\"teamId\":\"\","));
  EXPECT_THAT(pushes[0].payload, HasSubstr("\"subphase\":\"PLANNING\""));
  // One counter per state sent: create, search, match, accept, champion select.
  EXPECT_EQ(service.State().counter, 5);
  // Nothing lapses into the new phase: the ready check's timeout finds it over.
  mark = Mark();
  // Twenty seconds go well past the ten of the ready check, so its timer does fire in this span
  // and must do nothing.
  host.AdvanceClock(20.0);
  EXPECT_THAT(Since(mark), IsEmpty());
}

// One way for a ready check to fail and where it leads. The slot ids apply to a return to the
// lobby, the matchmaking reason to a return to the search; the test reads one or the other,
// depending on the phase.
struct ReadyCheckFailureCase {
  // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  std::optional<uint64_t> decliner;  // declines through DeclineNextReadyCheck; 0: a stranger
  // Empty when the local player never answers, which is different from declining.
  std::optional<bool> localAnswer;
  // Seconds on the virtual clock between the local answer and the check of the outcome.
  double wait;
  const char* phase;
  std::vector<int32_t> slotIds;
  const char* matchmakingReason;
};

class SimulatedTeamBuilderReadyCheckTest
    : public SimulatedTeamBuilderTest,
      public ::testing::WithParamInterface<ReadyCheckFailureCase> {};

// Each case starts in a fresh ready check, applies the refusal, lets the given time pass and looks
// at the state fallen back to. A last step causes one more state, to show that the reason is told
// once.
TEST_P(SimulatedTeamBuilderReadyCheckTest, FallsBackWithTheReasonOnce) {
  const ReadyCheckFailureCase& test = GetParam();
  SearchAndFindMatch();
  if (test.decliner.has_value()) service.DeclineNextReadyCheck(*test.decliner);
  if (test.localAnswer.has_value()) {
    Call("indicateAfkReadinessV1",
         *test.localAnswer ? "{\"afkReady\":true}" : "{\"afkReady\":false}");
  }
  // The mark comes after the local answer. When that answer is a refusal, the fall back happens
  // within the call and its push lies before the mark.
  const size_t mark = Mark();
  host.AdvanceClock(test.wait);
  const DevTbdGameState back = service.State();
  EXPECT_EQ(back.phaseName, test.phase);
  EXPECT_FALSE(back.afkCheckState.has_value());
  if (std::string(test.phase) == "DRAFT_PREMADE") {
    ASSERT_TRUE(back.premadeState.has_value());
    EXPECT_EQ(back.premadeState->backwardsTransitionReason, "AFK_CHECK_FAILED");
    EXPECT_EQ(back.premadeState->backwardsTransitionSlotIds, test.slotIds);
  } else {
    // Nobody in the premade was at fault, so it keeps its place in the search instead of returning
    // to the lobby.
    ASSERT_TRUE(back.matchmakingState.has_value());
    EXPECT_EQ(back.matchmakingState->backwardsTransitionReason, test.matchmakingReason);
  }
  // Left out for the local refusal, whose push came before the mark. An empty optional differs
  // from false, so the case without an answer is still checked.
  if (test.localAnswer != std::optional<bool>(false)) {
    const std::vector<Message> pushes = PushesSince(mark);
    ASSERT_FALSE(pushes.empty());
    EXPECT_EQ(pushes.back().payload, DevTbdGameStateJson(back));
  }
  // The next state no longer tells why.
  if (back.phaseName == "DRAFT_PREMADE") {
    // Adding a player is merely a convenient change that makes the service send another lobby
    // state.
    ASSERT_GE(service.AddPlayer(DevSimulatedPlayer(2)), 0);
    EXPECT_EQ(service.State().premadeState->backwardsTransitionReason, "");
  } else {
    // The search resumed by itself: five seconds later the next match is found, without a new call
    // to start it.
    host.AdvanceClock(5.0);
    EXPECT_EQ(service.State().phaseName, "AFK_CHECK");
  }
}

// In MemberDeclines player 2001 sits in slot 1, so slot 1 is named. In LocalNeverAnswers the ten
// seconds are the whole ready check; the member accepts meanwhile, so only slot 0 is blamed.
// Decliner 0 belongs to no one in the premade and leads back to matchmaking.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatedTeamBuilderReadyCheckTest,
    ::testing::Values(
        ReadyCheckFailureCase{"MemberDeclines", 2001, true, 1.0, "DRAFT_PREMADE", {1}, ""},
        ReadyCheckFailureCase{"LocalDeclines", std::nullopt, false, 0.0, "DRAFT_PREMADE", {0}, ""},
        ReadyCheckFailureCase{
            "LocalNeverAnswers", std::nullopt, std::nullopt, 10.0, "DRAFT_PREMADE", {0}, ""},
        ReadyCheckFailureCase{
            "StrangerDeclines", 0, true, 1.0, "MATCHMAKING", {}, "AFK_CHECK_FAILED"}),
    [](const ::testing::TestParamInfo<ReadyCheckFailureCase>& info) { return info.param.name; });

TEST_F(SimulatedTeamBuilderTest, FaultsReplaceAnswersOnceOrAlways) {
  CreatePremade();
  const DevTbdGameState before = service.State();
  // Faults for the same method queue up: the first call takes the status, the second the failed
  // call, and the third is answered normally.
  service.FailNext("startMatchmakingV1", DevTeamBuilderFault::Status("SERVICE UNAVAILABLE"));
  service.FailNext("startMatchmakingV1", DevTeamBuilderFault::CallFailed());
  const std::optional<Message> unavailable = Call("startMatchmakingV1");
  ASSERT_TRUE(unavailable.has_value());
  EXPECT_EQ(unavailable->status, "SERVICE UNAVAILABLE");
  EXPECT_EQ(unavailable->payload, "");
  EXPECT_EQ(Call("startMatchmakingV1")->methodName, "callFailedV1");
  EXPECT_EQ(StateJson(), DevTbdGameStateJson(before));  // a fault changes nothing
  // With the queue empty the method really runs, so from here on the service is in matchmaking.
  // The leave calls below depend on that.
  EXPECT_EQ(Call("startMatchmakingV1")->methodName, "tbdGameDtoV1");

  // Unlike FailNext this is not used up, so the second call fails the same way; it lasts until
  // ClearFaults.
  service.FailAlways("retrieveLatestTbdGameDtoV1",
                     DevTeamBuilderFault::Error("TEMPORARY_ERROR_CONSIDER_RETRY"));
  EXPECT_EQ(Call("retrieveLatestTbdGameDtoV1")->error, "TEMPORARY_ERROR_CONSIDER_RETRY");
  EXPECT_EQ(Call("retrieveLatestTbdGameDtoV1")->error, "TEMPORARY_ERROR_CONSIDER_RETRY");

  service.FailNext("leaveMatchmakingV1", DevTeamBuilderFault::NoAnswer());
  // The call is recorded although no reply came, and the search goes on because the method was not
  // performed.
  EXPECT_FALSE(Call("leaveMatchmakingV1").has_value());
  EXPECT_EQ(service.State().phaseName, "MATCHMAKING");
  EXPECT_EQ(service.Calls().back().methodName, "leaveMatchmakingV1");

  // A fault over a method that still runs: the new state with the scripted status.
  DevTeamBuilderFault invalidContext = DevTeamBuilderFault::Status("Error: INVALID_CONTEXT");
  // Normally a fault replaces the method. With this flag the method runs and only the status is
  // scripted, so the plugin sees an error next to a state that did change.
  invalidContext.performMethod = true;
  service.FailNext("leaveMatchmakingV1", invalidContext);
  const std::optional<Message> left = Call("leaveMatchmakingV1");
  EXPECT_EQ(left->status, "Error: INVALID_CONTEXT");
  EXPECT_EQ(left->methodName, "tbdGameDtoV1");
  EXPECT_EQ(left->payload, StateJson());
  EXPECT_EQ(service.State().phaseName, "DRAFT_PREMADE");

  // The values are, in order, the summoner, the reason, the remaining milliseconds, the payload
  // and the queue, as the JSON below shows.
  service.FailNext("startMatchmakingV1", DevTeamBuilderFault::SentrelRestricted(
                                             {{1001, "QUITWARDENED", 120000, "token-1", 420}}));
  const std::optional<Message> restricted = Call("startMatchmakingV1");
  EXPECT_EQ(restricted->methodName, "sentrelRestrictedV2");
  EXPECT_EQ(restricted->payload,
            "{\"sentrelRestrictions\":[{\"summonerId\":1001,\"reason\":\"QUITWARDENED\","
            "\"remainingMillis\":120000,\"payload\":\"token-1\",\"queueId\":420}]}");
  service.ClearFaults();
  // The standing fault on this method is gone, so it returns the state again.
  EXPECT_EQ(Call("retrieveLatestTbdGameDtoV1")->payload, StateJson());
}

TEST_F(SimulatedTeamBuilderTest, JoinsKicksPromotionsAndRemovals) {
  // Two players fill slots 0 and 1, so the local player will join in slot 2, with slot 0 still
  // captain.
  service.AddOpenPremade("open-1", 440, {DevSimulatedPlayer(1), DevSimulatedPlayer(2)});
  // Five players fill a premade, which leaves no slot for the local one.
  std::vector<DevTeamBuilderPlayer> five;
  for (int i = 1; i <= 5; ++i) five.push_back(DevSimulatedPlayer(i));
  service.AddOpenPremade("full-1", 440, five);

  const std::optional<Message> full = Call("joinDraftPremadeV1", "{\"draftPremadeId\":\"full-1\"}");
  EXPECT_EQ(full->methodName, "sentrelRestrictedV2");
  EXPECT_THAT(full->payload, HasSubstr("\"reason\":\"MAX_PREMADE_SIZE_VIOLATED\""));
  // An unknown premade is answered with an error, whereas a full one is answered with a
  // restriction.
  EXPECT_NE(Call("joinDraftPremadeV1", "{\"draftPremadeId\":\"nowhere\"}")->error, "");

  EXPECT_EQ(Call("joinDraftPremadeV1", "{\"draftPremadeId\":\"open-1\"}")->status, "OK");
  DevTbdGameState joined = service.State();
  EXPECT_EQ(joined.queueId, 440);
  EXPECT_EQ(joined.premadeState->draftPremadeId, "open-1");
  EXPECT_EQ(joined.premadeState->localPlayerSlotId, 2);
  EXPECT_EQ(joined.premadeState->captainSlotId, 0);
  // Only the captain kicks and starts; the service says the call does not fit.
  EXPECT_EQ(Call("kickPlayerV1", "{\"slotId\":1}")->status, "Error: INVALID_CONTEXT");
  // The local player sits in slot 2 and is not captain, so the service refuses; creating another
  // lobby while in one is refused as well.
  EXPECT_EQ(Call("startMatchmakingV1")->status, "Error: INVALID_CONTEXT");
  EXPECT_EQ(Call("createDraftPremadeV1", "{\"queueId\":420}")->status, "Error: INVALID_CONTEXT");

  size_t mark = Mark();
  EXPECT_TRUE(service.KickLocalPlayer());
  host.RunUntilIdle();
  const std::vector<Message> removal = PushesSince(mark);
  // Being kicked brings a removal notice alone, with no state push beside it.
  ASSERT_EQ(removal.size(), 1u);
  EXPECT_EQ(removal[0].methodName, "removedFromServiceV1");
  EXPECT_EQ(removal[0].payload,
            "{\"reason\":\"KICKED\",\"backwardsTransitionInfo\":"
            "{\"backwardsTransitionReason\":\"\",\"initiatorSummonerIds\":[]}}");
  // Queue -1 is how the service describes having no session.
  EXPECT_THAT(Call("retrieveLatestTbdGameDtoV1")->payload, HasSubstr("\"queueId\":-1"));

  CreatePremade();
  // The local player and member 1 hold slots 0 and 1, so players 2 to 4 land in the slots of the
  // same number.
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(service.AddPlayer(DevSimulatedPlayer(i)), i);
  EXPECT_EQ(service.AddPlayer(DevSimulatedPlayer(5)), -1);  // five already
  EXPECT_EQ(Call("kickPlayerV1", "{\"slotId\":1}")->status, "OK");
  // A kick empties the slot without renumbering the others, so player 3 is still found in slot 3
  // below.
  EXPECT_EQ(service.State().premadeState->FindSlot(1), nullptr);
  EXPECT_EQ(Call("promoteToCaptainV1", "{\"slotId\":3}")->status, "OK");
  EXPECT_EQ(service.State().premadeState->captainSlotId, 3);
  const int32_t counter = service.State().counter;
  EXPECT_TRUE(service.RemovePlayer(DevSimulatedPlayer(3).summonerId));  // the captain leaves
  // When the captain leaves, the role falls to slot 0, the local player. Removal and handover are
  // sent as one state, so the counter rises by one.
  EXPECT_EQ(service.State().premadeState->captainSlotId, 0);
  EXPECT_EQ(service.State().counter, counter + 1);

  // A stale state pushed as the test builds it.
  DevTbdGameState stale = service.State();
  // The counter now stands at counter + 1, and three less gives counter - 2, the value expected in
  // the push.
  stale.counter -= 3;
  mark = Mark();
  // The state is sent as given, with its old counter, which lets a test play a message that
  // arrives out of date.
  EXPECT_TRUE(service.PushState(stale));
  host.RunUntilIdle();
  EXPECT_THAT(PushesSince(mark).back().payload,
              HasSubstr("\"counter\":" + std::to_string(counter - 2)));
}

TEST_F(SimulatedTeamBuilderTest, MethodFormRepliesComeUnderTheCallbackName) {
  const size_t mark = Mark();
  Post(kDevServiceProxyMethodPath,
       {DevValue::String(kDevTeamBuilderServiceName), DevValue::String("retrieveFeatureToggles"),
        DevValue::String("featureTogglesRetrieved"), DevValue::String(""),
        DevValue::Unsigned(fake.hostId()), DevValue::String("")});
  host.RunUntilIdle();
  const std::vector<Message> replies = Since(mark);
  // Reading the feature toggles changes no state, so no push follows the reply.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].event, kDevServiceProxyMethodEvent);
  EXPECT_EQ(replies[0].methodName, "featureTogglesRetrieved");
  EXPECT_EQ(replies[0].payload,
            "{\"enabledFeatures\":[\"DRAFT_POSITION_SELECTOR\",\"DRAFT_POSITION_EXCLUDER\"]}");

  CreatePremade();
  const std::optional<Message> quit = Call("quitV2");
  // Quitting is answered with the removal notice instead of a state.
  EXPECT_EQ(quit->methodName, "removedFromServiceV1");
  EXPECT_THAT(quit->payload, HasSubstr("\"reason\":\"QUIT\""));
  // An empty phase name stands for no session.
  EXPECT_EQ(service.State().phaseName, "");
}

TEST_F(SimulatedTeamBuilderTest, SessionResourcesStartPresetAndChangeWithEvents) {
  // A default DevLoginSession is the preset that a plugin reads at the start.
  EXPECT_EQ(fake.Request(kDevMethodGet, kDevLoginSessionPath), DevLoginSession{}.ToValue());
  EXPECT_EQ(fake.Request(kDevMethodGet, kDevGameflowSessionPath), DevGameflowSessionValue(false));
  EXPECT_EQ(fake.Request(kDevMethodGet, kDevLogAllLcdsMessagesPath), DevValue::Bool(false));
  // The presets are in place without any event, so the list below holds just the changes made
  // here.
  EXPECT_THAT(host.events(), IsEmpty());

  world.Disconnect();
  world.Reconnect();
  world.LogOut();
  world.SetGameClientRunning(true);
  std::vector<std::string> loginEvents;
  // Keeps the resource events and writes each as type, uri and data in one line. Data that is nil,
  // as after a log out, adds nothing, which lets the Delete line be compared in full.
  for (const DevEvent& event : host.events()) {
    if (event.name != kDevJsonApiEvent) continue;
    const std::string uri = event.payload.Find("uri")->AsString();
    const DevValue& data = *event.payload.Find("data");
    loginEvents.push_back(event.payload.Find("eventType")->AsString() + " " + uri +
                          (data.IsNil() ? "" : " " + data.ToText()));
  }
  EXPECT_THAT(
      loginEvents,
      ElementsAre(HasSubstr("Update /vek-login/v1/session"), HasSubstr("\"connected\":true"),
                  "Delete /vek-login/v1/session", HasSubstr("Update /vek-gameflow/v1/session")));
  // Both connection changes are updates of the same uri; this tells the disconnect from the
  // reconnect that follows it.
  EXPECT_THAT(loginEvents[0], HasSubstr("\"connected\":false"));

  Post(kDevGameflowSessionEventPath, {DevValue::String("GAMEFLOW_EVENT.GAME_START_FAILED")});
  EXPECT_THAT(world.gameflow.SessionEvents(), ElementsAre("GAMEFLOW_EVENT.GAME_START_FAILED"));
}

// --- Champion select.

class SimulatedChampSelectTest : public SimulatedTeamBuilderTest {
 protected:
  // The champion select begins: the match found, both players accepted.
  void EnterChampSelect(const DevChampSelectOptions& options) {
    // Set before the match is found, so the options are in place when the last acceptance starts
    // the champion select.
    service.SetChampSelect(options);
    SearchAndFindMatch();
    ASSERT_EQ(Call("indicateAfkReadinessV1", "{\"afkReady\":true}")->status, "OK");
    // The simulated member's answer comes within this second. Champion select starts at its end,
    // so the callers' own clock steps count from there.
    host.AdvanceClock(1.0);
    ASSERT_EQ(service.State().phaseName, "CHAMPION_SELECT");
  }

  // Returns a copy, so tests must call it again after each change. Outside champion select it
  // records a failure and returns an empty state instead of dereferencing nothing.
  DevTbdChampionSelectState Cs() const {
    const DevTbdGameState state = service.State();
    EXPECT_TRUE(state.championSelectState.has_value());
    return state.championSelectState.value_or(DevTbdChampionSelectState{});
  }

  // "subphase index total remaining" of the champion select as last sent.
  std::string Step() const {
    const DevTbdChampionSelectState cs = Cs();
    return cs.subphase + " " + std::to_string(cs.currentActionSetIndex) + " " +
           std::to_string(cs.currentTotalTimeMillis) + " " +
           std::to_string(cs.currentTimeRemainingMillis);
  }

  // The payload of updateActionV1. With completed false it is a hover that leaves the action open;
  // with true it locks the choice in.
  static std::string Action(int32_t actionId, int32_t championId, bool completed) {
    return "{\"actionId\":" + std::to_string(actionId) +
           ",\"championId\":" + std::to_string(championId) +
           ",\"completed\":" + (completed ? "true" : "false") + "}";
  }

  // Gives -1 for a cell that does not exist, so a missing cell is not mistaken for one without a
  // champion.
  static int32_t ChampionOf(const DevTbdChampionSelectState& cs, int32_t cellId) {
    const DevTbdCell* cell = cs.FindCell(cellId);
    return cell != nullptr ? cell->championId : -1;
  }
};

// Walks one champion select in order: planning, bans, ceremony, picks, closing ceremonies,
// finalization, game start. Each step relies on the clock standing where the one before left it,
// so changing one wait shifts all checks after it.
TEST_F(SimulatedChampSelectTest, RunsFromTheReadyCheckToTheGameStart) {
  DevChampSelectOptions options;
  options.ceremonies = true;
  EnterChampSelect(options);
  DevTbdChampionSelectState cs = Cs();
  EXPECT_EQ(cs.teamId, "team-1");
  EXPECT_EQ(cs.localPlayerCellId, 0);
  // Ten cells are numbered across both teams: allies 0 to 4, enemies 5 to 9. The premade comes
  // first among the allies and made-up players fill the rest.
  ASSERT_EQ(cs.cells.alliedTeam.size(), 5u);
  ASSERT_EQ(cs.cells.enemyTeam.size(), 5u);
  EXPECT_EQ(cs.cells.alliedTeam[0].summonerId, 1001u);
  EXPECT_EQ(cs.cells.alliedTeam[1].summonerName, "SimPlayer1");
  EXPECT_EQ(cs.cells.alliedTeam[2].summonerName, "Ally2");
  EXPECT_EQ(cs.cells.enemyTeam[0].cellId, 5);
  EXPECT_EQ(cs.cells.alliedTeam[0].spell1Id, 4);  // the inventory's initial spells
  EXPECT_EQ(cs.cells.alliedTeam[0].spell2Id, 14);
  // One set of bans and six of picks make seven, and 1+2+2+2+2+1 gives each of the ten players one
  // pick.
  ASSERT_EQ(cs.actionSetList.size(), 7u);  // ten bans, then 1-2-2-2-2-1 picks
  EXPECT_EQ(cs.actionSetList[0].size(), 10u);
  // Action ids run on through the sets: the bans take 1 to 10, so the first pick is 11.
  EXPECT_EQ(cs.actionSetList[1][0].actionId, 11);
  EXPECT_EQ(cs.actionSetList[1][0].type, "PICK");
  EXPECT_EQ(cs.ceremoniesByActionSetIndex.size(), 2u);
  // The keys are set indexes written as text. Key 7 is one past the last set, index 6, and holds
  // the two ceremonies that close the picks.
  EXPECT_EQ(cs.ceremoniesByActionSetIndex["7"].size(), 2u);
  EXPECT_FALSE(service.State().afkCheckState.has_value());
  EXPECT_FALSE(service.State().premadeState.has_value());
  // Index -1 means that no set has begun yet.
  EXPECT_EQ(Step(), "PLANNING -1 20000 20000");

  host.AdvanceClock(20.0);
  EXPECT_EQ(Step(), "BAN_PICK 0 30000 30000");
  size_t mark = Mark();
  host.AdvanceClock(2.0);  // the simulated players ban; the local player's ban waits
  cs = Cs();
  EXPECT_EQ(cs.actionSetList[0][1].championId, 3);  // the first simulated ban
  EXPECT_TRUE(cs.actionSetList[0][1].completed);
  EXPECT_EQ(cs.actionSetList[0][2].championId, 0);  // the later ones ban nobody
  EXPECT_FALSE(cs.actionSetList[0][0].completed);
  // The simulated players' bans fall due together and go out as a single state.
  EXPECT_EQ(PushesSince(mark).size(), 1u);
  // Two of the thirty seconds are gone, and the set stays open because the local ban is missing.
  EXPECT_EQ(Step(), "BAN_PICK 0 30000 28000");

  // The local ban completes the set: the ceremony before the picks.
  const std::optional<Message> banned = Call("updateActionV1", Action(1, 2, true));
  EXPECT_EQ(banned->status, "OK");
  EXPECT_EQ(banned->methodName, "tbdGameDtoV1");
  EXPECT_EQ(banned->payload, StateJson());
  // During the ceremony the index still points at the finished set, and the total is the
  // ceremony's own three seconds.
  EXPECT_EQ(Step(), "BAN_PICK 0 3000 3000");
  host.AdvanceClock(3.0);
  EXPECT_EQ(Step(), "BAN_PICK 1 30000 30000");

  // Banned, disabled and unowned champions cannot be picked; a hover is a pick intent.
  for (int32_t refused : {2, 3, 5, 10, 0}) {
    // Champions 2 and 3 were banned above and 0 names no champion. A refusal leaves the action
    // open, so the same action 11 can be tried again each time.
    EXPECT_EQ(Call("updateActionV1", Action(11, refused, true))->status, "Error: INVALID_CONTEXT")
        << refused;
  }
  EXPECT_EQ(Call("updateActionV1", Action(11, 4, false))->status, "OK");
  // A hover shows as the cell's intent while its champion stays unchosen; completing the pick
  // clears the intent again.
  EXPECT_EQ(Cs().cells.alliedTeam[0].championPickIntent, 4);
  EXPECT_FALSE(Cs().actionSetList[1][0].completed);
  EXPECT_EQ(Call("updateActionV1", Action(11, 1, true))->status, "OK");
  cs = Cs();
  EXPECT_EQ(ChampionOf(cs, 0), 1);
  EXPECT_EQ(cs.cells.alliedTeam[0].skinId, 1001);  // the last skin chosen for champion 1
  EXPECT_EQ(cs.cells.alliedTeam[0].championPickIntent, 0);
  // The set held only the local pick, so the next one starts at once, with its full time and no
  // ceremony between.
  EXPECT_EQ(Step(), "BAN_PICK 2 30000 30000");
  // A completed action cannot be completed a second time, even with the same champion.
  EXPECT_EQ(Call("updateActionV1", Action(11, 1, true))->status, "Error: INVALID_CONTEXT");

  // Five sets of simulated picks, two seconds each, then the two closing ceremonies.
  host.AdvanceClock(10.0);
  // Sets 2 to 6 took 5 * 2 = 10 seconds. The index stays at 6 for the two ceremonies of three
  // seconds each.
  EXPECT_EQ(Step(), "BAN_PICK 6 6000 6000");
  cs = Cs();
  std::set<int32_t> picked;
  for (int32_t cellId = 0; cellId < 10; ++cellId) picked.insert(ChampionOf(cs, cellId));
  // Ten different values for ten cells: the local player has 1 and no champion was picked twice.
  EXPECT_EQ(picked, (std::set<int32_t>{1, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
  // Trades open with finalization and not before, even though all picks are made.
  EXPECT_THAT(cs.trades, IsEmpty());
  host.AdvanceClock(6.0);
  EXPECT_EQ(Step(), "FINALIZATION 6 30000 30000");
  cs = Cs();
  // One trade for each of the four other allies. The id is the ally's cell plus one, so trade 2
  // belongs to cell 1.
  ASSERT_EQ(cs.trades.size(), 4u);
  EXPECT_EQ(cs.trades[0].id, 2);
  EXPECT_EQ(cs.trades[0].cellId, 1);
  EXPECT_EQ(cs.trades[0].state, "AVAILABLE");

  // The game starts as the phase ends: the client runs and the service forgets the session.
  EXPECT_EQ(fake.Request(kDevMethodGet, kDevGameflowSessionPath), DevGameflowSessionValue(false));
  mark = Mark();
  // One second short of the thirty nothing has started; the next step lands exactly on the end.
  host.AdvanceClock(29.0);
  EXPECT_EQ(service.GamesStarted(), 0u);
  host.AdvanceClock(1.0);
  EXPECT_EQ(service.GamesStarted(), 1u);
  EXPECT_EQ(service.State().phaseName, "");
  EXPECT_EQ(fake.Request(kDevMethodGet, kDevGameflowSessionPath), DevGameflowSessionValue(true));
  // The start of the game shows in the gameflow session only; the service sends the plugin no last
  // state.
  EXPECT_THAT(PushesSince(mark), IsEmpty());
  EXPECT_THAT(Call("retrieveLatestTbdGameDtoV1")->payload, HasSubstr("\"queueId\":-1"));
}

TEST_F(SimulatedChampSelectTest, TradesRerollsBoostSpellsAndSkins) {
  DevChampSelectOptions options;
  // Without planning and bans the first pick comes right away and has action id 1. With no delay
  // for simulated actions the remaining picks need no clock time.
  options.planningMillis = 0;
  options.bans = false;
  options.simulatedActionSeconds = 0.0;
  options.tradeOfferCellId = 2;
  options.reroll = {true, 1};
  EnterChampSelect(options);
  // There are no trades yet, so accepting one is refused.
  EXPECT_EQ(Call("acceptTradeV1", "{\"tradeId\":3}")->status, "Error: INVALID_CONTEXT");
  EXPECT_EQ(Call("updateActionV1", Action(1, 2, true))->status, "OK");
  // A step of zero seconds still fires the timers already due, including those that the picks set
  // off in turn.
  host.AdvanceClock(0.0);  // the simulated players pick at once
  EXPECT_EQ(Cs().subphase, "FINALIZATION");
  // Remembered now, because the trades below move these champions between cells.
  const int32_t ally1 = ChampionOf(Cs(), 1);
  const int32_t ally2 = ChampionOf(Cs(), 2);

  // An offer of the player of cell 2, accepted: the champions swap.
  host.AdvanceClock(2.0);
  // Fatal, because the next line dereferences the trade.
  ASSERT_NE(Cs().FindTrade(3), nullptr);
  EXPECT_EQ(Cs().FindTrade(3)->state, "RECEIVED");
  EXPECT_EQ(Call("acceptTradeV1", "{\"tradeId\":3}")->status, "OK");
  // The local player's champion 2 went to cell 2 and that cell's came back. The trade is open for
  // another use afterwards.
  EXPECT_EQ(ChampionOf(Cs(), 0), ally2);
  EXPECT_EQ(ChampionOf(Cs(), 2), 2);
  EXPECT_EQ(Cs().FindTrade(3)->state, "AVAILABLE");
  // A trade the local player asks for: sent, cancelled; asked again, accepted a second later.
  EXPECT_EQ(Call("acceptTradeV1", "{\"tradeId\":2}")->status, "OK");
  // acceptTradeV1 does two jobs: on a received trade it swaps, on an available one it sends a
  // request.
  EXPECT_EQ(Cs().FindTrade(2)->state, "SENT");
  EXPECT_EQ(Call("declineTradeV1", "{\"tradeId\":2}")->status, "OK");
  EXPECT_EQ(Cs().FindTrade(2)->state, "AVAILABLE");
  // Long enough for an answer to the first request, had the cancel not withdrawn it.
  host.AdvanceClock(1.0);
  EXPECT_EQ(ChampionOf(Cs(), 1), ally1);  // the cancelled request is not answered
  EXPECT_EQ(Call("acceptTradeV1", "{\"tradeId\":2}")->status, "OK");
  host.AdvanceClock(1.0);
  // The local player held ally2 from the first trade and now gives it to cell 1 for ally1.
  EXPECT_EQ(ChampionOf(Cs(), 0), ally1);
  EXPECT_EQ(ChampionOf(Cs(), 1), ally2);
  // A trade that is neither sent nor received, an id that does not exist, and a payload without an
  // id.
  for (const char* refused : {"{\"tradeId\":2}", "{\"tradeId\":99}", "{}"}) {
    EXPECT_EQ(Call("declineTradeV1", refused)->status, "Error: INVALID_CONTEXT") << refused;
  }

  // One reroll: the first free champion of the inventory.
  service.Update([](DevTbdGameState& state) {
    // Puts the local player on a known champion by hand, so the result of the reroll can be
    // foretold.
    state.championSelectState->cells.alliedTeam[0].championId = 4;
  });
  EXPECT_EQ(Call("rerollV1")->status, "OK");
  // Champion 1 is the first in the inventory that no one holds, since the local player has been
  // moved to 4.
  EXPECT_EQ(ChampionOf(Cs(), 0), 1);
  EXPECT_EQ(Cs().rerollState.rerollsRemaining, 0u);
  // The single reroll set in the options is used up.
  EXPECT_EQ(Call("rerollV1")->status, "Error: INVALID_CONTEXT");

  // Skins: owned ones and the base skin; the boost unlocks its skins for the team, once.
  EXPECT_EQ(Call("pickSkinV2", "{\"skinId\":2002}")->status, "OK");
  EXPECT_EQ(Cs().cells.alliedTeam[0].skinId, 2002);
  // This skin is refused here and accepted after the boost, which is the proof that the boost
  // unlocked it.
  EXPECT_EQ(Call("pickSkinV2", "{\"skinId\":10001}")->status, "Error: INVALID_CONTEXT");
  EXPECT_EQ(Call("activateBattleBoostV1")->status, "OK");
  const DevTbdBoostInfo boost = Cs().battleBoostState;
  EXPECT_TRUE(boost.battleBoostActivated);
  EXPECT_EQ(boost.activatorCellId, 0);
  EXPECT_EQ(boost.unlockedSkinIds, (std::vector<int64_t>{1001, 2002, 10001}));
  EXPECT_EQ(Call("activateBattleBoostV1")->status, "Error: INVALID_CONTEXT");
  EXPECT_EQ(Call("pickSkinV2", "{\"skinId\":10001}")->status, "OK");
  // Skin 0 stands for the base skin and needs no ownership.
  EXPECT_EQ(Call("pickSkinV2", "{\"skinId\":0}")->status, "OK");
  EXPECT_EQ(Cs().cells.alliedTeam[0].skinId, 0);

  EXPECT_EQ(Call("pickSpellsV1", "{\"spell1Id\":7,\"spell2Id\":4}")->status, "OK");
  EXPECT_EQ(Cs().cells.alliedTeam[0].spell1Id, 7);
  EXPECT_EQ(Cs().cells.alliedTeam[0].spell2Id, 4);
  // The largest unsigned 64-bit number does not fit a signed one; it must be refused and not
  // wrapped into some other spell id.
  EXPECT_EQ(Call("pickSpellsV1", "{\"spell1Id\":18446744073709551615,\"spell2Id\":4}")->status,
            "Error: INVALID_CONTEXT");

  // Each method can fail like the others.
  const std::string before = StateJson();
  service.FailNext("pickSpellsV1", DevTeamBuilderFault::Status("SERVICE UNAVAILABLE"));
  EXPECT_EQ(Call("pickSpellsV1", "{\"spell1Id\":1,\"spell2Id\":2}")->status, "SERVICE UNAVAILABLE");
  // The faulted call must leave the spells chosen above as they were.
  EXPECT_EQ(StateJson(), before);
}

TEST_F(SimulatedChampSelectTest, MethodsOutsideChampSelectDoNotFit) {
  CreatePremade();
  for (const char* method : {"acceptTradeV1", "declineTradeV1", "updateActionV1", "rerollV1",
                             "activateBattleBoostV1", "pickSpellsV1", "pickSkinV2"}) {
    // One payload carries the fields of all seven methods, so a refusal comes from the phase and
    // not from a missing field.
    const std::optional<Message> reply =
        Call(method,
             "{\"tradeId\":1,\"actionId\":1,\"championId\":1,\"skinId\":0,"
             "\"spell1Id\":4,\"spell2Id\":7}");
    ASSERT_TRUE(reply.has_value()) << method;
    EXPECT_EQ(reply->status, "Error: INVALID_CONTEXT") << method;
  }
  // A dodge needs a champion select to leave, so in the lobby it reports false.
  EXPECT_FALSE(service.Dodge(DevSimulatedPlayer(1).summonerId));
}

TEST_F(SimulatedChampSelectTest, LocalActionsOpenAtTheDeadlineCompleteAsTheyStand) {
  DevChampSelectOptions options;
  options.planningMillis = 0;
  options.actionSetMillis = 15000;
  // Banned from the outset, so the automatic pick at the end has to pass over champion 1.
  options.bannedChampionIds = {1};
  // This hook runs with the service's own champion select already filled in, which is why it may
  // change one field without creating the state first.
  service.SetAfterEveryoneReady(
      [](DevTbdGameState& state) { state.championSelectState->teamId = "chosen-by-the-test"; });
  EnterChampSelect(options);
  EXPECT_EQ(Cs().teamId, "chosen-by-the-test");
  EXPECT_EQ(Step(), "BAN_PICK 0 15000 15000");
  EXPECT_EQ(Call("updateActionV1", Action(1, 4, false))->status, "OK");  // a hovered ban
  // The simulated bans were made long before, so only the local action keeps the set open until
  // its deadline.
  host.AdvanceClock(15.0);
  DevTbdChampionSelectState cs = Cs();
  EXPECT_TRUE(cs.actionSetList[0][0].completed);
  // The hovered champion counts as the ban when time runs out.
  EXPECT_EQ(cs.actionSetList[0][0].championId, 4);
  EXPECT_EQ(Step(), "BAN_PICK 1 15000 15000");
  // Unpicked at the end of its set, the local player gets the first free champion: 1 and 4
  // are banned, 5 is disabled.
  host.AdvanceClock(15.0);
  EXPECT_EQ(ChampionOf(Cs(), 0), 2);
  // The hook's change is part of the service's state, so it survives the states sent since.
  EXPECT_EQ(Cs().teamId, "chosen-by-the-test");
}

TEST_F(SimulatedChampSelectTest, DodgeSendsThePremadeBackWithTheDodgersSlot) {
  DevChampSelectOptions options;
  // Simulated player 1 leaves 25 seconds into the champion select, five seconds after planning has
  // ended.
  options.dodge = DevChampSelectDodge{DevSimulatedPlayer(1).summonerId, 25.0};
  // Asks for a removal notice ahead of the new lobby state, so the plugin sees two messages for
  // one dodge.
  options.announceDodge = true;
  EnterChampSelect(options);
  const size_t mark = Mark();
  host.AdvanceClock(24.0);
  EXPECT_EQ(Cs().subphase, "BAN_PICK");
  host.AdvanceClock(1.0);
  const std::vector<Message> pushes = PushesSince(mark);
  // The states of the 25 seconds come first in the list, so the two messages of the dodge are
  // counted from its end.
  ASSERT_GE(pushes.size(), 2u);
  EXPECT_EQ(pushes[pushes.size() - 2].methodName, "removedFromServiceV1");
  EXPECT_EQ(pushes[pushes.size() - 2].payload,
            "{\"reason\":\"PREMADE_CREATED_BY_PARTIES\",\"backwardsTransitionInfo\":"
            "{\"backwardsTransitionReason\":\"PLAYER_LEFT_CHAMPION_SELECT\","
            "\"initiatorSummonerIds\":[2001]}}");
  EXPECT_EQ(pushes.back().payload, StateJson());
  const DevTbdGameState back = service.State();
  EXPECT_EQ(back.phaseName, "DRAFT_PREMADE");
  EXPECT_FALSE(back.championSelectState.has_value());
  ASSERT_TRUE(back.premadeState.has_value());
  EXPECT_EQ(back.premadeState->backwardsTransitionReason, "PLAYER_LEFT_CHAMPION_SELECT");
  // The dodger is given as summoner 2001 in the notice but as slot 1 in the state.
  EXPECT_THAT(back.premadeState->backwardsTransitionSlotIds, ElementsAre(1));
  // The ended champion select's timers lapse.
  const size_t afterDodge = Mark();
  // Longer than the rest of the champion select could have run, so a timer still alive would send
  // something or start a game.
  host.AdvanceClock(120.0);
  EXPECT_THAT(Since(afterDodge), IsEmpty());
  EXPECT_EQ(service.GamesStarted(), 0u);

  // The next one is the service's second; the test may give it a teamId seen before.
  options.dodge.reset();
  options.teamId = "team-1";
  ASSERT_EQ(Call("startMatchmakingV1")->status, "OK");
  ASSERT_TRUE(service.FindMatch());
  // Changed after the match is found but before the last acceptance, which is early enough for the
  // options to take effect.
  service.SetChampSelect(options);
  ASSERT_EQ(Call("indicateAfkReadinessV1", "{\"afkReady\":true}")->status, "OK");
  host.AdvanceClock(1.0);
  EXPECT_EQ(Cs().teamId, "team-1");
  EXPECT_EQ(service.State().premadeState, std::nullopt);
  // A dodge of a player outside the premade names no slot.
  EXPECT_TRUE(service.Dodge(3003));
  // The premade still returns to the lobby, though summoner 3003 holds none of its slots.
  EXPECT_THAT(service.State().premadeState->backwardsTransitionSlotIds, IsEmpty());
}

// The simulated players answer the ready check 1 s into it; the local player accepts before
// them or after. Either way the champion select that follows runs on its clock: planning ends
// into the bans, and a dodge comes when it is due.
class SimulatedLateAcceptTest : public SimulatedChampSelectTest,
                                public ::testing::WithParamInterface<double> {};

TEST_P(SimulatedLateAcceptTest, ChampionSelectRunsOnItsClock) {
  const double acceptAfter = GetParam();
  DevChampSelectOptions options;
  options.dodge = DevChampSelectDodge{DevSimulatedPlayer(1).summonerId, 25.0};
  service.SetChampSelect(options);
  SearchAndFindMatch();
  host.AdvanceClock(acceptAfter);
  ASSERT_EQ(Call("indicateAfkReadinessV1", "{\"afkReady\":true}")->status, "OK");
  if (acceptAfter < 1.0) host.AdvanceClock(1.0 - acceptAfter);
  ASSERT_EQ(service.State().phaseName, "CHAMPION_SELECT");
  EXPECT_EQ(Step(), "PLANNING -1 20000 20000");
  host.AdvanceClock(20.0);
  EXPECT_EQ(Step(), "BAN_PICK 0 30000 30000");
  EXPECT_EQ(Call("updateActionV1", Action(1, 2, true))->status, "OK");
  host.AdvanceClock(5.0);
  EXPECT_EQ(service.State().phaseName, "DRAFT_PREMADE");
}

INSTANTIATE_TEST_SUITE_P(AcceptAfter, SimulatedLateAcceptTest,
                         ::testing::Values(0.5, 0.999, 1.0, 2.0, 5.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return std::to_string(static_cast<int>(info.param * 1000.0)) + "ms";
                         });

// Calls from several threads, the test's own changes and the workers' deliveries at once: every
// state goes out once, each with its own counter.
TEST(SimulatedTeamBuilderThreads, EveryStateGetsItsOwnCounter) {
  FakePlugin fake;
  DevHostOptions options;
  options.workerThreads = 4;
  DevHost host(options);
  DevPlugin plugin = host.LoadEntry(&FakePlugin::Entry);
  ASSERT_TRUE(plugin.Init());
  // Built without members, so simulated player 1 is not yet in the lobby when the thread below
  // adds him.
  DevTeamBuilderWorld world(host);
  fake.Subscribe(kDevServiceProxyAsyncEvent);
  // Each call has a response of its own, so the threads share nothing here but the fake plugin.
  auto post = [&fake](const std::string& path, std::vector<DevValue> arguments) {
    HostResponse response;
    fake.Request(kDevMethodPost, path.c_str(), arguments, &response);
    if (response.release != nullptr) response.release(&response);
  };
  auto call = [&](const char* method, const char* payload) {
    post(kDevServiceProxyUuidPath,
         {DevValue::String(kDevTeamBuilderServiceName), DevValue::String(method),
          DevValue::Unsigned(fake.hostId()), DevValue::String(payload)});
  };
  // Only states are registered for, so each push counted at the end is a state with a counter.
  post(std::string(kDevServiceProxyAsyncPrefix) + kDevTeamBuilderServiceName + "/tbdGameDtoV1",
       {DevValue::Unsigned(fake.hostId())});
  // Made before the threads start: it gives counter 1 and the lobby that their calls need.
  call("createDraftPremadeV1", "{\"queueId\":420}");

  constexpr int kRounds = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        // The preferences are the same each time, yet each call counts as a change and sends a
        // state.
        call("specifyDraftPositionPreferencesV1",
             "{\"firstPreference\":\"TOP\",\"secondPreference\":\"MIDDLE\"}");
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      // Adding and removing alternate in one thread, so both always succeed and give two states
      // per round.
      world.teamBuilder.AddPlayer(DevSimulatedPlayer(1));
      world.teamBuilder.RemovePlayer(DevSimulatedPlayer(1).summonerId);
    }
  });
  for (std::thread& thread : threads) thread.join();
  // The workers may still hold pushes when the threads end; counting before they are delivered
  // would miss some.
  host.RunUntilIdle();

  std::set<int> counters;
  size_t pushes = 0;
  for (const FakeReceivedEvent& event : fake.received()) {
    if (event.name != kDevServiceProxyAsyncEvent) continue;
    ++pushes;
    const std::string payload = event.payload.Find("payload")->AsString();
    // Reads the number after the first colon, which relies on the counter being the first field of
    // the state. std::stoi stops at the comma behind it.
    counters.insert(std::stoi(payload.substr(payload.find(':') + 1)));
  }
  const int last = world.teamBuilder.State().counter;
  // One state for the lobby, 2 * 50 from the two calling threads and 50 * 2 from adding and
  // removing: 201.
  EXPECT_EQ(last, 1 + 2 * kRounds + 2 * kRounds);
  EXPECT_EQ(pushes, static_cast<size_t>(last));
  // Equal sizes mean no counter was sent twice. Together with the largest being 201, that leaves
  // no gap between 1 and the last.
  EXPECT_EQ(counters.size(), pushes);
  EXPECT_EQ(*counters.rbegin(), last);
}

}  // namespace
}  // namespace vek
