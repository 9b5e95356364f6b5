// The champion-select session as the client sees it, through the development host: a whole
// champion select with the simulated service from the ready check to the game start, and game
// states pushed as given for the rules of the session's lifecycle, the ceremony timers, the
// window-show requests and timers, the inventory lists and the team boost. Events are read in
// the order the plugin sent them, together with its window-show and gameflow requests and the
// timers it started.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/team_builder_records.h"
#include "tests/integration/team_builder_fixture.h"
#include "tests/integration/team_builder_states.h"
#include "tests/support/single_byte_locale.h"

namespace vek::team_builder_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

constexpr char kChampSelectPrefix[] = "/vek-lobby-team-builder/champ-select/v1/";
constexpr char kSessionPath[] = "/vek-lobby-team-builder/champ-select/v1/session";
constexpr char kTeamBoostPath[] = "/vek-lobby-team-builder/champ-select/v1/team-boost";
constexpr char kBannablePath[] = "/vek-lobby-team-builder/champ-select/v1/bannable-champions";
constexpr char kUxTimerPrefix[] = "vek-champ-select-legacy.show-ux-";
constexpr char kGetSession[] = "GET /vek-lobby-team-builder/champ-select/v1/session";
constexpr char kGetActive[] = "GET /vek-lobby-team-builder/champ-select/v1/implementation-active";
constexpr char kGetTeamBoost[] = "GET /vek-lobby-team-builder/champ-select/v1/team-boost";
constexpr char kOutOfDate[] = "Received out-of-date TB champ select dto while in matchmaking.";

// Ceremony names, whose timers the timeline shows.
const std::set<std::string> kCeremonyNames{"BAN_REVEAL", "TEAM_REVEAL", "SKIN_REVEAL", "INTRO",
                                           "OUTRO"};

DevTbdAction MakeAction(int32_t actionId, int32_t actorCellId, const char* type,
                        int32_t championId = 0, bool completed = false) {
  DevTbdAction action;
  action.actionId = actionId;
  action.actorCellId = actorCellId;
  action.type = type;
  action.championId = championId;
  action.completed = completed;
  return action;
}

DevTbdCell MakeCell(int32_t cellId, std::string name) {
  DevTbdCell cell;
  cell.teamId = cellId < 5 ? 1 : 2;
  cell.cellId = cellId;
  cell.summonerName = std::move(name);
  cell.summonerId = cellId == 0 ? kLocalSummonerId : 3000 + static_cast<uint64_t>(cellId);
  return cell;
}

// A champion select of two against two: the local player in cell 0, an ally in cell 1, the
// enemies in cells 5 and 6; the sets [ban 0, ban 5] and [pick 0], then [pick 1].
DevTbdChampionSelectState TwoByTwo(std::string teamId, std::string subphase = "BAN_PICK",
                                   int64_t remainingMillis = 30000) {
  DevTbdChampionSelectState cs;
  cs.teamId = std::move(teamId);
  cs.teamChatRoomId = "room-" + cs.teamId;
  cs.subphase = std::move(subphase);
  cs.actionSetList = {{MakeAction(1, 0, "BAN"), MakeAction(2, 5, "BAN")},
                      {MakeAction(3, 0, "PICK")},
                      {MakeAction(4, 1, "PICK")}};
  cs.currentActionSetIndex = 0;
  cs.cells.alliedTeam = {MakeCell(0, "LocalPlayer"), MakeCell(1, "Ally1")};
  cs.cells.enemyTeam = {MakeCell(5, "Enemy5"), MakeCell(6, "Enemy6")};
  cs.localPlayerCellId = 0;
  cs.currentTotalTimeMillis = remainingMillis;
  cs.currentTimeRemainingMillis = remainingMillis;
  cs.battleBoostState.allowBattleBoost = true;
  cs.battleBoostState.cost = 120;
  return cs;
}

DevTbdInventory Inventory() {
  return DevTbdInventory{{{"1", 1001}, {"2", 2002}, {"5", 5005}},
                         {1001, 2002},
                         {4, 7, 14},
                         {4, 14},
                         {1, 2, 3, 4, 5},
                         {5}};
}

DevTeamBuilderWorldOptions WithChampSelect() {
  DevTeamBuilderWorldOptions options;
  options.service.premadeMembers = {DevSimulatedPlayer(1)};
  options.service.champSelect = DevChampSelectOptions{};
  return options;
}

class ChampSelectSessionTest : public TeamBuilderTest {
 protected:
  explicit ChampSelectSessionTest(DevTeamBuilderWorldOptions options = {})
      : TeamBuilderTest(std::move(options)) {}

