// The remote team-builder service "teambuilder-draft" behind the simulated login plugin's
// service proxy: a state machine that answers each method the way the service does and pushes
// "tbdGameDtoV1" whenever its game state changes, through lobby, matchmaking and ready check.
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
  // (it runs under the service's lock and must not call the service). Unset, the state stays
  // in AFK_CHECK with afkReady true.
  void SetAfterEveryoneReady(std::function<void(DevTbdGameState& state)> next);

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
  void OnTimer(int kind, uint64_t epoch);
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
};

}  // namespace vek
