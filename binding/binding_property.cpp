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
  ~SharedEmptyHolder() {}
  BindingProperty value;
};
constinit SharedEmptyHolder gSharedEmpty;

constexpr const char* kKindNames[] = {"empty",  "bool", "signed", "unsigned",   "float",
                                      "string", "blob", "enum",   "collection", "structure"};

[[noreturn]] void TooManyElements() {
  throw std::length_error("vector<T> too long");
}

[[noreturn]] void ElementsExhausted(size_t bytes) {
  fprintf(stderr, "Out of memory: an allocation of %zu bytes failed.\n", bytes);
  abort();
}

bool IsContainer(BindingPropertyKind kind) {
  return kind == BindingPropertyKind::Collection || kind == BindingPropertyKind::Structure;
}

bool IsKnownKind(BindingPropertyKind kind) {
  return static_cast<uint8_t>(kind) <= static_cast<uint8_t>(BindingPropertyKind::Structure);
}

// Another reference to an entry of the source tree, taken in the target tree.
InternedName* ShareName(BindingProperty& target, InternedName* entry, bool sameArena) {
  if (entry == &SharedEmptyName()) return entry;
  if (sameArena) {
    ++entry->count;
    return entry;
  }
  return PropertyArena::GetOrCreate(target).InternName(std::string_view(entry->text), entry->hash);
}

}  // namespace

const char* BindingKindName(uint32_t kind) {
  return kind < std::size(kKindNames) ? kKindNames[kind] : "";
}

const BindingProperty& BindingProperty::SharedEmpty() {
  return gSharedEmpty.value;
}

// ---------------------------------------------------------------------------------------------
// Life cycle.

BindingProperty::BindingProperty(const BindingProperty& other) : BindingProperty() {
  DeepCopyFrom(other);
}

BindingProperty::BindingProperty(BindingProperty&& other) : BindingProperty() {
  MoveFrom(other);
}

BindingProperty::~BindingProperty() {
  if (ownsArena_ == 0 || arena_ == nullptr) {
    Reset();
    return;
  }
  // The whole tree goes: free only what lives on the heap, then drop the arena with all its
  // pages instead of returning every slot.
  Discard();
  delete arena_;
}

void BindingProperty::Discard() {
  switch (kind_) {
    case BindingPropertyKind::Blob:
      value_.blob->~BindingBlob();
      break;
    case BindingPropertyKind::Collection: {
      Collection* collection = value_.collection;
      for (uint32_t i = 0; i < collection->size; ++i) collection->elements[i].Discard();
      HookedFree(collection->elements);
      break;
    }
    case BindingPropertyKind::Structure:
      // Nodes and header live in the arena: only the member values may hold heap parts.
      for (auto& member : *value_.structure) member.second.Discard();
      break;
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
  if (&other != this) MoveFrom(other);
  return *this;
}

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
      for (uint32_t i = 0; i < collection->size; ++i) collection->elements[i].~BindingProperty();
      HookedFree(collection->elements);
      arena_->Deallocate(collection, sizeof(Collection));
      break;
    }
    case BindingPropertyKind::Structure: {
      Structure* structure = value_.structure;
      for (auto& member : *structure) ReleaseInternedName(*this, member.first);
      structure->~Structure();
      arena_->Deallocate(structure, sizeof(Structure));
      break;
    }
    default:
      break;
  }
}

void BindingProperty::AdoptChild(BindingProperty& child) {
  kind_ = child.kind_;
  value_ = child.value_;
  child.kind_ = BindingPropertyKind::Empty;
  child.value_.bits = 0;
}

bool BindingProperty::Contains(const BindingProperty& tree, const BindingProperty* node) {
  if (&tree == node) return true;
  if (tree.kind_ == BindingPropertyKind::Collection) {
    const Collection& collection = *tree.value_.collection;
    for (uint32_t i = 0; i < collection.size; ++i) {
      if (Contains(collection.elements[i], node)) return true;
    }
  } else if (tree.kind_ == BindingPropertyKind::Structure) {
    for (const auto& member : *tree.value_.structure) {
      if (Contains(member.second, node)) return true;
    }
  }
  return false;
}

