// Messages that a remote service pushes on its own, one typed handler per service and method.
// The login plugin is told of each registration; a message is handed to its handler on a later
// host turn (a zero-delay timer named "%1.%2" of service and method), after its JSON payload
// was converted to T. A message whose payload does not parse or convert is dropped silently.
//
//   module.AddAsyncServiceProxyHandler<TbdGameDtoV1>(
//       "teambuilder-draft", "tbdGameDtoV1", [this](const TbdGameDtoV1& game) { ... });
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "binding/failure.h"
#include "binding/maybe_type.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/module_timers.h"
#include "plugin_runtime/plugin_manager_types.h"
#include "plugin_runtime/service_proxy_payload.h"
#include "plugin_runtime/service_proxy_wire.h"

namespace vek {

template <typename T>
void AppModule::AddAsyncServiceProxyHandler(const std::string& serviceName,
                                            const std::string& methodName,
                                            std::function<void(T&&)> handler) {
  // Runs under serviceProxyMutex and only posts the delivery, which takes timerMutex (the
  // lock order); conversion and the handler run from the timer, free of both.
  auto wrapper = [this, key = FormatServiceMethodName(serviceName, methodName),
                  handler = std::move(handler)](const PluginServiceProxyResponse& message) {
    StartTimer(
        key,
        [this, handler, message] {
          MaybeType<Failure, T> value = ConvertServiceProxyPayload<T>(message, bindingRegistry);
          // The converted value is the handler's: a large message is not copied again.
          if (value.HasValue() && handler) handler(std::move(value.Value()));
        },
        SteadyClockNanoseconds());
  };
  RegisterAsyncServiceProxyHandler(serviceName, methodName, std::move(wrapper));
}

}  // namespace vek
