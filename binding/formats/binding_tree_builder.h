// Builds one binding value from a reader's events: the JSON, MessagePack and YAML readers all
// drive it, so the nesting bound, the interning of names and texts and the way members and
// elements join their containers live here once.
//
// An object collects its members on the builder's stack while it is read and orders them once,
// when it closes; an array collects its elements and takes them in one exact allocation when
// it closes. A reader that must find nodes of the tree while reading (YAML aliases) asks for
// in-place building instead, where every member and element joins its container at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "binding/binding_property.h"
#include "binding/formats/inline_stack.h"
#include "binding/property_arena.h"

namespace vek {

class BindingTreeBuilder {
 public:
  enum class Placement : uint8_t {
    kCollected,  // members and elements join their containers when these close
    kInPlace,    // at once
  };
  // How an array reached again through a repeated key takes the new elements.
  enum class ReopenedArray : uint8_t {
    kAppend,     // after those it holds
    kOverwrite,  // in place of those it holds, from the first, then after them
  };
  struct Options {
    uint32_t elementCap = BindingProperty::kMaxElements;
    // The input's size in bytes: sizes the name table and the builder's caches.
    size_t inputSize = 0;
    Placement placement = Placement::kCollected;
    ReopenedArray reopenedArray = ReopenedArray::kAppend;
  };

  BindingTreeBuilder(BindingProperty& root, const Options& options);
  ~BindingTreeBuilder();
  BindingTreeBuilder(const BindingTreeBuilder&) = delete;
  BindingTreeBuilder& operator=(const BindingTreeBuilder&) = delete;

  // The value the next event fills: a new element inside an array, the member of the last key
  // inside an object, the root at the top level. A null value is just this call.
  BindingProperty& Place();

  [[gnu::always_inline]] void String(std::string_view text) { Place().SetInterned(Intern(text)); }
  // The member the next value fills; a repeated key reaches the same member again.
  [[gnu::always_inline]] void Key(std::string_view text) { KeyEntry(Intern(text)); }

  // Open a container in Place(); false, with TooDeep() set, beyond kMaxNestingDepth levels.
  bool StartStructure();
  bool StartCollection();
  // The same in node, the value Place() gave last (for readers that look at it first).
  bool OpenStructure(BindingProperty& node);
  bool OpenCollection(BindingProperty& node);
  void EndStructure();
  // False, with TooManyElements() set and the new elements dropped, when the array would hold
  // more than elementCap elements.
  bool EndCollection();
  // Closes every container still open, so that a tree left incomplete by an error holds all
  // it allocated. Safe to call more than once.
  void Finish();

  // Open containers.
  uint32_t Depth() const { return static_cast<uint32_t>(frames_.size()); }
  bool TooDeep() const { return tooDeep_; }
  bool TooManyElements() const { return tooManyElements_; }

  // For in-place readers: the member named text of structure (created when missing), and the
  // tree's entry for a text with one reference for the caller.
  BindingProperty& MemberOf(BindingProperty& structure, std::string_view text);
  InternedName* Intern(std::string_view text);

 private:
  // An open container. A collecting object's members wait on the slot stack from first on;
  // a collecting array's elements on the element stack from first on. A container that
  // already held members or elements (reached again through a repeated key) is filled in
  // place, an overwritten array from its element next.
  struct Frame {
    BindingProperty* container;
    uint32_t first;
    uint32_t mark;  // a collecting object's; 0 when not collecting
    uint32_t next;          // in-place arrays: the next element's index
    uint32_t emptyKeySlot;  // collecting objects: the empty name's member, or kNoSlot
    bool collecting;
  };
  // The builder mark and slot a pending member's name had before its object claimed it.
  struct SavedMark {
    uint32_t mark;
    uint32_t slot;
  };
  static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
  // The element stack: a small first chunk, then chunks of a fixed size.
  static constexpr uint32_t kFirstChunk = 32;
  static constexpr uint32_t kChunk = 256;
  static uint32_t ChunkIndex(uint32_t element);
  static uint32_t ChunkStart(uint32_t chunk);
  static uint32_t ChunkSize(uint32_t chunk);
  BindingProperty& ElementAt(uint32_t element) const;

