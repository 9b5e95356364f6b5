// The module's telemetry sender: posts named telemetry events through the module's outbound
// requests. Every module creates one when it connects and deletes it with itself.
#pragma once

#include <future>
#include <string>

#include "binding/failure.h"
#include "binding/maybe_type.h"
#include "plugin_runtime/named_host_parameters.h"

namespace vek {

class AppModule;

// Telemetry events are posted under this path, followed by the event's name.
inline constexpr char kTelemetryEventsPath[] = "/telemetry/v1/events/";

class TelemetrySender {
 public:
  explicit TelemetrySender(AppModule* module) : module_(module) {}
  virtual ~TelemetrySender() = default;
  TelemetrySender(const TelemetrySender&) = delete;
  TelemetrySender& operator=(const TelemetrySender&) = delete;

  AppModule* module() const { return module_; }

  // A POST of kTelemetryEventsPath and eventName with the parameters as one structure
  // argument; the future is ready at once and holds the request's result.
  virtual std::future<MaybeType<Failure, void>> Send(const std::string& eventName,
                                                     const NamedHostParameters& parameters);

 private:
  AppModule* module_;
};

}  // namespace vek