  // What the plugin did, in order: its champion-select events ("Create session", "Update
  // implementation-active true"), its window-show and gameflow requests ("ux-show", "gameflow
  // <event>") and the window-show and ceremony timers it started ("timer show-ux-1", "timer
  // INTRO").
  std::vector<std::string> Timeline() const {
    std::vector<std::string> lines;
    const std::vector<DevEvent> events = host.events();
    size_t nextEvent = 0;
    for (const DevCall& call : host.calls()) {
      if (call.hostId != plugin.hostId()) continue;
      if (call.kind == DevCallKind::kSendEvent && call.detail == kDevJsonApiEvent) {
        while (nextEvent < events.size() && (events[nextEvent].senderId != plugin.hostId() ||
                                             events[nextEvent].name != kDevJsonApiEvent)) {
          ++nextEvent;
        }
        if (nextEvent == events.size()) continue;
        const DevEvent& event = events[nextEvent++];
        const std::string uri = TextAt(event.payload, {"uri"});
        if (uri.rfind(kChampSelectPrefix, 0) != 0) continue;
        std::string line =
            TextAt(event.payload, {"eventType"}) + " " + uri.substr(sizeof kChampSelectPrefix - 1);
        if (uri.ends_with("implementation-active")) {
          line += " " + TextAt(event.payload, {"data"});
        }
        lines.push_back(line);
      } else if (call.kind == DevCallKind::kRequest) {
        if (call.detail == std::string("POST ") + kDevUxShowPath) lines.push_back("ux-show");
        if (call.detail == std::string("POST ") + kDevGameflowSessionEventPath) {
          lines.push_back("gameflow event");
        }
      } else if (call.kind == DevCallKind::kStartTimer) {
        const std::string name = call.detail.substr(0, call.detail.rfind(' '));
        if (name.rfind(kUxTimerPrefix, 0) == 0) {
          lines.push_back("timer show-ux-" + name.substr(sizeof kUxTimerPrefix - 1));
        } else if (kCeremonyNames.contains(name)) {
          lines.push_back("timer " + name);
        }
      }
    }
    return lines;
  }

  // The window-show requests' virtual times in milliseconds after since, to the nearest 100:
  // the plugin's timers take their delay from the real steady clock, a little shorter.
  std::vector<int64_t> ShowMillisSince(double since) const {
    std::vector<int64_t> millis;
    for (double at : world.clientWindow.ShowTimes()) {
      millis.push_back(std::llround((at - since) * 10.0) * 100);
    }
    return millis;
  }

  // The timers of that name the plugin started; whether one of them is still to fire.
  size_t TimersStarted(const std::string& name) const {
    size_t started = 0;
    for (const DevCall& call : host.calls()) {
      started += call.hostId == plugin.hostId() && call.kind == DevCallKind::kStartTimer &&
                 call.detail.rfind(name + " ", 0) == 0;
    }
    return started;
  }
  bool TimerPending(const std::string& name) const {
    const std::vector<DevPendingWork> pending = host.PendingWork();
    return std::any_of(pending.begin(), pending.end(), [&name](const DevPendingWork& work) {
      return work.label == "timer " + name;
    });
  }

  size_t Count(const std::vector<std::string>& lines, const std::string& line) const {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }

  // A champion-select game state with the next counter.
  DevTbdGameState Next(std::optional<DevTbdChampionSelectState> cs) {
    DevTbdGameState state =
        PhaseState(++counter, cs.has_value() ? "CHAMPION_SELECT" : "DRAFT_PREMADE");
    if (!cs.has_value()) state.premadeState = PremadeOf("premade-1", 2);
    state.championSelectState = std::move(cs);
    return state;
  }
  void Push(std::optional<DevTbdChampionSelectState> cs) { PushState(Next(std::move(cs))); }
  // The ready check whose inventory the champion select lists.
  void PushReadyCheck(DevTbdInventory inventory = Inventory()) {
    DevTbdGameState state = PhaseState(++counter, "MATCHMAKING");
    PushState(state);
    state = PhaseState(++counter, "AFK_CHECK");
    state.afkCheckState->inventoryDraft = std::move(inventory);
    PushState(state);
  }

  std::vector<int64_t> Ids(const DevValue& list, const char* member) const {
    std::vector<int64_t> ids;
    const DevValue* values = list.Find(member);
    if (values == nullptr || values->kind() != DevValue::Kind::kArray) return ids;
    for (const DevValue& value : values->AsArray()) ids.push_back(value.AsSigned());
    return ids;
  }
  std::vector<int64_t> GetIds(const std::string& resource, const char* member) {
    const DevResponse response = Call("GET /vek-lobby-team-builder/champ-select/v1/" + resource);
    EXPECT_EQ(response.error, std::nullopt) << resource;
    return Ids(response.result, member);
  }

  // The action ids and completion of the session's actions, "100:false 1:true", set by set.
  static std::string ActionsOf(const DevValue& session) {
    std::string text;
    const DevValue* sets = session.Find("actions");
    if (sets == nullptr || sets->kind() != DevValue::Kind::kArray) return "none";
    for (const DevValue& set : sets->AsArray()) {
      text += "[";
      for (const DevValue& action : set.AsArray()) {
        text += TextAt(action, {"id"}) + ":" + TextAt(action, {"completed"}) + " ";
      }
      text += "]";
    }
    return text;
  }

  int32_t counter = 0;
};

// --- A whole champion select with the simulated service.

class WholeChampSelectTest : public ChampSelectSessionTest {
 protected:
  WholeChampSelectTest() : ChampSelectSessionTest(WithChampSelect()) {}

  // From the lobby to the champion select's first state; answers its virtual time.
  double EnterChampSelect() {
    EXPECT_EQ(Call("POST /vek-lobby-team-builder/v1/lobby", R"({"queueId": 420})").error,
              std::nullopt);
    EXPECT_EQ(Call("POST /vek-lobby-team-builder/v1/matchmaking/search", R"("")").error,
              std::nullopt);
    host.AdvanceClock(5.0);
    EXPECT_EQ(world.teamBuilder.State().phaseName, "AFK_CHECK");
    EXPECT_EQ(Call("POST /vek-lobby-team-builder/v1/ready-check/accept").error, std::nullopt);
    host.ClearRecords();
    host.AdvanceClock(1.0);
    EXPECT_EQ(world.teamBuilder.State().phaseName, "CHAMPION_SELECT");
    return host.Now();
  }
};

