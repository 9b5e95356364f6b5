// Named parameters of an outbound request: they travel as one positional structure argument
// whose members are ordered by name, whatever the order of the list; a later parameter of the
// same name replaces an earlier one.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "binding/binding_property.h"

namespace vek {

using NamedHostParameters = std::vector<std::pair<std::string, BindingProperty>>;

}  // namespace vek
