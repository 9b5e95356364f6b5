// Resource events of a module through the development host: publishing under both names,
// reference-counted subscriptions, observers of exact paths and patterns, and events the
// module cannot read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/dev_resource_plugin.h"
#include "tests/integration/events_test_fixture.h"

namespace vek::events_test_module {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Follows resource events both ways: commands make the module publish, observe or unsubscribe,
// while a simulated resource plugin or a hand-built event brings changes in. An event's name is
// made from the leading parts of its path, so a path and those below it can share one name, one
// host subscription and one count. The full uri then decides which exact handler and which
// patterns are called. Observers report through kObservedEvent events, which the tests compare as
// lines of text after the host has run until idle.
constexpr char kLobby[] = "/vek-lobby-team-builder/v1/lobby";
// One part longer than kLobby, yet its events travel under the same name, because names for this
// plugin stop after three parts.
constexpr char kCountdown[] = "/vek-lobby-team-builder/v1/lobby/countdown";
// Each slash of kLobby, the leading one included, becomes an underscore, while the dashes stay.
constexpr char kLobbyEvent[] = "OnJsonApiEvent_vek-lobby-team-builder_v1_lobby";

class ModuleResourceEventsTest : public EventsModuleTest {
 protected:
  // With typed set, the observer converts the data to a structure and drops what does not fit;
  // otherwise it takes the value as it comes.
  DevValue Observe(const char* path, const char* observer, bool typed = false) {
    return Command("observe", {{"path", DevValue::String(path)},
                               {"observer", DevValue::String(observer)},
                               {"typed", DevValue::Bool(typed)}});
  }
  void Unsubscribe(const char* path) { Command("unsubscribe", {{"path", DevValue::String(path)}}); }

  // "observer eventType uri value" of every observed event, in order.
  std::vector<std::string> Observed() const {
    std::vector<std::string> lines;
    for (const DevValue& event : EventsNamed(kObservedEvent)) {
      // ToText writes a value as JSON, so strings show up in quotes and numbers do not.
      lines.push_back(Field(event, "observer").AsString() + " " +
                      Field(event, "eventType").AsString() + " " + Field(event, "uri").AsString() +
                      " " + Field(event, "value").ToText());
    }
    return lines;
  }

  // A resource event sent as another plugin would, under the path's name.
  void SendResourceEvent(const std::string& uri, const char* type, DevValue data,
                         const std::string& path = "") {
    // An empty path takes the event name from the uri; a given path sets the name apart from the
    // uri in the payload.
    host.SendEvent(DevEvent{DevJsonApiEventName(path.empty() ? uri : path),
                            DevResourceEventPayload(uri, type, std::move(data))});
    // The event is handled while the host runs, so callers can read Observed() straight
    // afterwards.
    host.RunUntilIdle();
  }

