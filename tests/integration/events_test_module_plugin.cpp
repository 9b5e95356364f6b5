// The events test plugin: a module that runs the framework's timers, outbound requests,
// resource events and observers on command, linked like the real plugin.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "binding/binding_property.h"
#include "binding/type_declaration.h"
#include "format_log/allocator_hooks.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/host_boundary.h"
#include "plugin_runtime/host_value_conversion.h"
#include "plugin_runtime/local_api/api_registry.h"
#include "plugin_runtime/module_entry_lock.h"
#include "plugin_runtime/module_timers.h"
#include "plugin_runtime/outbound_request.h"
#include "plugin_runtime/plugin_registration.h"
#include "plugin_runtime/resource_events.h"
#include "plugin_runtime/telemetry_sender.h"
#include "tests/integration/allocation_failure_export.h"
#include "tests/integration/events_test_module.h"
#include "tests/integration/module_command_channel.h"

namespace vek::events_test_module {

// RegisterApi describes these members to the binding registry under the names "id" and "name"; a
// member added here has to be declared there as well to be filled from a payload.
struct TestSession {
  uint32_t id = 0;
  std::string name;
};

}  // namespace vek::events_test_module

namespace vek {
// Gives the record a type id of its own. The specialisation must stand in namespace vek and come
// before the first use that would instantiate the general template for this type, so it precedes
// the module class.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<events_test_module::TestSession> = 0x7E570001;
}  // namespace vek

namespace vek::events_test_module {
namespace {

// There is no default case, so a compiler can warn when an enumerator is added; a value outside
// the three named ones ends at "?".
const char* EventTypeName(PluginResourceEventType type) {
  switch (type) {
    case PluginResourceEventType::Create:
      return "Create";
    case PluginResourceEventType::Update:
      return "Update";
    case PluginResourceEventType::Delete:
      return "Delete";
  }
  return "?";
}

// Any text other than "Create" and "Delete", the empty one included, counts as Update.
PluginResourceEventType EventTypeFrom(const std::string& name) {
  if (name == "Create") return PluginResourceEventType::Create;
  if (name == "Delete") return PluginResourceEventType::Delete;
  return PluginResourceEventType::Update;
}

// A steady-clock deadline delay seconds from now; a negative delay lies in the past.
uint64_t DeadlineIn(double delay) {
  const uint64_t now = SteadyClockNanoseconds();
  const double offset = delay * 1e9;
  // Converting a negative double to an unsigned integer is undefined, so the past is handled by
  // subtracting the magnitude. With a delay of -0.5 the offset is -5e8 and the result is now -
  // 500000000; a step back beyond the clock's zero gives 0.
  if (offset < 0) {
    const uint64_t back = static_cast<uint64_t>(-offset);
    return back < now ? now - back : 0;
  }
  return now + static_cast<uint64_t>(offset);
}

// The list is made a collection before anything is appended, so no texts gives an empty
// collection.
BindingProperty Texts(const std::vector<std::string>& texts) {
  BindingProperty list;
  list.MakeCollection();
  for (const std::string& text : texts) list.Append().SetString(text);
  return list;
}

// "ok" is written in both cases, while "message", "code" and "text" appear on failure alone.
// Message() may be null, which becomes an empty text. A result's value is left to the caller,
// since its type differs from shape to shape.
template <typename T>
void SetResult(BindingProperty& reply, const MaybeType<Failure, T>& result) {
  reply["ok"].SetBool(result.HasValue());
  if (result.IsFailure()) {
    const Failure& failure = result.GetFailure();
    const char* message = failure.Message();
    reply["message"].SetString(message != nullptr ? message : "");
    reply["code"].SetSigned(static_cast<int64_t>(failure.Code()));
    reply["text"].SetString(failure.ToString());
  }
}

// Reads [name, value] pairs starting at index first. For args ["evt", ["a", 1]] and first = 1 the
// result is the single pair a = 1; when first is at or past the end, the result is empty.
NamedHostParameters PairsFrom(const BindingProperty& args, uint32_t first) {
  NamedHostParameters parameters;
  for (uint32_t i = first; i < args.Size(); ++i) {
    parameters.emplace_back(args.Get(i).Get(0u).AsString(), args.Get(i).Get(1u));
  }
  return parameters;
}

class EventsTestModule : public AppModule {
 public:
  void RegisterApi() override {
    DeclareStructure<TestSession>(*GetBindingRegistry(), kTestSessionType)
        .Field("id", &TestSession::id)
        .Field("name", &TestSession::name);
  }

