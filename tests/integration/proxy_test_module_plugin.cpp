// The service-proxy test plugin: a module that makes service-proxy requests in every shape and
// registers pushed-message handlers on command, linked like the real plugin.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "binding/binding_property.h"
#include "binding/type_declaration.h"
#include "plugin_runtime/app_module.h"
#include "plugin_runtime/local_api/api_registry.h"
#include "plugin_runtime/module_entry_lock.h"
#include "plugin_runtime/plugin_registration.h"
#include "plugin_runtime/pushed_service_messages.h"
#include "plugin_runtime/service_proxy_requests.h"
#include "tests/integration/allocation_failure_export.h"
#include "tests/integration/module_command_channel.h"
#include "tests/integration/proxy_test_module.h"

namespace vek::proxy_test_module {

// What a "typed" request sends: WithPayload fills it from the "name" and "count" of the command's
// payload.
struct TestPayload {
  std::string name;
  uint32_t count = 0;
};
struct TestGame {
  uint32_t gameId = 0;
  std::string phase;
};
struct TestRemoved {
  std::string reason;
};
// Never declared: its payloads cannot be written.
struct UndeclaredPayload {
  uint32_t value = 0;
};

}  // namespace vek::proxy_test_module

namespace vek {
// Each type of this plugin that is used as a payload or result has an id of its own; two types
// must not share one.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<proxy_test_module::TestPayload> = 0x7E570101;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<proxy_test_module::TestGame> = 0x7E570102;
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<proxy_test_module::TestRemoved> = 0x7E570103;
// This type has an id like the others but RegisterApi leaves it out, so a request can carry the
// type while the registry does not know it.
template <>
inline constexpr uint32_t kStaticTypeIdOutsideTable<proxy_test_module::UndeclaredPayload> =
    0x7E570104;
}  // namespace vek

namespace vek::proxy_test_module {
namespace {

// Sorts its own copy, so that a test can compare keys without depending on the order of the table.
// MakeCollection comes before the loop so that no texts give an empty collection, not an empty
// value.
BindingProperty Texts(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  BindingProperty list;
  list.MakeCollection();
  for (const std::string& text : texts) list.Append().SetString(text);
  return list;
}

// Copies the keys and takes no lock itself; the caller must hold the one that guards the table, as
// State does.
template <typename Table>
std::vector<std::string> KeysOf(const Table& table) {
  std::vector<std::string> keys;
  for (const auto& entry : table) keys.push_back(entry.first);
  return keys;
}

// Each command event passes through OnCommand to Run, which picks the method for its "op" and
// sends one reply at the end. Results that come later leave as events of their own, matched to
// their command by the tag.
class ProxyTestModule : public AppModule {
 public:
  // The field names given here are the keys under which tests read and write the members, so they
  // must agree with the shapes described in the header.
  void RegisterApi() override {
    ApiRegistry& registry = *GetBindingRegistry();
    DeclareStructure<TestPayload>(registry, kTestPayloadType)
        .Field("name", &TestPayload::name)
        .Field("count", &TestPayload::count);
    DeclareStructure<TestGame>(registry, kTestGameType)
        .Field("gameId", &TestGame::gameId)
        .Field("phase", &TestGame::phase);
    DeclareStructure<TestRemoved>(registry, kTestRemovedType).Field("reason", &TestRemoved::reason);
  }

  bool OnInitialize() override {
    // The module passes itself as the context; OnCommand is static and finds the instance through
    // it.
    HostSubscribe(kCommandEvent, hostId, &OnCommand, static_cast<void*>(this), 0);
    return true;
  }

  // Unsubscribes first, so that no new command is asked for while the framework stops. The "stop"
  // command skips this override and calls the base directly.
  void Stop() override {
    HostUnsubscribe(kCommandEvent, hostId);
    AppModule::Stop();
  }

 private:
  // Run fills one for each command whatever its op, so a field that the op does not use is simply
  // ignored.
  struct Request {
    std::string service, method, callbackName, errorCallbackName, result, payloadType, tag;
    BindingProperty payload;
  };

  // Results kept by "async", each as a function that awaits its future and reports.
  std::map<std::string, std::function<void(BindingProperty&)>> kept_;

  static void OnCommand(const HostEventRecord* event) {
    auto* module = static_cast<ProxyTestModule*>(event->context);
    // Held until the command has run to its end, so that reading the payload and every op happen
    // inside the module's entry lock.
    ModuleEntryGuard entered(module->entryLock);
    BindingProperty command;
    // A payload that cannot be read is dropped without a reply.
    if (test_plugins::ReadCommandPayload(event, command)) module->Run(command);
  }

  void Send(const char* name, const BindingProperty& payload) {
    test_plugins::SendPropertyEvent(*this, name, payload);
  }

