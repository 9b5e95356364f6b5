// A compact text of a binding value for test expectations: ~ empty, true/false, s-1 signed,
// u1 unsigned, f1.5 float, "text" string, b'0102' blob, [a, b] collection, {"k": v} structure.
#pragma once

#include <string>
#include <vector>

#include "binding/binding_property.h"

namespace vek {

std::string PropertyText(const BindingProperty& value);

// The names of a structure's members in their order.
std::vector<std::string> MemberNames(const BindingProperty& value);

}  // namespace vek