  // The module itself is the subscription's context; OnCommand casts it back to the same class, so
  // both casts must name EventsTestModule.
  bool OnInitialize() override {
    HostSubscribe(kCommandEvent, hostId, &OnCommand, static_cast<void*>(this), 0);
    return true;
  }

  // The command subscription is dropped before the base class stops, because its callback uses
  // this module.
  void Stop() override {
    HostUnsubscribe(kCommandEvent, hostId);
    AppModule::Stop();
  }

 private:
  static void OnCommand(const HostEventRecord* event) {
    auto* module = static_cast<EventsTestModule*>(event->context);
    ModuleEntryGuard entered(module->entryLock);
    // The module's own trampoline stops at the host boundary as the framework's do.
    RunAtHostBoundary(
        [&] {
          BindingProperty command;
          if (test_plugins::ReadCommandPayload(event, command)) module->Run(command);
        },
        [](const char* text) { LogHostBoundaryFailure("Command", text); });
  }

  void Send(const char* name, const BindingProperty& payload) {
    test_plugins::SendPropertyEvent(*this, name, payload);
  }

  // Carries out one command and then sends one reply that repeats "op". An unknown op therefore
  // gets a reply with nothing but "op" in it. Because the reply goes last, events the command
  // sends while it is being carried out precede it.
  void Run(const BindingProperty& command) {
    const std::string op = command.Get("op").AsString();
    BindingProperty reply;
    reply["op"].SetString(op);
    if (op == "startTimer") {
      StartTestTimer(command, reply);
    } else if (op == "timers") {
      BindingProperty ids;
      ids.MakeCollection();
      // TimerIds takes timerMutex itself, so the lock for nextTimerId is taken after it has
      // returned. Locking earlier would take the mutex twice on one thread.
      for (uint64_t id : TimerIds()) ids.Append().SetUnsigned(id);
      reply["ids"] = ids;
      std::lock_guard lock(timerMutex);
      reply["nextId"].SetUnsigned(nextTimerId);
    } else if (op == "yield") {
      Yield();
    } else if (op == "request") {
      Request(command, reply);
    } else if (op == "publish") {
      PluginResourceEvent event;
      event.uri = command.Get("uri").AsString();
      event.eventType = EventTypeFrom(command.Get("eventType").AsString());
      event.data = command.Get("data");
      // Sends the event directly so that the outcome can be reported; "publishDeleted" and
      // "sendResource" go through calls whose replies carry no result.
      SetResult(reply, SendEvent(kJsonApiEventName, event, 0));
    } else if (op == "publishDeleted") {
      PublishResourceDeleted(command.Get("uri").AsString());
    } else if (op == "sendResource") {
      const std::string uri = command.Get("uri").AsString();
      // The presence of "eventType" picks the overload, so that a test can also reach the one that
      // is given no type.
      if (command.HasField("eventType")) {
        SendResourceEvent(EventTypeFrom(command.Get("eventType").AsString()), uri,
                          command.Get("data"));
      } else {
        SendResourceEvent(uri, command.Get("data"));
      }
    } else if (op == "observe") {
      Observe(command);
    } else if (op == "subscribe") {
      Subscribe(command.Get("path").AsString());
    } else if (op == "unsubscribe") {
      Unsubscribe(command.Get("path").AsString());
    } else if (op == "state") {
      State(reply);
    }
    Send(kReplyEvent, reply);
  }

