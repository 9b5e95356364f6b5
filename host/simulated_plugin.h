// The shape of a simulated plugin or remote service: a class that, once added to the host,
// registers its request handlers and event subscriptions on it and keeps its own state. The
// host owns it and destroys it after every plugin has shut down.
#pragma once

namespace vek {

class DevHost;

class DevSimulatedPlugin {
 public:
  virtual ~DevSimulatedPlugin() = default;
  // Called once, when the host takes the plugin over.
  virtual void Attach(DevHost& host) = 0;
};

}  // namespace vek
