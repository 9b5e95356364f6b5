// Receiving service-proxy replies and pushed messages: the subscription of the three events,
// the early-reply table and the matching of replies with pending requests.
#include <iterator>
#include <mutex>
#include <string>
#include <utility>

#include "format_log/log_record.h"
#include "format_log/plugin_log.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/host_event_handler.h"
#include "plugin_runtime/outbound_request.h"
#include "plugin_runtime/service_proxy_wire.h"

namespace vek {

// The event name serves twice, as the key of the stored handler and as the name given to the host.
// The host gets this module as the context pointer, so the module has to outlive the subscription.
int32_t AppModule::RegisterHostServiceProxyHandler(const char* eventName,
                                                   ServiceProxyEventHandler handler,
                                                   uint32_t flags) {
  // Stored before the host is asked to subscribe, so that an event delivered at once finds its
  // handler in the table. Registering the same event name again replaces the earlier handler.
  hostEventHandlers[eventName] = std::make_shared<const HostEventHandler>(std::move(handler));
  return HostSubscribe(eventName, hostId, &OnHostServiceProxyEvent, static_cast<void*>(this),
                       flags);
}

void AppModule::HandleServiceProxyUuidEvent(const PluginServiceProxyResponse& reply) {
  StoreServiceProxyReply(reply.uuid, reply);
}

// The reply's method name is the callback name the request was sent with: service
// "teambuilder-draft" and callback "quitV2" give "teambuilder-draft.quitV2", the key
// SendServiceProxyRequest holds for it.
void AppModule::HandleServiceProxyMethodEvent(const PluginServiceProxyResponse& reply) {
  StoreServiceProxyReply(FormatServiceMethodName(reply.serviceName, reply.methodName), reply);
}

void AppModule::StoreServiceProxyReply(const std::string& key,
                                       const PluginServiceProxyResponse& reply) {
  {
    // This scope must close before the matching below, which locks the same non-recursive mutex.
    std::lock_guard<std::mutex> hold(serviceProxyMutex);
    arrivedServiceProxyResponses.Store(key, reply);
  }
  FulfilServiceProxyRequests();
}

// The handler runs with serviceProxyMutex held, so it must not register handlers or send requests
// itself. Pushed messages are not kept: one without a handler is logged and dropped.
void AppModule::HandleServiceProxyAsyncEvent(const PluginServiceProxyResponse& reply) {
  const std::string key = FormatServiceMethodName(reply.serviceName, reply.methodName);
  std::lock_guard<std::mutex> hold(serviceProxyMutex);
  auto handler = asyncServiceProxyHandlers.find(key);
  if (handler == asyncServiceProxyHandlers.end() || !handler->second) {
    PluginLog(kLogLevelError, kLogGroupDbg, 0,
              "%s: Could not find registered handler for async service proxy event %s",
              shortName.c_str(), key.c_str());
    return;
  }
  handler->second(reply);
}

namespace {

// A reply under a request's error callback name, as the failure it stands for: its error text,
// else its payload, else the name it came under.
PluginServiceProxyResponse AsErrorReply(PluginServiceProxyResponse reply) {
  // ServiceProxyReplyResult takes a reply as failed only when its error text is not empty, hence
  // the fallbacks.
  if (reply.error.empty()) reply.error = !reply.payload.empty() ? reply.payload : reply.methodName;
  return reply;
}

}  // namespace

// Completes at most one request per call, the first stored reply whose request has a callback. The
// completion runs under the mutex and so may only hand the reply on, as by setting a promise or
// starting a timer.
void AppModule::FulfilServiceProxyRequests() {
  std::lock_guard<std::mutex> hold(serviceProxyMutex);
  for (auto arrived = arrivedServiceProxyResponses.begin();
       arrived != arrivedServiceProxyResponses.end(); ++arrived) {
    std::string requestKey = arrived->first;
    // A request waiting under the reply's own name wins over an error name.
    auto pending = pendingServiceProxyRequests.find(requestKey);
    const bool errorReply = pending == pendingServiceProxyRequests.end() &&
                            serviceProxyErrorKeys.count(arrived->first) != 0;
    if (errorReply) {
      requestKey = serviceProxyErrorKeys[arrived->first];
      pending = pendingServiceProxyRequests.find(requestKey);
    }
    // An empty callback holds a key whose POST is still under way.
    if (pending == pendingServiceProxyRequests.end() || !pending->second) continue;
    // Key, reply and callback are taken out first, because the two erasures below destroy the
    // entries they come from.
    const std::string key = arrived->first;
    const PluginServiceProxyResponse reply =
        errorReply ? AsErrorReply(arrived->second) : arrived->second;
    ServiceProxyEventHandler completion = std::move(pending->second);
    pendingServiceProxyRequests.erase(pending);
    arrivedServiceProxyResponses.Erase(arrived);
    // Error names of the finished request go too, so that they cannot lead a later reply to it.
    for (auto alias = serviceProxyErrorKeys.begin(); alias != serviceProxyErrorKeys.end();) {
      alias = alias->second == requestKey ? serviceProxyErrorKeys.erase(alias) : std::next(alias);
    }
    completion(reply);
    PluginLog(kLogLevelAlways, kLogGroupDbg, 0, "%s: Fulfilled service proxy request: %s",
              shortName.c_str(), key.c_str());
    return;
  }
}

void AppModule::RegisterAsyncServiceProxyHandler(const std::string& serviceName,
                                                 const std::string& methodName,
                                                 ServiceProxyEventHandler wrapper) {
  {
    // Installed before the POST, so a message pushed during registration is handled, and unlocked
    // before it, so that message can take the mutex.
    std::lock_guard<std::mutex> hold(serviceProxyMutex);
    asyncServiceProxyHandlers[FormatServiceMethodName(serviceName, methodName)] =
        std::move(wrapper);
  }
  // The answer is not read: the handler stays registered whether or not the login plugin
  // took the registration.
  (void)HttpRequest(HttpMethod::Post,
                    Format(kServiceProxyAsyncRegistrationPath, serviceName, methodName), hostId);
}

}  // namespace vek
