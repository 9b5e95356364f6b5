// The fixture of every integration test of the team builder: the real plugin library loaded
// into the development host beside the simulated world it talks to (the login plugin with the
// team-builder service behind its proxy, the gameflow plugin, the configuration keys), and the
// plugin initialised. Tests act as the client does, through routes, and read what the plugin
// published, logged and asked of the service.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/dev_host.h"
#include "host/dev_resource_plugin.h"
#include "host/endpoint_call.h"
#include "host/team_builder_world.h"

namespace vek::team_builder_test {

inline constexpr char kLobbyPath[] = "/vek-lobby-team-builder/v1/lobby";
inline constexpr char kCountdownPath[] = "/vek-lobby-team-builder/v1/lobby/countdown";
inline constexpr char kMatchmakingPath[] = "/vek-lobby-team-builder/v1/matchmaking";

// One resource event as the plugin sent it under "OnJsonApiEvent".
struct PublishedEvent {
  std::string uri;
  std::string eventType;  // "Create", "Update" or "Delete"
  DevValue data;
};

class TeamBuilderTest : public ::testing::Test {
 protected:
  explicit TeamBuilderTest(DevTeamBuilderWorldOptions options = {},
                           DevHostOptions hostOptions = {})
      : host(std::move(hostOptions)), world(host, std::move(options)) {}

  void SetUp() override {
    plugin = host.LoadLibrary(VEK_TEAM_BUILDER_PLUGIN_PATH);
    ASSERT_TRUE(plugin.loaded()) << plugin.error();
    ASSERT_TRUE(plugin.Init());
    host.RunUntilIdle();
    host.ClearRecords();
  }

  void TearDown() override {
    if (plugin.loaded()) plugin.Shutdown();
    EXPECT_TRUE(host.faults().empty()) << ::testing::PrintToString(host.faults());
  }

  // A route called as the client calls it ("POST /path"), with an optional JSON body; the
  // queue runs until idle afterwards.
  DevResponse Call(const std::string& requestLine, const std::string& json = "") {
    EndpointCall call(plugin, requestLine);
    if (!json.empty()) call.Json(json);
    DevResponse response = call.Send();
    host.RunUntilIdle();
    return response;
  }

  // The resource events the plugin published, oldest first; only those of uri when given.
  std::vector<PublishedEvent> Published(const std::string& uri = "") const {
    std::vector<PublishedEvent> published;
    for (const DevEvent& event : host.events()) {
      if (event.name != kDevJsonApiEvent || event.senderId != plugin.hostId()) continue;
      PublishedEvent entry;
      if (const DevValue* value = event.payload.Find("uri")) entry.uri = value->AsString();
      if (!uri.empty() && entry.uri != uri) continue;
      if (const DevValue* value = event.payload.Find("eventType")) {
        entry.eventType = value->kind() == DevValue::Kind::kString ? value->AsString()
                                                                   : value->ToText();
      }
      if (const DevValue* value = event.payload.Find("data")) entry.data = *value;
      published.push_back(std::move(entry));
    }
    return published;
  }

  // "Update /path" for each published event, in order.
  std::vector<std::string> PublishedLines(const std::string& uri = "") const {
    std::vector<std::string> lines;
    for (const PublishedEvent& event : Published(uri)) {
      lines.push_back(event.eventType + " " + event.uri);
    }
    return lines;
  }

  // The plugin's log lines containing text, as "level message".
  std::vector<std::string> Logs(const std::string& text) const {
    std::vector<std::string> lines;
    for (const DevLogLine& line : host.logs()) {
      if (line.message.find(text) == std::string::npos) continue;
      lines.push_back(std::to_string(line.level) + " " + line.message);
    }
    return lines;
  }

  // The methods the plugin called on the team-builder service, in order.
  std::vector<std::string> ServiceMethods() const {
    std::vector<std::string> methods;
    for (const DevServiceCall& call : world.teamBuilder.Calls()) methods.push_back(call.methodName);
    return methods;
  }

  // A game state pushed by the service as given, the queue run until idle afterwards.
  void PushState(const DevTbdGameState& state) {
    ASSERT_TRUE(world.teamBuilder.PushState(state));
    host.RunUntilIdle();
  }

