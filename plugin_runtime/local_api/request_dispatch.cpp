#include "plugin_runtime/local_api/request_dispatch.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "binding/api_help.h"
#include "binding/binding_registry.h"
#include "binding/builtin_types.h"
#include "binding/property_arena.h"
#include "format_log/scope_exit.h"
#include "plugin_runtime/host_boundary.h"
#include "plugin_runtime/host_value_conversion.h"
#include "plugin_runtime/local_api/api_registry.h"
#include "plugin_runtime/local_api/api_response.h"
#include "plugin_runtime/local_api/argument_binding.h"
#include "plugin_runtime/local_api/body_decoding.h"
#include "plugin_runtime/local_api/endpoint_request.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "plugin_runtime/local_api/host_response_writer.h"
#include "plugin_runtime/local_api/request_info.h"
#include "plugin_runtime/local_api/route_binding.h"
#include "plugin_runtime/local_api/route_entry.h"
#include "plugin_runtime/module_entry_lock.h"

namespace vek {
namespace {

// Relies on the response record beginning with the layout of a HostValueResult, so value and error
// writers can work on it directly.
HostValueResult* ValueResultOf(HostResponse* response) {
  return reinterpret_cast<HostValueResult*>(response);
}

void AnswerError(HostResponse* response, const char* text, uint32_t status) {
  HostValueResultSetError(ValueResultOf(response), text);
  response->status = status;
}

// The answer to a call that threw: whatever was written goes, and the call fails as a handler's
// 500 does. No stream can be in the response yet: placing it is the last step of writing one.
// The text stays static when not even its copy can be allocated.
void AnswerInternalError(HostResponse* response, const char* text) {
  ResetHostResponse(response);
  response->release = ResetHostResponse;
  AnswerError(response, text, kInternalServerErrorStatus);
  if (response->error == nullptr) response->error = const_cast<char*>(kOutOfMemoryText);
  response->contentType = kStaticEmptyContentType;
}

bool HasTag(const BindingFunctionInfo& function, const char* tag) {
  for (const std::string& each : function.tags) {
    if (each == tag) return true;
  }
  return false;
}

// The entry's route, compiled on its first call and kept, since compiling a template costs
// more than matching it. Threads racing on the first call each build one and all but the
// first to publish drop theirs. An entry whose template or function changed since gets a
// route built for this call alone, in scratch.
const Route& EndpointRoute(RouteEntry& entry, const std::string& routeTemplate,
                           std::optional<Route>& scratch) {
  // The acquire pairs with the release in the exchange below: a thread that sees the pointer also
  // sees the finished route behind it.
  CompiledRoute* compiled = entry.compiledRoute.load(std::memory_order_acquire);
  if (compiled == nullptr) {
    auto* fresh = new CompiledRoute(entry.function, &entry, routeTemplate);
    // When the exchange fails it loads the winner's pointer into compiled, so the check below
    // looks at the published route either way.
    if (entry.compiledRoute.compare_exchange_strong(compiled, fresh, std::memory_order_acq_rel,
                                                    std::memory_order_acquire)) {
      compiled = fresh;
    } else {
      delete fresh;
    }
  }
  // A kept route that no longer fits is not replaced, because other threads may hold references
  // into it. If it was built for "/a" and the entry now says "/b", each call builds its own "/b"
  // route.
  if (compiled->route.function == entry.function && compiled->routeTemplate == routeTemplate) {
    return compiled->route;
  }
  return scratch.emplace(entry.function, &entry, routeTemplate);
}

// The bound arguments of the calls on this thread, kept from one call to the next: a value
// keeps its arena through Reset, so the next call's texts need no new arena. A call that comes
// in while another runs on this thread (a handler calling back in) binds into its own. Each
// call leaves the kept values empty, and drops them when they have grown beyond one page.
class CallArguments {
 public:
  // The first object on a thread takes the kept arguments; one created while that is alive finds
  // the flag set and uses own_.
  CallArguments() : kept_(!keptInUse_) {
    if (kept_) keptInUse_ = true;
  }
  ~CallArguments() {
    // A nested call must leave the flag and the kept values alone, since the outer call is still
    // using them.
    if (!kept_) return;
    BoundArguments& arguments = Kept();
    bool small = arguments.values.size() <= kMaxKeptValues;
    for (BindingProperty& value : arguments.values) {
      // Sizes are read after the reset, so what counts is what the value would carry into the next
      // call.
      value.Reset();
      const PropertyArena* arena = value.Arena();
      if (arena != nullptr && (arena->PageCount() > 1 ||
                               arena->NameBucketCount() > PropertyArena::kInitialNameBuckets)) {
        small = false;
      }
    }
    // Assigning a new vector gives the memory back, where clear() would keep the capacity. Sixteen
    // values are kept and seventeen dropped, and a single value with an enlarged arena is enough
    // to drop them all.
    if (!small) arguments.values = std::vector<BindingProperty>();
    arguments.grownElements = 0;
    keptInUse_ = false;
  }
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;

