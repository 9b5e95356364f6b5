// The result of every conversion and parse that produces a binding value: the value and an ok
// flag. A failed result holds the structure {"error": message}.
#pragma once

#include <cstdint>
#include <string>

#include "binding/binding_property.h"

namespace vek {

class [[nodiscard]] BindingResult : public BindingProperty {
 public:
  BindingResult() = default;
  BindingResult(const BindingResult& other) : BindingProperty(other), ok_(other.ok_) {}
  BindingResult(BindingResult&& other) : BindingProperty(std::move(other)), ok_(other.ok_) {}
  // An ok result holding a deep copy of value.
  BindingResult(const BindingProperty& value) : BindingProperty(value) {}
  // An ok result holding value, moved.
  BindingResult(BindingProperty&& value) : BindingProperty(std::move(value)) {}

  BindingResult& operator=(const BindingResult& other);
  BindingResult& operator=(BindingResult&& other) { return MoveAssign(std::move(other)); }
  // Copies ok first, then moves the value unless other is this result.
  BindingResult& MoveAssign(BindingResult&& other);

  bool Ok() const { return ok_ != 0; }
  // Empty and ok again.
  void ResetOk();
  // Not ok; the value becomes {"error": message}.
  void SetError(const std::string& message);
  // "" when ok; else the "error" member's text when it is a string, else "".
  const std::string& ErrorText() const;

 private:
  uint8_t ok_ = 1;
};

}  // namespace vek
