/*
 * Turns proxy requests into recorded calls, runs the scripted service handler for each and sends
 * the handler's answer back as a host event. Both request forms pass through Answer, Reply and
 * SendReplyEvent; they differ in the event name and in whether a uuid or a callback name ties the
 * reply to its request. Async registrations only fill a table, which Push consults before it
 * sends. One mutex guards the tables, the call log and the settings, and it is released before a
 * handler runs, since a handler may call back into this object.
 */
#include "host/simulated_login.h"

#include <cstdio>

#include "host/dev_host.h"

namespace vek {
namespace {

// A positional argument's text, or "" when it is missing or not a string.
std::string TextArgument(const DevRequest& request, size_t index) {
  if (index >= request.arguments.size()) return "";
  const DevValue& value = request.arguments[index].value;
  return value.kind() == DevValue::Kind::kString ? value.AsString() : "";
}

// Takes either integer kind and narrows it to 32 bits; a missing or non-integer argument gives 0.
uint32_t HostIdArgument(const DevRequest& request, size_t index) {
  if (index >= request.arguments.size()) return 0;
  const DevValue& value = request.arguments[index].value;
  if (value.kind() == DevValue::Kind::kUnsigned) return static_cast<uint32_t>(value.AsUnsigned());
  if (value.kind() == DevValue::Kind::kSigned) return static_cast<uint32_t>(value.AsSigned());
  return 0;
}

std::string ServiceMethodKey(const std::string& serviceName, const std::string& methodName) {
  return serviceName + "." + methodName;
}

DevResponse Unreachable() {
  return DevResponse::Failed(503, "login plugin unreachable");
}

}  // namespace

void DevSimulatedLogin::Attach(DevHost& host) {
  {
    std::lock_guard lock(mutex_);
    host_ = &host;
  }
  host.RegisterRequestHandler(kDevMethodPost, kDevServiceProxyUuidPath,
                              [this](const DevRequest& request) { return OnUuidRequest(request); });
  host.RegisterRequestHandler(
      kDevMethodPost, kDevServiceProxyMethodPath,
      [this](const DevRequest& request) { return OnMethodRequest(request); });
  // The two wildcard segments stand for service and method, so one handler serves each pair and
  // reads both names out of the path.
  host.RegisterRequestHandler(
      kDevMethodPost, std::string(kDevServiceProxyAsyncPrefix) + "*/*",
      [this](const DevRequest& request) { return OnAsyncRegistration(request); });
}

void DevSimulatedLogin::SetService(const std::string& serviceName, const std::string& methodName,
                                   DevServiceHandler handler) {
  std::lock_guard lock(mutex_);
  services_[{serviceName, methodName}] = std::move(handler);
}

void DevSimulatedLogin::SetReplyTiming(DevReplyTiming timing) {
  std::lock_guard lock(mutex_);
  timing_ = timing;
}

void DevSimulatedLogin::SetUnreachable(bool unreachable) {
  std::lock_guard lock(mutex_);
  unreachable_ = unreachable;
}

DevResponse DevSimulatedLogin::OnUuidRequest(const DevRequest& request) {
  DevServiceCall call;
  call.serviceName = TextArgument(request, 0);
  call.methodName = TextArgument(request, 1);
  call.hostId = HostIdArgument(request, 2);
  call.payload = TextArgument(request, 3);
  {
    std::lock_guard lock(mutex_);
    if (unreachable_) return Unreachable();
    // The counter fills the last twelve hex digits, so the first uuid ends in 000000000001. The
    // text has 36 characters and fits the buffer with its terminator.
    char uuid[40];
    snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012llx",
             static_cast<unsigned long long>(nextUuid_++));
    call.uuid = uuid;
    // Logged before the service is asked, so the call shows up in Calls() even when no handler is
    // set for it.
    calls_.push_back(call);
  }
  // With kBeforeReturn on a host without worker threads, an immediate reply is delivered in here,
  // before the caller has learned its uuid.
  Answer(call);
  return DevResponse::Ok(DevValue::String(call.uuid));
}

DevResponse DevSimulatedLogin::OnMethodRequest(const DevRequest& request) {
  DevServiceCall call;
  call.methodForm = true;
  call.serviceName = TextArgument(request, 0);
  call.methodName = TextArgument(request, 1);
  call.callbackName = TextArgument(request, 2);
  call.errorCallbackName = TextArgument(request, 3);
  call.hostId = HostIdArgument(request, 4);
  call.payload = TextArgument(request, 5);
  {
    std::lock_guard lock(mutex_);
    if (unreachable_) return Unreachable();
    calls_.push_back(call);
  }
  Answer(call);
  return DevResponse::Ok();
}

