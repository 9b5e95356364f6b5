// A value that describes itself: booleans, 64-bit integers, doubles, texts, byte strings,
// enumeration values, collections and structures whose members stay ordered by name. One tree
// shares one arena, owned by its root; a value is used by one thread at a time. A member never
// moves once inserted (references to it stay valid while members are added); elements move
// when their collection grows, as in a vector.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "binding/property_arena.h"

namespace vek {

struct StaticType;
class BindingPropertyVisitor;

// The deepest nesting every reader accepts: the copies, comparisons, writers and destructors
// of binding values recurse once per level.
inline constexpr uint32_t kMaxNestingDepth = 1000;

enum class BindingPropertyKind : uint8_t {
  Empty = 0,
  Bool = 1,
  Signed = 2,
  Unsigned = 3,
  Float = 4,
  String = 5,
  Blob = 6,
  Enum = 7,
  Collection = 8,
  Structure = 9,
};

// "empty", "bool", ... "structure"; "" for any other code.
const char* BindingKindName(uint32_t kind);
inline const char* BindingKindName(BindingPropertyKind kind) {
  return BindingKindName(static_cast<uint32_t>(kind));
}

using BindingBlob = std::vector<uint8_t>;

// An enumeration value: the enumerator and the type record of its enumeration.
struct BindingEnumRecord {
  int32_t value = 0;
  const StaticType* type = nullptr;
};

template <bool IsConst>
class BindingMemberIterator;

#pragma pack(push, 4)
class BindingProperty {
 public:
  // The most elements a collection can hold.
  static constexpr uint32_t kMaxElements = 0x0FFFFFFF;

  // Every constructed value is a root: empty, no arena yet, owning the arena it will get.
  constexpr BindingProperty() : value_{.bits = 0}, arena_(nullptr) {}
  BindingProperty(const BindingProperty& other);
  BindingProperty(BindingProperty&& other);
  ~BindingProperty();

  BindingProperty& operator=(const BindingProperty& other) { return CopyAssign(other); }
  BindingProperty& operator=(BindingProperty&& other) { return MoveAssign(std::move(other)); }
  BindingProperty& CopyAssign(const BindingProperty& other);
  BindingProperty& MoveAssign(BindingProperty&& other);

  // Copies source into this value, allocating in this value's tree. Safe when source lies
  // inside this value or this value inside source.
  void DeepCopyFrom(const BindingProperty& source);
  // Two roots swap contents and arenas; otherwise a deep copy. The source ends empty (a
  // moved-from element or member stays in its tree as an empty value).
  void MoveFrom(BindingProperty& source);
  // Frees the payload and leaves the value empty; arena and owns flag stay.
  void Reset() {
    if (kind_ >= BindingPropertyKind::String) ReleasePayload();
    kind_ = BindingPropertyKind::Empty;
    value_.bits = 0;
  }

  // Setters: each resets the value first.
  void SetBool(bool value) {
    Payload payload{.bits = 0};
    payload.boolValue = value;
    SetScalar(BindingPropertyKind::Bool, payload);
  }
  void SetSigned(int64_t value) {
    SetScalar(BindingPropertyKind::Signed, Payload{.signedValue = value});
  }
  void SetSigned(int32_t value) { SetSigned(static_cast<int64_t>(value)); }
  void SetUnsigned(uint64_t value) {
    SetScalar(BindingPropertyKind::Unsigned, Payload{.bits = value});
  }
  void SetFloat(double value) {
    SetScalar(BindingPropertyKind::Float, Payload{.floatValue = value});
  }
  // From an rvalue the text is moved into the name table when new there (the argument is
  // then left empty); when the name exists the argument is left unchanged.
  void SetString(std::string&& text);
  void SetString(const std::string& text);
  void SetString(const char* text);
  void SetString(const char* text, size_t length);
  void SetBlob(BindingBlob&& bytes);
  void SetBlob(const BindingBlob& bytes);
  void SetEnum(const BindingEnumRecord& value);

  // Shape operations: reset only when the kind changes.
  void MakeCollection();
  void MakeStructure();
  // Collections only: grows the capacity to count. Beyond kMaxElements the standard
  // library's length error is thrown.
  void Reserve(uint32_t count);

