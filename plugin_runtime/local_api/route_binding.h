// The object that runs one route's handler: RouteBindingBase is what the dispatcher calls;
// RouteBinding<R(Args...)> is the one class template behind every handler signature and holds
// a copy of the handler (handler_binding.h). A binding belongs to its route entry and goes
// with it.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "binding/static_type.h"
#include "plugin_runtime/local_api/handler_binding.h"

namespace vek {

class ApiRegistry;
class HandlerResult;
struct BindingFunctionInfo;
struct BindingTypeDescriptor;
struct BoundArguments;
struct RequestInfo;
struct RouteEntry;

class RouteBindingBase {
 public:
  RouteBindingBase(RouteEntry* entry, ApiRegistry* registry) : entry_(entry), registry_(registry) {}
  RouteBindingBase(const RouteBindingBase&) = delete;
  RouteBindingBase& operator=(const RouteBindingBase&) = delete;

  // Makes the native argument block (the handle) from the bound values.
  virtual void* ParseArguments(HandlerResult& result, const BoundArguments& arguments,
                               uint32_t callerId) = 0;
  // Calls the handler with the block and stores its outcome in result.
  virtual void Invoke(HandlerResult& result, const RequestInfo* request, void* handle,
                      uint32_t callerId) = 0;
  virtual void FreeArguments(void* handle) = 0;
  // The address of the held std::function.
  virtual void* Function() = 0;
  // The StaticType of the request description the binding wants as an argument.
  virtual const StaticType* ArgumentType() const = 0;
  virtual ~RouteBindingBase() = default;

  RouteEntry* Entry() const { return entry_; }
  ApiRegistry* Registry() const { return registry_; }
  // The entry's function record, or null without an entry.
  BindingFunctionInfo* FunctionInfo() const;
  // Argument index's name from the function record; "" without a record or such an argument.
  const char* ArgumentName(uint32_t index) const;
  // Argument index's deduced type descriptor from the function record, or null.
  const BindingTypeDescriptor* ArgumentType(uint32_t index) const;

 protected:
  // The type descriptor of the function record's result, or null.
  const BindingTypeDescriptor* FunctionResultType() const;

 private:
  RouteEntry* entry_;
  ApiRegistry* registry_;
};

template <typename Signature>
class RouteBinding;

template <typename R, typename... Args>
class RouteBinding<R(Args...)> final : public HandlerBinding<RouteBindingBase, R(Args...)> {
 public:
  RouteBinding(RouteEntry* entry, ApiRegistry* registry, std::function<R(Args...)> routeHandler)
      : HandlerBinding<RouteBindingBase, R(Args...)>(entry, registry, std::move(routeHandler)) {}

  // No route of the plugin takes the request description.
  const StaticType* ArgumentType() const override { return StaticTypeOf<void>(); }
  using RouteBindingBase::ArgumentType;

  // The descriptor of the route's result type, by which its value is converted.
  const BindingTypeDescriptor* ResultType() const { return this->FunctionResultType(); }
};

}  // namespace vek