void BindingProperty::DeepCopyFrom(const BindingProperty& source) {
  if (!IsKnownKind(source.kind_)) return;
  if (IsContainer(source.kind_) && arena_ != nullptr && arena_ == source.arena_) {
    // One tree: the source may lie inside what this value's reset frees, or this value inside
    // the source. Build the copy aside in the same arena, then put it in place.
    BindingProperty copy(ChildOf{}, arena_);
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
      Reserve(from.size);
      for (uint32_t i = 0; i < from.size; ++i) AppendEmpty().CopyFromUnaliased(from.elements[i]);
      return;
    }
    case BindingPropertyKind::Structure: {
      Reset();
      MakeStructure();
      const bool namesShared = arena_ == source.arena_;
      Structure& to = *value_.structure;
      for (const auto& member : *source.value_.structure) {
        InternedName* name = ShareName(*this, member.first, namesShared);
        auto inserted = to.emplace_hint(to.end(), std::piecewise_construct,
                                        std::forward_as_tuple(name), std::forward_as_tuple());
        BindingProperty& child = inserted->second;
        child.arena_ = arena_;
        child.ownsArena_ = 0;
        child.CopyFromUnaliased(member.second);
      }
      return;
    }
    default:
      return;
  }
}

void BindingProperty::MoveFrom(BindingProperty& source) {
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
    source.Reset();
    return;
  }
  if (arena_ == nullptr || arena_ != source.arena_) {
    DeepCopyFrom(source);
    source.Reset();
    return;
  }
  // One tree.
  if (&source == this) return;
  if (Contains(source, this)) {
    // This value lies inside the source and goes with it.
    source.Reset();
    return;
  }
  BindingProperty copy(ChildOf{}, arena_);
  copy.CopyFromUnaliased(source);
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
  if (text == nullptr) return SetString("", 0);
  SetString(text, strlen(text));
}

void BindingProperty::SetString(const char* text, size_t length) {
  InternedName* name = InternName(*this, std::string_view(text, length));
  Reset();
  kind_ = BindingPropertyKind::String;
  value_.name = name;
}

void BindingProperty::SetBlob(BindingBlob&& bytes) {
  PropertyArena& arena = PropertyArena::GetOrCreate(*this);
  auto* blob = new (arena.Allocate(sizeof(BindingBlob))) BindingBlob(std::move(bytes));
  Reset();
  kind_ = BindingPropertyKind::Blob;
  value_.blob = blob;
}

void BindingProperty::SetBlob(const BindingBlob& bytes) {
  PropertyArena& arena = PropertyArena::GetOrCreate(*this);
  auto* blob = new (arena.Allocate(sizeof(BindingBlob))) BindingBlob(bytes);
  Reset();
  kind_ = BindingPropertyKind::Blob;
  value_.blob = blob;
}

void BindingProperty::SetEnum(const BindingEnumRecord& value) {
  PropertyArena& arena = PropertyArena::GetOrCreate(*this);
  auto* record = new (arena.Allocate(sizeof(BindingEnumRecord))) BindingEnumRecord(value);
  Reset();
  kind_ = BindingPropertyKind::Enum;
  value_.enumRecord = record;
}

// ---------------------------------------------------------------------------------------------
// Shape.

void BindingProperty::MakeCollection() {
  if (kind_ == BindingPropertyKind::Collection) return;
  Reset();
  PropertyArena& arena = PropertyArena::GetOrCreate(*this);
  value_.collection = new (arena.Allocate(sizeof(Collection))) Collection{nullptr, 0, 0};
  kind_ = BindingPropertyKind::Collection;
}

void BindingProperty::MakeStructure() {
  if (kind_ == BindingPropertyKind::Structure) return;
  Reset();
  PropertyArena& arena = PropertyArena::GetOrCreate(*this);
  value_.structure = new (arena.Allocate(sizeof(Structure)))
      Structure(NameOrder(), Structure::allocator_type(&arena));
  kind_ = BindingPropertyKind::Structure;
}

void BindingProperty::Reserve(uint32_t count) {
  if (kind_ != BindingPropertyKind::Collection) return;
  if (count > kMaxElements) TooManyElements();
  if (count > value_.collection->capacity) GrowTo(count);
}

// Elements are moved bitwise: their payloads live in the arena and on the heap, never inside
// the element itself.
void BindingProperty::GrowTo(uint32_t capacity) {
  Collection& collection = *value_.collection;
  const size_t bytes = size_t{capacity} * sizeof(BindingProperty);
  void* elements = HookedRealloc(collection.elements, bytes);
  if (elements == nullptr) ElementsExhausted(bytes);
  collection.elements = static_cast<BindingProperty*>(elements);
  collection.capacity = capacity;
}

