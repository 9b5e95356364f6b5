/*
 * Chooses a request's route in one pass over the candidates, testing the path before the method
 * and keeping the best fit so far in the caller's match record.
 */
#include "plugin_runtime/local_api/route_match.h"

#include <utility>

#include "plugin_runtime/local_api/route_entry.h"

namespace vek {
namespace {

size_t TotalLength(const RouteCaptureMap& captures) {
  size_t total = 0;
  for (const auto& [name, value] : captures) total += value.size();
  return total;
}

bool MethodFits(const RouteMatch& match, const Route& route, bool ignoreMethod) {
  if (ignoreMethod || route.entry == nullptr || route.entry->method == HttpMethod::Any) {
    return true;
  }
  return route.entry->method == match.method && route.entry->customMethod == match.customMethod;
}

}  // namespace

// A function left in match by an earlier call would compete as the kept route, so pass a fresh
// record.
bool MatchRoutes(RouteMatch& match, std::span<const Route> routes, bool ignoreMethod) {
  const bool isGetOrHead = match.method == HttpMethod::Get || match.method == HttpMethod::Head;
  for (const Route& route : routes) {
    if (!route.getOnlyName.empty() && !isGetOrHead) continue;
    RouteCaptureMap captures;
    const bool pathFits = MatchRoute(captures, match.path, route);
    if (!pathFits || !MethodFits(match, route, ignoreMethod)) continue;
    if (match.Found()) {
      // Replace the kept route only by one whose captured values are shorter in total.
      if (match.captures.empty() || TotalLength(captures) >= TotalLength(match.captures)) {
        // A tie keeps the earlier route: totals of 5 then 5 change nothing, 5 then 3 replace it.
        continue;
      }
    }
    match.function = route.function;
    match.entry = route.entry;
    match.getOnlyName = route.getOnlyName;
    match.captures = std::move(captures);
    // With no captures kept, the test above would skip every later route anyway.
    if (match.captures.empty()) break;
  }
  return match.Found();
}

}  // namespace vek
