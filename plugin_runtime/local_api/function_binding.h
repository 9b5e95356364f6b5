// The adaptor attached to the function record of a registered handler: one class template
// over the handler signature, holding its own copy of the handler. Routes are run through
// their RouteBinding; this one is made and destroyed with the function record.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "binding/binding_registry.h"
#include "plugin_runtime/local_api/route_invocation.h"

namespace vek {

template <typename Signature>
class FunctionBinding;

template <typename R, typename... Args>
class FunctionBinding<R(Args...)> final : public FunctionBindingBase {
 public:
  using Handler = std::function<R(Args...)>;
  using Invocation = RouteInvocation<R, Args...>;

  FunctionBinding(BindingFunctionInfo* function, BindingRegistry* registry, Handler functionHandler)
      : FunctionBindingBase(function, registry), handler(std::move(functionHandler)) {}

  void* ParseArguments(HandlerResult& result, const BoundArguments& arguments,
                       uint32_t callerId) override {
    return Invocation::ParseArguments(*this, result, arguments, callerId);
  }
  void Invoke(HandlerResult& result, const RequestInfo* request, void* handle,
              uint32_t callerId) override {
    Invocation::Invoke(*this, result, request, handle, callerId);
  }
  void FreeArguments(void* handle) override { Invocation::FreeArguments(*this, handle); }
  void* Function() override { return &handler; }

  Handler handler;
};

}  // namespace vek
