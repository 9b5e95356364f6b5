// The seed corpus of the team-builder fuzz target, written from the simulated service's own
// states: a lobby, a lobby with a second member, matchmaking, the ready check before and
// after accepting, a champion-select state read from a file, and the premade and search
// coming back with their backwards reasons, each pushed, replied and followed by the routes
// and clock steps that read them. Regenerate with
//   VEK_TEAM_BUILDER_WRITE_SEEDS=fuzz/corpus/team_builder build/fuzz/fuzz/team_builder_fuzzer
// run from the source folder (the champion-select state is bench/data/champ_select_game_state.json).
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/team_builder_fuzz_input.h"
#include "fuzz/team_builder_fuzz_session.h"
#include "host/endpoint_call.h"
#include "host/team_builder_records.h"

namespace vek::fuzz {

inline constexpr char kChampSelectStatePath[] = "bench/data/champ_select_game_state.json";
inline constexpr char kLobbyRoute[] = "/vek-lobby-team-builder/v1/lobby";
inline constexpr char kSearchRoute[] = "/vek-lobby-team-builder/v1/matchmaking/search";
inline constexpr char kNoToken[] = "\"\"";  // the search's quitwardenToken body

struct ServiceStates {
  std::string lobby;
  std::string fullerLobby;
  std::string matchmaking;
  std::string afkCheck;
  std::string afkAccepted;
  std::string champSelect;
  // Back in the premade, or searching again, with the slots sharing slotIds and reasons that
  // name them again and again.
  std::string readyCheckFailedSharedSlots;
  std::string leftSharedSlots;
  std::string timedOutSharedSlots;
  std::string searchingAfterFailedReadyCheck;
  std::string searchingAfterLeaving;
};

// The premade of state, back from a later phase for reason: its slots copied until there are
// slots, all with slotId, and the reason naming slotId mentions times besides the slotIds given.
inline std::string BackInPremadeJson(DevTbdGameState state, int32_t counter, const char* reason,
                                     size_t slots, int32_t slotId, size_t mentions,
                                     std::vector<int32_t> slotIds) {
  state.counter = counter;
  state.phaseName = "DRAFT_PREMADE";
  state.matchmakingState.reset();
  state.afkCheckState.reset();
  DevTbdPremadeState& premade = *state.premadeState;
  const std::vector<DevTbdSlot> members = premade.draftSlots;
  premade.draftSlots.clear();
  for (size_t index = 0; index < slots; ++index) {
    DevTbdSlot slot = members[index % members.size()];
    slot.slotId = slotId;
    slot.summonerId += index;
    premade.draftSlots.push_back(slot);
  }
  premade.backwardsTransitionReason = reason;
  premade.backwardsTransitionSlotIds = std::move(slotIds);
  premade.backwardsTransitionSlotIds.insert(premade.backwardsTransitionSlotIds.end(), mentions,
                                            slotId);
  return DevTbdGameStateJson(state);
}

inline std::string SearchingAgainJson(DevTbdGameState state, int32_t counter, const char* reason) {
  state.counter = counter;
  state.matchmakingState->backwardsTransitionReason = reason;
  return DevTbdGameStateJson(state);
}

// Drives a fresh session through the service's phases and keeps each state as it was sent.
inline ServiceStates RecordServiceStates() {
  ServiceStates states;
  TeamBuilderFuzzSession session;
  DevTeamBuilderService& service = session.world.teamBuilder;
  const auto state = [&service] { return DevTbdGameStateJson(service.State()); };
  const auto call = [&session](const std::string& line, const std::string& body = "") {
    EndpointCall endpointCall(session.plugin, line);
    if (!body.empty()) endpointCall.Json(body);
    endpointCall.Send();
    session.host.RunUntilIdle();
  };
  call(std::string("POST ") + kLobbyRoute, R"({"queueId": 420})");
  states.lobby = state();
  service.AddPlayer(DevSimulatedPlayer(1));
  session.host.RunUntilIdle();
  states.fullerLobby = state();
  const DevTbdGameState fuller = service.State();
  call(std::string("POST ") + kSearchRoute, kNoToken);
  states.matchmaking = state();
  const DevTbdGameState searching = service.State();
  session.host.AdvanceClock(service.options().matchFoundSeconds);
  states.afkCheck = state();
  call("POST /vek-lobby-team-builder/v1/ready-check/accept");
  states.afkAccepted = state();
  const int32_t counter = service.State().counter;
  states.readyCheckFailedSharedSlots =
      BackInPremadeJson(fuller, counter + 1, "AFK_CHECK_FAILED", 120, 1, 120, {0, 7});
  states.leftSharedSlots =
      BackInPremadeJson(fuller, counter + 2, "PLAYER_LEFT_CHAMPION_SELECT", 2, 1, 3, {9, 0});
  states.timedOutSharedSlots =
      BackInPremadeJson(fuller, counter + 3, "PLAYER_TIMED_OUT_ON_REQUIRED_ACTION", 5, 0, 2, {});
  states.searchingAfterFailedReadyCheck =
      SearchingAgainJson(searching, counter + 4, "AFK_CHECK_FAILED");
  states.searchingAfterLeaving =
      SearchingAgainJson(searching, counter + 5, "PLAYER_TIMED_OUT_ON_REQUIRED_ACTION");

  std::ifstream file(kChampSelectStatePath, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  states.champSelect = text.str();
  // The state's local player as the simulated login knows it.
  const std::string localId = std::to_string(service.options().localPlayer.summonerId);
  for (size_t at = states.champSelect.find("2400000000"); at != std::string::npos;
       at = states.champSelect.find("2400000000", at)) {
    states.champSelect.replace(at, 10, localId);
  }
  return states;
}

// The state travels as the step's payload and the argument stays empty; Clock does the reverse.
inline std::string Push(const std::string& state) { return FuzzStepText('g', "", state); }
// The line is either a method and path, as "GET /...", or "#" with a route's index and an
// argument, as "#7 2001". An empty body stands for a request without one.
inline std::string Call(const std::string& line, const std::string& body = "") {
  return FuzzStepText('c', line, body);
}
inline std::string Clock(const std::string& seconds) { return FuzzStepText('t', seconds, ""); }
// The arguments are joined by "|": the service method, a status and the payload's type, as in
// "createDraftPremadeV1|OK|tbdGameDtoV1". In the two-part form with "!" the payload is an error
// text. The seeds put a reply ahead of the step whose call it is meant to answer.
inline std::string Reply(const std::string& arguments, const std::string& payload) {
  return FuzzStepText('r', arguments, payload);
}
// Unlike a reply, a notice has no status part: the argument is the bare method name.
inline std::string Notice(const std::string& method, const std::string& payload) {
  return FuzzStepText('n', method, payload);
}

// Every route of the plugin by number, those that end the session last.
inline std::string EveryRoute(const std::vector<std::string>& routes) {
  // Two texts are built side by side so that DELETE routes can be held back while the others keep
  // their order.
  std::string steps;
  std::string endings;
  for (size_t index = 0; index < routes.size(); ++index) {
    const std::string& route = routes[index];
    std::string body;
    // Routes begin with their HTTP method, so a match at position 0 is a test for it. Only PATCH
    // routes get a body: an action takes a champion, the others a selection of skin and spells.
    if (route.find("PATCH") == 0) {
      body = route.find("/actions/") != std::string::npos
                 ? R"({"championId": 4, "completed": false})"
                 : R"({"selectedSkinId": 4001, "spell1Id": 4, "spell2Id": 14, "wardSkinId": 2})";
    }
    // The number is the position in routes, not in the output. With GET, DELETE and POST at 0, 1
    // and 2, the steps come out as #0, #2, #1.
    std::string step = Call("#" + std::to_string(index) + " 1", body);
    (route.find("DELETE") == 0 ? endings : steps) += step;
  }
  return steps + endings;
}

// A champion select of one against one whose first set is the local player's pick, its
// service action carrying actionDuration, with the ceremonies given by action-set index.
inline std::string TimedChampSelect(int32_t counter, const std::string& teamId,
                                    int64_t actionDuration,
                                    std::map<std::string, std::vector<DevTbdCeremony>> ceremonies) {
  DevTbdChampionSelectState cs;
  cs.teamId = teamId;
  cs.teamChatRoomId = "room-" + teamId;
  cs.subphase = "BAN_PICK";
  cs.actionSetList = {{DevTbdAction{1, 0, "PICK", 0, false, actionDuration}},
                      {DevTbdAction{2, 5, "PICK", 0, false, 0}}};
  cs.ceremoniesByActionSetIndex = std::move(ceremonies);
  cs.currentActionSetIndex = 0;
  DevTbdCell local;
  local.cellId = 0;
  local.summonerName = "Local";
  local.summonerId = 1001;
  DevTbdCell enemy;
  enemy.teamId = 2;
  enemy.cellId = 5;
  enemy.summonerName = "Enemy";
  enemy.summonerId = 3005;
  cs.cells = DevTbdCells{{local}, {enemy}};
  cs.localPlayerCellId = 0;
  cs.currentTotalTimeMillis = 30000;
  cs.currentTimeRemainingMillis = 30000;
  DevTbdGameState state;
  state.counter = counter;
  state.phaseName = "CHAMPION_SELECT";
  state.queueId = 420;
  state.championSelectState = std::move(cs);
  return DevTbdGameStateJson(state);
}

// A matchmaking state after a champion select: newer than it, so that it ends it.
inline std::string MatchmakingAfter(int32_t counter) {
  DevTbdGameState state;
  state.counter = counter;
  state.phaseName = "MATCHMAKING";
  state.queueId = 420;
  state.matchmakingState = DevTbdMatchmakingState{90000, 0, ""};
  return DevTbdGameStateJson(state);
}

// Service actions that carry their own duration (none, negative, huge), built again by GETs,
// and ceremonies whose timers outlive their champion select into the next one's.
inline void AddChampSelectTimerSeeds(const ServiceStates& s,
                                     std::map<std::string, std::string>& seeds) {
  const std::string getSession = "GET /vek-lobby-team-builder/champ-select/v1/session";
  const std::string getTrade = "GET /vek-lobby-team-builder/champ-select/v1/session/trades/1";
  std::string durations = Push(s.afkAccepted);
  int32_t counter = 200;
  for (const int64_t duration : {int64_t{1000}, int64_t{0}, int64_t{-5}, INT64_MAX, INT64_MIN}) {
    counter += 2;
    durations += Push(TimedChampSelect(counter, "timed-" + std::to_string(counter), duration, {})) +
                 Call(getSession) + Call(getSession) + Call(getTrade) + Clock("1") +
                 Call(getSession) + Clock("10") + Push(MatchmakingAfter(counter + 1));
  }
  seeds["champ_select_action_durations"] = durations;

  const std::string intro = TimedChampSelect(301, "ceremony-1", 0, {{"0", {{"INTRO", 5000}}}});
  const std::string next =
      TimedChampSelect(303, "ceremony-2", 0,
                       {{"0", {{"INTRO", 8000}, {"OUTRO", 3000}}}, {"2", {{"SKIN_REVEAL", 0}}}});
  const std::string nextWithoutCeremonies = TimedChampSelect(304, "ceremony-2", 2000, {});
  seeds["champ_select_ceremonies_across_two"] =
      Push(intro) + Clock("1") + Push(MatchmakingAfter(302)) + Push(next) + Call(getSession) +
      Clock("4") + Call(getSession) + Clock("4") + Push(nextWithoutCeremonies) + Clock("3") +
      Call(getSession) + Push(MatchmakingAfter(305)) + Clock("10");
  seeds["champ_select_hostile_ceremonies"] =
      Push(TimedChampSelect(401, "ceremony-3", -1,
                            {{"0", {{"INTRO", INT64_MAX}, {"OUTRO", INT64_MIN}}},
                             {"1", {{"TEAM_REVEAL", -5}}},
                             {"2", {{"BAN_REVEAL", 1}}}})) +
      Call(getSession) + Clock("600") + Push(MatchmakingAfter(402)) + Clock("600");
}

inline std::map<std::string, std::string> MakeSeeds(const ServiceStates& s,
                                                   const std::vector<std::string>& routes) {
  const std::string lobbyRoute = kLobbyRoute;
  const std::string searchRoute = kSearchRoute;
  std::map<std::string, std::string> seeds;
  seeds["flow_through_routes"] =
      Call("POST " + lobbyRoute, R"({"queueId": 420})") + Call("GET " + lobbyRoute) +
      Call("POST /vek-lobby-team-builder/v2/position-preferences",
           R"({"firstPreference": "TOP", "secondPreference": "MIDDLE"})") +
      FuzzStepText('s', "a0", "") + Call("POST " + searchRoute, kNoToken) + Clock("5") +
      Call("POST /vek-lobby-team-builder/v1/ready-check/accept") + Clock("1") + Clock("10") +
      Call("GET /vek-lobby-team-builder/v1/matchmaking") + Call("DELETE " + lobbyRoute);
  seeds["push_lobby"] = Push(s.lobby) + Push(s.fullerLobby) + Call("GET " + lobbyRoute) +
                        Call("GET /vek-lobby-team-builder/v1/lobby/countdown") +
                        Call("#7 2001") + Call("#8 2001");
  seeds["push_matchmaking"] = Push(s.fullerLobby) + Push(s.matchmaking) +
                              Call("GET /vek-lobby-team-builder/v1/matchmaking") + Clock("30") +
                              Call("DELETE " + searchRoute);
  seeds["push_afk_check"] = Push(s.afkCheck) + Call("POST /vek-lobby-team-builder/v1/ready-check/accept") +
                            Push(s.afkAccepted) + Clock("10") +
                            Call("POST /vek-lobby-team-builder/v1/ready-check/decline");
  seeds["push_champ_select"] =
      Push(s.afkAccepted) + Push(s.champSelect) + Clock("1") + EveryRoute(routes) +
      Clock("5") + Clock("30") + Push(s.champSelect) + Clock("120");
  seeds["reply_create_lobby"] = Reply("createDraftPremadeV1|OK|tbdGameDtoV1", s.lobby) +
                                Call("POST " + lobbyRoute, R"({"queueId": 420})") +
                                Call("GET " + lobbyRoute);
  // The feature toggles' call is the method form: a scripted reply under another method name
  // reaches the plugin as a pushed state, and the answer comes after it.
  seeds["reply_feature_toggles"] = Reply("retrieveFeatureToggles|OK|tbdGameDtoV1", s.lobby) +
                                   Call("POST " + lobbyRoute, R"({"queueId": 420})") +
                                   Call("GET " + lobbyRoute);
  seeds["reply_join"] =
      Reply("joinDraftPremadeV1|OK|tbdGameDtoV1", s.fullerLobby) +
      Call("POST /vek-lobby-team-builder/v1/invitations/accept",
           R"({"invitationMetaData": {"groupFinderId": "draft-premade-1"}})") +
      Call("POST /vek-lobby-team-builder/v1/lobby/members/2001/promote") +
      Call("POST /vek-lobby-team-builder/v1/lobby/members/2001/kick");
  seeds["reply_search"] = Push(s.lobby) +
                          Reply("startMatchmakingV1|OK|tbdGameDtoV1", s.matchmaking) +
                          Call("POST " + searchRoute, kNoToken) + Reply("leaveMatchmakingV1|OK|tbdGameDtoV1", s.lobby) +
                          Call("DELETE " + searchRoute);
  seeds["reply_failures"] =
      Push(s.lobby) + Reply("startMatchmakingV1|SERVICE UNAVAILABLE|-", "") +
      Call("POST " + searchRoute, kNoToken) +
      Reply("startMatchmakingV1|OK|sentrelRestrictedV2",
            R"({"sentrelRestrictions": [{"summonerId": 1001, "reason": "LEAVER_BUSTED", )"
            R"("remainingMillis": 60000, "payload": "token", "queueId": 420}]})") +
      Call("POST " + searchRoute, kNoToken) + Reply("kickPlayerV1|OK|callFailedV1", "") +
      Call("POST /vek-lobby-team-builder/v1/lobby/members/2001/kick") +
      Reply("promoteToCaptainV1|!", "Error: INVALID_CONTEXT") +
      Call("POST /vek-lobby-team-builder/v1/lobby/members/2001/promote");
  seeds["reply_champ_select"] =
      Push(s.afkAccepted) + Reply("indicateAfkReadinessV1|OK|tbdGameDtoV1", s.champSelect) +
      Call("POST /vek-lobby-team-builder/v1/ready-check/accept") + Clock("3") + Clock("60");
  AddChampSelectTimerSeeds(s, seeds);
  std::string nextChampSelect = s.champSelect;
  if (const size_t at = nextChampSelect.find(R"("counter":187)"); at != std::string::npos) {
    nextChampSelect.replace(at, 13, R"("counter":188)");
  }
  seeds["reply_champ_select_actions"] =
      Push(s.champSelect) + Reply("updateActionV1|OK|tbdGameDtoV1", nextChampSelect) +
      Call("PATCH /vek-lobby-team-builder/champ-select/v1/session/actions/101",
           R"({"championId": 4, "completed": true})") +
      Reply("pickSpellsV1|OK|tbdGameDtoV1", nextChampSelect) +
      Call("PATCH /vek-lobby-team-builder/champ-select/v1/session/my-selection",
           R"({"spell1Id": 4, "spell2Id": 14})") +
      Reply("rerollV1|SERVICE UNKNOWN|-", "") +
      Call("POST /vek-lobby-team-builder/champ-select/v1/session/my-selection/reroll") +
      Clock("20") + Call("GET /vek-lobby-team-builder/champ-select/v1/session/timer") + Clock("60");
  seeds["notices"] =
      Push(s.fullerLobby) +
      Notice("sentrelRestrictedV2",
             R"({"sentrelRestrictions": [{"summonerId": 2001, "reason": "QUEUE_DODGER", )"
             R"("remainingMillis": 300000, "payload": "", "queueId": 420}]})") +
      Notice("quitwardenLowPriorityQueueAbandonedV1", R"({"abandonerName": "SimPlayer1"})") +
      Notice("gameStartFailedV1", "{}") +
      Notice("removedFromServiceV1",
             R"({"reason": "PREMADE_CREATED_BY_PARTIES", "backwardsTransitionInfo": )"
             R"({"backwardsTransitionReason": "AFK_CHECK_FAILED", "initiatorSummonerIds": [2001]}})");
  for (const char* reason : {"KICKED", "GROUP_DISBANDED", "SERVICE_ERROR", "SERVICE_SHUTDOWN"}) {
    seeds[std::string("removed_") + reason] =
        Push(s.matchmaking) + Notice("removedFromServiceV1", DevRemovedFromServiceJson(reason, "", {})) +
        Call("GET " + lobbyRoute);
  }
  seeds["reconnect_retry"] =
      Push(s.lobby) + FuzzStepText('l', "d", "") +
      Reply("retrieveLatestTbdGameDtoV1|!", "TEMPORARY_ERROR_CONSIDER_RETRY") +
      FuzzStepText('l', "r", "") + Clock("3") + Clock("3") + FuzzStepText('l', "o", "") +
      FuzzStepText('l', "i", "");
  // Slots sharing slotIds, named again and again by the reasons of a failed ready check and of
  // a dodge, then searching again for such reasons.
  seeds["premade_shared_slot_ids"] =
      Push(s.fullerLobby) + Push(s.afkCheck) + Push(s.readyCheckFailedSharedSlots) +
      Call("GET /vek-lobby-team-builder/v1/matchmaking") + Call("GET " + lobbyRoute) +
      Push(s.leftSharedSlots) + Push(s.timedOutSharedSlots) +
      Call("GET /vek-lobby-team-builder/v1/matchmaking");
  seeds["backwards_reasons"] =
      Push(s.fullerLobby) + Push(s.afkCheck) + Push(s.searchingAfterFailedReadyCheck) +
      Push(s.leftSharedSlots) + Push(s.searchingAfterLeaving) +
      Call("GET /vek-lobby-team-builder/v1/matchmaking") + Call("DELETE " + searchRoute);
  seeds["hostile_numbers"] =
      Push(R"({"counter": 2147483647, "phaseName": "MATCHMAKING", "queueId": -2147483648, )"
           R"("matchmakingState": {"estimatedMatchmakingTimeMillis": 9223372036854775807, )"
           R"("timeInMatchmakingMillis": -9223372036854775808}, "premadeState": {"timer": )"
           R"(1e300, "captainSlotId": 2147483647, "localPlayerSlotId": -1, "draftSlots": []}})") +
      Call("GET /vek-lobby-team-builder/v1/matchmaking") + Call("GET " + lobbyRoute) +
      Push(R"({"counter": 0, "phaseName": "AFK_CHECK", "queueId": 1, "afkCheckState": )"
           R"({"maxAfkMillis": 4294967295, "remainingAfkMillis": -1, "afkReady": true}})") +
      Clock("600");
  return seeds;
}

// Writes each seed as a file of its name into folder; false when one could not be written.
inline bool WriteSeeds(const std::string& folder) {
  // The states are recorded and tested before any file is opened, so a missing champion-select
  // file leaves the folder untouched.
  const ServiceStates states = RecordServiceStates();
  if (states.champSelect.empty()) {
    std::fprintf(stderr, "cannot read %s (run from the source folder)\n", kChampSelectStatePath);
    return false;
  }
  std::vector<std::string> routes;
  {
    // This session is needed only for its route list; the block ends it before the seeds are
    // written.
    TeamBuilderFuzzSession session;
    routes = session.routes;
  }
  for (const auto& [name, text] : MakeSeeds(states, routes)) {
    // The folder must already exist, as the stream does not create it. A seed of the same name is
    // replaced, but files of seeds since renamed or removed stay.
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out << text;
    // Catches a failed open too, since writing to such a stream leaves it failed. Seeds written
    // before this one stay on disk.
    if (!out) return false;
  }
  return true;
}

}  // namespace vek::fuzz
