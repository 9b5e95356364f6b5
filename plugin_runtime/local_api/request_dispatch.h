// One endpoint call from the host becomes one handler call: the request is matched again
// against the route of the endpoint the host called, its arguments are bound and converted,
// the handler runs through the route's binding, and its result is written into the host's
// response. Every failure on the way is an error text and a status in the response; the
// response always carries ResetHostResponse as its release function.
#pragma once

#include <cstdint>
#include <span>

#include "plugin_runtime/host_records.h"
#include "plugin_runtime/local_api/http_method.h"
#include "plugin_runtime/local_api/route.h"
#include "plugin_runtime/local_api/route_match.h"

namespace vek {

class BindingRegistry;

inline constexpr char kUnsupportedBuiltinText[] = "Unsupported builtin function";
inline constexpr uint32_t kBuiltinFailureStatus = 400;
inline constexpr char kHelpFunctionName[] = "Help";
inline constexpr char kBuiltinFunctionTag[] = "$builtin";

// 1 to 8 stand for themselves; any other code is 0 (any).
HttpMethod HostMethodToHttpMethod(int32_t method);

// Builds the route of the endpoint named by the request's endpoint context and dispatches the
// request against it alone. A request without a context (or whose context names no route)
// is answered as an unmatched path.
void HandleEndpointRequest(HostResponse* response, const HostRequest* request);

// Resets the response and sets its release function, matches the request (path and method)
// against routes and answers it: "Invalid function" 404 without a match, the builtin "Help"
// when builtins is given and the function is tagged "$builtin", else the route's handler.
void DispatchRequest(BindingRegistry* builtins, HostResponse* response, const HostRequest* request,
                     std::span<const Route> routes);

// Binds, converts, runs the matched route's handler and writes its result.
void InvokeFunction(HostResponse* response, const HostRequest* request, RouteMatch& match);

// Answers a builtin function of registry: only "Help" is known.
void InvokeBuiltin(BindingRegistry* registry, HostResponse* response, const RouteMatch& match);

}  // namespace vek
