// The team-builder plugin, linked into the fuzz target, loaded into the development host beside
// its simulated world (login proxy with the team-builder service, gameflow, configuration keys)
// and initialised; it plays the steps of one fuzz input (team_builder_fuzz_input.h) and stops
// the process on any fault across the boundary, since those mean the plugin misbehaved. One
// session serves many inputs: each input starts with the service's session ended and the
// plugin's game state cleared.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/team_builder_fuzz_input.h"
#include "host/dev_host.h"
#include "host/endpoint_call.h"
#include "host/endpoint_table_view.h"
#include "host/team_builder_world.h"
#include "plugin_runtime/host_records.h"
#include "plugin_runtime/plugin_registration.h"
#include "team_builder/lobby_team_builder_module.h"

namespace vek::fuzz {

// What the library's entry function does, for the plugin linked into this program.
inline void LoadLinkedTeamBuilder(HostPluginRecord* record) {
  auto* module = new (std::nothrow) LobbyTeamBuilderModule();
  RegisterPlugin(module, record, kTeamBuilderShortName);
}

inline constexpr const char* kNoticeMethods[] = {
    "removedFromServiceV1", "sentrelRestrictedV2", "gameStartFailedV1",
    "quitwardenLowPriorityQueueAbandonedV1"};

// The methods the plugin calls on the service; a reply step may name any other as well.
inline constexpr const char* kServiceMethods[] = {"createDraftPremadeV1",
                                                  "joinDraftPremadeV1",
                                                  "retrieveFeatureToggles",
                                                  "specifyDraftPositionPreferencesV1",
                                                  "specifyDraftPositionPreferencesV2",
                                                  "kickPlayerV1",
                                                  "promoteToCaptainV1",
                                                  "startMatchmakingV1",
                                                  "leaveMatchmakingV1",
                                                  "abandonQuitwardenLowPriorityQueueV1",
                                                  "indicateAfkReadinessV1",
                                                  "quitV2",
                                                  "retrieveLatestTbdGameDtoV1",
                                                  "updateActionV1",
                                                  "pickSkinV2",
                                                  "pickSpellsV1",
                                                  "rerollV1",
                                                  "acceptTradeV1",
                                                  "declineTradeV1",
                                                  "activateBattleBoostV1"};

inline constexpr double kMaxClockStepSeconds = 600.0;

// A pick from a list: by the number a text of digits gives, else by the text's bytes.
inline size_t PickIndex(std::string_view text, size_t count) {
  size_t sum = 0;
  const bool digits =
      !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  for (unsigned char byte : text) sum = digits ? (sum * 10 + (byte - '0')) % count : sum * 31 + byte;
  return sum % count;
}

class TeamBuilderFuzzSession {
 public:
  TeamBuilderFuzzSession() : host(WatchedHostOptions(this)), world(host) {
    plugin = host.LoadEntry(&LoadLinkedTeamBuilder);
    if (!plugin.loaded()) Fail("the plugin did not load: " + plugin.error());
    if (!plugin.Init()) Fail("the plugin's init failed");
    host.RunUntilIdle();
    CheckFaults();
    if (plugin.endpointTable() == nullptr) Fail("the plugin has no endpoint table");
    table_ = ReadEndpointTable(*plugin.endpointTable());
    for (const DevEndpointView& endpoint : table_.endpoints) {
      routes.push_back(DevMethodName(endpoint.method) + " " + endpoint.path);
    }
    if (routes.empty()) Fail("the plugin has no routes");
  }

  ~TeamBuilderFuzzSession() {
    plugin.Shutdown();
    host.RunUntilIdle();
    CheckFaults();
  }

  TeamBuilderFuzzSession(const TeamBuilderFuzzSession&) = delete;
  TeamBuilderFuzzSession& operator=(const TeamBuilderFuzzSession&) = delete;

  // Ends what an earlier input left: the service's session (its removal clears the plugin's
  // game state), scripted replies, a changed world, the host's records.
  void Reset() {
    world.teamBuilder.ClearFaults();
    scriptedReplies_.clear();
    if (worldChanged_) {
      world.SetLoginSession(DevLoginSession{});
      world.SetGameClientRunning(false);
      world.SetChampSelectDomainName(DevValue::String("champ-select"));
      world.SetLogAllLcdsMessages(DevValue::Bool(false));
      worldChanged_ = false;
    }
    DevTeamBuilderRemoval removal;
    removal.reason = "QUIT";
    world.teamBuilder.RemoveLocalPlayer(removal);
    host.RunUntilIdle();
    host.ClearRecords();
  }

