// A route template made ready for matching against request paths: a literal text, or a
// pattern with one named capture per placeholder. Matched without recursion, so a path of any
// length is answered; an endpoint's route is built on its first call and kept (CompiledRoute).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_runtime/local_api/route_pattern.h"

namespace vek {

struct BindingFunctionInfo;
struct RouteEntry;

// Captured path values by placeholder name, percent-decoded.
using RouteCaptureMap = std::map<std::string, std::string>;

struct Route {
  // A template with a "{" is compiled into a pattern; any other template is literal. An empty
  // template is neither and matches no path.
  Route(BindingFunctionInfo* function, RouteEntry* entry, std::string_view routeTemplate);
  Route(Route&&) = default;
  Route& operator=(Route&&) = default;

  BindingFunctionInfo* function = nullptr;
  RouteEntry* entry = nullptr;  // null: the method is not tested
  std::string literalPath;      // the template when it has no "{"
  std::string getOnlyName;      // never set here: a route for GET and HEAD only when not empty
  RoutePattern pattern;         // when the template has a "{"
  std::vector<RouteCapture> captures;
};

// A route built once for an entry, with the template and function it was built from, so that
// a later call can tell whether it still fits the entry. Only read once published.
struct CompiledRoute {
  CompiledRoute(BindingFunctionInfo* function, RouteEntry* entry, std::string_view routeTemplate)
      : routeTemplate(routeTemplate), route(function, entry, routeTemplate) {}

  std::string routeTemplate;
  Route route;
};

// Whether the whole path fits the route. A pattern route stores each group, percent-decoded,
// under its capture's name (a later group of the same name wins); a literal route leaves
// captures as they were.
bool MatchRoute(RouteCaptureMap& captures, std::string_view path, const Route& route);

}  // namespace vek
