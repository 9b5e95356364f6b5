// Sending a service-proxy request: the POST to the login plugin in the uuid or the method form,
// the registration of its completion and the matching of a reply that came first.
#include <mutex>
#include <string>
#include <utility>

#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/outbound_request.h"
#include "plugin_runtime/service_proxy_wire.h"

namespace vek {

std::string AppModule::SendServiceProxyRequest(const std::string& serviceName,
                                               const std::string& methodName,
                                               const std::string& payloadText,
                                               const std::string& callbackName,
                                               const std::string& errorCallbackName,
                                               ServiceProxyEventHandler callback) {
  const std::string name = FormatServiceMethodName(serviceName, methodName);
  PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "%s: Preparing service proxy request: %s",
            shortName.c_str(), name.c_str());
  const bool methodForm = !callbackName.empty();
  std::string key;
  if (methodForm) {
    key = FormatServiceMethodName(serviceName, callbackName);
    {
      // The key is held (by an empty callback) from the test on, so that a second request
      // under it that starts while this one's POST runs is refused as well.
      std::lock_guard<std::mutex> hold(serviceProxyMutex);
      if (!pendingServiceProxyRequests.try_emplace(key).second) {
        PluginLog(kLogLevelError, kLogGroupDbg, 0,
                  "%s: Could not invoke service proxy as request is already in flight",
                  shortName.c_str());
        return kServiceProxyInFlight;
      }
    }
    MaybeType<Failure, void> sent =
        HttpRequest(HttpMethod::Post, kServiceProxyMethodRequestPath, serviceName, methodName,
                    callbackName, errorCallbackName, hostId, payloadText);
    if (sent.IsFailure()) {
      std::lock_guard<std::mutex> hold(serviceProxyMutex);
      auto held = pendingServiceProxyRequests.find(key);
      if (held != pendingServiceProxyRequests.end() && !held->second) {
        pendingServiceProxyRequests.erase(held);
      }
      return sent.GetFailure().Message();
    }
  } else {
    MaybeType<Failure, std::string> uuid =
        HttpRequestTyped<std::string>(HttpMethod::Post, kServiceProxyUuidRequestPath, serviceName,
                                      methodName, hostId, payloadText);
    if (uuid.IsFailure()) return uuid.GetFailure().Message();
    key = std::move(uuid.Value());
  }
  PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "%s: Started service proxy request: %s (%s)",
            shortName.c_str(), name.c_str(), key.c_str());
  {
    std::lock_guard<std::mutex> hold(serviceProxyMutex);
    auto slot = pendingServiceProxyRequests.find(key);
    const bool stopped = methodForm ? slot == pendingServiceProxyRequests.end() : finalizing.load();
    if (stopped) {
      // The module stopped during the POST (a held key went with the tables): nothing will
      // answer this request any more.
      callback(FinalizingServiceProxyReply());
      return std::string();
    }
    if (slot != pendingServiceProxyRequests.end() && slot->second) {
      // A uuid given out twice, or a key held again after a stop: the first keeps it.
      return kServiceProxyInFlight;
    }
    pendingServiceProxyRequests[key] = std::move(callback);
    if (methodForm && !errorCallbackName.empty()) {
      const std::string errorKey = FormatServiceMethodName(serviceName, errorCallbackName);
      if (errorKey != key) serviceProxyErrorKeys.try_emplace(errorKey, key);
    }
  }
  // A reply that arrived while the POST ran waits in the table for this registration.
  FulfilServiceProxyRequests();
  return std::string();
}

}  // namespace vek