  BindingPropertyKind Kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == BindingPropertyKind::Empty; }
  // empty 0; string its bytes; blob its bytes; collection its elements; structure its
  // members; every other kind 1.
  uint32_t Size() const;
  PropertyArena* Arena() const { return arena_; }
  bool OwnsArena() const { return ownsArena_ != 0; }

  // Strict readers: the payload when the kind is exactly theirs, else the default.
  bool GetBool(bool otherwise) const;
  int64_t GetSigned(int64_t otherwise) const;
  uint64_t GetUnsigned(uint64_t otherwise) const;
  double GetFloat(double otherwise) const;
  const std::string* GetString(const std::string* otherwise) const;
  const BindingBlob* GetBlob(const BindingBlob* otherwise) const;
  const BindingEnumRecord* GetEnum(const BindingEnumRecord* otherwise) const;

  // The element or member, or the shared empty value.
  const BindingProperty& Get(uint32_t index) const;
  const BindingProperty& Get(const char* name) const;
  const BindingProperty& Get(const std::string& name) const;
  const BindingProperty& Get(std::string_view name) const;
  template <std::integral I>
  requires(!std::same_as<I, uint32_t> &&
           !std::same_as<I, bool>) const BindingProperty& Get(I index) const {
    return Get(static_cast<uint32_t>(index));
  }
  bool HasField(const char* name) const;
  bool HasField(const std::string& name) const;

  // Members in name order; an empty range for a value that is not a structure.
  BindingMemberIterator<true> MembersBegin() const;
  BindingMemberIterator<true> MembersEnd() const;
  BindingMemberIterator<false> MembersBegin();
  BindingMemberIterator<false> MembersEnd();

  // Navigating writers: they make the value a collection or structure first (discarding other
  // content) and return the element or member, appending or inserting empty ones as needed.
  BindingProperty& operator[](uint32_t index);
  BindingProperty& operator[](const char* name);
  BindingProperty& operator[](const std::string& name);
  BindingProperty& operator[](std::string_view name);
  template <std::integral I>
  requires(!std::same_as<I, uint32_t> && !std::same_as<I, bool>) BindingProperty& operator[](
      I index) {
    return (*this)[static_cast<uint32_t>(index)];
  }
  // operator[] at Size(): a new last element.
  BindingProperty& Append();

  // Lenient readers that convert between kinds and never fail (lenient_readers.cpp).
  bool AsBool() const;
  int64_t AsInt64(int64_t otherwise) const;
  uint64_t AsUInt64(uint64_t otherwise) const;
  std::string AsString() const;

  // Walks the value, elements in order and members in name order, calling the visitor
  // (binding_property_visitor.h); false when the walk stopped at a value nested too deep.
  bool Accept(BindingPropertyVisitor& visitor) const;

  // Deep equality; a NaN equals nothing, 0.0 equals -0.0.
  bool operator==(const BindingProperty& other) const;

  // The value every const lookup returns when nothing is found; never written.
  static const BindingProperty& SharedEmpty();

 private:
  friend class PropertyArena;
  friend void ReleaseInternedName(BindingProperty& owner, InternedName* entry);
  friend class BindingTreeBuilder;

  // Payload records, defined below outside the 4-byte packing so that their pointers keep
  // their natural alignment.
  struct Collection;
  struct MemberNode;
  struct MemberSlot;
  struct MemberLeaf;
  struct Structure;
  struct MemberPosition;
  static constexpr uint32_t kMaxLeafSlots = 64;

  template <bool IsConst>
  friend class BindingMemberIterator;

  static MemberPosition Locate(const Structure& structure, uint64_t orderKey, std::string_view text,
                               const InternedName* entry);
  MemberNode* InsertMember(MemberPosition position, InternedName* entry);
  // A new member node of this tree, holding one reference to entry.
  MemberNode* NewMemberNode(InternedName* entry);
  // The first of count sorted slots whose name is not below entry's, and whether it is
  // entry's. One tree has one entry per text, so the same name is the same entry.
  static uint32_t LowerBound(const MemberSlot* slots, uint32_t count, const InternedName* entry,
                             bool& found);
  // Fills an empty structure with count slots already in order.
  void AdoptSortedMembers(const MemberSlot* slots, uint32_t count);
  // Gives an empty collection count elements in an arena block of exactly that many.
  void AdoptElements(BindingProperty* elements, uint32_t count);
  void GrowLeaf(MemberLeaf*& leaf, uint32_t capacity);
  // A new run of capacity slots in an arena block.
  MemberLeaf* NewBlockLeaf(uint32_t capacity);
  void SplitLeaf(uint32_t leaf);
  void GrowLeafArray();

