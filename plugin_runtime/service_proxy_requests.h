// Requests to remote services through the login plugin's service proxy, in three shapes: a
// future of the converted reply (and Await on it), a synchronous call, and a callback that runs
// on a later host turn. Every failure is a Failure with code 0 whose message is the text of what
// went wrong: "Finalizing", a payload that cannot be written, "Request already in flight", the
// failed POST, the reply's error, or a payload that does not convert.
//
//   MaybeType<Failure, TbdGameDtoV1> game =
//       module.SyncServiceProxyRequest<TbdGameDtoV1>("teambuilder-draft", "joinV1", payload);
//   module.ServiceProxyRequestWithCallback<RemovedFromServiceV1>(
//       "teambuilder-draft", "quitV2", BindingProperty(), [](MaybeType<...> removed) { ... });
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "binding/binding_property.h"
#include "binding/failure.h"
#include "binding/maybe_type.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/await_result.h"
#include "plugin_runtime/module_entry_lock.h"
#include "plugin_runtime/module_timers.h"
#include "plugin_runtime/plugin_manager_types.h"
#include "plugin_runtime/service_proxy_payload.h"
#include "plugin_runtime/service_proxy_wire.h"

namespace vek {

// A matched reply as the caller's result: its error as a Failure with code 0, otherwise its
// payload converted to R.
template <typename R>
MaybeType<Failure, R> ServiceProxyReplyResult(const PluginServiceProxyResponse& reply,
                                              BindingRegistry* registry) {
  if (!reply.error.empty()) return Failure(std::string(reply.error));
  return ConvertServiceProxyPayload<R>(reply, registry);
}

// The host forwards Await hands to AwaitResult: the yield releases the module's entry lock, so
// that the reply can be matched on another thread (or by a nested call) meanwhile. The lock is
// held by a share of its own, as the guards of host entries hold it.
class ModuleWaitForwards {
 public:
  explicit ModuleWaitForwards(AppModule& module) : module_(module), lock_(module.entryLock) {}
  int32_t HostBeginWait(const std::string& description, uint32_t value) {
    return module_.HostBeginWait(description, value);
  }
  int32_t HostYield() {
    ModuleEntryRelease released(*lock_);
    return module_.HostYield();
  }
  int32_t HostEndWait() { return module_.HostEndWait(); }

 private:
  AppModule& module_;
  std::shared_ptr<ModuleEntryLock> lock_;
};

template <typename R>
MaybeType<Failure, R> AppModule::Await(std::future<MaybeType<Failure, R>>& future) {
  ModuleWaitForwards forwards(*this);
  return AwaitResult(forwards, future);
}

template <typename P>
std::string AppModule::ServiceProxyRequest(const std::string& serviceName,
                                           const std::string& methodName, const P& payload,
                                           const std::string& callbackName,
                                           const std::string& errorCallbackName,
                                           ServiceProxyEventHandler callback) {
  if (finalizing) return kServiceProxyFinalizing;
  MaybeType<Failure, std::string> text = SerializeServiceProxyPayload(payload, bindingRegistry);
  if (text.IsFailure()) return text.GetFailure().Message();
  return SendServiceProxyRequest(serviceName, methodName, text.Value(), callbackName,
                                 errorCallbackName, std::move(callback));
}

template <typename R, typename P>
std::future<MaybeType<Failure, R>> AppModule::AsyncServiceProxyRequest(
    const std::string& serviceName, const std::string& methodName, const P& payload,
    const std::string& callbackName, const std::string& errorCallbackName) {
  auto promise = std::make_shared<std::promise<MaybeType<Failure, R>>>();
  std::future<MaybeType<Failure, R>> future = promise->get_future();
  std::string error =
      ServiceProxyRequest(serviceName, methodName, payload, callbackName, errorCallbackName,
                          [this, promise](const PluginServiceProxyResponse& reply) {
                            promise->set_value(ServiceProxyReplyResult<R>(reply, bindingRegistry));
                          });
  if (!error.empty()) promise->set_value(Failure(std::move(error)));
  return future;
}

template <typename R, typename P>
MaybeType<Failure, R> AppModule::SyncServiceProxyRequest(const std::string& serviceName,
                                                         const std::string& methodName,
                                                         const P& payload) {
  return SyncServiceProxyRequest<R>(serviceName, methodName, payload, std::string(), std::string());
}

template <typename R, typename P>
MaybeType<Failure, R> AppModule::SyncServiceProxyRequest(const std::string& serviceName,
                                                         const std::string& methodName,
                                                         const P& payload,
                                                         const std::string& callbackName,
                                                         const std::string& errorCallbackName) {
  std::future<MaybeType<Failure, R>> future = AsyncServiceProxyRequest<R>(
      serviceName, methodName, payload, callbackName, errorCallbackName);
  return Await(future);
}

template <typename R, typename P>
void AppModule::ServiceProxyRequestWithCallback(
    const std::string& serviceName, const std::string& methodName, const P& payload,
    std::function<void(MaybeType<Failure, R>)> callback) {
  ServiceProxyRequestWithCallback<R>(serviceName, methodName, payload, std::string(), std::string(),
                                     std::move(callback));
}

template <typename R, typename P>
void AppModule::ServiceProxyRequestWithCallback(
    const std::string& serviceName, const std::string& methodName, const P& payload,
    const std::string& callbackName, const std::string& errorCallbackName,
    std::function<void(MaybeType<Failure, R>)> callback) {
  const std::string name = FormatServiceMethodName(serviceName, methodName);
  // The matched reply is only posted: the caller's callback runs from the timer, outside
  // serviceProxyMutex, so it may make requests of its own.
  std::string error =
      ServiceProxyRequest(serviceName, methodName, payload, callbackName, errorCallbackName,
                          [this, name, callback](const PluginServiceProxyResponse& reply) {
                            StartTimer(
                                name,
                                [this, callback, reply] {
                                  if (callback)
                                    callback(ServiceProxyReplyResult<R>(reply, bindingRegistry));
                                },
                                SteadyClockNanoseconds());
                          });
  if (error.empty()) return;
  StartTimer(
      name,
      [callback = std::move(callback), error = std::move(error)] {
        if (callback) callback(Failure(std::string(error)));
      },
      SteadyClockNanoseconds());
}

}  // namespace vek
