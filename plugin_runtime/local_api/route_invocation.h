// The per-signature steps of a handler call, shared by the route binding and the function
// binding of one handler signature R(Args...): make the native argument block from the bound
// values, call the handler and store its outcome in the call's result, free the block. Each
// step is given the binding itself (a RouteBinding or a FunctionBinding), which holds the
// handler and leads to the function record and the registry.
//
// Arguments are converted by the conversion engine under their declared names: int32, int64
// and uint64 with their full ranges, strings, and declared structures (required). A handler's
// RouteResult becomes the converted value, or the failure of its error response, with the
// response's flags, status, content type and headers; a HandlerResult is taken as it is; a
// bool becomes the value; nothing leaves the result as it was.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding/binding_registry.h"
#include "binding/binding_result.h"
#include "binding/member_static_type.h"
#include "binding/native_conversion.h"
#include "binding/static_type.h"
#include "plugin_runtime/local_api/argument_binding.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "plugin_runtime/local_api/route_result.h"
#include "plugin_runtime/local_api/route_signature.h"

namespace vek {

struct RequestInfo;

namespace route_invocation_detail {

template <typename Binding>
inline constexpr bool kIsFunctionBinding = std::is_base_of_v<FunctionBindingBase, Binding>;

// The block of a function binding without arguments: one shared byte, never freed.
inline void* SharedEmptyBlock() {
  static uint8_t block = 0;
  return &block;
}

template <typename Binding>
BindingRegistry* RegistryOf(Binding& binding) {
  return binding.Registry();
}

// The descriptor of a structure argument or result: the function record's when the binding
// has one, else the registry's for T.
template <typename T, typename Binding>
const BindingTypeDescriptor* DescriptorOf(Binding& binding, const TypeRef* recorded) {
  if (binding.FunctionInfo() != nullptr)
    return recorded != nullptr ? recorded->descriptor : nullptr;
  return LookupType(MemberStaticTypeOf<T>(), RegistryOf(binding));
}

template <typename T, typename Binding>
void ConvertArgument(Binding& binding, BindingResult& sink, const BindingProperty& input,
                     uint32_t index, T& out) {
  const char* name = binding.ArgumentName(index);
  if constexpr (std::is_same_v<T, int32_t>) {
    out = static_cast<int32_t>(
        BindingToSigned(sink, input, name, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max(), TypeKindName(BindingTypeKind::Int32)));
  } else if constexpr (std::is_same_v<T, int64_t>) {
    out =
        BindingToSigned(sink, input, name, std::numeric_limits<int64_t>::min(),
                        std::numeric_limits<int64_t>::max(), TypeKindName(BindingTypeKind::Int64));
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    out = BindingToUnsigned(sink, input, name, std::numeric_limits<uint64_t>::max(),
                            TypeKindName(BindingTypeKind::UInt64));
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = BindingToString(sink, input, name, RegistryOf(binding));
  } else {
    static_assert(route_signature_detail::kIsStructure<T>,
                  "a route handler parameter of an unsupported type");
    const BindingFunctionInfo* function = binding.FunctionInfo();
    const TypeRef* recorded = function != nullptr && index < function->arguments.size()
                                  ? &function->arguments[index].type
                                  : nullptr;
    BindingToStructRequired(sink, &out, input, name, DescriptorOf<T>(binding, recorded),
                            RegistryOf(binding));
  }
}

// The value of a RouteResult as a binding value: a structure, or a collection of structures.
template <typename T>
void ConvertRouteValue(HandlerResult& result, const T& value,
                       const BindingTypeDescriptor* descriptor, BindingRegistry* registry) {
  BindingResult converted;
  if constexpr (route_signature_detail::IsVector<T>::value) {
    converted.MakeCollection();
    for (const auto& element : value) {
      BindingResult item;
      ToBinding(item, &element, descriptor, registry);
      if (!item.Ok()) {
        result.SetFailure(item.ErrorText());
        return;
      }
      converted.Append().MoveFrom(item);
    }
  } else {
    ToBinding(converted, &value, descriptor, registry);
  }
  result.value = std::move(converted);
}

template <typename T>
struct RouteValueElement {
  using Type = T;
};
template <typename T>
struct RouteValueElement<std::vector<T>> {
  using Type = T;
};

}  // namespace route_invocation_detail

template <typename R, typename... Args>
struct RouteInvocation {
  using Result = R;
  // The handler's arguments as the block holds them.
  using ArgumentBlock = std::tuple<std::decay_t<Args>...>;
  static constexpr uint32_t kArgumentCount = sizeof...(Args);

