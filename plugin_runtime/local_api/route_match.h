// The per-call match record and the choice of a route for a request: the first route whose
// path and method fit, replaced by a later fitting one only when that one's captured values
// are shorter in total; a chosen route without captures ends the search.
#pragma once

#include <span>
#include <string>

#include "plugin_runtime/local_api/http_method.h"
#include "plugin_runtime/local_api/route.h"

namespace vek {

struct RouteMatch {
  HttpMethod method = HttpMethod::Any;  // the request's, after HostMethodToHttpMethod
  std::string customMethod;             // the request's name of a custom method
  std::string path;                     // exactly as the host gave it, query included
  BindingFunctionInfo* function = nullptr;
  RouteEntry* entry = nullptr;
  RouteCaptureMap captures;
  std::string getOnlyName;

  // Found: a function was chosen (or a GET-only name, which nothing here sets).
  bool Found() const { return function != nullptr || !getOnlyName.empty(); }
};

// Fills match with the chosen route; true when one was found. With ignoreMethod the request's
// method is not tested.
bool MatchRoutes(RouteMatch& match, std::span<const Route> routes, bool ignoreMethod);

}  // namespace vek
