// Everything a team-builder session needs around the plugin, added to one development host:
// the login plugin's service proxy with the simulated "teambuilder-draft" and "wardSkins"
// services behind it, the login and gameflow sessions, the gameflow session-event endpoint and
// the two platform-configuration keys, and the client's window-show endpoint. The resources start
// preset (no events) with the local player logged in; the setters below change them with
// resource events, as the other plugins do. A game the team-builder service starts sets the
// gameflow session's client running. Build it before the plugin initialises, so that its first
// reads find the resources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/dev_resource_plugin.h"
#include "host/dev_value.h"
#include "host/simulated_client_window.h"
#include "host/simulated_gameflow.h"
#include "host/simulated_login.h"
#include "host/simulated_team_builder.h"
#include "host/simulated_ward_skins.h"

namespace vek {

class DevHost;

inline constexpr char kDevLoginSessionPath[] = "/vek-login/v1/session";
inline constexpr char kDevGameflowSessionPath[] = "/vek-gameflow/v1/session";
inline constexpr char kDevChampSelectDomainNamePath[] =
    "/vek-platform-config/v1/namespaces/ChatDomain/ChampSelectDomainName";
inline constexpr char kDevLogAllLcdsMessagesPath[] =
    "/vek-platform-config/v1/namespaces/TeamBuilderDraft/LogAllLCDSMessages";

struct DevLoginSession {
  std::string state = "SUCCEEDED";  // "IN_PROGRESS", "SUCCEEDED", "LOGGING_OUT", "ERROR"
  uint64_t summonerId = 1001;
  uint64_t accountId = 5001;
  bool connected = true;

  DevValue ToValue() const;
  // The members a value holds; the others keep their defaults.
  static DevLoginSession FromValue(const DevValue& value);
};

DevValue DevGameflowSessionValue(bool gameClientRunning);  // {"gameClient": {"running"}}

struct DevTeamBuilderWorldOptions {
  std::optional<DevLoginSession> login = DevLoginSession{};  // none: no session resource
  bool gameClientRunning = false;
  std::optional<DevValue> champSelectDomainName = DevValue::String("champ-select");
  std::optional<DevValue> logAllLcdsMessages = DevValue::Bool(false);
  // Its local player's summonerId follows the login session's.
  DevTeamBuilderOptions service;
};

class DevTeamBuilderWorld {
 public:
  explicit DevTeamBuilderWorld(DevHost& host, DevTeamBuilderWorldOptions options = {});
  DevTeamBuilderWorld(const DevTeamBuilderWorld&) = delete;
  DevTeamBuilderWorld& operator=(const DevTeamBuilderWorld&) = delete;

  DevSimulatedLogin& login;
  DevResourcePlugin& resources;
  DevSimulatedGameflow& gameflow;
  DevTeamBuilderService& teamBuilder;
  DevWardSkinsService& wardSkins;  // the local player's ward skin, 1 at first
  DevSimulatedClientWindow& clientWindow;

  // The login session: set (Create or Update event), connected changed, deleted.
  std::optional<DevLoginSession> LoginSession() const;
  void SetLoginSession(const DevLoginSession& session);
  void Disconnect();  // connected false
  void Reconnect();   // connected true
  void LogOut();      // the session resource is deleted

  void SetGameClientRunning(bool running);
  void SetChampSelectDomainName(DevValue value);
  void SetLogAllLcdsMessages(DevValue value);

 private:
  void SetConnected(bool connected);

  const DevLoginSession initialLogin_;  // what a reconnect after a logout starts from
};

}  // namespace vek
