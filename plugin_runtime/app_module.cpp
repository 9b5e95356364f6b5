/*
 * Forwards a module's calls to the host's function table and brings the module up in two steps.
 * Initialize keeps the host API, arranges logging and builds the user agent; Connect then fills
 * the state inherited from the base and subscribes the service-proxy replies. Each forward goes
 * through hostApi, so none may run before Initialize has stored it. Registration comes earlier
 * still, because the two steps read the version and binding registry it leaves behind.
 */
#include "plugin_runtime/app_module.h"

#include "format_log/format.h"
#include "format_log/log_manager.h"
#include "plugin_runtime/local_api/api_registry.h"
#include "plugin_runtime/memory_stats_callback.h"
#include "plugin_runtime/plugin_callbacks.h"
#include "plugin_runtime/plugin_manager_types.h"

namespace vek {

AppModule::AppModule()
    : apiRegistry(std::make_unique<ApiRegistry>()),
      callbacks{&PluginInitCallback, &PluginShutdownCallback, &PluginMemoryStatsCallback} {
  // The base class is constructed before this body runs, so its entry lock already exists and can
  // be handed to the registry.
  apiRegistry->entryLock = entryLock;
}

// Defined here because the header only forward-declares ApiRegistry, and unique_ptr needs the
// complete type to delete it.
AppModule::~AppModule() = default;

int32_t AppModule::HostRequest(HostResponse* response, const vek::HostRequest* request) {
  HostFunctionTable* table = hostApi->table;
  return static_cast<int32_t>(table->request(table, response, request));
}

uint32_t AppModule::HostFunction1(uint32_t first, uint32_t second) {
  HostFunctionTable* table = hostApi->table;
  return table->secondEntry(table, first, second);
}

int32_t AppModule::SendHostEvent(const HostEventRecord* event) {
  HostFunctionTable* table = hostApi->table;
  return static_cast<int32_t>(table->sendEvent(table, event));
}

int32_t AppModule::HostSubscribe(const char* name, uint32_t subscriberId,
                                 HostEventCallback callback, void* context, uint32_t flags) {
  HostFunctionTable* table = hostApi->table;
  return static_cast<int32_t>(
      table->subscribe(table, name, subscriberId, callback, context, flags));
}

int32_t AppModule::HostUnsubscribe(const char* name, uint32_t subscriberId) {
  HostFunctionTable* table = hostApi->table;
  return static_cast<int32_t>(table->unsubscribe(table, name, subscriberId));
}

int32_t AppModule::HostStartTimer(const char* name, HostTimerCallback callback, void* context,
                                  double seconds, uint32_t flags) {
  HostFunctionTable* table = hostApi->table;
  return static_cast<int32_t>(table->startTimer(table, name, callback, context, seconds, flags));
}

int32_t AppModule::HostYield() {
  HostFunctionTable* table = hostApi->table;
  table->yield(table);
  return 0;
}

int32_t AppModule::HostBeginWait(const std::string& description, uint32_t value) {
  HostFunctionTable* table = hostApi->table;
  table->beginWait(table, description.c_str(), value);
  return 0;
}

int32_t AppModule::HostEndWait() {
  HostFunctionTable* table = hostApi->table;
  table->endWait(table);
  return 0;
}

bool AppModule::Initialize(HostApi* api) {
  // Stored first, since the subscriptions made during Connect reach the host through forwards that
  // dereference it.
  hostApi = api;
  const LogApi* log = GetLogApi();
  // Another module of this process may have installed the host's target already; then the
  // log configuration is its, and stays as it is.
  if (log->FindTarget(kPluginLogTargetName) == nullptr) {
    for (LogTargetInterface* console :
         {log->StdOutTarget(), log->StdErrTarget(), log->DebuggerTarget()}) {
      if (console != nullptr) console->disable(console);
    }
    log->SetLevel(kInitializedLogLevel);
    log->SetGroupMask(kInitializedExcludedGroups);
    pluginLogTarget = std::make_unique<PluginLogTarget>(api->table);
    pluginLogTarget->Configure({kInitializedLogLevel, 0, 0, kDefaultLogLineFormat});
  }
  const uint32_t apiHostId = api->hostId;
  // A short name of "demo" gives "OrvoClient/", the host's version, then " (demo)".
  const std::string agent = Format(kUserAgentFormat, coreApiVersion, pluginInfo.shortName);
  Connect(apiHostId, pluginInfo.shortName, agent);
  // Runs last so that the override finds the names, telemetry sender and reply subscriptions in
  // place.
  return OnInitialize();
}

void AppModule::Connect(uint32_t connectedHostId, const std::string& connectedShortName,
                        const std::string& connectedUserAgent) {
  // Set before any event is subscribed, because Stop unsubscribes every name with this id.
  hostId = connectedHostId;
  shortName = connectedShortName;
  userAgent = connectedUserAgent;
  telemetry = std::make_unique<TelemetrySender>(this);
  // Copies the pointer as it stands now, so bindingRegistry must be set before Connect runs.
  registry = bindingRegistry;
  this->module = this;
  // The three lambdas capture this, so the module must outlive its handler table entries; Stop
  // removes them before the module is deleted.
  RegisterHostServiceProxyHandler(
      kServiceProxyUuidEventName,
      [this](const PluginServiceProxyResponse& reply) { HandleServiceProxyUuidEvent(reply); },
      kServiceProxySubscribeFlags);
  RegisterHostServiceProxyHandler(
      kServiceProxyMethodEventName,
      [this](const PluginServiceProxyResponse& reply) { HandleServiceProxyMethodEvent(reply); },
      kServiceProxySubscribeFlags);
  RegisterHostServiceProxyHandler(
      kServiceProxyAsyncEventName,
      [this](const PluginServiceProxyResponse& reply) { HandleServiceProxyAsyncEvent(reply); },
      kServiceProxySubscribeFlags);
}

}  // namespace vek
