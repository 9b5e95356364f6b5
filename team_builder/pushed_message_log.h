// The message log around every pushed team-builder message: while message logging is on, the
// message is written to the log as compact JSON before its handler runs. Queue-restriction
// access tokens never reach the log: their payloads are written as "<redacted>".
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "binding/binding_property.h"
#include "binding/formats/json_writer.h"
#include "binding/native_conversion.h"
#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "team_builder/lobby_team_builder_module.h"

namespace vek {

inline constexpr char kRedactedText[] = "<redacted>";

// The message as it may be logged: a copy with every restriction's payload redacted.
SentrelRestricted RedactedForLog(const SentrelRestricted& notice);

template <typename T, typename Message>
void LobbyTeamBuilderModule::OnServiceProxyMessageLogged(
    T&& message, void (LobbyTeamBuilderModule::*handler)(Message message)) {
  if (logAllLcdsMessages) {
    BindingProperty value;
    bool converted = false;
    if constexpr (std::is_same_v<T, BindingProperty>) {
      value = message;
      converted = true;
    } else if constexpr (std::is_same_v<T, SentrelRestricted>) {
      converted = ToBindingProperty(bindingRegistry, value, RedactedForLog(message));
    } else {
      converted = ToBindingProperty(bindingRegistry, value, message);
    }
    if (converted) {
      const std::string json = PropertyToJson(value, bindingRegistry, nullptr);
      PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "Teambuilder service proxy message received: %s",
                json.c_str());
    } else {
      PluginLog(kLogLevelError, kLogGroupDbg, 0,
                "Failed to serialize teambuilder service proxy message.");
    }
  }
  (this->*handler)(std::move(message));
}

}  // namespace vek
