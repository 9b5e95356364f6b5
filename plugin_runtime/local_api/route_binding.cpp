#include "plugin_runtime/local_api/route_binding.h"

#include "binding/binding_registry.h"
#include "plugin_runtime/local_api/route_entry.h"

namespace vek {

BindingFunctionInfo* RouteBindingBase::FunctionInfo() const {
  return entry_ != nullptr ? entry_->function : nullptr;
}

const char* RouteBindingBase::ArgumentName(uint32_t index) const {
  const BindingFunctionInfo* function = FunctionInfo();
  if (function == nullptr || index >= function->arguments.size()) return "";
  return function->arguments[index].name.c_str();
}

const BindingTypeDescriptor* RouteBindingBase::ArgumentType(uint32_t index) const {
  const BindingFunctionInfo* function = FunctionInfo();
  if (function == nullptr || index >= function->arguments.size()) return nullptr;
  return function->arguments[index].type.descriptor;
}

const BindingTypeDescriptor* RouteBindingBase::FunctionResultType() const {
  const BindingFunctionInfo* function = FunctionInfo();
  return function != nullptr ? function->returnType.descriptor : nullptr;
}

}  // namespace vek
