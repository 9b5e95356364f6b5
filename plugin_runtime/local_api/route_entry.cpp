#include "plugin_runtime/local_api/route_entry.h"

#include "plugin_runtime/local_api/route_binding.h"

namespace vek {

RouteEntry::RouteEntry() = default;
RouteEntry::~RouteEntry() = default;

}  // namespace vek
