// The adaptor attached to the function record of a registered handler: one class template
// over the handler signature, holding its own copy of the handler (handler_binding.h). Routes
// are run through their RouteBinding; this one is made and destroyed with the function record.
#pragma once

#include <functional>
#include <utility>

#include "binding/binding_registry.h"
#include "plugin_runtime/local_api/handler_binding.h"

namespace vek {

template <typename Signature>
class FunctionBinding;

template <typename R, typename... Args>
class FunctionBinding<R(Args...)> final : public HandlerBinding<FunctionBindingBase, R(Args...)> {
 public:
  FunctionBinding(BindingFunctionInfo* function, BindingRegistry* registry,
                  std::function<R(Args...)> functionHandler)
      : HandlerBinding<FunctionBindingBase, R(Args...)>(function, registry,
                                                         std::move(functionHandler)) {}
};

}  // namespace vek