  static Request RequestFrom(const BindingProperty& command) {
    Request request;
    request.service = command.Get("service").AsString();
    request.method = command.Get("method").AsString();
    request.callbackName = command.Get("callbackName").AsString();
    request.errorCallbackName = command.Get("errorCallbackName").AsString();
    request.result = command.Get("result").AsString();
    request.payloadType = command.Get("payloadType").AsString();
    request.tag = command.Get("tag").AsString();
    request.payload = command.Get("payload");
    return request;
  }

  // The ValueOf overloads let SetResult treat every result type alike. This one and the raw one
  // are not templates, so they win over the template below for their own types.
  BindingProperty ValueOf(const BindingProperty& value) { return value; }
  BindingProperty ValueOf(const ServiceProxyRawResponse& raw) {
    BindingProperty value;
    value["methodName"].SetString(raw.methodName);
    value["payload"] = raw.payload;
    value["status"].SetString(raw.status);
    return value;
  }
  template <typename T>
  BindingProperty ValueOf(const T& declared) {
    BindingProperty value;
    // Writes the fields by the type's declaration in the registry, which is why the result types
    // are declared in RegisterApi.
    ToBindingProperty(bindingRegistry, value, declared);
    return value;
  }

  template <typename R>
  void SetResult(BindingProperty& out, const MaybeType<Failure, R>& result) {
    // "ok" is always set; after it come either "value" or "message" and "code", never both.
    out["ok"].SetBool(result.HasValue());
    if (result.HasValue()) {
      out["value"] = ValueOf(result.Value());
    } else {
      // A failure may have no message; it is then reported as an empty text.
      const char* message = result.GetFailure().Message();
      out["message"].SetString(message != nullptr ? message : "");
      out["code"].SetSigned(result.GetFailure().Code());
    }
  }

  // Calls run with the request's payload in its type and the result type R.
  template <typename R, typename Run>
  void WithPayload(const Request& request, Run run) {
    // Turns the text in the command into a C++ type. The run argument is a generic lambda,
    // compiled for each of the three payload types, and just one of them is called.
    if (request.payloadType == "typed") {
      TestPayload payload;
      payload.name = request.payload.Get("name").AsString();
      // A missing count becomes 0, and the cast keeps the low 32 bits: 4294967297 would be sent as
      // 1.
      payload.count = static_cast<uint32_t>(request.payload.Get("count").AsUInt64(0));
      run(payload);
    } else if (request.payloadType == "undeclared") {
      run(UndeclaredPayload{});
    } else {
      // The default, taken for "property", for no payloadType and for any other text: the payload
      // goes out as it came.
      run(request.payload);
    }
  }

  template <typename Run>
  void WithResultType(const Request& request, Run run) {
    // The null pointers only carry a type: the lambdas take R from the pointer's type and never
    // read through it.
    if (request.result == "raw") {
      run(static_cast<ServiceProxyRawResponse*>(nullptr));
    } else if (request.result == "game") {
      run(static_cast<TestGame*>(nullptr));
    } else if (request.result == "removed") {
      run(static_cast<TestRemoved*>(nullptr));
    } else {
      run(static_cast<BindingProperty*>(nullptr));
    }
  }

  void Sync(const Request& request, BindingProperty& reply) {
    WithResultType(request, [&](auto* typeTag) {
      using R = std::remove_pointer_t<decltype(typeTag)>;
      WithPayload<R>(request, [&](const auto& payload) {
        // The short shape has no callback names at all, so an "errorCallbackName" given without a
        // "callbackName" is not used.
        if (request.callbackName.empty()) {
          SetResult(reply, SyncServiceProxyRequest<R>(request.service, request.method, payload));
        } else {
          SetResult(reply,
                    SyncServiceProxyRequest<R>(request.service, request.method, payload,
                                               request.callbackName, request.errorCallbackName));
        }
      });
    });
  }

  void Async(const Request& request, BindingProperty& reply) {
    WithResultType(request, [&](auto* typeTag) {
      using R = std::remove_pointer_t<decltype(typeTag)>;
      WithPayload<R>(request, [&](const auto& payload) {
        // Shared because std::function needs a target that can be copied, and a std::future can
        // only be moved.
        auto future = std::make_shared<std::future<MaybeType<Failure, R>>>(
            AsyncServiceProxyRequest<R>(request.service, request.method, payload,
                                        request.callbackName, request.errorCallbackName));
        // A wait of zero seconds only asks for the state, so the command replies without blocking
        // on the result.
        reply["ready"].SetBool(future->wait_for(std::chrono::seconds(0)) ==
                               std::future_status::ready);
        // The lambda hides R, so futures of different result types fit in one map. A second
        // "async" with the same tag replaces the kept future.
        kept_[request.tag] = [this, future](BindingProperty& out) {
          SetResult(out, Await(*future));
        };
      });
    });
  }

