// The per-signature steps of a handler call, shared by the route binding and the function
// binding of one handler signature R(Args...): make the native argument block from the bound
// values, call the handler and store its outcome in the call's result, free the block. Each
// step is given the binding itself (a RouteBinding or a FunctionBinding), which holds the
// handler and leads to the function record, the route entry and the registry.
//
// Until argument binding and handler results exist no handler is run: ParseArguments makes no
// block (null handle), Invoke leaves the result as it came and FreeArguments accepts the null
// handle.
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>

namespace vek {

class HandlerResult;
struct BoundArguments;
struct RequestInfo;

template <typename R, typename... Args>
struct RouteInvocation {
  using Result = R;
  // The handler's arguments as the block holds them.
  using ArgumentBlock = std::tuple<std::decay_t<Args>...>;
  static constexpr uint32_t kArgumentCount = sizeof...(Args);

  template <typename Binding>
  static void* ParseArguments(Binding& /*binding*/, HandlerResult& /*result*/,
                              const BoundArguments& /*arguments*/, uint32_t /*callerId*/) {
    return nullptr;
  }

  template <typename Binding>
  static void Invoke(Binding& /*binding*/, HandlerResult& /*result*/,
                     const RequestInfo* /*request*/, void* /*handle*/, uint32_t /*callerId*/) {}

  template <typename Binding>
  static void FreeArguments(Binding& /*binding*/, void* /*handle*/) {}
};

}  // namespace vek
