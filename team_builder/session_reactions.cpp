// How the module follows other plugins: message logging from configuration, the login session
// (the local player's ids, reconnects) and the gameflow session (the game launching).
#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "team_builder/lobby_team_builder_module.h"

namespace vek {

void LobbyTeamBuilderModule::OnLogAllLcdsMessages(const TypedResourceEvent<BindingProperty>& event) {
  // A deletion carries no value, whose text is empty.
  logAllLcdsMessages = event.value.AsString().empty() ? false : event.value.AsBool();
}

void LobbyTeamBuilderModule::OnLoginSession(const TypedResourceEvent<LoginSession>& event) {
  switch (event.eventType) {
    case PluginResourceEventType::Create:
    case PluginResourceEventType::Update: {
      const LoginSession& session = event.value;
      const bool known = session.state == LoginSessionState::SUCCEEDED &&
                         session.accountId != 0 && session.summonerId != 0;
      if (known && !loginIdsKnown) summonerId = session.summonerId;
      loginIdsKnown = known;
      const bool reconnected = latestGameDto.dto.has_value() && !loginConnected && session.connected;
      // Recorded before the fetch, which waits: a login event during that wait must see it.
      loginConnected = session.connected;
      if (reconnected) {
        reconnectRetryCount = 0;
        RetrieveLatestTbdGameDto();
      }
      return;
    }
    case PluginResourceEventType::Delete:
      summonerId = 0;
      loginConnected = false;
      loginIdsKnown = false;
      return;
  }
}

void LobbyTeamBuilderModule::OnGameflowSession(const TypedResourceEvent<GameflowSession>& event) {
  if (event.eventType != PluginResourceEventType::Update) return;
  const bool running = event.value.gameClient.running;
  if (latestGameDto.dto.has_value() && !gameClientRunning && running) {
    PluginLog(kLogLevelOkay, kLogGroupGen, 0, "Clearing TB dto info on game launch.");
    UpdateFromTbdGameDto(TimestampedTbdGameDto{});
  }
  gameClientRunning = running;
}

}  // namespace vek
