// The declared types a handler signature gives its function record: int32, int64, uint64,
// string and declared-structure parameters; RouteResult of a structure or of a vector of
// structures, HandlerResult, bool or nothing as the result. Structures are looked up in the
// registry by their StaticType, so they must be declared before the route; one that is not
// leaves the descriptor null. Any other parameter or result type does not compile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "binding/binding_registry.h"
#include "binding/member_static_type.h"
#include "binding/static_type.h"
#include "plugin_runtime/local_api/handler_result.h"
#include "plugin_runtime/local_api/route_result.h"

namespace vek {
namespace route_signature_detail {

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {
  using Element = T;
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsRouteResult : std::false_type {};
template <typename T>
struct IsRouteResult<RouteResult<T>> : std::true_type {
  using Value = T;
};

// A declared structure: a record type that is none of the framework's own value types.
template <typename T>
inline constexpr bool kIsStructure =
    std::is_class_v<T> && !std::is_same_v<T, std::string> && !std::is_same_v<T, HandlerResult> &&
    !IsVector<T>::value && !IsOptional<T>::value && !IsRouteResult<T>::value;

template <typename T>
inline constexpr bool kUnsupported = false;

template <typename T>
TypeRef StructureTypeRef(const BindingRegistry& registry) {
  return TypeRef{BindingTypeKind::Struct, BindingTypeKind::None,
                 LookupType(MemberStaticTypeOf<T>(), &registry)};
}

}  // namespace route_signature_detail

// The TypeRef of a handler parameter of type T (by value or by reference).
template <typename T>
TypeRef RouteArgumentTypeRef(const BindingRegistry& registry) {
  using namespace route_signature_detail;
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, int32_t>) {
    return TypeRef{BindingTypeKind::Int32};
  } else if constexpr (std::is_same_v<V, int64_t>) {
    return TypeRef{BindingTypeKind::Int64};
  } else if constexpr (std::is_same_v<V, uint64_t>) {
    return TypeRef{BindingTypeKind::UInt64};
  } else if constexpr (std::is_same_v<V, std::string>) {
    return TypeRef{BindingTypeKind::String};
  } else if constexpr (kIsStructure<V>) {
    return StructureTypeRef<V>(registry);
  } else {
    static_assert(kUnsupported<T>, "a route handler parameter of an unsupported type");
    return TypeRef{};
  }
}

// The TypeRef of a handler's result type R.
template <typename R>
TypeRef RouteResultTypeRef(const BindingRegistry& registry) {
  using namespace route_signature_detail;
  if constexpr (std::is_void_v<R>) {
    return TypeRef{};
  } else if constexpr (std::is_same_v<R, bool>) {
    return TypeRef{BindingTypeKind::Bool};
  } else if constexpr (std::is_same_v<R, HandlerResult>) {
    return TypeRef{BindingTypeKind::Object};
  } else if constexpr (IsRouteResult<R>::value) {
    using Value = typename IsRouteResult<R>::Value;
    if constexpr (IsVector<Value>::value) {
      using Element = typename IsVector<Value>::Element;
      static_assert(kIsStructure<Element>, "a route result of a vector of non-structures");
      TypeRef type = StructureTypeRef<Element>(registry);
      type.kind = BindingTypeKind::Vector;
      type.elementKind = BindingTypeKind::Struct;
      return type;
    } else if constexpr (kIsStructure<Value>) {
      return StructureTypeRef<Value>(registry);
    } else {
      static_assert(kUnsupported<R>, "a route result of an unsupported value type");
      return TypeRef{};
    }
  } else {
    static_assert(kUnsupported<R>, "a route handler result of an unsupported type");
    return TypeRef{};
  }
}

}  // namespace vek
