/*
 * Keeps a table of resources by path and ties it to the host in two ways: GET handlers that read
 * the table, and events that announce its changes. A handler is registered once per path, as soon
 * as both the path and the host are known, whichever comes first. Changes are made under mutex_,
 * and the event follows after the lock is released.
 */
#include "host/dev_resource_plugin.h"

#include <vector>

#include "host/dev_host.h"

namespace vek {

namespace {

constexpr char kPlatformConfigPart[] = "vek-platform-config";
constexpr size_t kEventNameParts = 3;
constexpr size_t kPlatformConfigEventNameParts = 5;

}  // namespace

// "/a//b/c/d" gives "OnJsonApiEvent_a_b_c": empty parts vanish and the fourth is cut.
// "/vek-platform-config/v1/a/b/c/d" keeps five parts and loses only "d".
std::string DevJsonApiEventName(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    // Without a further slash the rest is consumed whole; slash + 1 would wrap npos to 0 and loop
    // forever.
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  const size_t keep = !parts.empty() && parts.front() == kPlatformConfigPart
                          ? kPlatformConfigEventNameParts
                          : kEventNameParts;
  std::string name = kDevJsonApiEvent;
  for (size_t i = 0; i < parts.size() && i < keep; ++i) {
    name += '_';
    name += parts[i];
  }
  return name;
}

DevValue DevResourceEventPayload(std::string_view uri, std::string_view eventType, DevValue data) {
  // In name order, as the plugins' own structures arrive.
  return DevValue::MakeMap({{"data", std::move(data)},
                            {"eventType", DevValue::String(std::string(eventType))},
                            {"uri", DevValue::String(std::string(uri))}});
}

void DevResourcePlugin::Attach(DevHost& host) {
  std::lock_guard lock(mutex_);
  host_ = &host;
  // Paths set or preset before the host was known get their handlers now; no events are sent for
  // them afterwards.
  for (auto& [path, resource] : resources_) ServeLocked(path, resource);
}

void DevResourcePlugin::ServeLocked(const std::string& path, Resource& resource) {
  if (host_ == nullptr || resource.served) return;
  resource.served = true;
  // The router takes its own lock only: registering under ours cannot deadlock with a GET,
  // whose handler runs outside the router's lock.
  host_->RegisterRequestHandler(kDevMethodGet, path, [this, path](const DevRequest&) {
    // The handler holds a bare this, so the plugin must outlive every call to it. It looks the
    // path up on each GET and so answers the value of that moment, counting the read even when the
    // answer is 404.
    std::lock_guard lock(mutex_);
    Resource& current = resources_[path];
    ++current.reads;
    if (!current.value.has_value()) return DevResponse::Failed(404, "No resource at " + path);
    return DevResponse::Ok(*current.value);
  });
}

void DevResourcePlugin::Set(const std::string& path, DevValue value) {
  bool existed;
  {
    std::lock_guard lock(mutex_);
    Resource& resource = resources_[path];
    existed = resource.value.has_value();
    // Copied, not moved, because the event below carries the same value.
    resource.value = value;
    ServeLocked(path, resource);
  }
  Publish(path, existed ? "Update" : "Create", std::move(value));
}

void DevResourcePlugin::Preset(const std::string& path, DevValue value) {
  std::lock_guard lock(mutex_);
  Resource& resource = resources_[path];
  resource.value = std::move(value);
  ServeLocked(path, resource);
}

void DevResourcePlugin::Delete(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(path);
    if (it == resources_.end() || !it->second.value.has_value()) return;
    // Only the value goes; the entry stays, so the read count survives and a later Set reports
    // "Create" without registering a second handler.
    it->second.value.reset();
  }
  Publish(path, "Delete", DevValue());
}

std::optional<DevValue> DevResourcePlugin::Get(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = resources_.find(path);
  return it != resources_.end() ? it->second.value : std::nullopt;
}

uint32_t DevResourcePlugin::Reads(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = resources_.find(path);
  return it != resources_.end() ? it->second.reads : 0;
}

void DevResourcePlugin::Publish(const std::string& path, const char* eventType, DevValue data) {
  DevHost* host;
  {
    std::lock_guard lock(mutex_);
    // The pointer is copied so that SendEvent runs unlocked: an event handler may call Set or Get
    // here, and mutex_ is not recursive.
    host = host_;
  }
  if (host == nullptr) return;
  const DevValue payload = DevResourceEventPayload(path, eventType, std::move(data));
  const std::string name = DevJsonApiEventName(path);
  host->SendEvent(DevEvent{name, payload});
  // A path without parts, such as "/", already has the bare name and must not be announced twice.
  if (name != kDevJsonApiEvent) host->SendEvent(DevEvent{kDevJsonApiEvent, payload});
}

}  // namespace vek
