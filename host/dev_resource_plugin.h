// A simulated plugin that publishes resources the way plugins of this framework do: a test
// sets, changes and deletes them; a GET of a resource's path answers its current value (404
// with an error text when it has none); every change goes out as a resource event, first under
// the path's own event name, then under "OnJsonApiEvent", with one payload {data, eventType,
// uri}. Thread-safe; events are sent without the plugin's lock held.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/dev_value.h"
#include "host/simulated_plugin.h"

namespace vek {

inline constexpr char kDevJsonApiEvent[] = "OnJsonApiEvent";

// The host event name of a resource path: "OnJsonApiEvent" and the path's non-empty parts
// joined by "_", at most the first three parts (five under "vek-platform-config").
std::string DevJsonApiEventName(std::string_view path);

// The payload of a resource event; eventType is "Create", "Update" or "Delete".
DevValue DevResourceEventPayload(std::string_view uri, std::string_view eventType, DevValue data);

class DevResourcePlugin : public DevSimulatedPlugin {
 public:
  void Attach(DevHost& host) override;

  // A Create event when the path had no value, an Update otherwise.
  void Set(const std::string& path, DevValue value);
  // The value without an event: the state before anyone looks.
  void Preset(const std::string& path, DevValue value);
  // A Delete event without data; nothing when the path had no value.
  void Delete(const std::string& path);

  std::optional<DevValue> Get(const std::string& path) const;
  // GETs served for the path so far, answered or not.
  uint32_t Reads(const std::string& path) const;

 private:
  struct Resource {
    std::optional<DevValue> value;
    uint32_t reads = 0;
    bool served = false;  // a GET handler is registered for the path
  };

  // Registers the GET handler of a path once the host is known; under mutex_.
  void ServeLocked(const std::string& path, Resource& resource);
  void Publish(const std::string& path, const char* eventType, DevValue data);

  mutable std::mutex mutex_;
  DevHost* host_ = nullptr;
  std::map<std::string, Resource> resources_;
};

}  // namespace vek