TEST_F(WholeChampSelectTest, RunsFromTheReadyCheckToTheGameStart) {
  const double start = EnterChampSelect();
  // The start: the flag, the session, the boost, no window work in PLANNING, the gameflow
  // event; then the lists of the inventory that came with the ready check; the ward skin's
  // answer republishes the session.
  EXPECT_THAT(
      Timeline(),
      ElementsAre("Update implementation-active true", "Create session", "Create team-boost",
                  "gameflow event", "Update pickable-champions", "Update bannable-champions",
                  "Update disabled-champions", "Update pickable-skins", "Update session"));
  EXPECT_THAT(world.gameflow.SessionEvents(), ElementsAre("GAMEFLOW_EVENT.ENTERED_CHAMP_SELECT"));
  EXPECT_THAT(Logs("out-of-bounds"),
              ElementsAre("0 Received an out-of-bounds action set index in phase PLANNING: -1 "
                          "(out of 7)"));
  const std::vector<PublishedEvent> created = Published(kSessionPath);
  ASSERT_FALSE(created.empty());
  const DevValue session = created.front().data;
  EXPECT_EQ(TextAt(session, {"timer", "phase"}), "PLANNING");
  EXPECT_EQ(TextAt(session, {"timer", "timeLeftInPhase"}), "20000");
  EXPECT_EQ(TextAt(session, {"localPlayerCellId"}), "0");
  EXPECT_EQ(TextAt(session, {"chatDetails", "chatRoomName"}).rfind("room-team-1@champ-select", 0),
            0u);
  ASSERT_EQ(Member(session, "myTeam").AsArray().size(), 5u);
  EXPECT_EQ(TextAt(Member(session, "myTeam").AsArray()[0], {"summonerId"}), "1001");
  EXPECT_EQ(TextAt(Member(session, "myTeam").AsArray()[0], {"wardSkinId"}), "1");
  EXPECT_EQ(TextAt(Member(session, "myTeam").AsArray()[1], {"displayName"}), "SimPlayer1");
  EXPECT_EQ(TextAt(Member(session, "myTeam").AsArray()[1], {"wardSkinId"}), "-1");
  EXPECT_EQ(TextAt(Member(session, "actions").AsArray()[1].AsArray()[0], {"type"}), "pick");
  EXPECT_EQ(TextAt(Published(kTeamBoostPath).front().data, {"price"}), "95");
  EXPECT_EQ(Call(kGetActive).result, DevValue::Bool(true));

  // The lists: the keys of the last skins without the disabled champion, the bans of the
  // service taken out of the bannable list as they complete.
  EXPECT_THAT(GetIds("pickable-champions", "championIds"), UnorderedElementsAre(1, 2));
  EXPECT_THAT(GetIds("bannable-champions", "championIds"), ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(GetIds("disabled-champions", "championIds"), ElementsAre(5));
  EXPECT_THAT(GetIds("pickable-skins", "skinIds"), ElementsAre(1001, 2002));

  // PLANNING 20 s; the bans, where the local player's turn shows the window at once and ten
  // seconds before the end; the local player's pick (set 1) likewise; the other picks; then
  // FINALIZATION, shown ten seconds before the game starts.
  host.AdvanceClock(22.0);
  EXPECT_THAT(GetIds("bannable-champions", "championIds"), ElementsAre(1, 2, 4));
  host.AdvanceClock(98.0);
  EXPECT_THAT(ShowMillisSince(start), ElementsAre(20000, 40000, 50000, 70000, 110000));
  const std::vector<std::string> timeline = Timeline();
  EXPECT_EQ(Count(timeline, "timer show-ux-1"), 1u);
  EXPECT_EQ(Count(timeline, "timer show-ux-2"), 1u);
  EXPECT_EQ(Count(timeline, "timer show-ux-3"), 1u);
  EXPECT_EQ(Count(timeline, "timer show-ux-4"), 0u);
  EXPECT_EQ(Count(timeline, "Create session"), 1u);
  EXPECT_GE(Count(timeline, "Update session"), 8u);

  // The game starts: the client runs, the plugin ends the champion select and the lists.
  ASSERT_EQ(world.teamBuilder.GamesStarted(), 1u);
  ASSERT_GE(timeline.size(), 7u);
  const std::vector<std::string> end(timeline.end() - 7, timeline.end());
  EXPECT_THAT(
      end, ElementsAre("Delete team-boost", "Delete session", "Update implementation-active false",
                       "Delete pickable-champions", "Delete bannable-champions",
                       "Delete disabled-champions", "Delete pickable-skins"));
  EXPECT_EQ(Call(kGetActive).result, DevValue::Bool(false));
  EXPECT_EQ(Call(kGetSession).status, 404u);
  EXPECT_EQ(Call(kGetTeamBoost).status, 404u);
  EXPECT_THAT(Logs("Deleting champ select session."),
              ElementsAre("3 Deleting champ select session."));
}

TEST_F(WholeChampSelectTest, ASecondChampSelectWithARecentTeamIdIsNeitherCreatedNorAnnounced) {
  EnterChampSelect();
  host.AdvanceClock(120.0);
  ASSERT_EQ(world.teamBuilder.GamesStarted(), 1u);
  world.SetGameClientRunning(false);  // the game is over

  DevChampSelectOptions again;
  again.teamId = "team-1";
  world.teamBuilder.SetChampSelect(again);
  EnterChampSelect();
  EXPECT_THAT(Logs(kOutOfDate), ElementsAre(std::string("3 ") + kOutOfDate));
  // Only the lists of the new ready check's inventory.
  EXPECT_THAT(Timeline(), ElementsAre("Update pickable-champions", "Update bannable-champions",
                                      "Update disabled-champions", "Update pickable-skins"));
  EXPECT_EQ(world.wardSkins.Payloads("requestSelectedWardSkin").size(), 1u);
  // The state stays stored: the next one is an update of the session, the game start its end.
  host.ClearRecords();
  host.AdvanceClock(20.0);
  std::vector<std::string> timeline = Timeline();
  EXPECT_THAT(timeline, Contains("Update session"));
  EXPECT_THAT(timeline, Not(Contains("Create session")));
  EXPECT_THAT(timeline, Not(Contains("Create team-boost")));
  host.AdvanceClock(100.0);
  timeline = Timeline();
  EXPECT_THAT(timeline, Contains("Delete session"));
  EXPECT_THAT(timeline, Contains("Update implementation-active false"));
  EXPECT_THAT(timeline, Not(Contains("Update implementation-active true")));
  EXPECT_THAT(world.gameflow.SessionEvents(), ElementsAre("GAMEFLOW_EVENT.ENTERED_CHAMP_SELECT"));
}

// --- The lifecycle, with game states pushed as given.

TEST_F(ChampSelectSessionTest, StartsUpdatesOnChangeAndEnds) {
  PushReadyCheck();
  host.ClearRecords();
  Push(TwoByTwo("t1"));
  EXPECT_THAT(Timeline(),
              ElementsAre("Update implementation-active true", "Create session",
                          "Create team-boost", "ux-show", "timer show-ux-1", "gameflow event",
                          "Update pickable-champions", "Update bannable-champions",
                          "Update disabled-champions", "Update pickable-skins", "Update session"));
  EXPECT_THAT(Logs("Creating champ select session."),
              ElementsAre("3 Creating champ select session."));
  const DevValue boost = Published(kTeamBoostPath).front().data;
  EXPECT_EQ(TextAt(boost, {"price"}), "120");
  EXPECT_EQ(TextAt(boost, {"summonerName"}), "");
  EXPECT_EQ(TextAt(boost, {"skinUnlockMode"}), "");

  // The same state again. The first update always publishes: creation does not count as the
  // last republished session.
  const size_t updates = Published(kSessionPath).size();
  Push(TwoByTwo("t1"));
  EXPECT_EQ(Published(kSessionPath).size(), updates + 1);
  // After that, only when its arrival time made the session differ. The plugin's system time
  // is the host's virtual clock from a fixed start: at the same moment the same state is no
  // change, a quarter second later it is, stamped with that moment.
  const auto stampNow = [this] {
    return std::to_string(kDevVirtualClockStartUnixSeconds * 1000 +
                          std::llround(host.Now() * 1000.0));
  };
  EXPECT_EQ(TextAt(Published(kSessionPath).back().data, {"timer", "internalNowInEpochMs"}),
            stampNow());
  for (int i = 0; i < 3; ++i) {
    const size_t before = Published(kSessionPath).size();
    Push(TwoByTwo("t1"));
    EXPECT_EQ(Published(kSessionPath).size(), before);
    host.AdvanceClock(0.25);
    const size_t advanced = Published(kSessionPath).size();
    Push(TwoByTwo("t1"));
    const std::vector<PublishedEvent> after = Published(kSessionPath);
    ASSERT_EQ(after.size(), advanced + 1);
    EXPECT_EQ(TextAt(after.back().data, {"timer", "internalNowInEpochMs"}), stampNow());
  }
  // A change is always published, with the window and boost work of a change.
  host.ClearRecords();
  DevTbdChampionSelectState picking = TwoByTwo("t1");
  // The local player's pick, with the time the service tells; the index alone is no change of
  // the session.
  picking.currentActionSetIndex = 1;
  picking.currentTimeRemainingMillis = 29000;
  Push(picking);
  EXPECT_THAT(Timeline(), ElementsAre("Update session", "ux-show", "timer show-ux-2",
                                      "Update pickable-champions", "Update bannable-champions",
                                      "Update disabled-champions", "Update pickable-skins"));

  // Another teamId is an update of the same session: no creation, no announcement.
  host.ClearRecords();
  picking.teamId = "t2";
  Push(picking);
  EXPECT_EQ(PublishedLines(kSessionPath),
            std::vector<std::string>{std::string("Update ") + kSessionPath});
  EXPECT_THAT(Timeline(), Not(Contains("Create team-boost")));
  EXPECT_THAT(world.gameflow.SessionEvents(), ElementsAre("GAMEFLOW_EVENT.ENTERED_CHAMP_SELECT"));

  host.ClearRecords();
  Push(std::nullopt);
  EXPECT_THAT(Timeline(), ElementsAre("Delete team-boost", "Delete session",
                                      "Update implementation-active false",
                                      "Delete pickable-champions", "Delete bannable-champions",
                                      "Delete disabled-champions", "Delete pickable-skins"));
  EXPECT_EQ(Call(kGetActive).result, DevValue::Bool(false));
  EXPECT_EQ(Call(kGetTeamBoost).status, 404u);
  EXPECT_EQ(Call(kGetTeamBoost).error,
            "No team boost available for this game, or summoner is not in a game.");

  // t2 was never recorded as a champion select of its own; t1 was.
  host.ClearRecords();
  Push(TwoByTwo("t2"));
  EXPECT_THAT(Timeline(), Contains("Create session"));
  Push(std::nullopt);
  host.ClearRecords();
  Push(TwoByTwo("t1"));
  EXPECT_THAT(Timeline(), IsEmpty());
  EXPECT_THAT(Logs(kOutOfDate), ElementsAre(std::string("3 ") + kOutOfDate));
}

TEST_F(ChampSelectSessionTest, PublishesActionTypesWithOnlyAToZLowered) {
  // A host may run in a locale whose lower case of "I" or of 0xC3 is another byte.
  const test_support::SingleByteLocale locale;
  DevTbdChampionSelectState cs = TwoByTwo("l1");
  cs.actionSetList[2][0].type = "VOTE_\xC3\x84";  // "VOTE_Ä" in UTF-8
  Push(cs);
  const DevValue session = Call(kGetSession).result;
  std::vector<std::string> types;
  for (const DevValue& set : Member(session, "actions").AsArray()) {
    for (const DevValue& action : set.AsArray()) types.push_back(TextAt(action, {"type"}));
  }
  EXPECT_THAT(types, ElementsAre("ban", "ban", "pick", "vote_\xC3\x84")) << locale.name();
}

TEST_F(ChampSelectSessionTest, RemembersTheLastFiveTeamIds) {
  for (const char* teamId : {"t1", "t2", "t3", "t4", "t5", "t6"}) {
    Push(TwoByTwo(teamId));
    Push(std::nullopt);
  }
  // t2 is among the last five: not created, but stored, so that the next states update and end
  // the session it never published.
  host.ClearRecords();
  Push(TwoByTwo("t2"));
  EXPECT_THAT(Timeline(), IsEmpty());
  DevTbdChampionSelectState changed = TwoByTwo("t2");
  changed.currentActionSetIndex = 2;
  Push(changed);
  EXPECT_THAT(Timeline(), ElementsAre("Update session"));
  Push(std::nullopt);
  // Without an inventory, every state outside champion select deletes the bannable list.
  EXPECT_THAT(Timeline(),
              ElementsAre("Update session", "Delete team-boost", "Delete session",
                          "Update implementation-active false", "Delete bannable-champions"));
  // t1 has dropped out of the five.
  host.ClearRecords();
  Push(TwoByTwo("t1"));
  EXPECT_THAT(Timeline(), Contains("Create session"));
  EXPECT_EQ(world.gameflow.SessionEvents().size(), 7u);
}

// --- Ceremony timers.

TEST_F(ChampSelectSessionTest, CeremonyTimersRunOneAtATimeOutsidePlanning) {
  DevTbdChampionSelectState cs = TwoByTwo("c1", "PLANNING");
  cs.ceremoniesByActionSetIndex["0"] = {{"INTRO", 5000}, {"OUTRO", 3000}};
  Push(cs);
  EXPECT_THAT(Timeline(), Not(Contains("timer INTRO")));
  EXPECT_EQ(ActionsOf(Call(kGetSession).result),
            "[100:false ][101:false ][1:false 2:false ][3:false ][4:false ]");

  cs.subphase = "BAN_PICK";
  Push(cs);
  EXPECT_EQ(Count(Timeline(), "timer INTRO"), 1u);
  // Building again, on a GET or a new state, starts no second timer while one runs.
  Call(kGetSession);
  cs.currentTimeRemainingMillis = 20000;
  Push(cs);
  EXPECT_EQ(Count(Timeline(), "timer INTRO"), 1u);
  EXPECT_THAT(Timeline(), Not(Contains("timer OUTRO")));

  host.ClearRecords();
  host.AdvanceClock(5.0);
  // The completion republishes the session; building it starts the next ceremony's timer.
  EXPECT_THAT(Timeline(), ElementsAre("timer OUTRO", "Update session"));
  EXPECT_EQ(ActionsOf(Published(kSessionPath).back().data),
            "[100:true ][101:false ][1:false 2:false ][3:false ][4:false ]");
  host.AdvanceClock(3.0);
  EXPECT_EQ(ActionsOf(Published(kSessionPath).back().data),
            "[100:true ][101:true ][1:false 2:false ][3:false ][4:false ]");
  EXPECT_EQ(Count(Timeline(), "timer OUTRO"), 1u);
}

TEST_F(ChampSelectSessionTest, ALateCeremonyTimerCompletesNothingOfTheNextChampSelect) {
  DevTbdChampionSelectState first = TwoByTwo("c1");
  first.ceremoniesByActionSetIndex["0"] = {{"INTRO", 5000}};
  first.ceremoniesByActionSetIndex["3"] = {{"OUTRO", 1000}};
  Push(first);
  EXPECT_EQ(Count(Timeline(), "timer INTRO"), 1u);
  host.AdvanceClock(1.0);
  Push(std::nullopt);

  // The timer of the ended champion select fires: it republishes what there is, no session.
  host.ClearRecords();
  host.AdvanceClock(4.0);
  EXPECT_THAT(Timeline(), ElementsAre("Update session"));
  EXPECT_TRUE(Published(kSessionPath).back().data.IsNil());

  // The next champion select numbers its ceremonies after the two of the first.
  DevTbdChampionSelectState second = TwoByTwo("c2");
  second.ceremoniesByActionSetIndex["0"] = {{"INTRO", 5000}};
  host.ClearRecords();
  Push(second);
  EXPECT_EQ(ActionsOf(Published(kSessionPath).front().data),
            "[102:false ][1:false 2:false ][3:false ][4:false ]");
  EXPECT_EQ(Count(Timeline(), "timer INTRO"), 1u);
  host.AdvanceClock(5.0);
  EXPECT_EQ(ActionsOf(Published(kSessionPath).back().data),
            "[102:true ][1:false 2:false ][3:false ][4:false ]");
  Push(std::nullopt);
  DevTbdChampionSelectState third = TwoByTwo("c3");
  third.ceremoniesByActionSetIndex["1"] = {{"OUTRO", 1000}};
  host.ClearRecords();
  Push(third);
  EXPECT_EQ(ActionsOf(Published(kSessionPath).front().data),
            "[1:false 2:false ][103:false ][3:false ][4:false ]");
}

TEST_F(ChampSelectSessionTest, ALateCeremonyTimerLeavesTheRunningCeremonyTimed) {
  DevTbdChampionSelectState first = TwoByTwo("c1");
  first.ceremoniesByActionSetIndex["0"] = {{"INTRO", 5000}};
  Push(first);
  host.AdvanceClock(1.0);
  Push(std::nullopt);
  DevTbdChampionSelectState second = TwoByTwo("c2");
  second.ceremoniesByActionSetIndex["0"] = {{"INTRO", 8000}, {"OUTRO", 3000}};
  host.ClearRecords();
  Push(second);
  EXPECT_EQ(Count(Timeline(), "timer INTRO"), 1u);

  // The first champion select's timer fires while the second one's INTRO runs: it completes
  // nothing of the second and starts no second INTRO timer.
  host.ClearRecords();
  host.AdvanceClock(4.0);
  EXPECT_THAT(Timeline(), ElementsAre("Update session"));
  EXPECT_EQ(ActionsOf(Published(kSessionPath).back().data),
            "[101:false ][102:false ][1:false 2:false ][3:false ][4:false ]");
  Call(kGetSession);
  EXPECT_THAT(Timeline(), ElementsAre("Update session"));

  // INTRO runs out at its own deadline and only then is OUTRO timed.
  host.AdvanceClock(4.0);
  EXPECT_THAT(Timeline(), ElementsAre("Update session", "timer OUTRO", "Update session"));
  host.AdvanceClock(3.0);
  EXPECT_EQ(ActionsOf(Published(kSessionPath).back().data),
            "[101:true ][102:true ][1:false 2:false ][3:false ][4:false ]");
  EXPECT_EQ(Count(Timeline(), "timer INTRO"), 0u);
}

// A service action's own duration: the pick of the local player, the bans before it done.
struct ActionDurationCase {
  const char* name;
  int64_t duration;
  size_t timers;   // started over the five GETs and ten seconds
  size_t updates;  // session Updates in the ten seconds
};

class ActionDurationTest : public ChampSelectSessionTest,
                           public ::testing::WithParamInterface<ActionDurationCase> {};

TEST_P(ActionDurationTest, TimesAServiceActionAtMostOnce) {
  const ActionDurationCase& test = GetParam();
  DevTbdChampionSelectState cs = TwoByTwo("d1");
  cs.actionSetList[0][0].completed = true;
  cs.actionSetList[0][1].completed = true;
  cs.actionSetList[1][0].duration = test.duration;
  cs.currentActionSetIndex = 1;
  Push(cs);
  // Every build of the session (each GET here) may time the current action.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Call(kGetSession).error, std::nullopt);
  // Nothing is left due: the host's queue is idle.
  EXPECT_EQ(host.RunUntilIdle(), 0u);
  EXPECT_THAT(host.faults(), IsEmpty());
  EXPECT_EQ(TimerPending("PICK"), test.timers != 0);

  const size_t updatesBefore =
      Count(PublishedLines(kSessionPath), std::string("Update ") + kSessionPath);
  host.AdvanceClock(10.0);
  EXPECT_EQ(TimersStarted("PICK"), test.timers);
  EXPECT_EQ(
      Count(PublishedLines(kSessionPath), std::string("Update ") + kSessionPath) - updatesBefore,
      test.updates);
  EXPECT_EQ(TimerPending("PICK"), test.timers != 0 && test.updates == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, ActionDurationTest,
    ::testing::Values(ActionDurationCase{"OneSecond", 1000, 1, 1},
                      ActionDurationCase{"Zero", 0, 0, 0}, ActionDurationCase{"Negative", -5, 0, 0},
                      ActionDurationCase{"Lowest", std::numeric_limits<int64_t>::min(), 0, 0},
                      ActionDurationCase{"Highest", std::numeric_limits<int64_t>::max(), 1, 0}),
    [](const ::testing::TestParamInfo<ActionDurationCase>& info) { return info.param.name; });

TEST_F(ChampSelectSessionTest, EachChampSelectTimesItsServiceActionsAndCeremoniesOnce) {
  DevTbdChampionSelectState cs = TwoByTwo("d1");
  cs.actionSetList[0][0].duration = 2000;
  cs.ceremoniesByActionSetIndex["1"] = {{"INTRO", 1000}};
  Push(cs);
  Call(kGetSession);
  EXPECT_EQ(TimersStarted("BAN"), 1u);
  // The bans are done: the ceremony after them is timed once, then the pick.
  cs.actionSetList[0][0].completed = true;
  cs.actionSetList[0][1].completed = true;
  cs.actionSetList[1][0].duration = 1000;
  Push(cs);
  Call(kGetSession);
  host.AdvanceClock(10.0);
  EXPECT_EQ(TimersStarted("BAN"), 1u);
  EXPECT_EQ(TimersStarted("INTRO"), 1u);
  EXPECT_EQ(TimersStarted("PICK"), 1u);
  EXPECT_EQ(ActionsOf(Call(kGetSession).result), "[1:true 2:true ][100:true ][3:false ][4:false ]");

  // The next champion select's actions may carry the same ids: each is timed again, once.
  Push(std::nullopt);
  host.ClearRecords();
  cs.teamId = "d2";
  Push(cs);
  Call(kGetSession);
  host.AdvanceClock(10.0);
  EXPECT_EQ(TimersStarted("INTRO"), 1u);
  EXPECT_EQ(TimersStarted("PICK"), 1u);
  EXPECT_EQ(ActionsOf(Call(kGetSession).result), "[1:true 2:true ][101:true ][3:false ][4:false ]");
}

// --- Window-show requests and timers.

struct UxShowCase {
  const char* name;
  int64_t remainingMillis;
  std::vector<int64_t> shows;  // milliseconds after the state arrived
  size_t timers;
};

class UxShowTest : public ChampSelectSessionTest,
                   public ::testing::WithParamInterface<UxShowCase> {};

TEST_P(UxShowTest, TheLocalTurnShowsAtOnceAndArmsWithFifteenSecondsLeft) {
  const UxShowCase& test = GetParam();
  const double start = host.Now();
  Push(TwoByTwo("u1", "BAN_PICK", test.remainingMillis));
  host.AdvanceClock(60.0);
  EXPECT_EQ(ShowMillisSince(start), test.shows);
  EXPECT_EQ(Count(Timeline(), "timer show-ux-1"), test.timers);
  if (test.timers == 1) {
    EXPECT_THAT(Logs("Creating ux timer"),
                ElementsAre("3 Creating ux timer vek-champ-select-legacy.show-ux-1 to show for "
                            "phase BAN_PICK in " +
                            std::to_string(test.remainingMillis - 10000) + " ms"));
  }
}

INSTANTIATE_TEST_SUITE_P(Remaining, UxShowTest,
                         ::testing::Values(UxShowCase{"Below15000", 14999, {0}, 0},
                                           UxShowCase{"At15000", 15000, {0, 5000}, 1},
                                           UxShowCase{"At30000", 30000, {0, 20000}, 1}),
                         [](const ::testing::TestParamInfo<UxShowCase>& info) {
                           return info.param.name;
                         });

TEST_F(ChampSelectSessionTest, FinalizationArmsATimerWithoutALocalAction) {
  DevTbdChampionSelectState cs = TwoByTwo("u1", "BAN_PICK", 14999);
  cs.currentActionSetIndex = 2;  // the ally's pick
  Push(cs);
  EXPECT_THAT(Timeline(), Not(Contains("ux-show")));
  const double finalization = host.Now();
  cs.subphase = "FINALIZATION";
  cs.currentTimeRemainingMillis = 30000;
  Push(cs);
  host.AdvanceClock(30.0);
  EXPECT_EQ(ShowMillisSince(finalization), (std::vector<int64_t>{20000}));
  EXPECT_THAT(Logs("Creating ux timer"),
              ElementsAre("3 Creating ux timer vek-champ-select-legacy.show-ux-1 to show for "
                          "phase FINALIZATION in 20000 ms"));
}

TEST_F(ChampSelectSessionTest, TheLocalTurnInTheSamePhaseShowsAtOnce) {
  DevTbdChampionSelectState cs = TwoByTwo("u1", "BAN_PICK", 14999);
  cs.currentActionSetIndex = 2;
  Push(cs);
  host.AdvanceClock(1.0);
  const double turn = host.Now();
  cs.currentActionSetIndex = 1;  // the local player's pick
  cs.currentTimeRemainingMillis = 30000;
  host.ClearRecords();
  Push(cs);
  EXPECT_THAT(Timeline(), ElementsAre("Update session", "ux-show", "timer show-ux-1"));
  host.AdvanceClock(30.0);
  EXPECT_EQ(ShowMillisSince(turn), (std::vector<int64_t>{0, 20000}));
}

TEST_F(ChampSelectSessionTest, OfTwoTimersInOnePhaseOnlyTheLastShows) {
  const double start = host.Now();
  Push(TwoByTwo("u1", "BAN_PICK", 30000));  // shown now, timer 1 in 20 s
  host.AdvanceClock(1.0);
  DevTbdChampionSelectState picking = TwoByTwo("u1", "BAN_PICK", 15000);
  picking.currentActionSetIndex = 1;
  Push(picking);  // shown now, timer 2 in 5 s
  host.AdvanceClock(5.0);
  // Timer 2 has only counted down.
  EXPECT_EQ(ShowMillisSince(start), (std::vector<int64_t>{0, 1000}));
  EXPECT_THAT(Logs("Ux timer vek-champ-select-legacy.show-ux-2 triggered"),
              ElementsAre("3 Ux timer vek-champ-select-legacy.show-ux-2 triggered: timer "
                          "phase=BAN_PICK, current phase=BAN_PICK, outstanding timers: 2, should "
                          "show=true"));
  host.AdvanceClock(20.0);
  EXPECT_EQ(ShowMillisSince(start), (std::vector<int64_t>{0, 1000, 20000}));
  EXPECT_THAT(Logs("Showing ux timer"),
              ElementsAre("3 Showing ux timer: vek-champ-select-legacy.show-ux-1"));
}

TEST_F(ChampSelectSessionTest, ATimerOfAnEarlierPhaseNeitherShowsNorCountsDown) {
  const double start = host.Now();
  Push(TwoByTwo("u1", "BAN_PICK", 30000));  // timer 1 in 20 s
  host.AdvanceClock(1.0);
  DevTbdChampionSelectState final = TwoByTwo("u1", "FINALIZATION", 30000);
  Push(final);  // the count starts again: timer 2 in 20 s
  EXPECT_THAT(Logs("Timer phase changed"),
              ElementsAre("3 Timer phase changed, resetting outstanding timer count to 0, phase "
                          "ends in 30000 ms.",
                          "3 Timer phase changed, resetting outstanding timer count to 0, phase "
                          "ends in 30000 ms."));
  host.AdvanceClock(19.5);
  EXPECT_EQ(ShowMillisSince(start), (std::vector<int64_t>{0}));
  // Timer 2 is still the only one outstanding in FINALIZATION, so it shows.
  host.AdvanceClock(1.0);
  EXPECT_EQ(ShowMillisSince(start), (std::vector<int64_t>{0, 21000}));

  // The sequence of the timer names goes on in the next champion select.
  Push(std::nullopt);
  host.ClearRecords();
  Push(TwoByTwo("u2", "BAN_PICK", 30000));
  EXPECT_THAT(Timeline(), Contains("timer show-ux-3"));
}

// --- The inventory lists and the team boost.

TEST_F(ChampSelectSessionTest, KeepsTheReadyChecksInventoryAndPublishesItsLists) {
  Push(std::nullopt);  // a lobby
  host.ClearRecords();
  PushReadyCheck();
  EXPECT_THAT(Timeline(), ElementsAre("Delete bannable-champions", "Create pickable-champions",
                                      "Delete bannable-champions", "Create disabled-champions",
                                      "Create pickable-skins"));
  EXPECT_THAT(GetIds("pickable-champions", "championIds"), UnorderedElementsAre(1, 2));
  // A ready-check state without last skins keeps the inventory, republished.
  host.ClearRecords();
  DevTbdGameState again = PhaseState(++counter, "AFK_CHECK");
  again.afkCheckState->inventoryDraft = DevTbdInventory{{}, {9}, {}, {}, {9}, {}};
  PushState(again);
  EXPECT_THAT(Timeline(), ElementsAre("Update pickable-champions", "Delete bannable-champions",
                                      "Update disabled-champions", "Update pickable-skins"));
  EXPECT_THAT(GetIds("pickable-skins", "skinIds"), ElementsAre(1001, 2002));

  // In champion select the bannable list leaves out completed bans and the disabled champion,
  // with -1 when banning nobody is allowed; a change of that flag republishes it.
  DevTbdChampionSelectState cs = TwoByTwo("i1");
  cs.actionSetList[0][1] = MakeAction(2, 5, "BAN", 3, true);
  Push(cs);
  EXPECT_THAT(Ids(Published(kBannablePath).back().data, "championIds"), ElementsAre(1, 2, 4));
  host.ClearRecords();
  cs.allowOptingOutOfBanning = true;
  cs.currentTimeRemainingMillis = 25000;
  Push(cs);
  EXPECT_EQ(Count(Timeline(), "Update bannable-champions"), 2u);
  EXPECT_THAT(Ids(Published(kBannablePath).back().data, "championIds"), ElementsAre(1, 2, 4, -1));
  EXPECT_THAT(GetIds("bannable-champions", "championIds"), ElementsAre(1, 2, 4, -1));

  // MATCHMAKING ends the champion select and every list with it.
  host.ClearRecords();
  PushState(PhaseState(++counter, "MATCHMAKING"));
  EXPECT_THAT(Timeline(), ElementsAre("Delete team-boost", "Delete session",
                                      "Update implementation-active false",
                                      "Delete pickable-champions", "Delete bannable-champions",
                                      "Delete disabled-champions", "Delete pickable-skins"));
  const DevResponse pickable =
      Call("GET /vek-lobby-team-builder/champ-select/v1/pickable-champions");
  EXPECT_EQ(pickable.status, 404u);
  EXPECT_EQ(pickable.error,
            "There is no available pickable champion data for a current team builder session");
}

TEST_F(ChampSelectSessionTest, RefreshesTheTeamBoostOnNewSkinsAndActivation) {
  DevTbdChampionSelectState cs = TwoByTwo("b1", "BAN_PICK", 30000);
  Push(cs);
  ASSERT_THAT(PublishedLines(kTeamBoostPath), ElementsAre(std::string("Create ") + kTeamBoostPath));
  // Each state below also changes the session, so that the boost's rule runs.
  auto push = [&](auto change) {
    change(cs.battleBoostState);
    --cs.currentTimeRemainingMillis;
    host.ClearRecords();
    Push(cs);
    return Published(kTeamBoostPath);
  };
  std::vector<PublishedEvent> boost = push([](DevTbdBoostInfo& info) {
    info.activatorCellId = 1;
    info.unlockedSkinIds = {7001};
  });
  ASSERT_EQ(boost.size(), 1u);
  EXPECT_EQ(boost[0].eventType, "Update");
  EXPECT_EQ(TextAt(boost[0].data, {"summonerName"}), "Ally1");
  EXPECT_EQ(TextAt(boost[0].data, {"skinUnlockMode"}), "SINGLE");
  EXPECT_EQ(TextAt(boost[0].data, {"price"}), "120");
  EXPECT_EQ(TextAt(boost[0].data, {"availableSkins"}), "[7001]");
  EXPECT_EQ(TextAt(boost[0].data, {"unlocked"}), "false");

  boost = push([](DevTbdBoostInfo& info) { info.battleBoostActivated = true; });
  ASSERT_EQ(boost.size(), 1u);
  EXPECT_EQ(TextAt(boost[0].data, {"unlocked"}), "true");
  EXPECT_EQ(TextAt(Call(kGetTeamBoost).result, {"unlocked"}), "true");

  EXPECT_THAT(push([](DevTbdBoostInfo& info) { info.battleBoostActivated = false; }), IsEmpty());
  EXPECT_THAT(push([](DevTbdBoostInfo&) {}), IsEmpty());

  boost = push([](DevTbdBoostInfo& info) {
    info.activatorCellId = 9;  // no such cell
    info.unlockedSkinIds = {7001, 7002};
  });
  ASSERT_EQ(boost.size(), 1u);
  EXPECT_EQ(TextAt(boost[0].data, {"summonerName"}), "");
  EXPECT_EQ(TextAt(boost[0].data, {"availableSkins"}), "[7001,7002]");
}

}  // namespace
}  // namespace vek::team_builder_test