  void KeyEntry(InternedName* entry);
  void OtherKeyEntry(InternedName* entry);
  // The tree's arena, made at first need with room for a small tree's blocks.
  PropertyArena& Arena();
  // False, with TooDeep() set, when no further level may open.
  bool Open();
  void OpenStructureIn(BindingProperty& value);
  void OpenCollectionIn(BindingProperty& value);
  void Close();
  // Hands a collecting frame's members or elements to its container; false (elements dropped)
  // past the element cap.
  bool Collect(Frame& frame);
  void CollectMembers(Frame& frame);
  // A member's place in name order, the rule of InternedName::operator<; one tree has one
  // entry per text, so two members of one object never compare equal.
  struct SortKey {
    uint64_t first;   // the name's order key
    uint64_t second;  // its next eight bytes
    const InternedName* name;
    BindingProperty::MemberNode* node;
  };
  static bool SortKeyBefore(const SortKey& a, const SortKey& b);
  BindingProperty& PushElement();
  void NextElementChunk();
  void RewindElements(uint32_t count);
  void CopyElements(BindingProperty* to, uint32_t first, uint32_t count) const;
  // The table's entry for text, with one reference for the caller.
  InternedName* InternInTable(std::string_view text, uint64_t orderKey);
  // Intern without the recent names, and where they miss.
  InternedName* InternUncached(std::string_view text);
  InternedName* InternMiss(std::string_view text, uint32_t slot, uint64_t orderKey,
                           uint64_t tail);
  // The last eight bytes of a text longer than eight, else 0.
  static uint64_t TailKey(std::string_view text) {
    uint64_t tail = 0;
    if (text.size() > 8) __builtin_memcpy(&tail, text.data() + text.size() - 8, sizeof tail);
    return tail;
  }
  static uint32_t RecentSlot(size_t length, uint64_t orderKey, uint64_t tail) {
    const uint64_t mixed = (orderKey ^ tail ^ length) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(mixed >> 56);
  }

  BindingProperty& root_;
  InternedName* const emptyName_;  // the shared empty name, asked for once
  BindingProperty* target_;
  Frame* array_ = nullptr;  // the innermost frame when it is an array
  const Options options_;
  InlineStack<Frame, 16> frames_;  // innermost last
  // Members of open objects in the order read, and beside each its name's earlier mark.
  InlineStack<BindingProperty::MemberSlot, 32> members_;
  InlineStack<SavedMark, 32> savedMarks_;
  InlineStack<SortKey, 32> sortKeys_;  // scratch of CollectMembers
  InlineStack<SortKey, 32> sortScratch_;
  // Elements of open arrays, in chunks that never move (nested containers point into them);
  // the first chunk lies in the builder.
  InlineStack<BindingProperty*, 16> elementChunks_;
  alignas(BindingProperty) unsigned char firstChunk_[kFirstChunk * sizeof(BindingProperty)];
  uint32_t elementCount_ = 0;
  BindingProperty* nextElement_ = nullptr;
  BindingProperty* elementLimit_ = nullptr;
  uint32_t nextMark_ = 1;
  bool tooDeep_ = false;
  bool tooManyElements_ = false;

  // The names met last, by a hash of their first and last bytes and length; each holds a
  // reference, so that repeated keys and texts skip hashing and the table. A slot keeps what
  // the comparison needs, so that a miss does not touch the entry.
  struct RecentName {
    InternedName* entry;
    uint64_t orderKey;
    uint64_t tail;
    size_t length;
  };
  static constexpr uint32_t kRecentNames = 128;
  uint32_t recentNames_;  // kRecentNames, or 0 for inputs of a few hundred bytes
  bool namesReserved_ = false;
  RecentName recent_[kRecentNames];
};

inline BindingProperty& BindingTreeBuilder::PushElement() {
  if (nextElement_ == elementLimit_) NextElementChunk();
  ++elementCount_;
  return *new (nextElement_++) BindingProperty(BindingProperty::ChildOf{}, root_.arena_);
}

// The recent names' hit is inline in the readers; the first and the last eight bytes cover
// texts of up to sixteen bytes.
[[gnu::always_inline]] inline InternedName* BindingTreeBuilder::Intern(std::string_view text) {
  if (recentNames_ == 0 || text.empty()) return InternUncached(text);
  const uint64_t orderKey = NameOrderKey(text);
  const uint64_t tail = TailKey(text);
  const uint32_t slot = RecentSlot(text.size(), orderKey, tail) & (kRecentNames - 1);
  const RecentName& recent = recent_[slot];
  if (recent.entry != nullptr && recent.orderKey == orderKey && recent.length == text.size() &&
      recent.tail == tail &&
      (text.size() <= 16 ||
       __builtin_memcmp(recent.entry->text.data() + 8, text.data() + 8, text.size() - 16) == 0)) {
    ++recent.entry->count;
    return recent.entry;
  }
  return InternMiss(text, slot, orderKey, tail);
}

// A new key of an object being collected, inline in the readers. A name's mark is this
// object's while it is one of the object's members.
[[gnu::always_inline]] inline void BindingTreeBuilder::KeyEntry(InternedName* entry) {
  Frame& frame = frames_.back();
  if (!frame.collecting || entry == emptyName_ || entry->builderMark == frame.mark) {
    return OtherKeyEntry(entry);
  }
  BindingProperty::MemberNode* node = frame.container->NewMemberNode(entry);
  const uint32_t slot = static_cast<uint32_t>(members_.size()) - frame.first;
  members_.push_back({entry->orderKey, node});
  savedMarks_.push_back({entry->builderMark, entry->builderSlot});
  entry->builderMark = frame.mark;
  entry->builderSlot = slot;
  target_ = &node->value;
}

inline BindingProperty& BindingTreeBuilder::Place() {
  if (array_ != nullptr) {
    Frame& frame = *array_;
    target_ = frame.collecting ? &PushElement() : &(*frame.container)[frame.next++];
  }
  return *target_;
}

}  // namespace vek
