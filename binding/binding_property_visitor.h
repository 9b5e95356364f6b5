// The general walk over a binding value: BindingProperty::Accept calls one visitor operation
// per value, elements in order and members in name order. The JSON writer is one visitor.
#pragma once

#include <cstdint>
#include <string>

#include "binding/binding_property.h"

namespace vek {

class BindingPropertyVisitor {
 public:
  virtual void Null() = 0;
  virtual void Bool(bool value) = 0;
  virtual void Int64(int64_t value) = 0;
  virtual void Uint64(uint64_t value) = 0;
  virtual void Double(double value) = 0;
  virtual void String(const std::string& text) = 0;
  virtual void Blob(const BindingBlob& bytes) = 0;
  virtual void Enum(const BindingEnumRecord& value) = 0;
  virtual void StartCollection(uint32_t count) = 0;
  virtual void BeginElement(uint32_t index) = 0;
  virtual void EndElement(uint32_t index) = 0;
  virtual void EndCollection() = 0;
  virtual void StartStructure(uint32_t count) = 0;
  virtual void Key(const std::string& name) = 0;
  virtual void EndMember(const std::string& name) = 0;
  virtual void EndStructure() = 0;
  virtual ~BindingPropertyVisitor() = default;
};

namespace binding_walk_detail {

// Visits a value that holds no other values and returns true; false, visiting nothing, for a
// collection or structure. Inlined into the loops of WalkProperty, so that most elements and
// members cost no call of their own.
template <typename Visitor>
inline bool VisitLeaf(const BindingProperty& value, Visitor& visitor) {
  switch (value.Kind()) {
    case BindingPropertyKind::Empty:
      visitor.Null();
      return true;
    case BindingPropertyKind::Bool:
      visitor.Bool(value.GetBool(false));
      return true;
    case BindingPropertyKind::Signed:
      visitor.Int64(value.GetSigned(0));
      return true;
    case BindingPropertyKind::Unsigned:
      visitor.Uint64(value.GetUnsigned(0));
      return true;
    case BindingPropertyKind::Float:
      visitor.Double(value.GetFloat(0.0));
      return true;
    case BindingPropertyKind::String: {
      static const std::string kEmpty;
      visitor.String(*value.GetString(&kEmpty));
      return true;
    }
    case BindingPropertyKind::Blob: {
      static const BindingBlob kEmpty;
      visitor.Blob(*value.GetBlob(&kEmpty));
      return true;
    }
    case BindingPropertyKind::Enum: {
      static const BindingEnumRecord kEmpty;
      visitor.Enum(*value.GetEnum(&kEmpty));
      return true;
    }
    case BindingPropertyKind::Collection:
    case BindingPropertyKind::Structure:
      return false;
  }
  return true;  // an unknown kind calls nothing
}

}  // namespace binding_walk_detail

// The walk of BindingProperty::Accept for any visitor type; given a final visitor class the
// calls are direct. A container nested deeper than the readers accept (only code can build
// one) ends the walk with false; the visitor then saw an incomplete tree.
template <typename Visitor>
bool WalkProperty(const BindingProperty& value, Visitor& visitor, uint32_t depth = 0) {
  if (binding_walk_detail::VisitLeaf(value, visitor)) return true;
  if (depth >= kMaxNestingDepth) return false;
  if (value.Kind() == BindingPropertyKind::Collection) {
    const uint32_t count = value.Size();
    visitor.StartCollection(count);
    for (uint32_t index = 0; index < count; ++index) {
      visitor.BeginElement(index);
      const BindingProperty& element = value.Get(index);
      if (!binding_walk_detail::VisitLeaf(element, visitor) &&
          !WalkProperty(element, visitor, depth + 1)) {
        return false;
      }
      visitor.EndElement(index);
    }
    visitor.EndCollection();
    return true;
  }
  visitor.StartStructure(value.Size());
  for (const auto& member : Members(value)) {
    visitor.Key(member.Name());
    const BindingProperty& memberValue = member.Value();
    if (!binding_walk_detail::VisitLeaf(memberValue, visitor) &&
        !WalkProperty(memberValue, visitor, depth + 1)) {
      return false;
    }
    visitor.EndMember(member.Name());
  }
  visitor.EndStructure();
  return true;
}

}  // namespace vek
