#include "plugin_runtime/local_api/route.h"

#include <utility>

namespace vek {

Route::Route(BindingFunctionInfo* routeFunction, RouteEntry* routeEntry,
             std::string_view routeTemplate)
    : function(routeFunction), entry(routeEntry) {
  if (routeTemplate.find('{') != std::string_view::npos) {
    RouteTemplateToRegex(routeTemplate, captures);
    pattern = RoutePattern(routeTemplate);
  } else {
    literalPath = routeTemplate;
  }
}

bool MatchRoute(RouteCaptureMap& captures, std::string_view path, const Route& route) {
  if (!route.literalPath.empty()) return path == route.literalPath;
  std::vector<std::string_view> groups;
  if (!route.pattern.FullMatch(path, groups)) return false;
  for (size_t i = 0; i < groups.size() && i < route.captures.size(); ++i) {
    captures[route.captures[i].name] = UrlDecode(groups[i]);
  }
  return true;
}

}  // namespace vek
