/*
 * Implements a tree-shaped variant value whose payloads live in an arena shared by one whole tree,
 * while grown arrays and blob contents live on the heap. A setter builds or interns the new
 * payload first, then resets the old one and installs the new, because the input may lie inside
 * the value being replaced. Collections are contiguous arrays of values; structures are sorted
 * runs of slots that point to member nodes, found by binary search through Locate and added
 * through InsertMember. Copies and moves go through DeepCopyFrom and MoveFrom, which first settle
 * whether both sides share an arena, since that decides whether names can be shared and whether
 * one side may contain the other. A root drops its arena as a whole on destruction; a value inside
 * a tree returns its parts one by one.
 */
#include "binding/binding_property.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "format_log/allocator_hooks.h"

namespace vek {
namespace {

// Never destroyed, never written.
union SharedEmptyHolder {
  constexpr SharedEmptyHolder() : value() {}
  // A union does not destroy its members by itself, so with this empty body the value outlives
  // static destruction and references from SharedEmpty stay valid at exit.
  ~SharedEmptyHolder() {}
  BindingProperty value;
};
// Initialized at compile time, so static initializers in other translation units can use it
// regardless of the order they run in.
constinit SharedEmptyHolder gSharedEmpty;

// Indexed by the kind's number: 0 gives "empty" and 9 gives "structure". A new kind needs its name
// at the matching place.
constexpr const char* kKindNames[] = {"empty",  "bool", "signed", "unsigned",   "float",
                                      "string", "blob", "enum",   "collection", "structure"};

// Exceeding the element limit is reported to the caller as an exception, whereas exhausted memory
// ends the process in ElementsExhausted.
[[noreturn]] void TooManyElements() {
  throw std::length_error("vector<T> too long");
}

[[noreturn]] void ElementsExhausted(size_t bytes) {
  fprintf(stderr, "Out of memory: an allocation of %zu bytes failed.\n", bytes);
  abort();
}

// bytes on the heap for an array at block, used bytes of it in use: a heap array is resized,
// while an arena block never is, so its content moves to a new heap array. The arena notes
// that its tree now holds a part on the heap.
void* GrowOnHeap(PropertyArena& arena, void* block, bool inArenaBlock, size_t used,
                 size_t bytes) {
  // The root's destructor walks the tree for heap parts only if the arena has noted one; without
  // this call the array would leak.
  arena.NoteHeapPart();
  // A null block with inArenaBlock false is a first allocation, as GrowLeaf makes for a new run.
  // An arena block left behind here is not given back singly; it stays with the arena.
  void* grown = inArenaBlock ? HookedMalloc(bytes) : HookedRealloc(block, bytes);
  if (grown == nullptr) ElementsExhausted(bytes);
  if (inArenaBlock) memcpy(grown, block, used);
  return grown;
}

bool IsContainer(BindingPropertyKind kind) {
  return kind == BindingPropertyKind::Collection || kind == BindingPropertyKind::Structure;
}

bool IsKnownKind(BindingPropertyKind kind) {
  // Relies on Structure being the highest kind.
  return static_cast<uint8_t>(kind) <= static_cast<uint8_t>(BindingPropertyKind::Structure);
}

// Another reference to an entry of the source tree, taken in the target tree.
InternedName* ShareName(BindingProperty& target, InternedName* entry, bool sameArena) {
  // The shared empty name serves every tree and takes no count here.
  if (entry == &SharedEmptyName()) return entry;
  if (sameArena) {
    // The extra count belongs to the caller, who must store the entry or release it.
    ++entry->count;
    return entry;
  }
  // An entry belongs to its arena, so another tree needs its own. The stored hash is passed along
  // instead of being computed again.
  return PropertyArena::GetOrCreate(target).InternName(std::string_view(entry->text), entry->hash);
}

}  // namespace

const char* BindingKindName(uint32_t kind) {
  // A number beyond the table gives an empty text, not null.
  return kind < std::size(kKindNames) ? kKindNames[kind] : "";
}

const BindingProperty& BindingProperty::SharedEmpty() {
  return gSharedEmpty.value;
}

// ---------------------------------------------------------------------------------------------
// Life cycle.

BindingProperty::BindingProperty(const BindingProperty& other) : BindingProperty() {
  // The delegated constructor has already made this a valid empty value, which the copy may
  // therefore reset.
  DeepCopyFrom(other);
}

BindingProperty::BindingProperty(BindingProperty&& other) : BindingProperty() {
  MoveFrom(other);
}

BindingProperty::~BindingProperty() {
  // A value inside a tree must leave the arena to its siblings, and a root without an arena has
  // none to drop; both only release their own content.
  if (ownsArena_ == 0 || arena_ == nullptr) {
    Reset();
    return;
  }
  // The whole tree goes: free only what lives on the heap, then drop the arena with all its
  // pages instead of returning every slot.
  if (arena_->HeldHeapParts()) Discard();
  PropertyArena::Destroy(arena_);
}

// Frees just the heap parts below this value. Arena slots and name counts are left stale, so this
// is only fit to run right before the arena is destroyed; ReleasePayload is the counterpart for a
// tree that lives on.
void BindingProperty::Discard() {
  switch (kind_) {
    case BindingPropertyKind::Blob:
      // The blob object was built by placement new in an arena slot, so its destructor has to be
      // called by hand to free the bytes; the slot goes with the arena.
      value_.blob->~BindingBlob();
      break;
    case BindingPropertyKind::Collection: {
      Collection* collection = value_.collection;
      for (uint32_t i = 0; i < collection->size; ++i) {
        BindingProperty& element = collection->elements[i];
        // Depends on the order of the kinds: those with heap parts to free here must be numbered
        // from Blob upwards. Enum is in that range too and falls through to the default case.
        if (element.kind_ >= BindingPropertyKind::Blob) element.Discard();
      }
      if (collection->inBlock == 0) HookedFree(collection->elements);
      break;
    }
    case BindingPropertyKind::Structure: {
      // Nodes and header live in the arena: only the runs of slots and the member values
      // hold heap parts.
      Structure* structure = value_.structure;
      for (uint32_t i = 0; i < structure->leafCount; ++i) {
        MemberLeaf* leaf = structure->leaves[i];
        for (uint32_t j = 0; j < leaf->count; ++j) {
          BindingProperty& member = leaf->Slots()[j].node->value;
          if (member.kind_ >= BindingPropertyKind::Blob) member.Discard();
        }
        if (leaf->inBlock == 0) HookedFree(leaf);
      }
      // With leafCapacity 0, leaves points at the structure's own field single, which must not be
      // freed.
      if (structure->leafCapacity != 0 && structure->leavesInBlock == 0) {
        HookedFree(structure->leaves);
      }
      break;
    }
    default:
      break;
  }
  kind_ = BindingPropertyKind::Empty;
  value_.bits = 0;
}

BindingProperty& BindingProperty::CopyAssign(const BindingProperty& other) {
  if (&other != this) DeepCopyFrom(other);
  return *this;
}

BindingProperty& BindingProperty::MoveAssign(BindingProperty&& other) {
  // Without this test a root moved onto itself would swap with itself in MoveFrom and then be
  // reset, losing its content.
  if (&other != this) MoveFrom(other);
  return *this;
}

// Returns the payload piece by piece so that the rest of the tree can go on using the arena.
// Afterwards kind_ and value_ still name the freed payload, so the caller must overwrite them.
void BindingProperty::ReleasePayload() {
  switch (kind_) {
    case BindingPropertyKind::String:
      ReleaseInternedName(*this, value_.name);
      break;
    case BindingPropertyKind::Blob:
      value_.blob->~BindingBlob();
      arena_->Deallocate(value_.blob, sizeof(BindingBlob));
      break;
    case BindingPropertyKind::Enum:
      arena_->Deallocate(value_.enumRecord, sizeof(BindingEnumRecord));
      break;
    case BindingPropertyKind::Collection: {
      Collection* collection = value_.collection;
      // The elements were placed into raw memory, so their destructors are called explicitly,
      // before the array holding them is freed.
      for (uint32_t i = 0; i < collection->size; ++i) collection->elements[i].~BindingProperty();
      if (collection->inBlock == 0) HookedFree(collection->elements);
      arena_->Deallocate(collection, sizeof(Collection));
      break;
    }
    case BindingPropertyKind::Structure: {
      Structure* structure = value_.structure;
      for (uint32_t i = 0; i < structure->leafCount; ++i) {
        MemberLeaf* leaf = structure->leaves[i];
        for (uint32_t j = 0; j < leaf->count; ++j) {
          MemberNode* node = leaf->Slots()[j].node;
          // Name and value are released while the node still exists, since both are read from it.
          ReleaseInternedName(*this, node->name);
          node->value.~BindingProperty();
          // With nodesInBlock set no node is returned singly; their memory stays with the arena.
          if (structure->nodesInBlock == 0) arena_->Deallocate(node, sizeof(MemberNode));
        }
        if (leaf->inBlock == 0) HookedFree(leaf);
      }
      if (structure->leafCapacity != 0 && structure->leavesInBlock == 0) {
        HookedFree(structure->leaves);
      }
      arena_->Deallocate(structure, sizeof(Structure));
      break;
    }
    default:
      break;
  }
}

// Takes over the child's payload by pointer, without copying. Both must share one arena, and this
// value must already be reset, because its old payload is overwritten, not released. Emptying the
// child keeps its destructor from freeing what was handed over.
void BindingProperty::AdoptChild(BindingProperty& child) {
  kind_ = child.kind_;
  value_ = child.value_;
  child.kind_ = BindingPropertyKind::Empty;
  child.value_.bits = 0;
}

// Searches by address, not by equality, and counts the tree itself as contained. The cost grows
// with the number of values in the tree.
bool BindingProperty::Contains(const BindingProperty& tree, const BindingProperty* node) {
  if (&tree == node) return true;
  if (tree.kind_ == BindingPropertyKind::Collection) {
    const Collection& collection = *tree.value_.collection;
    for (uint32_t i = 0; i < collection.size; ++i) {
      if (Contains(collection.elements[i], node)) return true;
    }
  } else if (tree.kind_ == BindingPropertyKind::Structure) {
    for (const auto& member : Members(tree)) {
      if (Contains(member.Value(), node)) return true;
    }
  }
  return false;
}

void BindingProperty::DeepCopyFrom(const BindingProperty& source) {
  // An unknown kind leaves this value as it was.
  if (!IsKnownKind(source.kind_)) return;
  if (IsContainer(source.kind_) && arena_ != nullptr && arena_ == source.arena_) {
    // One tree: the source may lie inside what this value's reset frees, or this value inside
    // the source. Build the copy aside in the same arena, then put it in place.
    BindingProperty copy(ChildOf{}, arena_);
    // In v = v[0] a reset of v would free the source before it is read; in v[0] = v the target
    // would change inside the tree being copied. The finished copy depends on neither.
    copy.CopyFromUnaliased(source);
    Reset();
    AdoptChild(copy);
    return;
  }
  CopyFromUnaliased(source);
}

// Containers: the source is in another tree (or this value is fresh), so resetting this value
// cannot touch it. Scalars, texts, blobs and enum records are read before the reset.
void BindingProperty::CopyFromUnaliased(const BindingProperty& source) {
  // Taken before any reset or arena creation. A value without an arena shares none, so its names
  // are interned anew.
  const bool sameArena = arena_ != nullptr && arena_ == source.arena_;
  switch (source.kind_) {
    case BindingPropertyKind::Empty:
      Reset();
      return;
    case BindingPropertyKind::Bool:
    case BindingPropertyKind::Signed:
    case BindingPropertyKind::Unsigned:
    case BindingPropertyKind::Float:
      SetScalar(source.kind_, source.value_);
      return;
    case BindingPropertyKind::String: {
      // The reference is taken before the reset: in v = v["a"] the reset frees member "a" and
      // drops its count. A name counted once goes to 2 and back to 1 instead of vanishing.
      InternedName* name = ShareName(*this, source.value_.name, sameArena);
      Reset();
      kind_ = BindingPropertyKind::String;
      value_.name = name;
      return;
    }
    case BindingPropertyKind::Blob:
      SetBlob(*source.value_.blob);
      return;
    case BindingPropertyKind::Enum:
      SetEnum(*source.value_.enumRecord);
      return;
    case BindingPropertyKind::Collection: {
      const Collection& from = *source.value_.collection;
      Reset();
      MakeCollection();
      // The array is sized exactly, in one allocation; an empty source allocates none.
      Reserve(from.size);
      for (uint32_t i = 0; i < from.size; ++i) AppendEmpty().CopyFromUnaliased(from.elements[i]);
      return;
    }
    case BindingPropertyKind::Structure: {
      Reset();
      MakeStructure();
      // Compared only now, because MakeStructure may just have created this value's arena.
      const bool namesShared = arena_ == source.arena_;
      // In order: every member goes after the last.
      const Structure& from = *source.value_.structure;
      for (uint32_t i = 0; i < from.leafCount; ++i) {
        const MemberLeaf* leaf = from.leaves[i];
        for (uint32_t j = 0; j < leaf->count; ++j) {
          const MemberNode* member = leaf->Slots()[j].node;
          InternedName* name = ShareName(*this, member->name, namesShared);
          // Read again for each member, since an insertion can add a run and so change which one
          // is last.
          const Structure& to = *value_.structure;
          MemberPosition end{0, 0, false};
          if (to.leafCount != 0) {
            end = {to.leafCount - 1, to.leaves[to.leafCount - 1]->count, false};
          }
          // No search is needed: the source's members are already sorted and distinct. Appending
          // them in any other order would break the binary searches in Locate.
          InsertMember(end, name)->value.CopyFromUnaliased(member->value);
        }
      }
      return;
    }
    default:
      return;
  }
}

void BindingProperty::MoveFrom(BindingProperty& source) {
  // Two roots exchange arenas, so the cost does not depend on the size of the trees, and member
  // nodes and elements keep their addresses.
  if (ownsArena_ != 0 && source.ownsArena_ != 0) {
    // Field by field through copies: the members of a packed class bind no references.
    const Payload value = value_;
    PropertyArena* const arena = arena_;
    const BindingPropertyKind kind = kind_;
    value_ = source.value_;
    arena_ = source.arena_;
    kind_ = source.kind_;
    source.value_ = value;
    source.arena_ = arena;
    source.kind_ = kind;
    // The source now holds this value's former content, which is released here.
    source.Reset();
    return;
  }
  // A payload cannot be handed over between arenas, because its slots belong to the arena they
  // came from; it is copied and the source cleared.
  if (arena_ == nullptr || arena_ != source.arena_) {
    DeepCopyFrom(source);
    source.Reset();
    return;
  }
  // One tree.
  if (&source == this) return;
  // For v[0] = std::move(v) the result is an empty v. The target is destroyed along the way, so
  // the caller's reference to it must not be used again.
  if (Contains(source, this)) {
    // This value lies inside the source and goes with it.
    source.Reset();
    return;
  }
  BindingProperty copy(ChildOf{}, arena_);
  copy.CopyFromUnaliased(source);
  // The source goes first: it may lie inside this value, as in v = std::move(v[0]), and Reset
  // would then free it. The copy is already complete and survives both resets.
  source.Reset();
  Reset();
  AdoptChild(copy);
}

// ---------------------------------------------------------------------------------------------
// Setters.

// The name is interned before the reset: the text may live inside the value being reset.
void BindingProperty::SetString(std::string&& text) {
  InternedName* name = InternName(*this, std::move(text));
  Reset();
  kind_ = BindingPropertyKind::String;
  value_.name = name;
}

void BindingProperty::SetString(const std::string& text) {
  SetString(text.data(), text.size());
}

void BindingProperty::SetString(const char* text) {
  // Null gives an empty string, not a value of kind Empty.
  if (text == nullptr) return SetString("", 0);
  SetString(text, strlen(text));
}

// The length is taken as given, so the text needs no terminator and may contain zero bytes.
void BindingProperty::SetString(const char* text, size_t length) {
  InternedName* name = InternName(*this, std::string_view(text, length));
  Reset();
  kind_ = BindingPropertyKind::String;
  value_.name = name;
}

void BindingProperty::SetBlob(BindingBlob&& bytes) {
  PropertyArena& arena = PropertyArena::GetOrCreate(*this);
  // The bytes are owned by the blob object, not the arena. The note makes a dying root run
  // Discard, which calls the blob's destructor.
  arena.NoteHeapPart();
  auto* blob = new (arena.Allocate(sizeof(BindingBlob))) BindingBlob(std::move(bytes));
  Reset();
  kind_ = BindingPropertyKind::Blob;
  value_.blob = blob;
}

void BindingProperty::SetBlob(const BindingBlob& bytes) {
  PropertyArena& arena = PropertyArena::GetOrCreate(*this);
  arena.NoteHeapPart();
  // Copied before the reset, since bytes may be the blob this value holds now.
  auto* blob = new (arena.Allocate(sizeof(BindingBlob))) BindingBlob(bytes);
  Reset();
  kind_ = BindingPropertyKind::Blob;
  value_.blob = blob;
}

void BindingProperty::SetEnum(const BindingEnumRecord& value) {
  PropertyArena& arena = PropertyArena::GetOrCreate(*this);
  // The slot is later returned without a destructor call, so BindingEnumRecord must not own
  // anything that needs one.
  auto* record = new (arena.Allocate(sizeof(BindingEnumRecord))) BindingEnumRecord(value);
  Reset();
  kind_ = BindingPropertyKind::Enum;
  value_.enumRecord = record;
}

// ---------------------------------------------------------------------------------------------
// Shape.

void BindingProperty::MakeCollection() {
  // An existing collection keeps its elements; content of any other kind is dropped.
  if (kind_ == BindingPropertyKind::Collection) return;
  Reset();
  PropertyArena& arena = PropertyArena::GetOrCreate(*this);
  // Starts without an array. The first growth finds a null block with inBlock 0 and allocates on
  // the heap.
  value_.collection = new (arena.Allocate(sizeof(Collection))) Collection{nullptr, 0, 0, 0};
  kind_ = BindingPropertyKind::Collection;
}

void BindingProperty::MakeStructure() {
  if (kind_ == BindingPropertyKind::Structure) return;
  Reset();
  PropertyArena& arena = PropertyArena::GetOrCreate(*this);
  auto* structure = static_cast<Structure*>(arena.Allocate(sizeof(Structure)));
  // Up to one run, leaves points at the field single and no array is needed; leafCapacity 0 marks
  // this state. Since the structure then points into itself, it must not be moved bitwise.
  structure->leaves = &structure->single;
  structure->single = nullptr;
  structure->leafCount = 0;
  structure->leafCapacity = 0;
  structure->size = 0;
  structure->leavesInBlock = 0;
  structure->nodesInBlock = 0;
  value_.structure = structure;
  kind_ = BindingPropertyKind::Structure;
}

// Only ever enlarges: a smaller count, or a value that is not a collection, changes nothing.
void BindingProperty::Reserve(uint32_t count) {
  if (kind_ != BindingPropertyKind::Collection) return;
  if (count > kMaxElements) TooManyElements();
  if (count > value_.collection->capacity) GrowTo(count);
}

// Elements are moved bitwise: their payloads live in the arena and on the heap, never inside
// the element itself.
void BindingProperty::GrowTo(uint32_t capacity) {
  // The array may move, which ends references to its elements. The capacity passed in must not be
  // below size, which stays as it is.
  Collection& collection = *value_.collection;
  collection.elements = static_cast<BindingProperty*>(
      GrowOnHeap(*arena_, static_cast<void*>(collection.elements), collection.inBlock != 0,
                 size_t{collection.size} * sizeof(BindingProperty),
                 size_t{capacity} * sizeof(BindingProperty)));
  collection.inBlock = 0;
  collection.capacity = capacity;
}

void BindingProperty::GrowForAppend() {
  const Collection& collection = *value_.collection;
  if (collection.size == kMaxElements) TooManyElements();
  // Capacities run 0, 8, 16, 32 and so on; an adopted array of 5 goes to 8. The last step is cut
  // to kMaxElements.
  const uint32_t doubled = collection.capacity < 8 ? 8 : collection.capacity * 2;
  GrowTo(doubled < kMaxElements ? doubled : kMaxElements);
}

BindingProperty& BindingProperty::operator[](uint32_t index) {
  // Indexing turns any other kind into a collection and drops its content, even if the index is
  // then refused below.
  if (kind_ != BindingPropertyKind::Collection) MakeCollection();
  Collection& collection = *value_.collection;
  if (index < collection.size) return collection.elements[index];
  if (index >= kMaxElements) TooManyElements();
  if (index >= collection.capacity) {
    // Takes the larger of double the capacity and what the index needs: from capacity 8, index 8
    // gives 16 and index 40 gives 41. From capacity 0, index 0 gives 1.
    const uint32_t doubled = collection.capacity * 2;
    GrowTo(index + 1 > doubled ? index + 1 : (doubled < kMaxElements ? doubled : kMaxElements));
  }
  // Fills the gap with empty values: with size 2, index 5 creates elements 2 to 5. They are
  // children using this arena, not owners of it.
  while (collection.size <= index) {
    new (&collection.elements[collection.size++]) BindingProperty(ChildOf{}, arena_);
  }
  return collection.elements[index];
}

BindingProperty& BindingProperty::Append() {
  if (kind_ == BindingPropertyKind::Collection) return AppendEmpty();
  // Size is read while the value still has its old kind. An empty value yields element 0; a
  // number, of size 1, is replaced by two empty elements and yields the second.
  return (*this)[Size()];
}

// The name is interned first: it may live inside the value that becomes a structure.
BindingProperty& BindingProperty::Member(std::string_view name) {
  return Member(InternName(*this, name));
}

// Consumes the caller's reference to the entry: a new member node keeps it, while an existing
// member already has its own and the extra one is released.
BindingProperty& BindingProperty::Member(InternedName* entry) {
  MakeStructure();
  const Structure& structure = *value_.structure;
  // Passing the entry lets a match be recognized by pointer, without comparing texts.
  const MemberPosition position = Locate(structure, entry->orderKey, entry->text, entry);
  if (position.found) {
    ReleaseInternedName(*this, entry);
    return structure.leaves[position.leaf]->Slots()[position.slot].node->value;
  }
  return InsertMember(position, entry)->value;
}

// Where the name is, or where it goes: the run whose first name is the last not above it,
// then the first slot not below it.
BindingProperty::MemberPosition BindingProperty::Locate(const Structure& structure,
                                                        uint64_t orderKey, std::string_view text,
                                                        const InternedName* entry) {
  // An empty structure gives run 0, slot 0, a position InsertMember accepts because it creates the
  // first run.
  if (structure.leafCount == 0) return {0, 0, false};
  // Below zero: the slot's name orders first; one tree has one entry per text.
  auto compare = [&](const MemberSlot& slot) {
    // Differing keys decide from the slot alone, without reading the node.
    if (slot.orderKey != orderKey) return slot.orderKey < orderKey ? -1 : 1;
    const InternedName* name = slot.node->name;
    // FindMember passes a null entry, which matches no name here, so the texts are compared
    // instead.
    if (name == entry) return 0;
    return CompareNames(name->text, name->orderKey, text, orderKey);
  };
  uint32_t leafIndex = 0;
  if (structure.leafCount > 1) {
    // Run 0 is the answer when no later run qualifies, so the search starts at 1. With first names
    // ranked 10, 20 and 30 and a name ranked 25, run 2 is too high and run 1 is not, so low ends
    // at 2 and run 1 is chosen. Slot 0 of the runs is read, so no run may be empty.
    uint32_t low = 1, high = structure.leafCount;
    while (low < high) {
      const uint32_t middle = (low + high) / 2;
      if (compare(structure.leaves[middle]->Slots()[0]) <= 0)
        low = middle + 1;
      else
        high = middle;
    }
    leafIndex = low - 1;
  }
  const MemberLeaf& leaf = *structure.leaves[leafIndex];
  const MemberSlot* slots = leaf.Slots();
  // Names often come in order: try the end first.
  if (leaf.count != 0 && compare(slots[leaf.count - 1]) < 0) return {leafIndex, leaf.count, false};
  uint32_t low = 0, high = leaf.count;
  while (low < high) {
    const uint32_t middle = (low + high) / 2;
    if (compare(slots[middle]) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  // When the name is absent, low is the slot where it has to be inserted.
  return {leafIndex, low, low < leaf.count && compare(slots[low]) == 0};
}

// Locate's question for one array and an interned name. The entry must come from the same arena as
// the slots, because found is decided by pointer and not by text.
uint32_t BindingProperty::LowerBound(const MemberSlot* slots, uint32_t count,
                                     const InternedName* entry, bool& found) {
  const uint64_t orderKey = entry->orderKey;
  auto below = [&](const MemberSlot& slot) {
    if (slot.orderKey != orderKey) return slot.orderKey < orderKey;
    const InternedName* name = slot.node->name;
    return name != entry && CompareNames(name->text, orderKey, entry->text, orderKey) < 0;
  };
  found = false;
  // Names often come in order: try the end first.
  if (count == 0 || below(slots[count - 1])) return count;
  // The last slot is known not to be below the name, so low cannot pass count - 1 and slots[low]
  // is readable after the loop.
  uint32_t low = 0, high = count - 1;
  while (low < high) {
    const uint32_t middle = (low + high) / 2;
    if (below(slots[middle]))
      low = middle + 1;
    else
      high = middle;
  }
  found = slots[low].node->name == entry;
  return low;
}

// Takes over elements already constructed in an arena block. The collection must have no array of
// its own, as none is freed here. With capacity equal to count, the next growth moves them to the
// heap.
void BindingProperty::AdoptElements(BindingProperty* elements, uint32_t count) {
  Collection& collection = *value_.collection;
  collection.elements = elements;
  collection.size = count;
  collection.capacity = count;
  collection.inBlock = 1;
}

void BindingProperty::AdoptSortedMembers(const MemberSlot* slots, uint32_t count) {
  Structure& structure = *value_.structure;
  // Rounded up: one slot more than kMaxLeafSlots makes two runs, and a count of 0 makes none. The
  // slots must be sorted, distinct and above any members already present, since they are appended
  // unchecked.
  const uint32_t runs = (count + kMaxLeafSlots - 1) / kMaxLeafSlots;
  if (runs > 1 && structure.leafCount == 0 && structure.leafCapacity == 0) {
    // The array of runs too lies in a block, sized once.
    structure.leaves =
        static_cast<MemberLeaf**>(arena_->AllocateBlock(size_t{runs} * sizeof(MemberLeaf*)));
    structure.leafCapacity = runs;
    structure.leavesInBlock = 1;
  }
  for (uint32_t done = 0; done < count;) {
    const uint32_t run = count - done < kMaxLeafSlots ? count - done : kMaxLeafSlots;
    // At least 4 slots, so that a small structure can still grow in place: one adopted with 2
    // members takes 2 more before its run moves to the heap.
    MemberLeaf* leaf = NewBlockLeaf(run < 4 ? 4 : run);
    memcpy(leaf->Slots(), slots + done, run * sizeof(MemberSlot));
    leaf->count = run;
    // The first run goes into the field leaves already points at; the pointer array is needed only
    // from the second run on.
    if (structure.leafCapacity == 0 && structure.leafCount == 0) {
      structure.single = leaf;
      structure.leafCount = 1;
    } else {
      if (structure.leafCapacity == 0 || structure.leafCount == structure.leafCapacity) {
        GrowLeafArray();
      }
      structure.leaves[structure.leafCount++] = leaf;
    }
    structure.size += run;
    done += run;
  }
}

BindingProperty::MemberNode* BindingProperty::InsertMember(MemberPosition position,
                                                           InternedName* entry) {
  // The position must be where the name sorts, and the name must be absent; neither is checked.
  // The node takes over the caller's reference to the entry.
  Structure& structure = *value_.structure;
  MemberNode* node = NewMemberNode(entry);
  if (structure.leafCount == 0) {
    MemberLeaf* leaf = nullptr;
    GrowLeaf(leaf, 4);
    structure.single = leaf;
    structure.leafCount = 1;
  }
  MemberLeaf* leaf = structure.leaves[position.leaf];
  if (leaf->count == leaf->capacity) {
    // A run doubles while below kMaxLeafSlots, for example from 4 to 8; from there on it is split,
    // which bounds the slots moved per insertion.
    if (leaf->capacity < kMaxLeafSlots) {
      GrowLeaf(structure.leaves[position.leaf], leaf->capacity * 2);
    } else {
      SplitLeaf(position.leaf);
      const uint32_t half = structure.leaves[position.leaf]->count;
      // With halves of 4 each, slot 6 becomes slot 2 of the right run. Slot 4 stays and goes to
      // the end of the left run, which is the same place in the order.
      if (position.slot > half) {
        ++position.leaf;
        position.slot -= half;
      }
    }
    // Read again, because growing may have moved the run and splitting may have changed which one
    // is meant.
    leaf = structure.leaves[position.leaf];
  }
  MemberSlot* slots = leaf->Slots();
  memmove(slots + position.slot + 1, slots + position.slot,
          (leaf->count - position.slot) * sizeof(MemberSlot));
  // Only slots are shifted, grown or split; the nodes stay put, so a reference returned by Member
  // survives later insertions, unlike a reference to a collection element.
  slots[position.slot] = {entry->orderKey, node};
  ++leaf->count;
  ++structure.size;
  return node;
}

void BindingProperty::GrowLeaf(MemberLeaf*& leaf, uint32_t capacity) {
  // The header counts as used, so count is carried along when a run leaves its arena block.
  const size_t used = leaf == nullptr ? 0 : sizeof(MemberLeaf) + leaf->count * sizeof(MemberSlot);
  auto* grown = static_cast<MemberLeaf*>(
      GrowOnHeap(*arena_, leaf, leaf != nullptr && leaf->inBlock != 0, used,
                 sizeof(MemberLeaf) + size_t{capacity} * sizeof(MemberSlot)));
  // Fresh memory has no valid count, while a grown run keeps the one it had.
  if (leaf == nullptr) grown->count = 0;
  grown->capacity = static_cast<uint16_t>(capacity);
  grown->inBlock = 0;
  leaf = grown;
}

// A run in an arena block is not freed on its own: GrowLeaf copies out of it when it is full, and
// ReleasePayload and Discard pass over it.
BindingProperty::MemberLeaf* BindingProperty::NewBlockLeaf(uint32_t capacity) {
  const size_t bytes = sizeof(MemberLeaf) + size_t{capacity} * sizeof(MemberSlot);
  auto* leaf = static_cast<MemberLeaf*>(arena_->AllocateBlock(bytes));
  leaf->count = 0;
  leaf->capacity = static_cast<uint16_t>(capacity);
  leaf->inBlock = 1;
  return leaf;
}

// Room for one more run: the single run moves to a heap array, or the array doubles.
void BindingProperty::GrowLeafArray() {
  Structure& structure = *value_.structure;
  const uint32_t capacity = structure.leafCapacity == 0 ? 4 : structure.leafCapacity * 2;
  // While leafCapacity is 0, leaves is the address of a field and must not reach the reallocation.
  // Null is passed instead, and the single run is copied over by hand below.
  auto** leaves = static_cast<MemberLeaf**>(
      GrowOnHeap(*arena_, structure.leafCapacity == 0 ? nullptr : structure.leaves,
                 structure.leavesInBlock != 0, structure.leafCount * sizeof(MemberLeaf*),
                 size_t{capacity} * sizeof(MemberLeaf*)));
  if (structure.leafCapacity == 0) leaves[0] = structure.single;
  structure.leaves = leaves;
  structure.leafCapacity = capacity;
  structure.leavesInBlock = 0;
}

// A full run becomes two halves.
void BindingProperty::SplitLeaf(uint32_t leafIndex) {
  Structure& structure = *value_.structure;
  if (structure.leafCount == structure.leafCapacity || structure.leafCapacity == 0) {
    GrowLeafArray();
  }
  // Read only after the array has grown, since growing can move it.
  MemberLeaf* left = structure.leaves[leafIndex];
  const uint32_t half = left->count / 2;
  MemberLeaf* right = nullptr;
  // The right half gets full capacity at once, and the left keeps the capacity it had, so both
  // have room for the pending insertion.
  GrowLeaf(right, kMaxLeafSlots);
  right->count = left->count - half;
  memcpy(right->Slots(), left->Slots() + half, right->count * sizeof(MemberSlot));
  left->count = half;
  // Opens a place after the split run: with 3 runs and leafIndex 0, the pointers at 1 and 2 move
  // to 2 and 3. The structure's size is unchanged, as no member is added.
  memmove(structure.leaves + leafIndex + 2, structure.leaves + leafIndex + 1,
          (structure.leafCount - leafIndex - 1) * sizeof(MemberLeaf*));
  structure.leaves[leafIndex + 1] = right;
  ++structure.leafCount;
}

BindingProperty& BindingProperty::operator[](const char* name) {
  // A null name means the empty name, here as in Get and HasField.
  return Member(name != nullptr ? std::string_view(name) : std::string_view());
}
BindingProperty& BindingProperty::operator[](const std::string& name) {
  return Member(std::string_view(name));
}
BindingProperty& BindingProperty::operator[](std::string_view name) {
  return Member(name);
}

// ---------------------------------------------------------------------------------------------
// Readers.

uint32_t BindingProperty::Size() const {
  switch (kind_) {
    case BindingPropertyKind::Empty:
      return 0;
    case BindingPropertyKind::String:
      // Bytes of text, not characters.
      return static_cast<uint32_t>(value_.name->text.size());
    case BindingPropertyKind::Blob:
      return static_cast<uint32_t>(value_.blob->size());
    case BindingPropertyKind::Collection:
      return value_.collection->size;
    case BindingPropertyKind::Structure:
      return value_.structure->size;
    default:
      // Numbers, bools and enums count as one.
      return 1;
  }
}

const BindingProperty* BindingProperty::FindMember(std::string_view name) const {
  if (kind_ != BindingPropertyKind::Structure) return nullptr;
  // A lookup interns nothing, so reading leaves the arena as it is even for unknown names.
  const NameQuery query(name);
  const Structure& structure = *value_.structure;
  const MemberPosition position = Locate(structure, query.orderKey, query.text, nullptr);
  if (!position.found) return nullptr;
  return &structure.leaves[position.leaf]->Slots()[position.slot].node->value;
}

const BindingProperty& BindingProperty::Get(std::string_view name) const {
  const BindingProperty* member = FindMember(name);
  // A missing member, or a value that is not a structure, reads as empty, so calls to Get can be
  // chained. Use HasField to tell a missing member from an empty one.
  return member != nullptr ? *member : SharedEmpty();
}
const BindingProperty& BindingProperty::Get(const char* name) const {
  return Get(name != nullptr ? std::string_view(name) : std::string_view());
}
const BindingProperty& BindingProperty::Get(const std::string& name) const {
  return Get(std::string_view(name));
}

bool BindingProperty::HasField(const char* name) const {
  return FindMember(name != nullptr ? std::string_view(name) : std::string_view()) != nullptr;
}
bool BindingProperty::HasField(const std::string& name) const {
  return FindMember(std::string_view(name)) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Equality.

bool BindingProperty::operator==(const BindingProperty& other) const {
  // Kinds are not converted: signed 1 and unsigned 1 differ.
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case BindingPropertyKind::Empty:
      return true;
    case BindingPropertyKind::Bool:
      return value_.boolValue == other.value_.boolValue;
    case BindingPropertyKind::Signed:
    case BindingPropertyKind::Unsigned:
      return value_.bits == other.value_.bits;
    case BindingPropertyKind::Float:
      // Floating-point rules apply: a tree containing a NaN is not equal even to itself, while 0.0
      // equals -0.0.
      return value_.floatValue == other.value_.floatValue;
    case BindingPropertyKind::String:
      // Differing hashes settle it without comparing the texts.
      return value_.name->hash == other.value_.name->hash &&
             value_.name->text == other.value_.name->text;
    case BindingPropertyKind::Blob:
      return *value_.blob == *other.value_.blob;
    case BindingPropertyKind::Enum:
      return value_.enumRecord->type == other.value_.enumRecord->type &&
             value_.enumRecord->value == other.value_.enumRecord->value;
    case BindingPropertyKind::Collection: {
      const Collection& a = *value_.collection;
      const Collection& b = *other.value_.collection;
      if (a.size != b.size) return false;
      for (uint32_t i = 0; i < a.size; ++i) {
        if (!(a.elements[i] == b.elements[i])) return false;
      }
      return true;
    }
    case BindingPropertyKind::Structure: {
      // With equal sizes the walk below can test only the left iterator for its end.
      if (value_.structure->size != other.value_.structure->size) return false;
      // Members are kept sorted by name, so walking both sides in step compares like with like,
      // whatever order they were added in.
      for (auto left = MembersBegin(), right = other.MembersBegin(); left != MembersEnd();
           ++left, ++right) {
        const InternedName& a = left.NameEntry();
        const InternedName& b = right.NameEntry();
        // Within one tree equal names are the same entry; only entries from different arenas need
        // their texts compared.
        if (&a != &b && a.text != b.text) return false;
        if (!(left.Value() == right.Value())) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vek
