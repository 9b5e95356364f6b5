#include "host/dev_host.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "host/dev_host_impl.h"
#include "host/host_value_copy.h"
#include "host/response_ledger.h"
#include "platform/dev_host_clock.h"

namespace vek {

namespace {

// The calls into plugins that the calling thread is inside, innermost last.
thread_local std::vector<const PluginSlot*> tInsidePlugins;

// These kinds run from the scheduler some time after they were asked for, so the plugin may be
// gone by then. EnterPlugin drops them quietly where it records a fault for other kinds.
bool IsQueued(DevCallKind kind) {
  return kind == DevCallKind::kEventDelivery || kind == DevCallKind::kTimer;
}

bool MayEnter(DevCallKind kind, DevPluginState state) {
  // Queued work may run while init is still in progress and also after it failed, but not before
  // init or once shutdown has begun.
  if (IsQueued(kind)) {
    return state == DevPluginState::kInitializing || state == DevPluginState::kRunning ||
           state == DevPluginState::kInitFailed;
  }
  switch (kind) {
    case DevCallKind::kInit:
      // EnterPlugin moves the state on to initializing when it lets this call in, so a second init
      // is refused.
      return state == DevPluginState::kLoaded;
    case DevCallKind::kEndpoint:
      return state == DevPluginState::kRunning;
    default:  // memory statistics: any time the module exists outside shutdown
      return state == DevPluginState::kLoaded || state == DevPluginState::kInitializing ||
             state == DevPluginState::kRunning || state == DevPluginState::kInitFailed;
  }
}

// The virtual clock of the host whose plugin the calling thread is inside (the innermost
// call's), in units of a second; nullopt outside every call into a plugin.
std::optional<int64_t> VirtualClockOfCaller(int64_t unitsPerSecond) {
  if (tInsidePlugins.empty()) return std::nullopt;
  const DevHost::Impl* host = tInsidePlugins.back()->host;
  if (host == nullptr) return std::nullopt;
  return std::llround(host->scheduler->Now() * static_cast<double>(unitsPerSecond));
}

}  // namespace

}  // namespace vek

extern "C" bool vek_dev_host_system_time_ticks(int64_t* ticks) {
  constexpr int64_t kTicksPerSecond = 10'000'000;
  const std::optional<int64_t> now = vek::VirtualClockOfCaller(kTicksPerSecond);
  if (!now.has_value()) return false;
  *ticks = vek::kDevVirtualClockStartUnixSeconds * kTicksPerSecond + *now;
  return true;
}

extern "C" bool vek_dev_host_monotonic_nanoseconds(uint64_t* nanoseconds) {
  constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
  const std::optional<int64_t> now = vek::VirtualClockOfCaller(kNanosecondsPerSecond);
  if (!now.has_value()) return false;
  *nanoseconds =
      static_cast<uint64_t>(vek::kDevVirtualMonotonicStartSeconds * kNanosecondsPerSecond + *now);
  return true;
}

