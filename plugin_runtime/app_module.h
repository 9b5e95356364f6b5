// The module: the one object of a plugin built on the framework. It owns all plugin state,
// its ApiRegistry and its log target, and reaches the host only through its forwards (virtual
// slots 4 to 12), which call the host function table kept at initialisation. A plugin derives
// from it and overrides RegisterApi (declare types and routes) and OnInitialize (subscribe,
// observe, register handlers); the framework drives it:
//
//   construct -> RegisterPlugin -> init callback (Initialize, Connect, OnInitialize)
//   -> endpoint calls, events, timers -> shutdown callback (finalizing, Stop, delete)
//
// Members are public: the framework's trampolines and the derived module use them directly.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "binding/failure.h"
#include "binding/maybe_type.h"
#include "plugin_runtime/app_module_core.h"
#include "plugin_runtime/host_event_handler.h"
#include "plugin_runtime/host_records.h"
#include "plugin_runtime/local_api/http_method.h"
#include "plugin_runtime/log_manager_reference.h"
#include "plugin_runtime/plugin_api_version.h"
#include "plugin_runtime/plugin_info.h"
#include "plugin_runtime/plugin_log_target.h"
#include "plugin_runtime/plugin_manager_types.h"
#include "plugin_runtime/service_proxy_payload.h"

namespace vek {

class ApiRegistry;
template <typename T>
struct TypedResourceEvent;

inline constexpr char kUserAgentFormat[] = "OrvoClient/%1 (%2)";
// The log threshold and excluded groups ("XTR" alone) once a module has initialised.
inline constexpr int32_t kInitializedLogLevel = 0;
inline constexpr uint64_t kInitializedExcludedGroups = 4;
// Subscribe flags of the service-proxy reply events.
inline constexpr uint32_t kServiceProxySubscribeFlags = 1;

class AppModule : public AppModuleCore {
 public:
  // Empty tables, a reference on the log manager, a new ApiRegistry and the three callbacks.
  AppModule();
  // Deletes the ApiRegistry, then the log target (detaching it), then releases the log
  // manager; the core's tables go last.
  ~AppModule() override;

  // Slots 4 to 12: each calls its host function table entry with the table first and returns
  // the entry's result (0 for the entries without one).
  int32_t HostRequest(HostResponse* response, const vek::HostRequest* request) override;
  uint32_t HostFunction1(uint32_t first, uint32_t second) override;
  int32_t SendHostEvent(const HostEventRecord* event) override;
  int32_t HostSubscribe(const char* name, uint32_t subscriberId, HostEventCallback callback,
                        void* context, uint32_t flags) override;
  int32_t HostUnsubscribe(const char* name, uint32_t subscriberId) override;
  int32_t HostStartTimer(const char* name, HostTimerCallback callback, void* context,
                         double seconds, uint32_t flags) override;
  int32_t HostYield() override;
  int32_t HostBeginWait(const std::string& description, uint32_t value) override;
  int32_t HostEndWait() override;

  // Slot 13, called once by RegisterPlugin: declare the module's API types and routes. The
  // default declares nothing.
  virtual void RegisterApi() {}
  // Slot 14, called last by Initialize; its result is what the init callback returns.
  virtual bool OnInitialize() { return true; }

  // The init callback's work: keeps api (which must stay valid until shutdown), installs the
  // host log target unless the process has one, builds the user agent, connects and returns
  // OnInitialize().
  bool Initialize(HostApi* api);
  // Stores the names, creates the telemetry sender, points the observer base at the registry
  // and the module, and subscribes the three service-proxy reply events.
  void Connect(uint32_t connectedHostId, const std::string& connectedShortName,
               const std::string& connectedUserAgent);

  ApiRegistry* GetBindingRegistry() const { return apiRegistry.get(); }

  // Stores handler under eventName (replacing an earlier one) and subscribes the event with
  // OnHostServiceProxyEvent and this module as context; returns the host's result.
  int32_t RegisterHostServiceProxyHandler(const char* eventName, ServiceProxyEventHandler handler,
                                          uint32_t flags);
  // The handlers of the three service-proxy reply events: a uuid or method reply is stored
  // under its key and matched; a pushed message goes to the handler registered for it.
  void HandleServiceProxyUuidEvent(const PluginServiceProxyResponse& reply);
  void HandleServiceProxyMethodEvent(const PluginServiceProxyResponse& reply);
  void HandleServiceProxyAsyncEvent(const PluginServiceProxyResponse& reply);