  union Payload {
    uint64_t bits;
    int64_t signedValue;
    double floatValue;
    bool boolValue;
    InternedName* name;
    BindingBlob* blob;
    BindingEnumRecord* enumRecord;
    Collection* collection;
    Structure* structure;
  };

  struct ChildOf {};
  // A value of the tree of arena that is not its root.
  BindingProperty(ChildOf, PropertyArena* arena)
      : value_{.bits = 0}, arena_(arena), ownsArena_(0) {}

  void SetScalar(BindingPropertyKind kind, Payload value) {
    Reset();
    kind_ = kind;
    value_ = value;
  }
  // Takes over one reference to an entry of this tree's name table.
  void SetInterned(InternedName* name) {
    Reset();
    kind_ = BindingPropertyKind::String;
    value_.name = name;
  }
  void AdoptChild(BindingProperty& child);
  // Frees the heap parts of a tree whose arena goes away whole.
  void Discard();
  void CopyFromUnaliased(const BindingProperty& source);
  void GrowTo(uint32_t capacity);
  void GrowForAppend();
  BindingProperty& AppendEmpty();
  BindingProperty& Member(std::string_view name);
  // The member named by entry, inserted when missing; takes over one reference to entry.
  BindingProperty& Member(InternedName* entry);
  const BindingProperty* FindMember(std::string_view name) const;
  void ReleasePayload();
  static bool Contains(const BindingProperty& tree, const BindingProperty* node);

  Payload value_;
  PropertyArena* arena_;
  BindingPropertyKind kind_ = BindingPropertyKind::Empty;
  uint8_t ownsArena_ = 1;
};
#pragma pack(pop)

struct BindingProperty::Collection {
  BindingProperty* elements;  // heap, or an arena block when inBlock
  uint32_t size;
  uint32_t capacity;
  uint32_t inBlock;
};
// A structure keeps its members in nodes of the arena, which never move, and orders them
// through sorted slots on the heap (in arena blocks for a structure read in one go): one run
// of slots while small, runs of at most kMaxLeafSlots once large, so that an insertion moves
// few slots whatever the size.
struct BindingProperty::MemberSlot {
  uint64_t orderKey;  // the name's, so most comparisons read the slot only
  MemberNode* node;
};
struct BindingProperty::MemberLeaf {
  uint32_t count;
  uint16_t capacity;  // at most kMaxLeafSlots
  uint16_t inBlock;   // the run lies in an arena block, not on the heap
  MemberSlot* Slots() { return reinterpret_cast<MemberSlot*>(this + 1); }
  const MemberSlot* Slots() const { return reinterpret_cast<const MemberSlot*>(this + 1); }
};
struct BindingProperty::Structure {
  MemberLeaf** leaves;  // &single until a second run exists
  MemberLeaf* single;
  uint32_t leafCount;
  uint32_t leafCapacity;  // of an array of runs; 0 while single
  uint32_t size;
  uint16_t leavesInBlock;  // the array of runs lies in an arena block, not on the heap
  // The member nodes lie in arena blocks, given back only with the arena (a structure read in
  // one go, and members added to it later).
  uint16_t nodesInBlock;
};
struct BindingProperty::MemberPosition {
  uint32_t leaf;
  uint32_t slot;
  bool found;
};
struct BindingProperty::MemberNode {
  InternedName* name;
  BindingProperty value;
};

// Inline: the readers make one per member.
inline BindingProperty::MemberNode* BindingProperty::NewMemberNode(InternedName* entry) {
  auto* node = static_cast<MemberNode*>(value_.structure->nodesInBlock != 0
                                            ? arena_->AllocateBlock(sizeof(MemberNode))
                                            : arena_->Allocate(sizeof(MemberNode)));
  node->name = entry;
  new (&node->value) BindingProperty(ChildOf{}, arena_);
  return node;
}

inline BindingProperty& BindingProperty::AppendEmpty() {
  Collection& collection = *value_.collection;
  if (collection.size == collection.capacity) GrowForAppend();
  return *new (&collection.elements[collection.size++]) BindingProperty(ChildOf{}, arena_);
}

