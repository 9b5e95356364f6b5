// The gateway of every synchronous call to the team-builder service: one service-proxy request
// awaited in the module, counted while it waits, and the helpers by which callers judge a raw
// reply. A game state inside a raw reply is read leniently: what does not convert keeps its
// default, so a reply that is no game state at all arrives with queueId -1.
//
//   MaybeType<Failure, TbdGameDtoV1> game =
//       module.CallTeamBuilderService<TbdGameDtoV1>("kickPlayerV1", payload);
#pragma once

#include <string>

#include "binding/binding_registry.h"
#include "binding/failure.h"
#include "binding/maybe_type.h"
#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/service_proxy_payload.h"
#include "plugin_runtime/service_proxy_requests.h"
#include "team_builder/lobby_team_builder_module.h"
#include "team_builder/service_records.h"

namespace vek {

inline constexpr char kConcurrentRequestsLine[] = "vek-lobby-team-builder: Concurrent requests: %u";
inline constexpr char kServiceUnavailableStatus[] = "SERVICE UNAVAILABLE";
inline constexpr char kServiceUnknownStatus[] = "SERVICE UNKNOWN";
inline constexpr char kCallFailedMethod[] = "callFailedV1";
inline constexpr char kSentrelRestrictedMethod[] = "sentrelRestrictedV2";
inline constexpr char kGameStateMethod[] = "tbdGameDtoV1";
inline constexpr char kStatusOk[] = "OK";

// Status "SERVICE UNAVAILABLE" or "SERVICE UNKNOWN", or method "callFailedV1"; exact texts.
bool IsServiceCallFailed(const ServiceProxyRawResponse& reply);
// "methodName=%1, status=%2" of a reply; a failure's message.
std::string FormatServiceCallStatus(const MaybeType<Failure, ServiceProxyRawResponse>& result);
// The game state of a raw reply's payload: a default state with whatever converts.
TbdGameDtoV1 GameStateFromRawReply(const ServiceProxyRawResponse& reply, BindingRegistry* registry);

template <typename R, typename P>
MaybeType<Failure, R> LobbyTeamBuilderModule::CallTeamBuilderService(
    const std::string& method, const P& payload, const std::string& callbackName,
    const std::string& errorCallbackName) {
  PluginLog(kLogLevelAlways, kLogGroupDbg, 0, kConcurrentRequestsLine,
            concurrentRequestCount.fetch_add(1) + 1);
  MaybeType<Failure, R> result;
  if (callbackName.empty()) {
    result = SyncServiceProxyRequest<R>(kTeamBuilderServiceName, method, payload);
  } else {
    std::future<MaybeType<Failure, R>> future = AsyncServiceProxyRequest<R>(
        kTeamBuilderServiceName, method, payload, callbackName, errorCallbackName);
    result = Await(future);
  }
  PluginLog(kLogLevelAlways, kLogGroupDbg, 0, kConcurrentRequestsLine,
            concurrentRequestCount.fetch_sub(1) - 1);
  return result;
}

}  // namespace vek
