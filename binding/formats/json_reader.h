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
// An array that closes with more than elementCap elements stops the reading.
class BindingPropertyBuilder {
 public:
  explicit BindingPropertyBuilder(BindingProperty& root,
                                  uint32_t elementCap = BindingProperty::kMaxElements);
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
  // True once an array was refused for holding more than elementCap elements.
  bool TooManyElements() const { return tooManyElements_; }
  // Puts the members still collected into their objects, so that a tree left incomplete by
  // an error holds all it allocated.
  void Finish();

 private:
  // An open array or object. An object collects its first members in order on the
  // builder's stack of slots and takes them in one piece when it closes (or reaches a full
  // run); later members go into it directly. An array collects its elements on the stack of
  // elements and takes them, in an exact allocation, when it closes; an array reached again
  // through a repeated key adds them to those it holds.
  struct Frame {
    BindingProperty* container;
    uint32_t first;  // its first slot or element on the builder's stacks
    bool collecting;
  };
  static constexpr uint32_t kElementChunk = 256;

  BindingProperty& Place();
  BindingProperty& PushElement();
  void NextElementChunk();
  void RewindElements(uint32_t count);
  bool Open();
  void Close();
  // False, with the frame's collected elements destroyed, when they would take its array
  // past elementCap elements.
  bool Collect(Frame& frame);
  void CopyElements(BindingProperty* to, uint32_t first, uint32_t count) const;
  // The tree's entry for text, with one reference for the caller.
  InternedName* Intern(std::string_view text);

  // The names met last, by a hash of their bytes; each holds a reference, so that repeated
  // keys and texts skip hashing and the table.
  static constexpr uint32_t kRecentNames = 128;

  BindingProperty& root_;
  BindingProperty* target_;
  BindingProperty* array_ = nullptr;  // the innermost container when it is an array
  const uint32_t elementCap_;
  std::vector<Frame> frames_;  // innermost last
  std::vector<BindingProperty::MemberSlot> slots_;
  // Elements of open arrays, in chunks that never move (nested containers point into them).
  std::vector<BindingProperty*> elementChunks_;
  uint32_t elementCount_ = 0;
  BindingProperty* nextElement_ = nullptr;  // in the chunk of elementCount_, up to its limit
  BindingProperty* elementLimit_ = nullptr;
  bool tooDeep_ = false;
  bool tooManyElements_ = false;
  // A slot keeps what the comparison needs, so that a miss does not touch the entry.
  struct RecentName {
    InternedName* entry;
    uint64_t orderKey;
    uint64_t tail;
    size_t length;
  };
  RecentName recent_[kRecentNames] = {};
};

}  // namespace vek