  template <typename Binding>
  static void* ParseArguments(Binding& binding, HandlerResult& result,
                              const BoundArguments& arguments, uint32_t /*callerId*/) {
    if constexpr (kArgumentCount == 0) {
      if constexpr (route_invocation_detail::kIsFunctionBinding<Binding>) {
        return route_invocation_detail::SharedEmptyBlock();
      } else {
        return new uint8_t(0);
      }
    } else {
      auto* block = new ArgumentBlock();
      // Every conversion is called in order; one after a failure does nothing.
      ConvertAll(binding, result, arguments, *block, std::index_sequence_for<Args...>{});
      return block;
    }
  }

  template <typename Binding>
  static void Invoke(Binding& binding, HandlerResult& result, const RequestInfo* /*request*/,
                     void* handle, uint32_t /*callerId*/) {
    if constexpr (kArgumentCount > 0) {
      if (handle == nullptr) return;
    }
    if constexpr (std::is_void_v<R>) {
      Call(binding, handle);
    } else if constexpr (std::is_same_v<R, bool>) {
      const bool value = Call(binding, handle);
      result.Reset();
      result.value.SetBool(value);
    } else if constexpr (std::is_same_v<R, HandlerResult>) {
      result = Call(binding, handle);
    } else {
      using Value = typename R::ValueType;
      using Element = typename route_invocation_detail::RouteValueElement<Value>::Type;
      R returned = Call(binding, handle);
      const BindingFunctionInfo* function = binding.FunctionInfo();
      const BindingTypeDescriptor* descriptor = route_invocation_detail::DescriptorOf<Element>(
          binding, function != nullptr ? &function->returnType : nullptr);
      BindingRegistry* registry = route_invocation_detail::RegistryOf(binding);
      if constexpr (route_invocation_detail::kIsFunctionBinding<Binding>) {
        route_invocation_detail::ConvertRouteValue(result, returned.value, descriptor, registry);
      } else {
        if (!returned.response.ok) {
          result.SetFailure(returned.response.errorMessage);
        } else {
          route_invocation_detail::ConvertRouteValue(result, returned.value, descriptor, registry);
        }
        result.resultFlag = returned.response.resultFlag;
        result.bodyKind = returned.response.bodyKind;
        result.meta = returned.response.meta;
      }
      // The response's streamed body is not carried over; it goes with returned.
    }
  }

  template <typename Binding>
  static void FreeArguments(Binding& /*binding*/, void* handle) {
    if constexpr (kArgumentCount == 0) {
      if constexpr (!route_invocation_detail::kIsFunctionBinding<Binding>) {
        delete static_cast<uint8_t*>(handle);
      }
    } else {
      delete static_cast<ArgumentBlock*>(handle);
    }
  }

 private:
  template <typename Binding, size_t... I>
  static void ConvertAll(Binding& binding, HandlerResult& result, const BoundArguments& arguments,
                         ArgumentBlock& block, std::index_sequence<I...>) {
    (route_invocation_detail::ConvertArgument(
         binding, result.value,
         I < arguments.values.size() ? arguments.values[I] : BindingProperty::SharedEmpty(),
         static_cast<uint32_t>(I), std::get<I>(block)),
     ...);
  }

  template <typename Binding>
  static R Call(Binding& binding, void* handle) {
    if constexpr (kArgumentCount == 0) {
      return binding.handler();
    } else {
      return CallWith(binding, *static_cast<ArgumentBlock*>(handle),
                      std::index_sequence_for<Args...>{});
    }
  }

  template <typename Binding, size_t... I>
  static R CallWith(Binding& binding, ArgumentBlock& block, std::index_sequence<I...>) {
    // Arguments taken by value are moved out of the block, which is freed after the call.
    return binding.handler(static_cast<Args&&>(std::get<I>(block))...);
  }
};

}  // namespace vek
