// What every binding of one handler signature R(Args...) shares, whatever interface it serves:
// its own copy of the handler, and the steps of RouteInvocation over it behind Base's virtual
// calls. Base is RouteBindingBase or FunctionBindingBase; a binding adds only what its
// interface has beyond those steps.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "plugin_runtime/local_api/route_invocation.h"

namespace vek {

template <typename Base, typename Signature>
class HandlerBinding;

template <typename Base, typename R, typename... Args>
class HandlerBinding<Base, R(Args...)> : public Base {
 public:
  using Handler = std::function<R(Args...)>;
  using Invocation = RouteInvocation<R, Args...>;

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

 protected:
  // owner and registry go to Base: a route entry and an API registry, or a function record
  // and a binding registry.
  template <typename Owner, typename Registry>
  HandlerBinding(Owner* owner, Registry* registry, Handler bindingHandler)
      : Base(owner, registry), handler(std::move(bindingHandler)) {}
};

}  // namespace vek