  // Added while the fixture is constructed, once the base class has its host, so it is in place
  // before the first command.
  DevResourcePlugin& resources = host.AddSimulatedPlugin<DevResourcePlugin>();
};

TEST_F(ModuleResourceEventsTest, APublishedEventGoesOutUnderBothNamesWithOnePayload) {
  const DevValue data = DevValue::MakeMap({{"members", DevValue::MakeArray({})}});
  const DevValue reply = Command("publish", {{"uri", DevValue::String(kLobby)},
                                             {"eventType", DevValue::String("Update")},
                                             {"data", data}});
  EXPECT_TRUE(Field(reply, "ok").AsBool());
  // The name made from the path goes out first, then the general one.
  EXPECT_THAT(PluginCalls(),
              ElementsAre(std::string("sendEvent ") + kLobbyEvent, "sendEvent OnJsonApiEvent"));
  const DevValue expected = DevResourceEventPayload(kLobby, "Update", data);
  EXPECT_THAT(EventsNamed(kLobbyEvent), ElementsAre(expected));
  EXPECT_THAT(EventsNamed("OnJsonApiEvent"), ElementsAre(expected));
}

TEST_F(ModuleResourceEventsTest, PlatformConfigEventsKeepFiveParts) {
  // Five parts, all kept in the name. Cut after three, as the lobby paths are, it would end in
  // _namespaces and no longer tell one key from another.
  const char* key = "/vek-platform-config/v1/namespaces/ChatDomain/ChampSelectDomainName";
  Command("sendResource", {{"uri", DevValue::String(key)},
                           {"eventType", DevValue::String("Create")},
                           {"data", DevValue::String("x")}});
  EXPECT_THAT(PluginCalls(),
              ElementsAre("sendEvent "
                          "OnJsonApiEvent_vek-platform-config_v1_namespaces_ChatDomain_"
                          "ChampSelectDomainName",
                          "sendEvent OnJsonApiEvent"));
  EXPECT_THAT(EventsNamed("OnJsonApiEvent"),
              ElementsAre(DevResourceEventPayload(key, "Create", DevValue::String("x"))));
}

TEST_F(ModuleResourceEventsTest, TheShortFormSendsAnUpdateAndDeletionsCarryNoData) {
  // No eventType is given here, which makes it an "Update".
  Command("sendResource", {{"uri", DevValue::String(kCountdown)}, {"data", DevValue::Bool(true)}});
  Command("publishDeleted", {{"uri", DevValue::String(kCountdown)}});
  EXPECT_THAT(EventsNamed("OnJsonApiEvent"),
              ElementsAre(DevResourceEventPayload(kCountdown, "Update", DevValue::Bool(true)),
                          DevResourceEventPayload(kCountdown, "Delete", DevValue())));
}

TEST_F(ModuleResourceEventsTest, ObserversUnderOnePrefixShareOneHostSubscription) {
  Observe(kLobby, "lobby");
  Observe(kCountdown, "countdown");
  EXPECT_EQ(Field(Field(Command("state"), "counts"), kLobbyEvent), DevValue::Unsigned(2));
  std::vector<std::string> subscribed;
  // Gathers each host subscription under the shared name, so a second one would show up as a
  // second entry.
  for (const DevSubscription& subscription : host.subscriptions()) {
    if (subscription.eventName == kLobbyEvent) subscribed.push_back(subscription.eventName);
  }
  EXPECT_THAT(subscribed, ElementsAre(kLobbyEvent));  // subscribed once

  // The count goes from 2 to 1, so the host subscription must stay, or the lobby observer would
  // lose its events.
  Unsubscribe(kCountdown);
  EXPECT_EQ(Field(Field(Command("state"), "counts"), kLobbyEvent), DevValue::Unsigned(1));
  // Unsubscribing lowered only the count: the countdown handler is still called as long as the
  // shared name has a subscriber.
  SendResourceEvent(kCountdown, "Update", DevValue::Unsigned(9));
  EXPECT_EQ(Observed().back(), "countdown Update /vek-lobby-team-builder/v1/lobby/countdown 9");

  Unsubscribe(kLobby);
  // The host is told once the count reaches 0, and the handlers under the name go at the same
  // time.
  EXPECT_THAT(PluginCalls(), testing::Contains(std::string("unsubscribe ") + kLobbyEvent));
  const DevValue state = Command("state");
  EXPECT_EQ(Field(Field(state, "counts"), kLobbyEvent), DevValue::Unsigned(0));  // kept at 0
  EXPECT_THAT(Field(state, "handlers").ToText(), testing::Not(testing::HasSubstr(kLobbyEvent)));
}

TEST_F(ModuleResourceEventsTest, AnExactObserverGetsOneCreateFirstThenEveryChange) {
  // Put in place before observing, so the first read finds a value; the observer gets it as a
  // Create.
  resources.Preset("/vek-login/v1/session", DevValue::MakeMap({{"state", DevValue::String("IN")}}));
  Observe("/vek-login/v1/session", "login");
  EXPECT_EQ(resources.Reads("/vek-login/v1/session"), 1u);
  // The path already has a value, so this arrives as an Update, through the event and not through
  // another read.
  resources.Set("/vek-login/v1/session", DevValue::MakeMap({{"state", DevValue::String("OUT")}}));
  host.RunUntilIdle();
  EXPECT_THAT(Observed(), ElementsAre(R"(login Create /vek-login/v1/session {"state":"IN"})",
                                      R"(login Update /vek-login/v1/session {"state":"OUT"})"));
}

TEST_F(ModuleResourceEventsTest, AFailedFirstReadDeliversNothingButLaterEventsArrive) {
  Observe("/vek-gameflow/v1/session", "gameflow");  // nothing serves it yet: a 404
  EXPECT_THAT(Observed(), IsEmpty());
  // The first value at this path, so the plugin itself sends a Create. It arrives because the
  // failed read left the subscription in place.
  resources.Set("/vek-gameflow/v1/session", DevValue::String("Lobby"));
  host.RunUntilIdle();
  EXPECT_THAT(Observed(), ElementsAre(R"(gameflow Create /vek-gameflow/v1/session "Lobby")"));
}

TEST_F(ModuleResourceEventsTest, APatternObserverReadsNothingAndMatchesOneSegment) {
  Observe("/vek-lobby-team-builder/v1/lobby/*", "below");
  // A pattern names no single resource, so there is nothing to read first.
  EXPECT_THAT(host.requests(), IsEmpty());
  // The pattern's star lies beyond the parts that make the name: it shares the lobby's name.
  EXPECT_EQ(Field(Field(Command("state"), "counts"), kLobbyEvent), DevValue::Unsigned(1));
  // The values 1 to 4 tell the events apart. Only the first uri has exactly one segment after the
  // lobby; the others have none, an empty one and two.
  SendResourceEvent(kCountdown, "Update", DevValue::Unsigned(1));
  SendResourceEvent(kLobby, "Update", DevValue::Unsigned(2));
  SendResourceEvent(std::string(kLobby) + "/", "Update", DevValue::Unsigned(3));
  SendResourceEvent(std::string(kCountdown) + "/x", "Update", DevValue::Unsigned(4));
  EXPECT_THAT(Observed(), ElementsAre("below Update /vek-lobby-team-builder/v1/lobby/countdown 1"));
}

TEST_F(ModuleResourceEventsTest, AnEventReachesTheExactHandlerAndEveryMatchingPattern) {
  Observe(kCountdown, "exact");
  Observe("/vek-lobby-team-builder/v1/lobby/*", "star");
  Observe("/vek-lobby-team-builder/v1/lobby/count*", "prefix");
  // All three match: the exact path, the star with "countdown", and count* with "down" left over.
  // Nothing is set at this path, so the first read of the exact observer adds no entry of its own.
  SendResourceEvent(kCountdown, "Update", DevValue::Unsigned(5));
  std::vector<std::string> observers;
  for (const DevValue& event : EventsNamed(kObservedEvent)) {
    observers.push_back(Field(event, "observer").AsString());
  }
  // The exact handler first, then the patterns in the table's own order.
  ASSERT_EQ(observers.size(), 3u);
  EXPECT_EQ(observers[0], "exact");
  // Only the exact handler's place is fixed; the order of the two patterns is left open.
  EXPECT_THAT(observers, testing::UnorderedElementsAre("exact", "star", "prefix"));
}

TEST_F(ModuleResourceEventsTest, AUriWithoutItsLeadingSlashReachesTheHandlerOfThePath) {
  Observe("/vek-gameflow/v1/session", "gameflow");
  // The event name is built from this uri as well, so it must come out the same with or without
  // the leading slash.
  SendResourceEvent("vek-gameflow/v1/session", "Update", DevValue::String("InProgress"));
  // The handler gets the event as it came.
  EXPECT_THAT(Observed(), ElementsAre(R"(gameflow Update vek-gameflow/v1/session "InProgress")"));
}

TEST_F(ModuleResourceEventsTest, ATypedObserverGetsDeleteWithADefaultValueAndDropsBadData) {
  const char* path = "/vek-test/v1/session";
  Observe(path, "typed", true);
  const DevValue session =
      DevValue::MakeMap({{"id", DevValue::Unsigned(7)}, {"name", DevValue::String("x")}});
  SendResourceEvent(path, "Create", session);
  SendResourceEvent(path, "Update", DevValue::String("not a session"));  // dropped
  SendResourceEvent(path, "Update", DevValue());                         // dropped: no value
  SendResourceEvent(path, "Delete", DevValue::String("ignored"));        // never converted
  // Four events give two lines. The Delete carries a default structure, with id 0 and an empty
  // name, whatever data was sent.
  EXPECT_THAT(Observed(), ElementsAre(R"(typed Create /vek-test/v1/session {"id":7,"name":"x"})",
                                      R"(typed Delete /vek-test/v1/session {"id":0,"name":""})"));
}

TEST_F(ModuleResourceEventsTest, UnsubscribingWhatWasNeverSubscribedChangesNothing) {
  Unsubscribe(kLobby);
  EXPECT_THAT(PluginCalls(), IsEmpty());
  // Shows that the count did not fall below zero: from -1, this subscription would reach only 0
  // instead of 1.
  Observe(kLobby, "lobby");
  SendResourceEvent(kLobby, "Update", DevValue::Unsigned(1));
  EXPECT_THAT(Observed(), ElementsAre("lobby Update /vek-lobby-team-builder/v1/lobby 1"));
}

TEST_F(ModuleResourceEventsTest, EventsThatCannotBeReadAreDroppedAndLeaveTheModuleWorking) {
  Observe(kLobby, "lobby");
  DevValue deep = DevValue::Unsigned(1);
  for (int i = 0; i < 1001; ++i) deep = DevValue::MakeArray({deep});
  // Each payload fails differently: no structure, an unknown event type, a uri that is not text,
  // data nested 1001 deep, and no value at all.
  const DevValue bad[] = {
      DevValue::String("not a structure"),
      DevValue::MakeMap(
          {{"uri", DevValue::String(kLobby)}, {"eventType", DevValue::String("Changed")}}),
      DevValue::MakeMap(
          {{"uri", DevValue::MakeArray({})}, {"eventType", DevValue::String("Update")}}),
      DevResourceEventPayload(kLobby, "Update", deep),
      DevValue(),
  };
  // Sent directly, because SendResourceEvent would build a well-formed payload. The subscribed
  // name makes sure that each one reaches the module.
  for (const DevValue& payload : bad) host.SendEvent(DevEvent{kLobbyEvent, payload});
  host.RunUntilIdle();
  EXPECT_THAT(Observed(), IsEmpty());
  // A good event after the bad ones shows that the subscription and the handler are still there.
  SendResourceEvent(kLobby, "Update", DevValue::Unsigned(2));
  EXPECT_THAT(Observed(), ElementsAre("lobby Update /vek-lobby-team-builder/v1/lobby 2"));
}

}  // namespace
}  // namespace vek::events_test_module
