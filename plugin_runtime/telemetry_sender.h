// The module's telemetry sender: posts named telemetry events through the module's outbound
// requests. Every module creates one when it connects and deletes it with itself.
#pragma once

namespace vek {

class AppModule;

class TelemetrySender {
 public:
  explicit TelemetrySender(AppModule* module) : module_(module) {}
  virtual ~TelemetrySender() = default;
  TelemetrySender(const TelemetrySender&) = delete;
  TelemetrySender& operator=(const TelemetrySender&) = delete;

  AppModule* module() const { return module_; }

 private:
  AppModule* module_;
};

}  // namespace vek
