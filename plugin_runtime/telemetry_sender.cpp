/*
 * Makes the POST within the call and wraps its finished result, success or failure, in a future
 * that is already set.
 */
#include "plugin_runtime/telemetry_sender.h"

#include "plugin_runtime/outbound_request.h"

namespace vek {

std::future<MaybeType<Failure, void>> TelemetrySender::Send(const std::string& eventName,
                                                            const NamedHostParameters& parameters) {
  std::promise<MaybeType<Failure, void>> sent;
  sent.set_value(
      module_->HttpRequest(HttpMethod::Post, kTelemetryEventsPath + eventName, parameters));
  return sent.get_future();
}

}  // namespace vek
