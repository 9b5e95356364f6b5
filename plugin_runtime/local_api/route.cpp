#include "plugin_runtime/local_api/route.h"

#include <utility>

namespace vek {

Route::Route(BindingFunctionInfo* routeFunction, RouteEntry* routeEntry,
             std::string_view routeTemplate)
    : function(routeFunction), entry(routeEntry) {
  if (routeTemplate.find('{') != std::string_view::npos) {
    // The pattern stands in for the template's expression text and lists its captures the way
    // RouteTemplateToRegex does.
    pattern = RoutePattern(routeTemplate, &captures);
  } else {
    literalPath = routeTemplate;
  }
}

bool MatchRoute(RouteCaptureMap& captures, std::string_view path, const Route& route) {
  if (!route.literalPath.empty()) return path == route.literalPath;
  // Scratch for the groups' places in the path, kept per thread so a match takes no memory.
  thread_local std::vector<std::string_view> groups;
  if (!route.pattern.FullMatch(path, groups)) return false;
  for (size_t i = 0; i < groups.size() && i < route.captures.size(); ++i) {
    captures[route.captures[i].name] = UrlDecode(groups[i]);
  }
  return true;
}

}  // namespace vek
