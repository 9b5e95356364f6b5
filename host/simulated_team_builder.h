// The remote team-builder service "teambuilder-draft" behind the simulated login plugin's
// service proxy: a state machine that answers each method the way the service does and pushes
// "tbdGameDtoV1" whenever its game state changes, through lobby, matchmaking, ready check and
// champion select up to the game's start.
// Every state it sends carries a counter one higher than the last. Tests script the other
// players, faults per method and arbitrary pushes, and read the calls it received. Delays run on
// the host's virtual clock. Thread-safe; no lock of its own is held while it sends or posts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/simulated_login.h"
#include "host/simulated_plugin.h"
#include "host/team_builder_records.h"

namespace vek {

inline constexpr char kDevTeamBuilderServiceName[] = "teambuilder-draft";

struct DevTeamBuilderPlayer {
  uint64_t summonerId = 0;
  std::string summonerName;
  std::vector<std::string> positionPreferences{"UNSELECTED", "UNSELECTED"};
};

// The simulated player number index (1 to 4): summonerId 2000 + index, "SimPlayer<index>".
DevTeamBuilderPlayer DevSimulatedPlayer(int index);

// A dodge in champion select: the player with this summonerId leaves after afterSeconds.
struct DevChampSelectDodge {
  uint64_t summonerId = 0;
  double afterSeconds = 5.0;
};

// The champion select that follows a ready check everyone accepted. Its cells: the premade in
// slot order from cell 0 (the local player's cell is its slot), the rest of the allied team
// "Ally<cell>" (summonerId 3000 + cell), the enemy team "Enemy<cell>" in cells 5 to 9
// (summonerId 3000 + cell). Its action sets: one set of ten BANs (when bans), then the PICKs
// of cells 0 | 5 6 | 1 2 | 7 8 | 3 4 | 9, action ids counted from 1. Subphases: PLANNING (when
// planningMillis > 0, currentActionSetIndex -1), BAN_PICK set by set (ceremonies between them
// when ceremonies), FINALIZATION; then the game starts.
//
// The local player acts through the methods, each answered with the resulting state (status
// "OK", "tbdGameDtoV1") or "Error: INVALID_CONTEXT" when it does not fit: "updateActionV1"
// hovers or completes one of the local player's actions (a pick needs an owned champion that
// is neither disabled, banned nor picked; an open action still completes as it stands when its
// set's time runs out), "acceptTradeV1" accepts an offered trade (the champions swap) or asks
// for one, "declineTradeV1" declines or cancels one, "rerollV1" spends a reroll on the first
// free owned champion, "activateBattleBoostV1" unlocks the boost's skins for the team,
// "pickSpellsV1" sets both spells and "pickSkinV2" an owned or unlocked skin (0: the base skin).
struct DevChampSelectOptions {
  std::string teamId;  // empty: "team-<n>" for the service's n-th champion select
  int64_t planningMillis = 20000;
  int64_t actionSetMillis = 30000;
  int64_t finalizationMillis = 30000;
  // The simulated players act this long after their set started (at its end at the latest).
  double simulatedActionSeconds = 2.0;
  bool bans = true;
  // The k-th simulated ban is of bannedChampionIds[k]; the later ones ban nobody (0).
  std::vector<int32_t> bannedChampionIds{3};
  // The simulated players pick the first of these no one picked, banned or disabled.
  std::vector<int32_t> simulatedPickPool{10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                         20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
  // Ceremonies of ceremonyMillis each: "BAN_REVEAL" before the first pick set (with bans), and
  // "TEAM_REVEAL" and "SKIN_REVEAL" after the last set, before FINALIZATION.
  bool ceremonies = false;
  int64_t ceremonyMillis = 3000;
  bool allowOptingOutOfBanning = false;
  DevTbdRerollState reroll;
  bool allowBattleBoost = true;
  int64_t boostCost = 95;
  std::vector<int64_t> boostUnlockedSkinIds{1001, 2002, 10001};
  // In FINALIZATION every allied cell is "AVAILABLE" for a trade (trade id 1 + its cell id);
  // the player of this cell offers one (state "RECEIVED") tradeOfferSeconds into it.
  std::optional<int32_t> tradeOfferCellId;
  double tradeOfferSeconds = 2.0;
  // A trade the local player asks for is answered this long after: accepted, or declined.
  double tradeAnswerSeconds = 1.0;
  bool acceptTradeRequests = true;
  std::optional<DevChampSelectDodge> dodge;
  // Whether a dodge pushes "removedFromServiceV1" ("PREMADE_CREATED_BY_PARTIES" with
  // "PLAYER_LEFT_CHAMPION_SELECT" and the dodger) before the lobby state.
  bool announceDodge = false;
};

struct DevTeamBuilderOptions {
  DevTeamBuilderPlayer localPlayer{1001, "LocalPlayer", {"UNSELECTED", "UNSELECTED"}};
  // Join every premade the local player creates, in slots 1, 2, ... (at most four).
  std::vector<DevTeamBuilderPlayer> premadeMembers;
  int32_t firstCounter = 1;  // the counter of the first state sent
  // After a search starts, a match is found after this many seconds; negative: only FindMatch.
  double matchFoundSeconds = 5.0;
  // The simulated players (and the other team) answer a ready check after this many seconds.
  double readyCheckAnswerSeconds = 1.0;
  uint32_t maxAfkMillis = 10000;  // a ready check not everyone accepted fails after this
  int64_t estimatedMatchmakingTimeMillis = 90000;
  // Whether AFK_CHECK and later states carry the premade state (the service leaves it out).
  bool premadeStateAfterMatchFound = false;
  // Whether a state that a reply carries is pushed after the reply as well.
  bool pushRepliedStates = true;
  std::vector<std::string> playableDraftPositions{"TOP",    "JUNGLE",  "MIDDLE",
                                                  "BOTTOM", "UTILITY", "FILL"};
  std::vector<std::string> enabledFeatures{"DRAFT_POSITION_SELECTOR", "DRAFT_POSITION_EXCLUDER"};
  DevTbdInventory inventory{
      {{"1", 1001}, {"2", 2002}}, {1001, 2002}, {4, 7, 14}, {4, 14}, {1, 2, 3, 4, 5}, {5}};
  // Unset, a ready check everyone accepted leaves the state in AFK_CHECK (see
  // SetAfterEveryoneReady).
  std::optional<DevChampSelectOptions> champSelect;
};

// A scripted answer that replaces the service's own for one method. Without performMethod the
// service does nothing else (its state stays); with it the method runs as usual and the fault
// only replaces the parts of its reply that are set here.
struct DevTeamBuilderFault {
  bool answer = true;  // false: the call is never answered
  bool performMethod = false;
  std::optional<std::string> status;      // without performMethod: "OK" when unset
  std::optional<std::string> methodName;  // unset: the call's own (its callback in method form)
  std::optional<std::string> payload;     // without performMethod: empty when unset
  std::string error;                      // not empty: the call failed