void BindingProperty::GrowForAppend() {
  const Collection& collection = *value_.collection;
  if (collection.size == kMaxElements) TooManyElements();
  const uint32_t doubled = collection.capacity < 4 ? 4 : collection.capacity * 2;
  GrowTo(doubled < kMaxElements ? doubled : kMaxElements);
}

BindingProperty& BindingProperty::operator[](uint32_t index) {
  if (kind_ != BindingPropertyKind::Collection) MakeCollection();
  Collection& collection = *value_.collection;
  if (index < collection.size) return collection.elements[index];
  if (index >= kMaxElements) TooManyElements();
  if (index >= collection.capacity) {
    const uint32_t doubled = collection.capacity * 2;
    GrowTo(index + 1 > doubled ? index + 1 : (doubled < kMaxElements ? doubled : kMaxElements));
  }
  while (collection.size <= index) {
    new (&collection.elements[collection.size++]) BindingProperty(ChildOf{}, arena_);
  }
  return collection.elements[index];
}

BindingProperty& BindingProperty::Append() {
  if (kind_ == BindingPropertyKind::Collection) return AppendEmpty();
  return (*this)[Size()];
}

// The name is interned first: it may live inside the value that becomes a structure.
BindingProperty& BindingProperty::Member(std::string_view name) {
  return Member(InternName(*this, name));
}

BindingProperty& BindingProperty::Member(InternedName* entry) {
  MakeStructure();
  Structure& structure = *value_.structure;
  // One tree, one entry per text: equal names are the same entry.
  auto [position, inserted] = structure.try_emplace(entry);
  if (!inserted) {
    ReleaseInternedName(*this, entry);
    return position->second;
  }
  position->second.arena_ = arena_;
  position->second.ownsArena_ = 0;
  return position->second;
}

BindingProperty& BindingProperty::operator[](const char* name) {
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
      return static_cast<uint32_t>(value_.name->text.size());
    case BindingPropertyKind::Blob:
      return static_cast<uint32_t>(value_.blob->size());
    case BindingPropertyKind::Collection:
      return value_.collection->size;
    case BindingPropertyKind::Structure:
      return static_cast<uint32_t>(value_.structure->size());
    default:
      return 1;
  }
}

bool BindingProperty::GetBool(bool otherwise) const {
  return kind_ == BindingPropertyKind::Bool ? value_.boolValue : otherwise;
}
int64_t BindingProperty::GetSigned(int64_t otherwise) const {
  return kind_ == BindingPropertyKind::Signed ? value_.signedValue : otherwise;
}
uint64_t BindingProperty::GetUnsigned(uint64_t otherwise) const {
  return kind_ == BindingPropertyKind::Unsigned ? value_.bits : otherwise;
}
double BindingProperty::GetFloat(double otherwise) const {
  return kind_ == BindingPropertyKind::Float ? value_.floatValue : otherwise;
}
const std::string* BindingProperty::GetString(const std::string* otherwise) const {
  return kind_ == BindingPropertyKind::String ? &value_.name->text : otherwise;
}
const BindingBlob* BindingProperty::GetBlob(const BindingBlob* otherwise) const {
  return kind_ == BindingPropertyKind::Blob ? value_.blob : otherwise;
}
const BindingEnumRecord* BindingProperty::GetEnum(const BindingEnumRecord* otherwise) const {
  return kind_ == BindingPropertyKind::Enum ? value_.enumRecord : otherwise;
}

const BindingProperty& BindingProperty::Get(uint32_t index) const {
  if (kind_ != BindingPropertyKind::Collection || index >= value_.collection->size) {
    return SharedEmpty();
  }
  return value_.collection->elements[index];
}

const BindingProperty* BindingProperty::FindMember(std::string_view name) const {
  if (kind_ != BindingPropertyKind::Structure) return nullptr;
  auto found = value_.structure->find(NameQuery(name));
  return found == value_.structure->end() ? nullptr : &found->second;
}

const BindingProperty& BindingProperty::Get(std::string_view name) const {
  const BindingProperty* member = FindMember(name);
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
      return value_.floatValue == other.value_.floatValue;
    case BindingPropertyKind::String:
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
      const Structure& a = *value_.structure;
      const Structure& b = *other.value_.structure;
      if (a.size() != b.size()) return false;
      for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
        if (left->first != right->first && left->first->text != right->first->text) return false;
        if (!(left->second == right->second)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vek
