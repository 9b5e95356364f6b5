// The object that moves one member of a declared structure between its native record and a
// binding value. Converters keep no state: the member's nested descriptor and the registry
// arrive with each call, so one converter class serves every member of one native type.
#pragma once

#include <cstdint>
#include <string>

namespace vek {

class BindingProperty;
class BindingRegistry;
class BindingResult;
struct BindingTypeDescriptor;

class MemberConverter {
 public:
  // Assigns the native member from input; a failure is recorded in sink.
  virtual void FromBinding(BindingResult& sink, void* member, const BindingProperty& input,
                           const char* fieldName, const BindingTypeDescriptor* nested,
                           BindingRegistry* registry) const = 0;
  // Writes the native member into out, which comes in as a fresh, empty, ok result.
  virtual void ToBinding(BindingResult& out, const void* member,
                         const BindingTypeDescriptor* nested, BindingRegistry* registry) const;
  virtual ~MemberConverter() = default;

  // Writes the member straight into target, a value of any tree; on failure returns false
  // with the message in error (target then holds a partial value the caller discards). The
  // structure walker writes members in place this way instead of copying each member's
  // result into its parent.
  virtual bool WriteTo(BindingProperty& target, std::string& error, const void* member,
                       const BindingTypeDescriptor* nested, BindingRegistry* registry) const = 0;
};

}  // namespace vek