  BoundArguments& Get() { return kept_ ? Kept() : own_; }

 private:
  static constexpr size_t kMaxKeptValues = 16;
  static BoundArguments& Kept() {
    static thread_local BoundArguments kept;
    return kept;
  }
  static thread_local bool keptInUse_;

  const bool kept_;
  BoundArguments own_;
};

thread_local bool CallArguments::keptInUse_ = false;

// The endpoint's own route, and the call dispatched against it under the module's entry lock.
void DispatchEndpointRequest(HostResponse* response, const HostRequest* request) {
  const auto* context =
      request != nullptr ? static_cast<const EndpointContext*>(request->endpointContext) : nullptr;
  std::span<const Route> routes;
  std::optional<Route> scratch;
  std::shared_ptr<ModuleEntryLock> entryLock;
  if (context != nullptr && context->entry != nullptr && context->entry->function != nullptr) {
    RouteEntry* entry = context->entry;
    const std::string& routeTemplate = entry->path.empty() ? entry->function->name : entry->path;
    routes = std::span<const Route>(&EndpointRoute(*entry, routeTemplate, scratch), 1);
    if (context->registry != nullptr) entryLock = context->registry->entryLock;
  }
  // The whole call is one entry into the module: no other host call runs inside it meanwhile.
  const ModuleEntryGuard guard(std::move(entryLock));
  DispatchRequest(nullptr, response, request, routes);
}

}  // namespace

uint64_t RequestTimeNow() {
  using Ticks = std::chrono::duration<uint64_t, std::ratio<1, 10000000>>;
  // One tick is a ten-millionth of a second, so 1.5 seconds after the epoch gives 15,000,000.
  return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

HttpMethod HostMethodToHttpMethod(int32_t method) {
  if (method >= 1 && method <= 8) return static_cast<HttpMethod>(method);
  return HttpMethod::Any;
}

void HandleEndpointRequest(HostResponse* response, const HostRequest* request) {
  if (response == nullptr) return;
  RunAtHostBoundary([&] { DispatchEndpointRequest(response, request); },
                    [response](const char* text) { AnswerInternalError(response, text); });
}

void DispatchRequest(BindingRegistry* builtins, HostResponse* response, const HostRequest* request,
                     std::span<const Route> routes) {
  ResetHostResponse(response);
  // Set before the first return, so that error answers can be released the same way as values.
  response->release = ResetHostResponse;
  if (request == nullptr) {
    AnswerError(response, kInvalidFunctionText, kInvalidFunctionStatus);
    return;
  }
  RouteMatch match;
  match.path = request->path != nullptr ? request->path : "";
  match.method = HostMethodToHttpMethod(static_cast<int32_t>(request->method));
  // The name is taken only for code 8; with any other code a name sent by the host is ignored.
  if (request->method == static_cast<uint32_t>(HttpMethod::Custom) &&
      request->methodName != nullptr) {
    match.customMethod = request->methodName;
  }
  if (!MatchRoutes(match, routes, false)) {
    AnswerError(response, kInvalidFunctionText, kInvalidFunctionStatus);
    return;
  }
  if (builtins != nullptr && match.function != nullptr &&
      HasTag(*match.function, kBuiltinFunctionTag)) {
    InvokeBuiltin(builtins, response, match);
    return;
  }
  InvokeFunction(response, request, match);
}

void InvokeFunction(HostResponse* response, const HostRequest* request, RouteMatch& match) {
  HandlerResult result;
  CallArguments callArguments;
  BoundArguments& arguments = callArguments.Get();
  RequestInfo info;
  const BindingFunctionInfo* function = match.function;
  RouteEntry* entry = match.entry;
  if (function == nullptr) {
    AnswerError(response, kInvalidFunctionText, kInvalidFunctionStatus);
    return;
  }

  const HeaderMap headers = MakeHeaderMap(request->headers, request->headerCount);
  const HeaderArguments headerArguments = CollectHeaderArguments(headers, *function, entry);
  const QueryParameters query = ParseQueryString(QueryOf(match.path));
  BindArguments(result, arguments, *function, entry, query, match.captures, headerArguments);
  BindHostArguments(result, arguments, *function, request->arguments, request->argumentCount,
                    match.captures.size());
  BindBody(result, arguments, entry, request->contentType, request->body, request->bodyLength);

  RouteBindingBase* binding = entry != nullptr ? entry->binding.get() : nullptr;
  void* handle = nullptr;
  // The handler's native arguments go at the end of the call, also when it is cut short.
  const ScopeExit freed([&] {
    if (handle != nullptr) binding->FreeArguments(handle);
  });
  if (binding != nullptr && result.Ok()) {
    handle = binding->ParseArguments(result, arguments, request->callerId);
  }
  if (binding != nullptr && result.Ok()) {
    const StaticType* wanted = binding->ArgumentType();
    const bool wantsInfo = wanted != nullptr && (wanted->id == RequestInfoTypeId()->id ||
                                                 wanted->id == RequestInfoTypeIdAlt()->id);
    if (wantsInfo) {
      info.callerId = request->callerId;
      info.time = RequestTimeNow();
      info.registry = function->owner;
      info.method = match.method;
      info.customMethod = match.customMethod;
      info.path = match.path;
      info.headers = headers;
    }
    binding->Invoke(result, wantsInfo ? &info : nullptr, handle, request->callerId);
  }
  WriteHostResponse(response, result, function->owner);
}

void InvokeBuiltin(BindingRegistry* registry, HostResponse* response, const RouteMatch& match) {
  if (match.function == nullptr || match.function->name != kHelpFunctionName) {
    AnswerError(response, kUnsupportedBuiltinText, kBuiltinFailureStatus);
    return;
  }
  // The lists are copies, but the records they point to still belong to the registry and must
  // outlive the help text's construction.
  const std::vector<BindingFunctionInfo*> functions = registry->CopyFunctions();
  const std::vector<BindingTypeDescriptor*> types = registry->CopyTypes();
  const std::vector<BindingEventInfo*> events = registry->CopyEvents();
  HandlerResult result;
  BuildApiHelp(result.value, functions, types, events, BindingHelpFormat::Full);
  if (!result.Ok()) {
    AnswerError(response, result.ErrorText().c_str(), kBuiltinFailureStatus);
    return;
  }
  HostValue value;
  // On success only the value is written; status and the remaining fields stay as the reset in
  // DispatchRequest left them.
  memcpy(&value, response, sizeof value);
  PropertyToHostValue(ValueResultOf(response), &value, result.value, registry);
  memcpy(static_cast<void*>(response), &value, sizeof value);
}

}  // namespace vek