DevResponse DevSimulatedLogin::OnAsyncRegistration(const DevRequest& request) {
  const std::string_view path = request.RoutePath();
  // sizeof counts the terminating null, hence the minus one. What remains is "service/method",
  // split at its first slash.
  const std::string_view rest = path.substr(sizeof kDevServiceProxyAsyncPrefix - 1);
  const size_t slash = rest.find('/');
  const std::string serviceName(rest.substr(0, slash));
  const std::string methodName(rest.substr(slash + 1));
  std::lock_guard lock(mutex_);
  if (unreachable_) return Unreachable();
  registrations_[ServiceMethodKey(serviceName, methodName)].insert(HostIdArgument(request, 0));
  return DevResponse::Ok();
}

void DevSimulatedLogin::Answer(const DevServiceCall& call) {
  DevServiceHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto found = services_.find({call.serviceName, call.methodName});
    if (found == services_.end()) return;  // a service that never answers
    // Copied out so that the handler can run unlocked, even if SetService replaces it in the
    // meantime.
    handler = found->second;
  }
  const std::optional<DevServiceReply> reply = handler(call);
  if (reply.has_value()) Reply(call, *reply);
}

void DevSimulatedLogin::Reply(const DevServiceCall& call, const DevServiceReply& reply) {
  // The method form recognises its reply by callback name, the uuid form by uuid. A methodName set
  // in the reply overrides the default in both.
  if (call.methodForm) {
    SendMethodReply(call.serviceName, reply.methodName.value_or(call.callbackName), reply);
  } else {
    SendUuidReply(call.uuid, call.serviceName, reply.methodName.value_or(call.methodName), reply);
  }
}

void DevSimulatedLogin::SendUuidReply(const std::string& uuid, const std::string& serviceName,
                                      const std::string& methodName, const DevServiceReply& reply) {
  SendReplyEvent(kDevServiceProxyUuidEvent, ReplyPayload(uuid, serviceName, methodName, reply));
}

void DevSimulatedLogin::SendMethodReply(const std::string& serviceName,
                                        const std::string& methodName,
                                        const DevServiceReply& reply) {
  SendReplyEvent(kDevServiceProxyMethodEvent, ReplyPayload("", serviceName, methodName, reply));
}

void DevSimulatedLogin::SendReplyEvent(const char* eventName, DevValue payload) {
  DevHost* host;
  DevReplyTiming timing;
  {
    std::lock_guard lock(mutex_);
    host = host_;
    timing = timing_;
  }
  if (host == nullptr) return;
  host->SendEvent(DevEvent{eventName, std::move(payload)});
  // Inside a request this delivers the reply before the request returns.
  if (timing == DevReplyTiming::kBeforeReturn && host->options().workerThreads == 0) {
    host->RunUntilIdle();
  }
}

bool DevSimulatedLogin::Push(const std::string& serviceName, const std::string& methodName,
                             const std::string& payload, const std::string& status) {
  DevHost* host;
  {
    std::lock_guard lock(mutex_);
    auto found = registrations_.find(ServiceMethodKey(serviceName, methodName));
    // Without a registration the message is dropped and the caller told so; it is not kept for a
    // plugin that registers later.
    if (found == registrations_.end() || found->second.empty()) return false;
    host = host_;
  }
  if (host == nullptr) return false;
  DevServiceReply message;
  message.status = status;
  message.payload = payload;
  // Sent directly and not through SendReplyEvent, so the reply timing does not make a push run the
  // queue. The uuid is empty because a push answers no request.
  host->SendEvent(
      DevEvent{kDevServiceProxyAsyncEvent, ReplyPayload("", serviceName, methodName, message)});
  return true;
}

std::vector<DevServiceCall> DevSimulatedLogin::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::map<std::string, std::set<uint32_t>> DevSimulatedLogin::Registrations() const {
  std::lock_guard lock(mutex_);
  return registrations_;
}

// Replies and pushes share this one map shape; a field without a value goes out as an empty string
// and is not left out.
DevValue DevSimulatedLogin::ReplyPayload(const std::string& uuid, const std::string& serviceName,
                                         const std::string& methodName,
                                         const DevServiceReply& reply) {
  return DevValue::MakeMap({
      {"uuid", DevValue::String(uuid)},
      {"serviceName", DevValue::String(serviceName)},
      {"methodName", DevValue::String(methodName)},
      {"payload", DevValue::String(reply.payload)},
      {"status", DevValue::String(reply.status)},
      {"error", DevValue::String(reply.error)},
  });
}

}  // namespace vek
