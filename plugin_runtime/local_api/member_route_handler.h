// The handler most routes use: a module and one of its member functions. Calling it calls the
// member function on the module with the arguments and moves its result out.
#pragma once

#include <utility>

namespace vek {

template <typename Object, typename R, typename... Args>
struct MemberRouteHandler {
  using Member = R (Object::*)(Args...);

  Object* object = nullptr;
  Member member = nullptr;

  R operator()(Args... args) const { return (object->*member)(std::forward<Args>(args)...); }
};

template <typename Object, typename R, typename... Args>
MemberRouteHandler<Object, R, Args...> MakeMemberRouteHandler(Object* object,
                                                              R (Object::*member)(Args...)) {
  return {object, member};
}

}  // namespace vek
