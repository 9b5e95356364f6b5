/*
 * Builds the simulated surroundings of a team-builder session on one host and changes them while a
 * test runs. The constructor adds the plugins, then presets the resources; the later setters
 * replace a whole resource value through the resource plugin. Session state lives in that plugin
 * and not in the world, so each change of the connection reads the session back, alters it and
 * stores it again.
 */
#include "host/team_builder_world.h"

#include <utility>

#include "host/dev_host.h"

namespace vek {
namespace {

// Works on a copy, so the caller's options stay whole for the rest of the constructor. Without a
// login, the local player keeps the summonerId given in the service options.
DevTeamBuilderOptions ServiceOptions(const DevTeamBuilderWorldOptions& options) {
  DevTeamBuilderOptions service = options.service;
  if (options.login.has_value()) service.localPlayer.summonerId = options.login->summonerId;
  return service;
}

}  // namespace

DevValue DevLoginSession::ToValue() const {
  // In name order, as the plugins' own structures arrive.
  return DevValue::MakeMap({{"accountId", DevValue::Unsigned(accountId)},
                            {"connected", DevValue::Bool(connected)},
                            {"state", DevValue::String(state)},
                            {"summonerId", DevValue::Unsigned(summonerId)}});
}

// Starts from a default session and overwrites just the members found. A value of {"connected":
// false} therefore gives state "SUCCEEDED", summonerId 1001 and accountId 5001 with connected
// false.
DevLoginSession DevLoginSession::FromValue(const DevValue& value) {
  DevLoginSession session;
  if (const DevValue* state = value.Find("state"); state != nullptr) {
    session.state = state->AsString();
  }
  if (const DevValue* summonerId = value.Find("summonerId"); summonerId != nullptr) {
    session.summonerId = summonerId->AsUnsigned();
  }
  if (const DevValue* accountId = value.Find("accountId"); accountId != nullptr) {
    session.accountId = accountId->AsUnsigned();
  }
  if (const DevValue* connected = value.Find("connected"); connected != nullptr) {
    session.connected = connected->AsBool();
  }
  return session;
}

DevValue DevGameflowSessionValue(bool gameClientRunning) {
  return DevValue::MakeMap(
      {{"gameClient", DevValue::MakeMap({{"running", DevValue::Bool(gameClientRunning)}})}});
}

// The members are initialised in the order the class declares them, so login must stay declared
// before teamBuilder and wardSkins, which take a reference to it.
DevTeamBuilderWorld::DevTeamBuilderWorld(DevHost& host, DevTeamBuilderWorldOptions options)
    : login(host.AddSimulatedPlugin<DevSimulatedLogin>()),
      resources(host.AddSimulatedPlugin<DevResourcePlugin>()),
      gameflow(host.AddSimulatedPlugin<DevSimulatedGameflow>()),
      teamBuilder(host.AddSimulatedPlugin<DevTeamBuilderService>(login, ServiceOptions(options))),
      wardSkins(host.AddSimulatedPlugin<DevWardSkinsService>(login)),
      clientWindow(host.AddSimulatedPlugin<DevSimulatedClientWindow>()),
      initialLogin_(options.login.value_or(DevLoginSession{})) {
  if (options.login.has_value()) resources.Preset(kDevLoginSessionPath, options.login->ToValue());
  resources.Preset(kDevGameflowSessionPath, DevGameflowSessionValue(options.gameClientRunning));
  // Without a value the resource is not created at all, which lets a test run with the key
  // missing.
  if (options.champSelectDomainName.has_value()) {
    resources.Preset(kDevChampSelectDomainNamePath, std::move(*options.champSelectDomainName));
  }
  if (options.logAllLcdsMessages.has_value()) {
    resources.Preset(kDevLogAllLcdsMessagesPath, std::move(*options.logAllLcdsMessages));
  }
  // The resource plugin, not the world, outlives every timer of the service.
  teamBuilder.SetOnGameStart([&gameflowResources = resources] {
    gameflowResources.Set(kDevGameflowSessionPath, DevGameflowSessionValue(true));
  });
}

// Empty after a logout, or when the world was built without a login.
std::optional<DevLoginSession> DevTeamBuilderWorld::LoginSession() const {
  const std::optional<DevValue> value = resources.Get(kDevLoginSessionPath);
  if (!value.has_value()) return std::nullopt;
  return DevLoginSession::FromValue(*value);
}

void DevTeamBuilderWorld::SetLoginSession(const DevLoginSession& session) {
  resources.Set(kDevLoginSessionPath, session.ToValue());
}

void DevTeamBuilderWorld::SetConnected(bool connected) {
  // After a logout there is nothing to read, so the session the world was built with comes back.
  // If summonerId 2002 was set later and then logged out, a reconnect restores the initial id,
  // 1001 by default. A disconnect after a logout likewise creates a session again, with connected
  // false.
  DevLoginSession session = LoginSession().value_or(initialLogin_);
  session.connected = connected;
  SetLoginSession(session);
}

void DevTeamBuilderWorld::Disconnect() {
  SetConnected(false);
}

void DevTeamBuilderWorld::Reconnect() {
  SetConnected(true);
}

void DevTeamBuilderWorld::LogOut() {
  resources.Delete(kDevLoginSessionPath);
}

// Overwrites the same resource that a game start sets to true, so passing false is how a test ends
// that game.
void DevTeamBuilderWorld::SetGameClientRunning(bool running) {
  resources.Set(kDevGameflowSessionPath, DevGameflowSessionValue(running));
}

void DevTeamBuilderWorld::SetChampSelectDomainName(DevValue value) {
  resources.Set(kDevChampSelectDomainNamePath, std::move(value));
}

void DevTeamBuilderWorld::SetLogAllLcdsMessages(DevValue value) {
  resources.Set(kDevLogAllLcdsMessagesPath, std::move(value));
}

}  // namespace vek