namespace vek {

const char* DevPluginStateName(DevPluginState state) {
  switch (state) {
    case DevPluginState::kNotLoaded:
      return "not loaded";
    case DevPluginState::kLoaded:
      return "loaded";
    case DevPluginState::kInitializing:
      return "initializing";
    case DevPluginState::kRunning:
      return "running";
    case DevPluginState::kInitFailed:
      return "stopped by a failed init";
    case DevPluginState::kShuttingDown:
      return "shutting down";
    case DevPluginState::kShutDown:
      return "shut down";
  }
  return "?";
}

// The argument is moved into options first and firstHostId is read from there, which needs options
// to be declared before nextHostId. Faults of the scheduler are recorded under id 0, as belonging
// to no plugin.
DevHost::Impl::Impl(DevHostOptions hostOptions)
    : options(std::move(hostOptions)), nextHostId(options.firstHostId) {
  scheduler = std::make_unique<DevScheduler>(
      options.workerThreads, [this](const std::string& fault) { RecordFault(0, fault); });
}

void DevHost::Impl::RecordCall(DevCallKind kind, uint32_t hostId, std::string detail) {
  DevCall call{kind, hostId, std::move(detail)};
  {
    std::lock_guard lock(mutex);
    DevCall* last = calls.empty() ? nullptr : &calls.back();
    // Folds consecutive yields of one plugin into one entry, so a waiting loop does not flood the
    // log: three in a row leave one entry whose repeat was raised twice. The details of the later
    // ones are not kept.
    if (kind == DevCallKind::kYield && last != nullptr && last->kind == kind &&
        last->hostId == hostId) {
      ++last->repeat;
    } else {
      calls.push_back(call);
    }
  }
  // Called after the lock is released, so the callback can read the host's records. It gets every
  // call, including the yields folded above.
  if (options.onCall) options.onCall(call);
}

// Id 0 stands for the host itself and adds no prefix; a fault of plugin 3 starts with "plugin 3:
// ".
void DevHost::Impl::RecordFault(uint32_t hostId, const std::string& fault) {
  std::string text = hostId != 0 ? "plugin " + std::to_string(hostId) + ": " + fault : fault;
  std::lock_guard lock(mutex);
  faults.push_back(std::move(text));
}

// The state test, the count and the change to initializing happen under one lock, so no other
// thread can change the state in between. Each true result must be paired with LeavePlugin on the
// same thread.
bool DevHost::Impl::EnterPlugin(PluginSlot& slot, DevCallKind kind, const std::string& detail) {
  {
    std::lock_guard lock(mutex);
    if (MayEnter(kind, slot.state)) {
      ++slot.inflight;
      if (kind == DevCallKind::kInit) slot.state = DevPluginState::kInitializing;
    } else if (IsQueued(kind)) {
      return false;  // the plugin is going or gone: its pending work is dropped
    } else {
      const std::string fault = std::string(DevCallKindName(kind)) + " refused: the plugin is " +
                                DevPluginStateName(slot.state);
      // Appended directly because RecordFault would take the mutex that is already held here.
      faults.push_back("plugin " + std::to_string(slot.hostId) + ": " + fault);
      return false;
    }
  }
  RecordCall(kind, slot.hostId, detail);
  tInsidePlugins.push_back(&slot);
  return true;
}

// Removes the innermost entry of the calling thread's own list, so calls must be left in the
// reverse order of entering. The waiters on pluginLeft are woken after the lock is released and
// can take the mutex at once.
void DevHost::Impl::LeavePlugin(PluginSlot& slot) {
  tInsidePlugins.pop_back();
  {
    std::lock_guard lock(mutex);
    --slot.inflight;
  }
  pluginLeft.notify_all();
}

// Guards the other direction, a plugin calling the host. Only a finished shutdown is refused, so a
// plugin may still call while it is shutting down.
bool DevHost::Impl::AcceptHostCall(PluginSlot& slot, DevCallKind kind, const std::string& detail) {
  bool gone;
  {
    std::lock_guard lock(mutex);
    gone = slot.state == DevPluginState::kShutDown;
  }
  if (gone) {
    RecordFault(slot.hostId, std::string(DevCallKindName(kind)) + " called after shutdown");
    return false;
  }
  RecordCall(kind, slot.hostId, detail);
  return true;
}

// Looks through the whole list, not just its last entry: when one plugin's call leads into
// another, the thread is inside both. Calls on other threads do not count.
bool DevHost::Impl::InsidePlugin(const PluginSlot& slot) {
  for (const PluginSlot* inside : tInsidePlugins) {
    if (inside == &slot) return true;
  }
  return false;
}

void DevHost::Impl::Publish(DevEvent event) {
  // The copy is made before event is moved into the log, and the code below reads the name from
  // it. All deliveries share this one unchanging event.
  auto shared = std::make_shared<const DevEvent>(event);
  const std::string label = "event " + event.name;
  std::lock_guard lock(mutex);
  events.push_back(std::move(event));
  // Queued under the host's mutex, so deliveries keep the order of the event log.
  for (const PluginSubscription& subscription : pluginSubscriptions) {
    if (subscription.eventName != shared->name) continue;
    // The work carries the subscription's id and looks it up again when it runs, so an unsubscribe
    // in the meantime cancels the delivery.
    scheduler->Post(0.0, subscription.owner->hostId, label,
                    [this, id = subscription.id, shared] { DeliverToPlugin(id, shared); });
  }
  for (const HostSubscription& subscription : hostSubscriptions) {
    if (subscription.eventName != shared->name) continue;
    scheduler->Post(0.0, 0, label, [this, id = subscription.id, shared] {
      std::shared_ptr<const DevEventHandler> handler;
      {
        // The handler is taken under the lock but called outside it. The shared pointer keeps it
        // alive even if it unsubscribes itself while running.
        std::lock_guard lock(mutex);
        for (const HostSubscription& current : hostSubscriptions) {
          if (current.id == id) handler = current.handler;
        }
      }
      if (handler != nullptr) (*handler)(*shared);
    });
  }
}

void DevHost::Impl::DeliverToPlugin(uint64_t subscription,
                                    const std::shared_ptr<const DevEvent>& event) {
  PluginSlot* slot = nullptr;
  HostEventCallback callback = nullptr;
  void* context = nullptr;
  {
    std::lock_guard lock(mutex);
    for (const PluginSubscription& current : pluginSubscriptions) {
      if (current.id != subscription) continue;
      slot = current.owner;
      callback = current.callback;
      context = current.context;
    }
  }
  if (slot == nullptr) return;  // unsubscribed since the event was sent
  if (!EnterPlugin(*slot, DevCallKind::kEventDelivery, event->name)) return;
  HostEventRecord record;
  memset(&record, 0, sizeof record);
  // The name points into the shared event and the payload is made for this call and freed right
  // after it. The record is therefore good only during the callback.
  record.name = event->name.c_str();
  record.payload = MakeHostValue(event->payload);
  record.flags = event->flags;
  record.context = context;
  callback(&record);
  FreeHostMadeValue(&record.payload);
  LeavePlugin(*slot);
}

void DevHost::Impl::FireTimer(PluginSlot& slot, const std::string& name, HostTimerCallback callback,
                              void* context) {
  if (!EnterPlugin(slot, DevCallKind::kTimer, name)) return;
  callback(context);
  LeavePlugin(slot);
}

DevHost::DevHost(DevHostOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  Impl* impl = impl_.get();
  // The callbacks hold a bare pointer to Impl, so the destructor has to unregister them before
  // Impl goes away.
  RegisterLedgerOwner(
      impl, [impl](const std::string& fault) { impl->RecordFault(0, fault); },
      [impl](uint32_t hostId, DevCallKind kind, std::string detail) {
        impl->RecordCall(kind, hostId, std::move(detail));
      });
}

DevHost::~DevHost() {
  // Works on a copy of the list, so that the mutex is not held while plugins shut down.
  std::vector<std::shared_ptr<PluginSlot>> plugins;
  {
    std::lock_guard lock(impl_->mutex);
    plugins = impl_->plugins;
  }
  for (const std::shared_ptr<PluginSlot>& slot : plugins) {
    DevPluginState state;
    {
      std::lock_guard lock(impl_->mutex);
      state = slot->state;
    }
    // A plugin that is already shut down, or on its way there, is not shut down a second time.
    if (state == DevPluginState::kLoaded || state == DevPluginState::kRunning ||
        state == DevPluginState::kInitFailed) {
      DevPlugin(slot, "").Shutdown();
    }
  }
  impl_->scheduler->Stop();  // joins the workers; work still pending goes unrun
  // Cleared only after the workers are joined, so no queued work can be running in a simulated
  // plugin as it is destroyed.
  impl_->simulated.clear();
  UnregisterLedgerOwner(impl_.get());
  for (const std::shared_ptr<PluginSlot>& slot : plugins) {
    // DevPlugin handles share the slot and can outlive the host, so the pointer back to it is
    // cleared. The library is closed last because shutdown and the workers may have run its code.
    slot->host = nullptr;
    if (slot->library != nullptr) dlclose(slot->library);
    slot->library = nullptr;
  }
}

DevPlugin DevHost::LoadLibrary(const std::string& path, const std::string& entryName) {
  // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps one
  // plugin's symbols from being used to resolve another's.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    return DevPlugin(nullptr, "cannot load " + path + ": " + (reason != nullptr ? reason : "?"));
  }
  void* symbol = dlsym(library, entryName.c_str());
  if (symbol == nullptr) {
    dlclose(library);
    return DevPlugin(nullptr, path + " has no entry function " + entryName);
  }
  // From here Load owns the library: it closes it when registration fails, and otherwise leaves it
  // to the slot and the host's destructor.
  return Load(reinterpret_cast<DevPluginEntry>(symbol), library, path);
}

