// The login plugin's service proxy as the development host simulates it: uuid requests answered
// with fresh uuids, method requests, async registrations, and a scriptable service layer behind
// them. A test registers a handler per service and method that answers at once, later (through
// Reply) or never; replies go out as "OnServiceProxyUuidEvent" or "OnServiceProxyMethodEvent",
// pushes as "OnServiceProxyAsyncEvent" once a plugin registered for them. Thread-safe; no lock
// of its own is held while events are sent or the queue runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/dev_request.h"
#include "host/dev_value.h"
#include "host/simulated_plugin.h"

namespace vek {

inline constexpr char kDevServiceProxyUuidPath[] = "/vek-login/v1/service-proxy-uuid-requests";
inline constexpr char kDevServiceProxyMethodPath[] = "/vek-login/v1/service-proxy-method-requests";
inline constexpr char kDevServiceProxyAsyncPrefix[] = "/vek-login/v1/service-proxy-async-requests/";
inline constexpr char kDevServiceProxyUuidEvent[] = "OnServiceProxyUuidEvent";
inline constexpr char kDevServiceProxyMethodEvent[] = "OnServiceProxyMethodEvent";
inline constexpr char kDevServiceProxyAsyncEvent[] = "OnServiceProxyAsyncEvent";

// One request that reached the proxy, as the service layer sees it.
struct DevServiceCall {
  bool methodForm = false;
  std::string serviceName;
  std::string methodName;
  std::string callbackName;       // method form only
  std::string errorCallbackName;  // method form only
  std::string payload;            // the JSON text as sent
  uint32_t hostId = 0;
  std::string uuid;  // uuid form: the uuid the proxy answered
};

// What a service answers. An empty methodName means the request's own: its method in the uuid
// form, its callback name in the method form (which is what the plugin matches on).
struct DevServiceReply {
  std::string status = "200";
  std::string payload;
  std::string error;
  std::optional<std::string> methodName;
};

// nullopt: no answer now; the test may answer later with Reply, or never.
using DevServiceHandler = std::function<std::optional<DevServiceReply>(const DevServiceCall& call)>;

enum class DevReplyTiming {
  kAfterReturn,   // the reply event is queued and delivered after the request returned
  kBeforeReturn,  // the reply event is delivered while the request is still being answered
};

class DevSimulatedLogin : public DevSimulatedPlugin {
 public:
  void Attach(DevHost& host) override;

  void SetService(const std::string& serviceName, const std::string& methodName,
                  DevServiceHandler handler);
  // Deterministic hosts deliver an early reply by running the queue inside the request; with
  // worker threads the event is only queued, so workers race the request's return.
  void SetReplyTiming(DevReplyTiming timing);
  // Every request answers 503 with an error text, nothing is recorded as registered.
  void SetUnreachable(bool unreachable);

  // Sends the reply event of a call seen before.
  void Reply(const DevServiceCall& call, const DevServiceReply& reply);
  // Sends a reply event as given (a uuid nobody asked for, say).
  void SendUuidReply(const std::string& uuid, const std::string& serviceName,
                     const std::string& methodName, const DevServiceReply& reply);
  void SendMethodReply(const std::string& serviceName, const std::string& methodName,
                       const DevServiceReply& reply);
  // A pushed message; sent only when some plugin registered for the service and method.
  // Answers whether it was sent.
  bool Push(const std::string& serviceName, const std::string& methodName,
            const std::string& payload, const std::string& status = "200");

  std::vector<DevServiceCall> Calls() const;
  // Registrations as "service.method", with the host ids that made them.
  std::map<std::string, std::set<uint32_t>> Registrations() const;

  static DevValue ReplyPayload(const std::string& uuid, const std::string& serviceName,
                               const std::string& methodName, const DevServiceReply& reply);

 private:
  DevResponse OnUuidRequest(const DevRequest& request);
  DevResponse OnMethodRequest(const DevRequest& request);
  DevResponse OnAsyncRegistration(const DevRequest& request);
  // Runs the service handler outside the lock and sends its reply, if any.
  void Answer(const DevServiceCall& call);
  void SendReplyEvent(const char* eventName, DevValue payload);

  mutable std::mutex mutex_;
  DevHost* host_ = nullptr;
  std::map<std::pair<std::string, std::string>, DevServiceHandler> services_;
  std::map<std::string, std::set<uint32_t>> registrations_;
  std::vector<DevServiceCall> calls_;
  DevReplyTiming timing_ = DevReplyTiming::kAfterReturn;
  bool unreachable_ = false;
  uint64_t nextUuid_ = 1;
};

}  // namespace vek