  // "Update /path" of the lobby, countdown and matchmaking events only, in order.
  std::vector<std::string> LobbyAndMatchmakingLines() const {
    std::vector<std::string> lines;
    for (const PublishedEvent& event : Published()) {
      if (event.uri == kLobbyPath || event.uri == kCountdownPath || event.uri == kMatchmakingPath) {
        lines.push_back(event.eventType + " " + event.uri);
      }
    }
    return lines;
  }

  // Runs work on the first host turn at which ready() holds, checking once a turn: also
  // inside the plugin's waits, which give the host its turns. The checks are bounded, so ask
  // right before what makes ready() hold: an idle run in between spends them.
  void RunWhen(std::function<bool()> ready, std::function<void()> work) {
    PollUntil(std::move(ready), std::move(work), 0);
  }

  // Runs action once the service has received its next call of method (the first one after
  // this call): inside the plugin's wait for that call. Answer the call with world.login.Reply
  // to end the wait.
  void OnNextServiceCall(const std::string& method,
                         std::function<void(const DevServiceCall& call)> action) {
    const size_t index = CountServiceCalls(method);
    RunWhen([this, method, index] { return CountServiceCalls(method) > index; },
            [this, method, index, action] {
              size_t seen = 0;
              for (const DevServiceCall& call : world.teamBuilder.Calls()) {
                if (call.methodName == method && seen++ == index) return action(call);
              }
            });
  }

  size_t CountServiceCalls(const std::string& method) const {
    size_t count = 0;
    for (const DevServiceCall& call : world.teamBuilder.Calls()) count += call.methodName == method;
    return count;
  }

  // The next call of method is answered late: first pushed goes out as a pushed game state,
  // then the call's reply carries replied, each on its own host turn. Both states must outlive
  // the call.
  void PushThenReply(const std::string& method, const DevTbdGameState& pushed,
                     const DevTbdGameState& replied) {
    world.login.SetService(
        kDevTeamBuilderServiceName, method,
        [this, &pushed, &replied](const DevServiceCall& call) -> std::optional<DevServiceReply> {
          host.Post(0.0, "push", [this, &pushed, &replied, call] {
            world.teamBuilder.PushState(pushed);
            host.Post(0.0, "reply", [this, &replied, call] {
              DevServiceReply reply;
              reply.status = "OK";
              reply.methodName = "tbdGameDtoV1";
              reply.payload = DevTbdGameStateJson(replied);
              world.login.Reply(call, reply);
            });
          });
          return std::nullopt;
        });
  }

  // Forgets the host's records and marks the team-builder service's calls so far as seen.
  void ForgetRecords() {
    host.ClearRecords();
    serviceCallsSeen = world.teamBuilder.Calls().size();
  }
  // The team-builder service's calls since the last ForgetRecords, oldest first.
  std::vector<DevServiceCall> NewCalls() const {
    std::vector<DevServiceCall> calls = world.teamBuilder.Calls();
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(serviceCallsSeen));
    return calls;
  }
  std::vector<std::string> NewPayloads(const std::string& method) const {
    std::vector<std::string> payloads;
    for (const DevServiceCall& call : NewCalls()) {
      if (call.methodName == method) payloads.push_back(call.payload);
    }
    return payloads;
  }

  static const DevValue& Member(const DevValue& value, const char* key) {
    static const DevValue kNil;
    const DevValue* member = value.Find(key);
    return member != nullptr ? *member : kNil;
  }

  // The member at a path of keys as text: a string as it is, any other value in its compact
  // form ("null" when a key is missing).
  static std::string TextAt(const DevValue& value, std::initializer_list<const char*> keys) {
    const DevValue* member = &value;
    for (const char* key : keys) member = &Member(*member, key);
    return member->kind() == DevValue::Kind::kString ? member->AsString() : member->ToText();
  }

  DevHost host;
  DevTeamBuilderWorld world;
  DevPlugin plugin;
  size_t serviceCallsSeen = 0;

 private:
  void PollUntil(std::function<bool()> ready, std::function<void()> work, int polls) {
    host.Post(0.0, "test: waiting", [this, ready, work, polls] {
      if (ready()) return work();
      // A bound, so that a condition that never holds fails the test instead of hanging it.
      if (polls == 10000) {
        ADD_FAILURE() << "the awaited condition never held";
        return;
      }
      PollUntil(ready, work, polls + 1);
    });
  }
};

}  // namespace vek::team_builder_test
