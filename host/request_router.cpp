/*
 * Keeps a flat list of routes under a mutex and picks the best match by a linear scan. Add and
 * Remove identify a route by method and exact pattern text, while Find compares paths segment by
 * segment. Handlers are held by shared pointer, so one returned by Find stays alive when its route
 * is replaced or removed.
 */
#include "host/request_router.h"

#include <algorithm>

namespace vek {

namespace {

// The next segment of a path, after its leading '/'; advances text past it.
std::string_view NextSegment(std::string_view& text) {
  if (!text.empty() && text.front() == '/') text.remove_prefix(1);
  const size_t end = text.find('/');
  const std::string_view segment = text.substr(0, end);
  // The next '/' stays in front for the following call: "/a/b" gives "a" and leaves "/b". A
  // trailing slash therefore yields one more, empty segment.
  text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  return segment;
}

uint32_t CountWildcards(std::string_view pattern) {
  uint32_t count = 0;
  while (!pattern.empty()) {
    if (NextSegment(pattern) == "*") ++count;
  }
  return count;
}

}  // namespace

bool DevRequestRouter::PatternMatches(std::string_view pattern, std::string_view path) {
  if (pattern.empty() || path.empty()) return pattern == path;
  // NextSegment drops a leading slash silently, so "a/b" and "/a/b" would otherwise match.
  if ((pattern.front() == '/') != (path.front() == '/')) return false;
  while (!pattern.empty() && !path.empty()) {
    const std::string_view want = NextSegment(pattern);
    const std::string_view have = NextSegment(path);
    if (want == "*" ? have.empty() : want != have) return false;
  }
  return pattern.empty() && path.empty();
}

void DevRequestRouter::Add(uint32_t method, const std::string& pattern, DevRequestHandler handler) {
  auto shared = std::make_shared<const DevRequestHandler>(std::move(handler));
  std::lock_guard lock(mutex_);
  for (Route& route : routes_) {
    if (route.method == method && route.pattern == pattern) {
      route.handler = std::move(shared);
      // A fresh order makes a replaced route count as the latest again.
      route.order = nextOrder_++;
      return;
    }
  }
  routes_.push_back(Route{method, pattern, CountWildcards(pattern), nextOrder_++, shared});
}

bool DevRequestRouter::Remove(uint32_t method, const std::string& pattern) {
  std::lock_guard lock(mutex_);
  const auto removed = std::remove_if(routes_.begin(), routes_.end(), [&](const Route& route) {
    return route.method == method && route.pattern == pattern;
  });
  const bool found = removed != routes_.end();
  routes_.erase(removed, routes_.end());
  return found;
}

std::shared_ptr<const DevRequestHandler> DevRequestRouter::Find(uint32_t method,
                                                                std::string_view path) const {
  const std::string_view routePath = path.substr(0, path.find('?'));
  std::lock_guard lock(mutex_);
  const Route* best = nullptr;
  auto better = [method](const Route& a, const Route& b) {
    if (a.wildcards != b.wildcards) return a.wildcards < b.wildcards;
    const bool aOwn = a.method == method;
    const bool bOwn = b.method == method;
    if (aOwn != bOwn) return aOwn;
    return a.order > b.order;
  };
  for (const Route& route : routes_) {
    if (route.method != kDevMethodAny && route.method != method) continue;
    if (!PatternMatches(route.pattern, routePath)) continue;
    if (best == nullptr || better(route, *best)) best = &route;
  }
  return best != nullptr ? best->handler : nullptr;
}

}  // namespace vek