  void Play(const std::vector<FuzzStep>& steps) {
    for (const FuzzStep& step : steps) {
      if (trace_) TraceStep(step);
      Step(step);
      host.RunUntilIdle();
      if (trace_) TraceRecords();
    }
    CheckFaults();
  }

  void CheckFaults() const {
    const std::vector<std::string> faults = host.faults();
    if (faults.empty()) return;
    for (const std::string& fault : faults) std::fprintf(stderr, "host fault: %s\n", fault.c_str());
    std::abort();
  }

  DevHost host;
  DevTeamBuilderWorld world;
  DevPlugin plugin;
  std::vector<std::string> routes;  // "METHOD /template", in endpoint-table order

 private:
  // The simulated service serves only the methods it knows; a call to any other is never
  // answered, and the plugin would yield for it forever. A wait with nothing due on the host
  // gets the latest call answered once: by the reply a step scripted for its method, else as
  // the service answers methods it does not know ("callFailedV1"). A method-form call is
  // answered under its callback name whatever the script named: a reply under another name is
  // a pushed message, not the answer, and the service has already delivered the scripted reply
  // that way, so the plugin rightly waits on.
  static DevHostOptions WatchedHostOptions(TeamBuilderFuzzSession* session) {
    DevHostOptions options;
    options.onCall = [session](const DevCall& call) {
      if (call.kind == DevCallKind::kYield) session->OnYield();
    };
    return options;
  }

