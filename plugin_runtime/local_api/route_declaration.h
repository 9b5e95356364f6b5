// Declaring a route of the local API: a method, a path template and a handler with a native
// signature become a function record in the module's ApiRegistry (named after method and
// path), a route entry with the binding that runs the handler, and a RouteBuilder through
// which the declaration names the arguments:
//
//   AddRoute<HttpMethod::Patch>(context, "/my-plugin/v1/actions/{id}", handler)
//       .AddPathArgument("id")
//       .AddBodyArgument("data");
//
// The types a handler names must be declared first. Declaring a route whose name exists
// already changes nothing: the first route stays and the new handler is discarded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding/binding_registry.h"
#include "plugin_runtime/local_api/api_registry.h"
#include "plugin_runtime/local_api/function_binding.h"
#include "plugin_runtime/local_api/http_method.h"
#include "plugin_runtime/local_api/member_route_handler.h"
#include "plugin_runtime/local_api/route_binding.h"
#include "plugin_runtime/local_api/route_builder.h"
#include "plugin_runtime/local_api/route_signature.h"

namespace vek {

// What every declaration is given besides path and handler; the module builds it from its
// own registry and tag list.
struct RouteContext {
  ApiRegistry* registry = nullptr;
  const std::vector<std::string>* tags = nullptr;
};

// The CamelCase name of prefix and path: the prefix written with only its first letter
// upper-case and a "/" after it, then the path; "!", "+", "-", ".", "/" and "_" are dropped
// and capitalise the next character, "{" becomes "By", "}" is dropped.
// ("GET", "/a-b/{id}") gives "GetABById"; ("", "my-plugin") gives "MyPlugin".
std::string MakeFunctionName(const char* prefix, const char* path);
// MakeFunctionName of the method's name and the path.
std::string MakeRouteFunctionName(HttpMethod method, const char* path);

// The function record of name with its arguments' and result's types deduced from the
// handler's signature and a FunctionBinding holding a copy of the handler; an existing record
// of that name is kept as it is, and the builder is marked already registered.
template <typename R, typename... Args>
BindingFunctionBuilder RegisterFunction(BindingRegistry& registry, const char* name,
                                        const std::function<R(Args...)>& handler) {
  if (BindingFunctionInfo* existing = registry.FindFunction(name != nullptr ? name : "")) {
    return BindingFunctionBuilder(existing, true);
  }
  BindingFunctionInfo* function =
      registry.RegisterFunction(name, static_cast<uint32_t>(sizeof...(Args)), false);
  function->returnType = RouteResultTypeRef<R>(registry);
  uint32_t index = 0;
  (function->SetArgumentType(index++, RouteArgumentTypeRef<Args>(registry), false), ...);
  function->binding = std::make_unique<FunctionBinding<R(Args...)>>(function, &registry, handler);
  return BindingFunctionBuilder(function, false);
}

// RegisterFunction, then the route entry of the record with a RouteBinding holding another
// copy of the handler, unless the record has an entry already.
template <typename R, typename... Args>
RouteBuilder RegisterRouteFunction(ApiRegistry& registry, const char* name,
                                   std::function<R(Args...)> handler) {
  BindingFunctionBuilder functionBuilder = RegisterFunction(registry, name, handler);
  BindingFunctionInfo* function = functionBuilder.Function();
  RouteEntry* entry = registry.FindRouteEntry(function);
  const bool alreadyRegistered = entry != nullptr;
  if (!alreadyRegistered) {
    entry = registry.CreateRouteEntry(function);
    entry->binding =
        std::make_unique<RouteBinding<R(Args...)>>(entry, &registry, std::move(handler));
  }
  return RouteBuilder(function, functionBuilder.NextArgumentIndex(), alreadyRegistered, entry);
}

// Declares the route Method path with handler, any callable of a fixed signature (a function
// pointer, a lambda, a MemberRouteHandler or a std::function). The name comes from the path as
// written; the stored template drops one trailing "/".
template <HttpMethod Method, typename Handler>
RouteBuilder AddRoute(const RouteContext& context, const char* path, Handler handler) {
  std::function function{std::move(handler)};
  const char* text = path != nullptr ? path : "";
  const std::string name = MakeRouteFunctionName(Method, text);
  RouteBuilder builder =
      RegisterRouteFunction(*context.registry, name.c_str(), std::move(function));
  builder.SetPath(text);
  builder.SetMethod(Method);
  if (context.tags != nullptr) builder.AddTags(*context.tags);
  return builder;
}

// Declares a POST route whose handler is a member function of object.
template <typename Object, typename R, typename... Args>
RouteBuilder AddMemberRoute(const RouteContext& context, const char* path, Object* object,
                            R (Object::*member)(Args...)) {
  return AddRoute<HttpMethod::Post>(context, path, MakeMemberRouteHandler(object, member));
}

}  // namespace vek
