/*
 * Starts the walk at depth zero, reaching the visitor's operations through virtual calls.
 */
#include "binding/binding_property_visitor.h"

namespace vek {

bool BindingProperty::Accept(BindingPropertyVisitor& visitor) const {
  return WalkProperty(*this, visitor);
}

}  // namespace vek