  static DevTeamBuilderFault NoAnswer();
  // "SERVICE UNAVAILABLE", "SERVICE UNKNOWN", "Error: INVALID_CONTEXT", ...; no payload.
  static DevTeamBuilderFault Status(std::string status);
  static DevTeamBuilderFault CallFailed();  // status "OK", method "callFailedV1"
  static DevTeamBuilderFault Error(std::string error);
  static DevTeamBuilderFault Reply(std::string status, std::string methodName, std::string payload);
  // Status "OK", method "sentrelRestrictedV2", the restrictions as payload.
  static DevTeamBuilderFault SentrelRestricted(std::vector<DevSentrelRestriction> restrictions);
};

// A removal of the local player; the reasons are those of "removedFromServiceV1".
struct DevTeamBuilderRemoval {
  std::string reason = "KICKED";
  std::string backwardsTransitionReason;
  std::vector<uint64_t> initiatorSummonerIds;
  bool endSession = true;  // the service forgets the local player's session afterwards
};

class DevTeamBuilderService : public DevSimulatedPlugin {
 public:
  explicit DevTeamBuilderService(DevSimulatedLogin& login, DevTeamBuilderOptions options = {});
  ~DevTeamBuilderService() override;

  // Answers every method of the service on the login plugin's proxy.
  void Attach(DevHost& host) override;

  // The state as last sent; phaseName empty and queueId -1 while there is no session.
  DevTbdGameState State() const;
  // Every player of the ready check accepted; stays true until the phase changes.
  bool EveryoneReady() const;

