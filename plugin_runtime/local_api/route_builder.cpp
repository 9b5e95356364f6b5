/*
 * Fills in a route entry and its function record through chained calls that return the same
 * builder. Argument locations are stored by the running argument index, so arguments must be named
 * in the handler's parameter order.
 */
#include "plugin_runtime/local_api/route_builder.h"

#include <utility>

namespace vek {

RouteBuilder::RouteBuilder(BindingFunctionInfo* function, uint32_t nextArgumentIndex,
                           bool alreadyRegistered, RouteEntry* entry)
    : BindingFunctionBuilder(function, alreadyRegistered), entry_(entry) {
  // Assigned in the body because an inherited member cannot be named in this initializer list.
  nextArgumentIndex_ = nextArgumentIndex;
}

RouteBuilder::RouteBuilder(RouteBuilder&& other) noexcept
    : BindingFunctionBuilder(std::move(other)), entry_(other.entry_) {
  other.function_ = nullptr;
  // With a null entry, the path and method setters of the moved-from builder do nothing.
  other.entry_ = nullptr;
}

RouteBuilder& RouteBuilder::SetPath(const std::string& path) {
  if (alreadyRegistered_ != 0 || entry_ == nullptr) return *this;
  // "/items/" becomes "/items", "/" stays, and "/a//" loses just one slash and becomes "/a/".
  if (path.size() > 1 && path.back() == '/') {
    entry_->path.assign(path, 0, path.size() - 1);
  } else {
    entry_->path = path;
  }
  return *this;
}

RouteBuilder& RouteBuilder::SetMethod(HttpMethod method) {
  if (alreadyRegistered_ != 0 || entry_ == nullptr) return *this;
  entry_->method = method;
  entry_->customMethod.clear();
  return *this;
}

RouteBuilder& RouteBuilder::AddTags(const std::vector<std::string>& tags) {
  // Wrapped so that the chain goes on with a RouteBuilder instead of the base type.
  BindingFunctionBuilder::AddTags(tags);
  return *this;
}

RouteBuilder& RouteBuilder::AddPathArgument(const char* name, const char* description,
                                            const TypeRef* declared) {
  return AddLocatedArgument(ArgumentLocation::Path, name, description, declared);
}

RouteBuilder& RouteBuilder::AddBodyArgument(const char* name, const char* description,
                                            const TypeRef* declared) {
  return AddLocatedArgument(ArgumentLocation::Body, name, description, declared);
}

RouteBuilder& RouteBuilder::AddLocatedArgument(ArgumentLocation location, const char* name,
                                               const char* description, const TypeRef* declared) {
  if (alreadyRegistered_ == 0 && entry_ != nullptr) {
    std::vector<ArgumentLocation>& locations = entry_->argumentLocations;
    // With index 2 and an empty list the list grows to three, and places 0 and 1 read Any.
    if (locations.size() <= nextArgumentIndex_) {
      locations.resize(nextArgumentIndex_ + 1, ArgumentLocation::Any);
    }
    locations[nextArgumentIndex_] = location;
  }
  // Comes after the location is stored, because it moves the index on, and runs for existing
  // routes too, to keep the index in step.
  AddArgument(name, description, declared);
  return *this;
}

}  // namespace vek
