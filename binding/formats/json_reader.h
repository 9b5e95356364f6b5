// Reads JSON text into a binding value: RapidJSON's reader with its default flags and a
// handler that builds the tree. A blank text is an empty value; every error, nesting beyond
// 1000 levels included, is "Error: ... at offset N." with nothing of the tree kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binding/binding_property.h"
#include "binding/binding_result.h"

namespace vek {

// The text ends at its first NUL byte (also inside a std::string).
BindingResult JsonToProperty(const char* text);
BindingResult JsonToProperty(const std::string& text);

// The reader's handler: each JSON value becomes a binding value in place. Numbers with a
// minus sign are signed, without one unsigned; a repeated key reaches the same member again.
class BindingPropertyBuilder {
 public:
  explicit BindingPropertyBuilder(BindingProperty& root);
  ~BindingPropertyBuilder();
  BindingPropertyBuilder(const BindingPropertyBuilder&) = delete;
  BindingPropertyBuilder& operator=(const BindingPropertyBuilder&) = delete;

  bool Null();
  bool Bool(bool value);
  bool Int(int value);
  bool Uint(unsigned value);
  bool Int64(int64_t value);
  bool Uint64(uint64_t value);
  bool Double(double value);
  bool RawNumber(const char* text, unsigned length, bool copy);
  bool String(const char* text, unsigned length, bool copy);
  bool StartObject();
  bool Key(const char* text, unsigned length, bool copy);
  bool EndObject(unsigned memberCount);
  bool StartArray();
  bool EndArray(unsigned elementCount);

  // True once a container beyond kMaxNestingDepth levels was refused.
  bool TooDeep() const { return tooDeep_; }

 private:
  BindingProperty& Place();
  bool Open();
  // The tree's entry for text, with one reference for the caller.
  InternedName* Intern(std::string_view text);

  // The names met last, by a hash of their bytes; each holds a reference, so that repeated
  // keys and texts skip hashing and the table.
  static constexpr uint32_t kRecentNames = 256;

  BindingProperty& root_;
  BindingProperty* target_;
  std::vector<BindingProperty*> containers_;  // innermost last
  bool tooDeep_ = false;
  InternedName* recent_[kRecentNames] = {};
};

}  // namespace vek
