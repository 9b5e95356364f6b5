// Declares every API type of the team builder (51 records and 8 enumerations) to the module's
// binding registry, under the module's API name prefix and with its tags, so that the records
// convert to and from binding values and are described to the host. Safe to call again: types
// that exist already are left as they are.
#pragma once

#include "plugin_runtime/app_module.h"

namespace vek {

void RegisterApiTypes(AppModule& module);

}  // namespace vek