  // Service-proxy requests (service_proxy_requests.h). The uuid form (empty callbackName) is
  // matched by the uuid the login plugin answers; the method form by "%1.%2" of service and
  // callback name, and a reply under its error callback name completes it as a failure (its
  // error text, else its payload, else that name). ServiceProxyRequest answers the error text, empty once the request was sent
  // and callback registered; callback then runs once, with the reply, inside the matching and
  // under serviceProxyMutex. The payload is a BindingProperty or a declared structure.
  using ServiceProxyRawResponse = vek::ServiceProxyRawResponse;
  template <typename P>
  std::string ServiceProxyRequest(const std::string& serviceName, const std::string& methodName,
                                  const P& payload, const std::string& callbackName,
                                  const std::string& errorCallbackName,
                                  ServiceProxyEventHandler callback);
  // The reply converted to R, as a future that Await waits on.
  template <typename R, typename P>
  std::future<MaybeType<Failure, R>> AsyncServiceProxyRequest(const std::string& serviceName,
                                                              const std::string& methodName,
                                                              const P& payload,
                                                              const std::string& callbackName,
                                                              const std::string& errorCallbackName);
  // AsyncServiceProxyRequest and Await; the short shape is the uuid form.
  template <typename R, typename P>
  MaybeType<Failure, R> SyncServiceProxyRequest(const std::string& serviceName,
                                                const std::string& methodName, const P& payload);
  template <typename R, typename P>
  MaybeType<Failure, R> SyncServiceProxyRequest(const std::string& serviceName,
                                                const std::string& methodName, const P& payload,
                                                const std::string& callbackName,
                                                const std::string& errorCallbackName);
  // The result reaches callback once, on a later host turn, from a zero-delay timer named
  // "%1.%2" of service and method, never inside this call.
  template <typename R, typename P>
  void ServiceProxyRequestWithCallback(const std::string& serviceName,
                                       const std::string& methodName, const P& payload,
                                       std::function<void(MaybeType<Failure, R>)> callback);
  template <typename R, typename P>
  void ServiceProxyRequestWithCallback(const std::string& serviceName,
                                       const std::string& methodName, const P& payload,
                                       const std::string& callbackName,
                                       const std::string& errorCallbackName,
                                       std::function<void(MaybeType<Failure, R>)> callback);
  // Matches at most one stored reply with its pending callback.
  void FulfilServiceProxyRequests();
  // Waits for the future by polling it and yielding to the host with the entry lock released
  // (await_result.h); the future is taken over.
  template <typename R>
  MaybeType<Failure, R> Await(std::future<MaybeType<Failure, R>>& future);
  // Pushed messages of one service and method (pushed_service_messages.h): handler runs on a
  // later host turn with the message's payload converted to T, which it may take over;
  // messages that do not convert are dropped.
  template <typename T>
  void AddAsyncServiceProxyHandler(const std::string& serviceName, const std::string& methodName,
                                   std::function<void(T&&)> handler);

  // The untyped halves of the above. SendServiceProxyRequest sends a payload already written
  // as JSON text; StoreServiceProxyReply keeps a reply under key and matches;
  // RegisterAsyncServiceProxyHandler stores a pushed-message wrapper and tells the login plugin.
  std::string SendServiceProxyRequest(const std::string& serviceName,
                                      const std::string& methodName,
                                      const std::string& payloadText,
                                      const std::string& callbackName,
                                      const std::string& errorCallbackName,
                                      ServiceProxyEventHandler callback);
  void StoreServiceProxyReply(const std::string& key, const PluginServiceProxyResponse& reply);
  void RegisterAsyncServiceProxyHandler(const std::string& serviceName,
                                        const std::string& methodName,
                                        ServiceProxyEventHandler wrapper);

  // Timers, yields and waits (module_timers.h). StartTimer hands the host a one-shot timer
  // that runs callback at deadline, a steady-clock time in nanoseconds (now or past: on a later
  // host turn), and returns the host's result. OnTimerFired runs the callback, then removes the
  // entry. Yield gives the host a turn inside "Wait: yield", with the entry lock released.
  int32_t StartTimer(const std::string& name, std::function<void()> callback, uint64_t deadline);
  void OnTimerFired(TimerEntry* entry);
  void Yield();

  // Requests to other plugins (outbound_request.h): arguments are u32, std::string,
  // NamedHostParameters or BindingProperty values, sent positionally in call order.
  // HttpRequestWithResponse leaves the response filled for the caller; HttpRequestTyped reads
  // it as std::string or BindingProperty.
  template <typename... Args>
  MaybeType<Failure, void> HttpRequestWithResponse(HostResponse* response, HttpMethod method,
                                                   const std::string& url, const Args&... args);
  template <typename... Args>
  MaybeType<Failure, void> HttpRequest(HttpMethod method, const std::string& url,
                                       const Args&... args);
  template <typename T, typename... Args>
  MaybeType<Failure, T> HttpRequestTyped(HttpMethod method, const std::string& url,
                                         const Args&... args);

  // Resource events (resource_events.h, module_events.cpp). Slots 0 and 1: a resource path's
  // host event is subscribed once however many paths share it, and unsubscribed with the last.
  void Subscribe(const std::string& path) override;
  void Unsubscribe(const std::string& path) override;
  // Sends the event under its path's event name, then again under eventName when that differs.
  MaybeType<Failure, void> SendEvent(const char* eventName, const PluginResourceEvent& event,
                                     uint32_t flags);
  // value through its declared type, sent under "OnJsonApiEvent"; nothing when it does not
  // convert. The short form sends an Update.
  template <typename T>
  void SendResourceEvent(PluginResourceEventType eventType, const std::string& path,
                         const T& value);
  template <typename T>
  void SendResourceEvent(const std::string& path, const T& value);
  void PublishResourceDeleted(const std::string& path);
  // Stores a shared copy of handler under eventName and subscribes it with OnHostResourceEvent.
  void RegisterHostEventHandler(const char* eventName, ResourceEventHandler handler,
                                uint32_t flags);
  // The handler of every resource event name: the exact path's handler, then every matching
  // pattern's.
  void DispatchResourceEvent(const PluginResourceEvent& event);
  // Observes a path or a path pattern ('*'); an exact path is read once first.
  template <typename T>
  void ObserveResource(const std::string& path,
                       std::function<void(const TypedResourceEvent<T>&)> handler);

  LogManagerReference logManagerReference;
  PluginApiVersion coreApiVersion;                   // the host's, stored at registration
  std::unique_ptr<PluginLogTarget> pluginLogTarget;  // installed by Initialize, if by this module
  PluginInfo pluginInfo;
  std::string apiNamePrefix;
  std::vector<std::string> tags;
  std::unique_ptr<ApiRegistry> apiRegistry;
  HostApi* hostApi = nullptr;  // from init, not owned
  PluginCallbacks callbacks{};
  EndpointTable endpointTable{};  // the header the plugin record points at
};

}  // namespace vek
