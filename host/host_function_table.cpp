// The ten entries of the host function table. Each finds its plugin's slot from the table
// pointer, records the call and serves it; all of them refuse calls after the plugin's
// shutdown, and none holds a host lock while a handler or the plugin runs.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/dev_host_impl.h"
#include "host/host_request_copy.h"
#include "host/host_value_copy.h"
#include "host/response_ledger.h"

namespace vek {

namespace {

constexpr char kNoHandlerPrefix[] = "No handler for ";

// Gets from the table pointer to the plugin's own slot. The cast holds only while the table sits
// at the very start of a TableBlock, so a plugin must pass back the pointer it was given and not a
// copy of the table.
PluginSlot& SlotOf(HostFunctionTable* table) {
  return *reinterpret_cast<TableBlock*>(table)->slot;
}

std::string TextOr(const char* text, const char* fallback) {
  return text != nullptr ? std::string(text) : std::string(fallback);
}

// The return value is 0 on every path; the outcome travels in the response record.
uint32_t Request(HostFunctionTable* table, HostResponse* out, const HostRequest* in) {
  PluginSlot& slot = SlotOf(table);
  DevHost::Impl& host = *slot.host;
  std::string fault;
  DevRequest request;
  // The request is copied before the call is accepted because the call record needs its
  // description. With a null record the description is that of an empty request.
  if (in != nullptr) request = CopyFromHostRequest(*in, &fault);
  if (!host.AcceptHostCall(slot, DevCallKind::kRequest, request.Describe())) return 0;
  if (out == nullptr || in == nullptr) {
    host.RecordFault(slot.hostId, "request without a response or request record");
    return 0;
  }
  // A copying fault or a foreign caller id is recorded but does not stop the request; it is still
  // routed and answered.
  if (!fault.empty()) host.RecordFault(slot.hostId, "request " + request.Describe() + ": " + fault);
  if (request.callerId != slot.hostId) {
    host.RecordFault(slot.hostId, "request " + request.Describe() + " carries caller id " +
                                      std::to_string(request.callerId));
  }
  DevResponse response;
  // The handler runs with host.mutex free, so it can call back into the host without blocking on a
  // lock held here.
  if (auto handler = host.router.Find(request.method, request.path)) {
    response = (*handler)(request);
  } else {
    response = DevResponse::Failed(404, kNoHandlerPrefix + request.Describe());
  }
  // This must come before the push below, which moves both the request and the response away. The
  // lock is taken only for that push.
  FillHostResponse(out, response, &host, slot.hostId, request.Describe());
  std::lock_guard lock(host.mutex);
  host.requests.push_back(DevServedRequest{slot.hostId, std::move(request), std::move(response)});
  return 0;
}

// The call is only recorded, with both numbers as its text; since the answer is 0 either way, the
// result of AcceptHostCall is not needed.
uint32_t SecondEntry(HostFunctionTable* table, uint32_t first, uint32_t second) {
  PluginSlot& slot = SlotOf(table);
  slot.host->AcceptHostCall(slot, DevCallKind::kSecondEntry,
                            std::to_string(first) + " " + std::to_string(second));
  return 0;
}

uint32_t SendEvent(HostFunctionTable* table, const HostEventRecord* event) {
  PluginSlot& slot = SlotOf(table);
  DevHost::Impl& host = *slot.host;
  // The name is read before the null checks so that even a call without an event or a name shows
  // up in the call record, with an empty text.
  const std::string name = event != nullptr ? TextOr(event->name, "") : "";
  if (!host.AcceptHostCall(slot, DevCallKind::kSendEvent, name)) return 0;
  if (event == nullptr || event->name == nullptr) {
    host.RecordFault(slot.hostId, "sendEvent without an event name");
    return 0;
  }
  std::string fault;
  // The event carries the slot's host id as its sender, so the plugin has no say in it. A payload
  // fault is recorded and the event is published all the same.
  DevEvent copy{name, CopyFromHostValue(event->payload, &fault), event->flags, slot.hostId};
  if (!fault.empty()) host.RecordFault(slot.hostId, "event " + name + ": " + fault);
  // Publishing happens without host.mutex held by this function; 1 tells the plugin that the event
  // was handed on.
  host.Publish(std::move(copy));
  return 1;
}

uint32_t Subscribe(HostFunctionTable* table, const char* eventName, uint32_t hostId,
                   HostEventCallback callback, void* context, uint32_t flags) {
  PluginSlot& slot = SlotOf(table);
  DevHost::Impl& host = *slot.host;
  const std::string name = TextOr(eventName, "");
  if (!host.AcceptHostCall(slot, DevCallKind::kSubscribe, name)) return 0;
  if (eventName == nullptr || callback == nullptr) {
    host.RecordFault(slot.hostId, "subscribe without an event name or callback");
    return 0;
  }
  // A foreign host id is recorded as a fault, yet the subscription is still made under the id that
  // was passed. Unsubscribe has to be given that same id to find it.
  if (hostId != slot.hostId) {
    host.RecordFault(slot.hostId,
                     "subscribe to " + name + " with host id " + std::to_string(hostId));
  }
  std::lock_guard lock(host.mutex);
  // Name and host id together form the key. Searching and adding under one lock keeps two threads
  // from both adding an entry for the same key.
  for (PluginSubscription& subscription : host.pluginSubscriptions) {
    if (subscription.eventName == name && subscription.hostId == hostId) {
      // Subscribing again replaces the callback; queued deliveries go to the new one.
      subscription.owner = &slot;
      // The entry keeps its id and its place in the list; only a new key uses up a subscription
      // id.
      subscription.callback = callback;
      subscription.context = context;
      subscription.flags = flags;
      return 1;
    }
  }
  host.pluginSubscriptions.push_back(
      PluginSubscription{host.nextSubscriptionId++, name, hostId, &slot, callback, context, flags});
  return 1;
}

uint32_t Unsubscribe(HostFunctionTable* table, const char* eventName, uint32_t hostId) {
  PluginSlot& slot = SlotOf(table);
  DevHost::Impl& host = *slot.host;
  const std::string name = TextOr(eventName, "");
  if (!host.AcceptHostCall(slot, DevCallKind::kUnsubscribe, name)) return 0;
  std::lock_guard lock(host.mutex);
  auto& subscriptions = host.pluginSubscriptions;
  for (auto it = subscriptions.begin(); it != subscriptions.end(); ++it) {
    // Subscribe keeps at most one entry per name and host id, so the search can end at the first
    // match. Returning at once also avoids using the iterator that erase has made invalid.
    if (it->eventName == name && it->hostId == hostId) {
      subscriptions.erase(it);
      return 1;
    }
  }
  return 0;
}

uint32_t StartTimer(HostFunctionTable* table, const char* name, HostTimerCallback callback,
                    void* context, double seconds, uint32_t flags) {
  PluginSlot& slot = SlotOf(table);
  DevHost::Impl& host = *slot.host;
  std::string timerName = TextOr(name, "");
  char delay[32];
  // The delay is formatted as given, with a leading blank, so a timer "poll" with 0.25 seconds is
  // recorded as "poll 0.25". A %g text of a double fits well within the buffer.
  snprintf(delay, sizeof delay, " %g", seconds);
  if (!host.AcceptHostCall(slot, DevCallKind::kStartTimer, timerName + delay)) return 0;
  if (callback == nullptr) {
    host.RecordFault(slot.hostId, "startTimer " + timerName + " without a callback");
    return 0;
  }
  // NaN needs its own test because comparing it with 0 is false. The fault quotes the text
  // formatted earlier, so a delay of -1.5 is reported as such and then runs as 0.
  if (std::isnan(seconds) || seconds < 0.0) {
    host.RecordFault(slot.hostId, "startTimer " + timerName + " with delay" + delay);
    seconds = 0.0;
  }
  PluginSlot* owner = &slot;
  // The task may run long after this call, so it owns a copy of the name instead of the plugin's
  // pointer. The host, the slot and whatever context points to are not copied and must still exist
  // when it fires.
  const uint64_t id = host.scheduler->Post(seconds, slot.hostId, "timer " + timerName,
                                           [&host, owner, timerName, callback, context] {
                                             host.FireTimer(*owner, timerName, callback, context);
                                           });
  return static_cast<uint32_t>(id);
}

void Yield(HostFunctionTable* table) {
  PluginSlot& slot = SlotOf(table);
  if (!slot.host->AcceptHostCall(slot, DevCallKind::kYield, "")) return;
  // The turn runs while the plugin is still inside its yield call, so no lock may be held here.
  slot.host->scheduler->RunTurn();
}

void BeginWait(HostFunctionTable* table, const char* description, uint32_t reserved) {
  PluginSlot& slot = SlotOf(table);
  DevHost::Impl& host = *slot.host;
  if (!host.AcceptHostCall(slot, DevCallKind::kBeginWait, TextOr(description, ""))) return;
  std::lock_guard lock(host.mutex);
  // Waits are counted per plugin, not paired by description, so they may nest: two beginWait calls
  // need two endWait calls.
  ++slot.openWaits;
}

void EndWait(HostFunctionTable* table) {
  PluginSlot& slot = SlotOf(table);
  DevHost::Impl& host = *slot.host;
  if (!host.AcceptHostCall(slot, DevCallKind::kEndWait, "")) return;
  // The finding is carried out of the locked block so that the fault is recorded with host.mutex
  // free, as it is everywhere else in these entries.
  bool open;
  {
    std::lock_guard lock(host.mutex);
    open = slot.openWaits != 0;
    // The test keeps the counter from dropping below zero on a surplus endWait.
    if (open) --slot.openWaits;
  }
  if (!open) host.RecordFault(slot.hostId, "endWait without beginWait");
}

void Log(HostFunctionTable* table, uint32_t level, const char* message) {
  PluginSlot& slot = SlotOf(table);
  DevHost::Impl& host = *slot.host;
  std::string text = TextOr(message, "");
  // The call record joins level name and text with "| ", while the log line stored below keeps the
  // two apart.
  if (!host.AcceptHostCall(slot, DevCallKind::kLog, DevLogLevelName(level) + "| " + text)) return;
  // A null message is a fault but still leaves an empty log line.
  if (message == nullptr) host.RecordFault(slot.hostId, "log line without a message");
  std::lock_guard lock(host.mutex);
  host.logs.push_back(DevLogLine{slot.hostId, level, std::move(text)});
}

}  // namespace

// Entries are assigned by name, so the order of the fields in the record does not matter here. The
// result works only once it is stored in a TableBlock whose slot is set, since SlotOf relies on
// both.
HostFunctionTable MakeHostFunctionTable() {
  HostFunctionTable table;
  table.request = &Request;
  table.secondEntry = &SecondEntry;
  table.sendEvent = &SendEvent;
  table.subscribe = &Subscribe;
  table.unsubscribe = &Unsubscribe;
  table.startTimer = &StartTimer;
  table.yield = &Yield;
  table.beginWait = &BeginWait;
  table.endWait = &EndWait;
  table.log = &Log;
  return table;
}

}  // namespace vek