  void AwaitKept(const std::string& tag, BindingProperty& reply) {
    auto kept = kept_.find(tag);
    // For an unknown tag the reply holds no result, just the op and the tag that Run put there.
    if (kept == kept_.end()) return;
    // Taken out of the map before the wait starts, so that the running function does not depend on
    // its entry and each kept future is awaited once.
    std::function<void(BindingProperty&)> await = std::move(kept->second);
    kept_.erase(kept);
    await(reply);
  }

  void Callback(const Request& request) {
    WithResultType(request, [&](auto* typeTag) {
      using R = std::remove_pointer_t<decltype(typeTag)>;
      WithPayload<R>(request, [&](const auto& payload) {
        std::function<void(MaybeType<Failure, R>)> report =
            [this, tag = request.tag](MaybeType<Failure, R> result) {
              BindingProperty event;
              event["tag"].SetString(tag);
              SetResult(event, result);
              Send(kCallbackEvent, event);
            };
        if (request.callbackName.empty()) {
          ServiceProxyRequestWithCallback<R>(request.service, request.method, payload, report);
        } else {
          ServiceProxyRequestWithCallback<R>(request.service, request.method, payload,
                                             request.callbackName, request.errorCallbackName,
                                             report);
        }
      });
    });
  }

  void Raw(const Request& request, BindingProperty& reply) {
    // The command's "result" plays no part here, since the callback receives the reply's six
    // fields as they are.
    WithPayload<BindingProperty>(request, [&](const auto& payload) {
      // Runs inside the matching: it only records the reply, the event goes out from a timer.
      reply["error"].SetString(ServiceProxyRequest(
          request.service, request.method, payload, request.callbackName, request.errorCallbackName,
          [this, tag = request.tag](const PluginServiceProxyResponse& received) {
            // Every field is copied into an event that the timer's lambda owns, so nothing refers
            // to the received reply once this callback has returned.
            BindingProperty event;
            event["tag"].SetString(tag);
            BindingProperty& fields = event["reply"];
            fields["uuid"].SetString(received.uuid);
            fields["serviceName"].SetString(received.serviceName);
            fields["methodName"].SetString(received.methodName);
            fields["payload"].SetString(received.payload);
            fields["status"].SetString(received.status);
            fields["error"].SetString(received.error);
            StartTimer(
                "raw-report", [this, event] { Send(kCallbackEvent, event); }, 0);
          }));
    });
  }

  void Push(const BindingProperty& command) {
    const std::string service = command.Get("service").AsString();
    const std::string method = command.Get("method").AsString();
    // For service "svc" and method "m" the key is "svc.m"; tests recognise the pushed message by
    // it.
    const std::string key = service + "." + method;
    auto report = [this, key](const BindingProperty& value) {
      BindingProperty event;
      event["key"].SetString(key);
      event["value"] = value;
      Send(kPushedEvent, event);
    };
    if (command.Get("type").AsString() == "game") {
      AddAsyncServiceProxyHandler<TestGame>(
          service, method, [this, report](const TestGame& game) { report(ValueOf(game)); });
    } else {
      AddAsyncServiceProxyHandler<BindingProperty>(service, method, report);
    }
  }

  void State(BindingProperty& reply) {
    // One lock spans all three tables, so the reply shows them at the same moment.
    std::lock_guard<std::mutex> hold(serviceProxyMutex);
    reply["pending"] = Texts(KeysOf(pendingServiceProxyRequests));
    reply["arrived"] = Texts(KeysOf(arrivedServiceProxyResponses));
    reply["pushHandlers"] = Texts(KeysOf(asyncServiceProxyHandlers));
  }

  void Run(const BindingProperty& command) {
    const std::string op = command.Get("op").AsString();
    BindingProperty reply;
    reply["op"].SetString(op);
    // The tag is echoed only when the command had one.
    if (command.HasField("tag")) reply["tag"] = command.Get("tag");
    const Request request = RequestFrom(command);
    if (op == "sync") {
      Sync(request, reply);
    } else if (op == "async") {
      Async(request, reply);
    } else if (op == "await") {
      AwaitKept(request.tag, reply);
    } else if (op == "callback") {
      Callback(request);
    } else if (op == "request") {
      Raw(request, reply);
    } else if (op == "push") {
      // Push gets the command itself because it reads "type", which Request does not hold.
      Push(command);
    } else if (op == "stop") {
      AppModule::Stop();  // the command event stays subscribed
    } else if (op == "finalize") {
      finalizing = true;
    } else if (op == "state") {
      State(reply);
    }
    // Sent for every op, also after "stop"; an unknown op gets a reply with its name and tag
    // alone. For "sync" and "await" it goes out only after the result is in.
    Send(kReplyEvent, reply);
  }
};

}  // namespace
}  // namespace vek::proxy_test_module

extern "C" __attribute__((visibility("default"))) void load_vek_proxy_test_module(
    vek::HostPluginRecord* record) {
  vek::CreateAndRegisterPlugin<vek::proxy_test_module::ProxyTestModule>(
      record, vek::proxy_test_module::kShortName);
}