DevPlugin DevHost::LoadEntry(DevPluginEntry entry) {
  if (entry == nullptr) return DevPlugin(nullptr, "no entry function");
  return Load(entry, nullptr, "entry function");
}

DevPlugin DevHost::Load(DevPluginEntry entry, void* library, std::string origin) {
  auto slot = std::make_shared<PluginSlot>();
  slot->host = impl_.get();
  slot->origin = std::move(origin);
  slot->library = library;
  {
    std::lock_guard lock(impl_->mutex);
    // The id is used up even when the plugin then fails to register, so ids can have gaps: if the
    // plugin with id 2 fails, the next one gets 3.
    slot->hostId = impl_->nextHostId++;
  }
  HostPluginRecord record;
  // Zeroing the record is what makes a null callbacks pointer afterwards mean that the plugin did
  // not register.
  memset(&record, 0, sizeof record);
  record.apiMajor = impl_->options.apiVersion.major;
  record.apiMinor = impl_->options.apiVersion.minor;
  record.apiPatch = impl_->options.apiVersion.patch;
  impl_->RecordCall(DevCallKind::kEntry, slot->hostId, slot->origin);
  entry(&record);
  if (record.callbacks == nullptr) {
    if (library != nullptr) dlclose(library);
    return DevPlugin(nullptr, slot->origin + ": the plugin did not register (its record is empty)");
  }
  slot->record = record;
  slot->callbacks = *record.callbacks;
  slot->shortName = record.shortName != nullptr ? record.shortName : "";
  slot->block.table = MakeHostFunctionTable();
  // Points into the slot itself, so the slot must stay at its address; it lives behind a shared
  // pointer and is not copied.
  slot->block.api.table = &slot->block.table;
  slot->block.api.hostId = slot->hostId;
  slot->block.slot = slot.get();
  {
    std::lock_guard lock(impl_->mutex);
    // The host keeps its own reference, so dropping the returned DevPlugin does not destroy the
    // slot.
    impl_->plugins.push_back(slot);
  }
  return DevPlugin(slot, "");
}

