/*
 * Defined out of line because deleting the compiled route and the binding needs their complete
 * types.
 */
#include "plugin_runtime/local_api/route_entry.h"

#include "plugin_runtime/local_api/route.h"
#include "plugin_runtime/local_api/route_binding.h"

namespace vek {

RouteEntry::RouteEntry() = default;
RouteEntry::~RouteEntry() {
  delete compiledRoute.load(std::memory_order_acquire);
}

}  // namespace vek
