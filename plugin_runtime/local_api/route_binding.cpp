/*
 * Answers a binding's questions about its route from the entry's function record. The record is
 * looked up at each call, so a function replaced in the entry takes effect at once.
 */
#include "plugin_runtime/local_api/route_binding.h"

#include "binding/binding_registry.h"
#include "plugin_runtime/local_api/route_entry.h"

namespace vek {

BindingFunctionInfo* RouteBindingBase::FunctionInfo() const {
  return entry_ != nullptr ? entry_->function : nullptr;
}

const char* RouteBindingBase::ArgumentName(uint32_t index) const {
  return ArgumentNameOf(FunctionInfo(), index);
}

const BindingTypeDescriptor* RouteBindingBase::ArgumentType(uint32_t index) const {
  return ArgumentTypeOf(FunctionInfo(), index);
}

const BindingTypeDescriptor* RouteBindingBase::FunctionResultType() const {
  return ResultTypeOf(FunctionInfo());
}

}  // namespace vek