  void OnYield() {
    const double now = host.Now();
    for (const DevPendingWork& work : host.PendingWork()) {
      if (work.due <= now) return;  // the wait can still end on its own
    }
    const std::vector<DevServiceCall> calls = world.login.Calls();
    if (calls.size() <= answeredStalledCalls_) {
      Fail("the plugin waits with nothing due and every call answered");
    }
    answeredStalledCalls_ = calls.size();
    const DevServiceCall& stalled = calls.back();
    DevServiceReply reply;
    reply.status = "OK";
    if (!stalled.methodForm) reply.methodName = "callFailedV1";
    auto scripted = scriptedReplies_.find(stalled.methodName);
    if (scripted != scriptedReplies_.end() && !scripted->second.empty()) {
      reply = scripted->second.front();
      scripted->second.pop_front();
      if (stalled.methodForm) reply.methodName.reset();
    }
    world.login.Reply(stalled, reply);
  }

  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "team_builder_fuzzer: %s\n", why.c_str());
    std::abort();
  }

  static std::string Argument(const FuzzStep& step, size_t index) {
    return index < step.arguments.size() ? std::string(step.arguments[index]) : std::string();
  }

  void Step(const FuzzStep& step) {
    const std::string payload(step.payload);
    switch (step.op) {
      case 'g': {
        const std::string status = Argument(step, 0);
        world.teamBuilder.PushRaw("tbdGameDtoV1", payload, status.empty() ? "OK" : status);
        break;
      }
      case 'n':
        world.teamBuilder.PushRaw(NoticeMethod(Argument(step, 0)), payload);
        break;
      case 'r':
        ScriptReply(step, payload);
        break;
      case 'c':
        CallRoute(Argument(step, 0), payload);
        break;
      case 't':
        host.AdvanceClock(ClockStep(Argument(step, 0)));
        break;
      case 'l':
        ChangeWorld(Argument(step, 0), payload);
        break;
      case 's':
        ActAsService(Argument(step, 0));
        break;
      default:
        break;
    }
  }

  static std::string NoticeMethod(const std::string& name) {
    for (const char* method : kNoticeMethods) {
      if (name == method) return name;
    }
    return kNoticeMethods[PickIndex(name, std::size(kNoticeMethods))];
  }

  void ScriptReply(const FuzzStep& step, const std::string& payload) {
    std::string method = Argument(step, 0);
    if (method.empty() || method.front() == '#') {
      method = kServiceMethods[PickIndex(method, std::size(kServiceMethods))];
    }
    const std::string status = step.arguments.size() > 1 ? Argument(step, 1) : "OK";
    DevTeamBuilderFault fault = status == "!"
                                    ? DevTeamBuilderFault::Error(payload)
                                    : DevTeamBuilderFault::Reply(status, "tbdGameDtoV1", payload);
    if (status != "!" && step.arguments.size() > 2) {
      const std::string replyMethod = Argument(step, 2);
      if (replyMethod == "-") {
        fault.methodName.reset();
      } else {
        fault.methodName = replyMethod;
      }
    }
    world.teamBuilder.FailNext(method, fault);
    // The same reply for a method the service does not serve (see OnYield).
    DevServiceReply reply;
    reply.status = fault.status.value_or("OK");
    reply.payload = fault.payload.value_or("");
    reply.error = fault.error;
    reply.methodName = fault.methodName;
    scriptedReplies_[method].push_back(std::move(reply));
  }

  // "#<n>": the n-th route with each "{name}" filled in by the number after a blank, if any.
  std::string RouteLine(const std::string& argument) const {
    if (argument.empty() || argument.front() != '#') return argument;
    const std::string_view rest = std::string_view(argument).substr(1);
    const std::string& route = routes[PickIndex(rest.substr(0, rest.find(' ')), routes.size())];
    const size_t blank = rest.find(' ');
    const std::string value =
        blank == std::string_view::npos ? "1001" : std::string(rest.substr(blank + 1));
    std::string line;
    for (size_t i = 0; i < route.size(); ++i) {
      if (route[i] != '{') {
        line += route[i];
        continue;
      }
      const size_t close = route.find('}', i);
      if (close == std::string::npos) break;
      line += value;
      i = close;
    }
    return line;
  }

  void CallRoute(const std::string& argument, const std::string& body) {
    const std::string line = RouteLine(argument);
    if (line.find(' ') == std::string::npos) return;  // not "METHOD /path"
    EndpointCall call(plugin, line);
    if (!body.empty()) call.Json(body);
    // The table read once: EndpointCall::Send would read it again for every call.
    const DevEndpointView* endpoint =
        FindEndpointForPath(table_, call.request().method, call.request().RoutePath());
    if (endpoint == nullptr) return;
    const DevResponse response = CallEndpoint(plugin, *endpoint, call.request());
    if (trace_) {
      std::fprintf(stderr, "  %s -> %u %s\n", line.c_str(), response.status,
                   response.error.value_or(response.result.ToText()).substr(0, 300).c_str());
    }
  }

  static double ClockStep(const std::string& argument) {
    const double seconds = std::strtod(argument.c_str(), nullptr);
    if (!(seconds > 0.0)) return 0.0;  // NaN included
    return seconds < kMaxClockStepSeconds ? seconds : kMaxClockStepSeconds;
  }

  void ChangeWorld(const std::string& argument, const std::string& payload) {
    if (argument.empty()) return;
    worldChanged_ = true;
    const bool on = argument.size() > 1 && argument[1] == '1';
    switch (argument.front()) {
      case 'd':
        world.Disconnect();
        break;
      case 'r':
        world.Reconnect();
        break;
      case 'o':
        world.LogOut();
        break;
      case 'i':
        world.SetLoginSession(DevLoginSession{});
        break;
      case 'g':
        world.SetGameClientRunning(on);
        break;
      case 'c':
        world.SetChampSelectDomainName(DevValue::String(payload));
        break;
      case 'm':
        world.SetLogAllLcdsMessages(DevValue::Bool(on));
        break;
      default:
        break;
    }
  }

  void ActAsService(const std::string& argument) {
    if (argument.empty()) return;
    const std::string rest = argument.substr(1);
    switch (argument.front()) {
      case 'f':
        world.teamBuilder.FindMatch();
        break;
      case 'k':
        world.teamBuilder.KickLocalPlayer();
        break;
      case 'a':
        world.teamBuilder.AddPlayer(DevSimulatedPlayer(1 + static_cast<int>(PickIndex(rest, 4))));  // a0 to a3
        break;
      case 'x':
        world.teamBuilder.DeclineNextReadyCheck(std::strtoull(rest.c_str(), nullptr, 10));
        break;
      default:
        break;
    }
  }

  // With VEK_TEAM_BUILDER_FUZZ_TRACE set: each step, then the events and log lines it caused.
  static void TraceStep(const FuzzStep& step) {
    std::fprintf(stderr, "step %c %s (%zu bytes)\n", step.op,
                 step.arguments.empty() ? "" : std::string(step.arguments[0]).c_str(),
                 step.payload.size());
  }

  void TraceRecords() {
    for (const DevEvent& event : host.events()) {
      std::string line = event.name;
      if (const DevValue* uri = event.payload.Find("uri")) line += " " + uri->ToText();
      if (const DevValue* type = event.payload.Find("eventType")) line += " " + type->ToText();
      std::fprintf(stderr, "  event %s\n", line.c_str());
    }
    for (const DevLogLine& log : host.logs()) {
      std::fprintf(stderr, "  log %u %.200s\n", log.level, log.message.c_str());
    }
    host.ClearRecords();
  }

  const bool trace_ = std::getenv("VEK_TEAM_BUILDER_FUZZ_TRACE") != nullptr;
  DevEndpointTableView table_;
  bool worldChanged_ = false;
  std::map<std::string, std::deque<DevServiceReply>> scriptedReplies_;
  size_t answeredStalledCalls_ = 0;  // the calls seen when a stalled one was last answered
};

}  // namespace vek::fuzz
