// Routes the plugin's outbound requests to the handlers registered in the host (the simulated
// plugins and the tests' own). A pattern is a path whose segments are literal or "*", which
// stands for any one non-empty segment; the query is not part of the match. Of several
// matching handlers the one with the fewest "*" wins, then one registered for the request's
// own method over one for any method, then the latest. Thread-safe; handlers run unlocked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/dev_request.h"

namespace vek {

using DevRequestHandler = std::function<DevResponse(const DevRequest& request)>;

class DevRequestRouter {
 public:
  // kDevMethodAny matches every method. The same method and pattern again replaces the handler.
  void Add(uint32_t method, const std::string& pattern, DevRequestHandler handler);
  bool Remove(uint32_t method, const std::string& pattern);
  // The handler for a request, or null.
  std::shared_ptr<const DevRequestHandler> Find(uint32_t method, std::string_view path) const;

  static bool PatternMatches(std::string_view pattern, std::string_view path);

 private:
  struct Route {
    uint32_t method;
    std::string pattern;
    uint32_t wildcards;
    uint64_t order;
    std::shared_ptr<const DevRequestHandler> handler;
  };

  mutable std::mutex mutex_;
  std::vector<Route> routes_;
  uint64_t nextOrder_ = 0;
};

}  // namespace vek