// The strict readers are inline: the writers and converters call them once per value.
inline bool BindingProperty::GetBool(bool otherwise) const {
  return kind_ == BindingPropertyKind::Bool ? value_.boolValue : otherwise;
}
inline int64_t BindingProperty::GetSigned(int64_t otherwise) const {
  return kind_ == BindingPropertyKind::Signed ? value_.signedValue : otherwise;
}
inline uint64_t BindingProperty::GetUnsigned(uint64_t otherwise) const {
  return kind_ == BindingPropertyKind::Unsigned ? value_.bits : otherwise;
}
inline double BindingProperty::GetFloat(double otherwise) const {
  return kind_ == BindingPropertyKind::Float ? value_.floatValue : otherwise;
}
inline const std::string* BindingProperty::GetString(const std::string* otherwise) const {
  return kind_ == BindingPropertyKind::String ? &value_.name->text : otherwise;
}
inline const BindingBlob* BindingProperty::GetBlob(const BindingBlob* otherwise) const {
  return kind_ == BindingPropertyKind::Blob ? value_.blob : otherwise;
}
inline const BindingEnumRecord* BindingProperty::GetEnum(const BindingEnumRecord* otherwise) const {
  return kind_ == BindingPropertyKind::Enum ? value_.enumRecord : otherwise;
}
inline const BindingProperty& BindingProperty::Get(uint32_t index) const {
  if (kind_ != BindingPropertyKind::Collection || index >= value_.collection->size) {
    return SharedEmpty();
  }
  return value_.collection->elements[index];
}

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(BindingProperty) == 16, "the 32-bit layout of a binding value");
#else
// The fields take 18 bytes; 4-byte packing keeps collections dense without misaligning them.
static_assert(sizeof(BindingProperty) == 20, "the 64-bit layout of a binding value");
#endif

// One member of a structure in name order: its interned name and its value.
template <bool IsConst>
class BindingMemberIterator {
  using Structure = BindingProperty::Structure;
  using ValueType = std::conditional_t<IsConst, const BindingProperty, BindingProperty>;

 public:
  BindingMemberIterator() = default;
  BindingMemberIterator(const Structure* structure, uint32_t leaf)
      : structure_(structure), leaf_(leaf) {}

  const std::string& Name() const { return Node()->name->text; }
  const InternedName& NameEntry() const { return *Node()->name; }
  ValueType& Value() const { return Node()->value; }

  const BindingMemberIterator& operator*() const { return *this; }
  BindingMemberIterator& operator++() {
    if (++slot_ == structure_->leaves[leaf_]->count) {
      ++leaf_;
      slot_ = 0;
    }
    return *this;
  }
  bool operator==(const BindingMemberIterator& other) const {
    return structure_ == other.structure_ && leaf_ == other.leaf_ && slot_ == other.slot_;
  }

 private:
  BindingProperty::MemberNode* Node() const {
    return structure_->leaves[leaf_]->Slots()[slot_].node;
  }

  const Structure* structure_ = nullptr;
  uint32_t leaf_ = 0;
  uint32_t slot_ = 0;
};

// Range-for over the members: for (const auto& member : Members(value)).
template <typename Property>
struct BindingMemberRange {
  Property& value;
  auto begin() const { return value.MembersBegin(); }
  auto end() const { return value.MembersEnd(); }
};
inline BindingMemberRange<const BindingProperty> Members(const BindingProperty& value) {
  return {value};
}
inline BindingMemberRange<BindingProperty> Members(BindingProperty& value) {
  return {value};
}

inline BindingMemberIterator<true> BindingProperty::MembersBegin() const {
  if (kind_ != BindingPropertyKind::Structure) return {};
  return {value_.structure, 0};
}
inline BindingMemberIterator<true> BindingProperty::MembersEnd() const {
  if (kind_ != BindingPropertyKind::Structure) return {};
  return {value_.structure, value_.structure->leafCount};
}
inline BindingMemberIterator<false> BindingProperty::MembersBegin() {
  if (kind_ != BindingPropertyKind::Structure) return {};
  return {value_.structure, 0};
}
inline BindingMemberIterator<false> BindingProperty::MembersEnd() {
  if (kind_ != BindingPropertyKind::Structure) return {};
  return {value_.structure, value_.structure->leafCount};
}

}  // namespace vek