void DevHost::RegisterRequestHandler(uint32_t method, const std::string& pattern,
                                     DevRequestHandler handler) {
  impl_->router.Add(method, pattern, std::move(handler));
}

bool DevHost::RemoveRequestHandler(uint32_t method, const std::string& pattern) {
  return impl_->router.Remove(method, pattern);
}

uint64_t DevHost::Subscribe(const std::string& eventName, DevEventHandler handler) {
  // Held by a shared pointer so that a delivery can keep the handler while Unsubscribe removes the
  // entry.
  auto shared = std::make_shared<const DevEventHandler>(std::move(handler));
  std::lock_guard lock(impl_->mutex);
  const uint64_t id = impl_->nextSubscriptionId++;
  impl_->hostSubscriptions.push_back(HostSubscription{id, eventName, std::move(shared)});
  return id;
}

// False for an id that is unknown or already removed. Deliveries still queued find no handler and
// do nothing, but one that already holds its handler still runs it.
bool DevHost::Unsubscribe(uint64_t subscription) {
  std::shared_ptr<const DevEventHandler> released;  // destroyed outside the lock
  std::lock_guard lock(impl_->mutex);
  auto& subscriptions = impl_->hostSubscriptions;
  for (auto it = subscriptions.begin(); it != subscriptions.end(); ++it) {
    if (it->id != subscription) continue;
    released = std::move(it->handler);
    subscriptions.erase(it);
    return true;
  }
  return false;
}

void DevHost::SendEvent(DevEvent event) {
  impl_->Publish(std::move(event));
}

uint64_t DevHost::Post(double delaySeconds, std::string label, std::function<void()> work) {
  return impl_->scheduler->Post(delaySeconds, 0, std::move(label), std::move(work));
}

DevSimulatedPlugin& DevHost::AddSimulatedPlugin(std::unique_ptr<DevSimulatedPlugin> plugin) {
  DevSimulatedPlugin& added = *plugin;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->simulated.push_back(std::move(plugin));
  }
  // Attached after the lock is released, so the plugin can call Subscribe and other functions that
  // take the same mutex.
  added.Attach(*this);
  return added;
}

double DevHost::Now() const {
  return impl_->scheduler->Now();
}

size_t DevHost::RunUntilIdle() {
  return impl_->scheduler->RunUntilIdle();
}

size_t DevHost::AdvanceClock(double seconds) {
  return impl_->scheduler->AdvanceClock(seconds);
}

std::vector<DevPendingWork> DevHost::PendingWork() const {
  return impl_->scheduler->Pending();
}

// Returns a copy made under the lock, as the other record getters do, so the caller's list does
// not change while work goes on.
std::vector<DevCall> DevHost::calls() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->calls;
}

std::vector<DevEvent> DevHost::events() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->events;
}

std::vector<DevLogLine> DevHost::logs() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->logs;
}

std::vector<DevServedRequest> DevHost::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// Lists the plugins' subscriptions only; those made through Subscribe are left out.
std::vector<DevSubscription> DevHost::subscriptions() const {
  std::vector<DevSubscription> current;
  std::lock_guard lock(impl_->mutex);
  for (const PluginSubscription& subscription : impl_->pluginSubscriptions) {
    current.push_back(DevSubscription{subscription.eventName, subscription.hostId,
                                      subscription.flags, subscription.context});
  }
  return current;
}

std::vector<std::string> DevHost::faults() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->faults;
}

// Faults are kept, so clearing the logs between steps cannot hide one. Subscriptions stay as well.
void DevHost::ClearRecords() {
  std::lock_guard lock(impl_->mutex);
  impl_->calls.clear();
  impl_->events.clear();
  impl_->logs.clear();
  impl_->requests.clear();
}

const DevHostOptions& DevHost::options() const {
  // A reference into the host, valid only as long as the host lives.
  return impl_->options;
}

}  // namespace vek
