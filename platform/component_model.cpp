#include "platform/component_model.h"

namespace vek::platform {

// There is no component model to leave on Linux.
void EndComponentModelUse() {}

}  // namespace vek::platform