  // The local player's premade as the other players change it; each change is pushed.
  // The slot the player got, or -1 without a premade in the lobby or when it is full.
  int32_t AddPlayer(DevTeamBuilderPlayer player);
  bool RemovePlayer(uint64_t summonerId);
  // A premade of others that "joinDraftPremadeV1" finds by its id; the first member is its
  // captain. Five members make it full.
  void AddOpenPremade(std::string draftPremadeId, int32_t queueId,
                      std::vector<DevTeamBuilderPlayer> members);
  // Pushes "removedFromServiceV1" to the local player; answers whether it reached the plugin.
  bool RemoveLocalPlayer(const DevTeamBuilderRemoval& removal);
  bool KickLocalPlayer();  // reason "KICKED"
  // A change of the test's own to the state as last sent, pushed with the next counter (a
  // premade state it holds becomes the lobby's). The change runs under the service's lock and
  // must not call the service. Answers whether the push reached the plugin.
  bool Update(const std::function<void(DevTbdGameState& state)>& change);

  // Matchmaking and the ready check.
  bool FindMatch();  // now, without waiting for matchFoundSeconds; false when not searching
  // In the next ready check the simulated player with this id declines instead of accepting
  // (the premade falls back to DRAFT_PREMADE); 0: a player of the other team declines (the
  // search goes on).
  void DeclineNextReadyCheck(uint64_t summonerId);
  // What follows a ready check that everyone accepted: the change is sent as the next state
  // (it runs under the service's lock and must not call the service). It runs over the first
  // state of the champion select when one is configured, and the champion select goes on from
  // what it leaves (none without a championSelectState in CHAMPION_SELECT). Unset, and without
  // a champion select, the state stays in AFK_CHECK with afkReady true.
  void SetAfterEveryoneReady(std::function<void(DevTbdGameState& state)> next);

  // Champion select. The options of the next champion selects (none: the state stays in
  // AFK_CHECK); one that runs keeps its own.
  void SetChampSelect(std::optional<DevChampSelectOptions> options);
  // The champion select's player with this summonerId leaves now: the session goes back to
  // DRAFT_PREMADE with reason "PLAYER_LEFT_CHAMPION_SELECT" and the dodger's slot (none when
  // the dodger is not in the premade). False when no champion select runs.
  bool Dodge(uint64_t summonerId);
  // Called, without the service's lock, when a champion select ends with the game's start
  // (the service has forgotten the session by then). The world sets the gameflow session's
  // client running.
  void SetOnGameStart(std::function<void()> start);
  uint32_t GamesStarted() const;

  // Faults, per method: the next call's (queued in order) before those of every call.
  void FailNext(const std::string& methodName, DevTeamBuilderFault fault);
  void FailAlways(const std::string& methodName, DevTeamBuilderFault fault);
  void ClearFaults();

  // Pushes; each answers whether the plugin had registered for the message.
  bool PushState(const DevTbdGameState& state);  // as given, counter included
  bool PushRaw(const std::string& methodName, const std::string& payload,
               const std::string& status = "OK");
  bool PushSentrelRestricted(const std::vector<DevSentrelRestriction>& restrictions);
  bool PushGameStartFailed();
  bool PushQuitwardenAbandoned(const std::string& abandonerName);

  // The calls the service received, oldest first, and the payloads of one method's calls.
  std::vector<DevServiceCall> Calls() const;
  std::vector<std::string> Payloads(const std::string& methodName) const;

  const DevTeamBuilderOptions& options() const { return options_; }

  struct Machine;
  struct Outcome;

 private:
  std::optional<DevServiceReply> OnCall(const DevServiceCall& call);
  void OnTimer(int kind, uint64_t epoch, int32_t argument);
  struct ChangeResult {
    bool changed;    // the service's state changed
    bool delivered;  // every push reached a registration
  };
  // Sends the outcome's pushes (after the pending reply when deferred) and posts its timers;
  // answers whether the pushes sent at once reached a registration.
  bool Dispatch(Outcome outcome, bool deferPushes);
  // Runs a change of the machine under the lock, then dispatches its outcome.
  template <typename ChangeFunction>
  ChangeResult Change(ChangeFunction&& change);

  DevSimulatedLogin& login_;
  const DevTeamBuilderOptions options_;
  mutable std::mutex mutex_;
  DevHost* host_ = nullptr;
  std::unique_ptr<Machine> machine_;
  std::vector<DevServiceCall> calls_;
  std::function<void()> onGameStart_;
};

}  // namespace vek
