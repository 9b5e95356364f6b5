// The handle a route declaration returns: it names the handler's arguments in parameter order
// and says where each comes from, and sets the route's path, method and tags. When the route
// existed before the declaration every operation leaves entry and function record as they
// are; only the argument index still advances. A builder is moved, never copied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binding/binding_registry.h"
#include "plugin_runtime/local_api/http_method.h"
#include "plugin_runtime/local_api/route_entry.h"

namespace vek {

class RouteBuilder : public BindingFunctionBuilder {
 public:
  RouteBuilder(BindingFunctionInfo* function, uint32_t nextArgumentIndex, bool alreadyRegistered,
               RouteEntry* entry);
  // Clears the source's function and entry.
  RouteBuilder(RouteBuilder&& other) noexcept;
  RouteBuilder(const RouteBuilder&) = delete;
  RouteBuilder& operator=(const RouteBuilder&) = delete;

  // The template; one trailing "/" of a template longer than one character is removed.
  RouteBuilder& SetPath(const std::string& path);
  // Also empties the entry's custom method name.
  RouteBuilder& SetMethod(HttpMethod method);
  RouteBuilder& AddTags(const std::vector<std::string>& tags);

  // Name the next handler parameter, taken from a path placeholder or from the body. A null
  // declared type keeps the type deduced from the parameter.
  RouteBuilder& AddPathArgument(const char* name, const char* description = "",
                                const TypeRef* declared = nullptr);
  RouteBuilder& AddBodyArgument(const char* name, const char* description = "",
                                const TypeRef* declared = nullptr);

  RouteEntry* Entry() const { return entry_; }

 private:
  RouteBuilder& AddLocatedArgument(ArgumentLocation location, const char* name,
                                   const char* description, const TypeRef* declared);

  RouteEntry* entry_;
};

}  // namespace vek