  std::vector<uint64_t> TimerIds() {
    std::vector<uint64_t> ids;
    std::lock_guard lock(timerMutex);
    for (const auto& [id, entry] : timers) ids.push_back(id);
    // Sorted so that the reply does not depend on the order in which the timer table is walked.
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Starts a timer whose callback reports its own firing, and fills the reply with the result and
  // id. It also serves the callback itself, so a "then" inside a "then" makes a longer chain.
  void StartTestTimer(const BindingProperty& command, BindingProperty& reply) {
    const std::string name = command.Get("name").AsString();
    const double delay = command.Get("delay").GetFloat(0.0);
    BindingProperty then = command.Get("then");
    uint64_t id;
    {
      std::lock_guard lock(timerMutex);
      // The callback needs its id before StartTimer is called, so the counter's next value is read
      // ahead. This relies on no other timer being started in between. The inner scope gives the
      // mutex back before StartTimer runs.
      id = nextTimerId;
    }
    const int32_t result = StartTimer(
        name,
        [this, name, id, then] {
          // The callback outlives the command, so name, id and then are captured by value. The
          // pending ids are gathered before any follow-up timer is started, which keeps the
          // follow-up out of the list.
          BindingProperty fired;
          fired["name"].SetString(name);
          fired["id"].SetUnsigned(id);
          BindingProperty pending;
          pending.MakeCollection();
          for (uint64_t pendingId : TimerIds()) pending.Append().SetUnsigned(pendingId);
          fired["pendingIds"] = pending;
          if (!then.IsEmpty()) {
            // The follow-up's reply is dropped, as no command is waiting for it; a test learns of
            // it from its own fired event.
            BindingProperty nested;
            StartTestTimer(then, nested);
          }
          Send(kTimerFiredEvent, fired);
        },
        DeadlineIn(delay));
    reply["result"].SetSigned(static_cast<int64_t>(result));
    reply["id"].SetUnsigned(id);
  }

  // Each shape stands for one way of calling the request templates, with argument types fixed at
  // compile time. That is why the shapes are spelled out as branches and not built from the args
  // list.
  void Request(const BindingProperty& command, BindingProperty& reply) {
    const std::string shape = command.Get("shape").AsString();
    const auto method = static_cast<HttpMethod>(command.Get("method").AsUInt64(0));
    const std::string url = command.Get("url").AsString();
    const BindingProperty& args = command.Get("args");
    // Both helpers hold args by reference and are used within this call. A number is cut to 32
    // bits, so that the u32 overloads are chosen.
    auto text = [&args](uint32_t i) { return args.Get(i).AsString(); };
    auto number = [&args](uint32_t i) { return static_cast<uint32_t>(args.Get(i).AsUInt64(0)); };
    if (shape == "none") {
      SetResult(reply, HttpRequest(method, url));
    } else if (shape == "u32") {
      SetResult(reply, HttpRequest(method, url, number(0)));
    } else if (shape == "string") {
      SetResult(reply, HttpRequest(method, url, text(0)));
    } else if (shape == "serviceMethod") {
      SetResult(reply,
                HttpRequest(method, url, text(0), text(1), text(2), text(3), number(4), text(5)));
    } else if (shape == "named") {
      SetResult(reply, HttpRequest(method, url, PairsFrom(args, 0)));
    } else if (shape == "typedString") {
      const MaybeType<Failure, std::string> result =
          HttpRequestTyped<std::string>(method, url, text(0), text(1), number(2), text(3));
      SetResult(reply, result);
      if (result.HasValue()) reply["value"].SetString(result.Value());
    } else if (shape == "typedProperty") {
      const MaybeType<Failure, BindingProperty> result =
          HttpRequestTyped<BindingProperty>(method, url);
      SetResult(reply, result);
      if (result.HasValue()) reply["value"] = result.Value();
    } else if (shape == "telemetry") {
      // The first argument is the event name, so the pairs start at index 1. get() waits for the
      // sending to finish, so the reply carries the final outcome.
      std::future<MaybeType<Failure, void>> sent = telemetry->Send(text(0), PairsFrom(args, 1));
      SetResult(reply, sent.get());
    } else if (shape == "withResponse") {
      HostResponse response;
      // The release pointer is tested further down, so the record starts zeroed and reads as null
      // if the request fills nothing in.
      memset(static_cast<void*>(&response), 0, sizeof response);
      SetResult(reply, HttpRequestWithResponse(&response, method, url));
      // The response is still filled: its value is read before the module releases it.
      HostValueResult conversion;
      memset(static_cast<void*>(&conversion), 0, sizeof conversion);
      HostValue value;
      // Copies the leading bytes of the response, which depends on the value being laid out at its
      // start. The copy is bitwise and shares any storage with the response, so the conversion has
      // to come before the release.
      memcpy(&value, &response, sizeof value);
      HostValueToProperty(&conversion, reply["value"], &value, "<result>");
      // The conversion says whether its error text is the caller's to free; it goes back through
      // the hooked allocator.
      if (conversion.ownsError != 0) HookedFree(conversion.error);
      const HostResponseRelease release = response.release;
      if (release != nullptr) release(&response);
    }
  }

  void Observe(const BindingProperty& command) {
    const std::string path = command.Get("path").AsString();
    const std::string observer = command.Get("observer").AsString();
    // Stored in the observer's handler and run after this command has ended, hence the copied
    // observer name. Both the typed and the untyped branch report through it, so their events have
    // the same form.
    auto report = [this, observer](const std::string& uri, PluginResourceEventType type,
                                   const BindingProperty& value) {
      BindingProperty observed;
      observed["observer"].SetString(observer);
      observed["uri"].SetString(uri);
      observed["eventType"].SetString(EventTypeName(type));
      observed["value"] = value;
      Send(kObservedEvent, observed);
    };
    if (command.Get("typed").AsBool()) {
      ObserveResource<TestSession>(path, [report](const TypedResourceEvent<TestSession>& event) {
        // The value is rebuilt from the decoded record, so the event shows what reached the
        // TestSession: "id" and "name", and no other field of the payload.
        BindingProperty value;
        value["id"].SetUnsigned(event.value.id);
        value["name"].SetString(event.value.name);
        report(event.uri, event.eventType, value);
      });
    } else {
      ObserveResource<BindingProperty>(path,
                                       [report](const TypedResourceEvent<BindingProperty>& event) {
                                         report(event.uri, event.eventType, event.value);
                                       });
    }
  }

  void State(BindingProperty& reply) {
    // The reference points into the reply and is used up before further keys are added to it.
    BindingProperty& counts = reply["counts"];
    counts.MakeStructure();
    for (const auto& [name, count] : subscriptionCounts) counts[name].SetUnsigned(count);
    // Generic because the three tables hold different handler types; just their keys matter,
    // sorted for a steady order.
    auto sortedKeys = [](const auto& table) {
      std::vector<std::string> keys;
      for (const auto& [key, value] : table) keys.push_back(key);
      std::sort(keys.begin(), keys.end());
      return keys;
    };
    reply["handlers"] = Texts(sortedKeys(hostEventHandlers));
    reply["exact"] = Texts(sortedKeys(resourceHandlers));
    reply["patterns"] = Texts(sortedKeys(wildcardResourceHandlers));
  }
};

}  // namespace
}  // namespace vek::events_test_module

extern "C" __attribute__((visibility("default"))) void load_vek_events_test_module(
    vek::HostPluginRecord* record) {
  vek::CreateAndRegisterPlugin<vek::events_test_module::EventsTestModule>(
      record, vek::events_test_module::kShortName);
}
