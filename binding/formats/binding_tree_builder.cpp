#include "binding/formats/binding_tree_builder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "binding/property_arena.h"

namespace vek {
namespace {

constexpr size_t kSmallInput = 1024;

// A tree read from a body of a few hundred bytes carves about ten bytes of blocks for every
// byte of it, its first name table included: room for that much in the arena's own heap block
// spares the tree heap blocks of their own.
constexpr size_t kInlineBlocksPerInputByte = 10;
constexpr size_t kMostInlineBlockBytes = 2048;

// The name table is sized at the first new name for about one distinct text in every
// kBytesPerName bytes of input (the game states the plugin reads hold one in about sixty),
// and for no fewer than a small body's names, so that a body of a few kilobytes reads without
// growing it. At most kMostReservedNames: a large input that fails early holds little, and
// past that the table grows as it fills.
constexpr size_t kBytesPerName = 64;
constexpr size_t kFewestReservedNames = 16;
constexpr size_t kMostReservedNames = 512;

}  // namespace

BindingTreeBuilder::BindingTreeBuilder(BindingProperty& root, const Options& options)
    : root_(root), emptyName_(&SharedEmptyName()), target_(&root), options_(options) {
  // A body of a few hundred bytes rarely repeats a text: the table alone finds those it does.
  recentNames_ = options.inputSize <= kSmallInput ? 0 : kRecentNames;
  memset(static_cast<void*>(recent_), 0, recentNames_ * sizeof(RecentName));
}

BindingTreeBuilder::~BindingTreeBuilder() {
  Finish();
  for (uint32_t i = 0; i < recentNames_; ++i) {
    if (recent_[i].entry != nullptr) root_.arena_->ReleaseName(recent_[i].entry);
  }
  for (size_t i = 1; i < elementChunks_.size(); ++i) ArenaHeapFree(elementChunks_[i]);
}

// ---------------------------------------------------------------------------------------------
// Names.

inline PropertyArena& BindingTreeBuilder::Arena() {
  if (root_.arena_ == nullptr) {
    const size_t inlineBytes =
        options_.inputSize < kMostInlineBlockBytes / kInlineBlocksPerInputByte
            ? options_.inputSize * kInlineBlocksPerInputByte
            : kMostInlineBlockBytes;
    root_.arena_ = PropertyArena::Create(static_cast<uint32_t>(inlineBytes));
  }
  return *root_.arena_;
}

[[gnu::always_inline]] inline InternedName* BindingTreeBuilder::InternInTable(std::string_view text,
                                                                              uint64_t orderKey) {
  PropertyArena& arena = Arena();
  if (!namesReserved_) {
    namesReserved_ = true;
    const size_t names =
        std::clamp(options_.inputSize / kBytesPerName, kFewestReservedNames, kMostReservedNames);
    arena.ReserveNames(static_cast<uint32_t>(names));
  }
  return arena.InternReadName(text, Fnv1aHash(text, kFnv1aBasis), orderKey);
}

InternedName* BindingTreeBuilder::InternUncached(std::string_view text) {
  if (text.empty()) return emptyName_;
  return InternInTable(text, NameOrderKey(text));
}

InternedName* BindingTreeBuilder::InternMiss(std::string_view text, uint32_t slot,
                                             uint64_t orderKey, uint64_t tail) {
  InternedName* entry = InternInTable(text, orderKey);
  PropertyArena& arena = *root_.arena_;
  RecentName& recent = recent_[slot];
  if (recent.entry != nullptr) arena.ReleaseName(recent.entry);
  ++entry->count;  // the slot's own reference
  recent = {entry, orderKey, tail, text.size()};
  return entry;
}

BindingProperty& BindingTreeBuilder::MemberOf(BindingProperty& structure, std::string_view text) {
  return structure.Member(Intern(text));
}

// ---------------------------------------------------------------------------------------------
// Placement.

// Chunk 0, inside the builder, holds the first kFirstChunk elements; every later chunk
// kChunk, a heap block small enough to come back from the allocator's free lists each read.
uint32_t BindingTreeBuilder::ChunkIndex(uint32_t element) {
  return element < kFirstChunk ? 0 : 1 + (element - kFirstChunk) / kChunk;
}
uint32_t BindingTreeBuilder::ChunkStart(uint32_t chunk) {
  return chunk == 0 ? 0 : kFirstChunk + (chunk - 1) * kChunk;
}
uint32_t BindingTreeBuilder::ChunkSize(uint32_t chunk) {
  return chunk == 0 ? kFirstChunk : kChunk;
}

BindingProperty& BindingTreeBuilder::ElementAt(uint32_t element) const {
  const uint32_t chunk = ChunkIndex(element);
  return elementChunks_[chunk][element - ChunkStart(chunk)];
}

void BindingTreeBuilder::NextElementChunk() {
  const uint32_t chunk = ChunkIndex(elementCount_);
  if (chunk == elementChunks_.size()) {
    elementChunks_.push_back(chunk == 0 ? reinterpret_cast<BindingProperty*>(firstChunk_)
                                        : static_cast<BindingProperty*>(ArenaHeapAllocate(
                                              ChunkSize(chunk), sizeof(BindingProperty))));
  }
  nextElement_ = elementChunks_[chunk];
  elementLimit_ = nextElement_ + ChunkSize(chunk);
}

// Back to count elements on the stack, the rest given to their array.
void BindingTreeBuilder::RewindElements(uint32_t count) {
  elementCount_ = count;
  const uint32_t chunk = ChunkIndex(count);
  if (chunk < elementChunks_.size()) {
    nextElement_ = elementChunks_[chunk] + (count - ChunkStart(chunk));
    elementLimit_ = elementChunks_[chunk] + ChunkSize(chunk);
  } else {
    nextElement_ = elementLimit_ = nullptr;
  }
}

// The keys KeyEntry leaves: those of in-place objects, the empty name, and repeated keys.
void BindingTreeBuilder::OtherKeyEntry(InternedName* entry) {
  Frame& frame = frames_.back();
  if (!frame.collecting) {
    target_ = &frame.container->Member(entry);
    return;
  }
  // The process-wide empty name is never written: its member is kept in the frame.
  uint32_t* repeated = nullptr;
  const bool empty = entry == emptyName_;
  if (empty) {
    if (frame.emptyKeySlot != kNoSlot) repeated = &frame.emptyKeySlot;
  } else if (entry->builderMark == frame.mark) {
    repeated = &entry->builderSlot;
  }
  if (repeated != nullptr) {
    ReleaseInternedName(root_, entry);  // the same member again
    target_ = &members_[frame.first + *repeated].node->value;
    return;
  }
  // What is left is the empty name's first member in this object.
  BindingProperty::MemberNode* node = frame.container->NewMemberNode(entry);
  frame.emptyKeySlot = static_cast<uint32_t>(members_.size()) - frame.first;
  members_.push_back({entry->orderKey, node});
  savedMarks_.push_back({0, 0});
  target_ = &node->value;
}

// ---------------------------------------------------------------------------------------------
// Containers.

inline bool BindingTreeBuilder::Open() {
  if (frames_.size() < kMaxNestingDepth) return true;
  tooDeep_ = true;
  return false;
}

// The bound is tested before Place(), which would add an element to an array.
bool BindingTreeBuilder::StartStructure() {
  if (!Open()) return false;
  OpenStructureIn(Place());
  return true;
}

bool BindingTreeBuilder::StartCollection() {
  if (!Open()) return false;
  OpenCollectionIn(Place());
  return true;
}

bool BindingTreeBuilder::OpenStructure(BindingProperty& value) {
  if (!Open()) return false;
  OpenStructureIn(value);
  return true;
}

bool BindingTreeBuilder::OpenCollection(BindingProperty& value) {
  if (!Open()) return false;
  OpenCollectionIn(value);
  return true;
}

void BindingTreeBuilder::OpenStructureIn(BindingProperty& value) {
  Arena();
  value.MakeStructure();
  Frame frame{&value, 0, 0, 0, kNoSlot, false};
  // An object reached again through a repeated key keeps its members: new ones go on directly.
  if (options_.placement == Placement::kCollected && value.Size() == 0) {
    // Its nodes come from the arena's blocks, as its slots will.
    value.value_.structure->nodesInBlock = 1;
    frame.collecting = true;
    frame.first = static_cast<uint32_t>(members_.size());
    frame.mark = nextMark_++;
    if (nextMark_ == 0) nextMark_ = 1;  // marks live only while their object is open
  }
  frames_.push_back(frame);
  array_ = nullptr;
}

void BindingTreeBuilder::OpenCollectionIn(BindingProperty& value) {
  Arena();
  value.MakeCollection();
  const uint32_t held = value.Size();
  Frame frame{&value, elementCount_, 0, 0, kNoSlot, true};
  const bool overwrite = options_.reopenedArray == ReopenedArray::kOverwrite;
  if (options_.placement == Placement::kInPlace || (held > 0 && overwrite)) {
    frame.collecting = false;
    frame.next = overwrite ? 0 : held;
  }
  frames_.push_back(frame);
  array_ = &frames_.back();
}

void BindingTreeBuilder::EndStructure() {
  Collect(frames_.back());
  Close();
}

bool BindingTreeBuilder::EndCollection() {
  if (!Collect(frames_.back())) {
    tooManyElements_ = true;
    return false;
  }
  Close();
  return true;
}

inline void BindingTreeBuilder::Close() {
  frames_.pop_back();
  array_ = nullptr;
  if (!frames_.empty() && frames_.back().container->kind_ == BindingPropertyKind::Collection) {
    array_ = &frames_.back();
  }
}

void BindingTreeBuilder::Finish() {
  for (size_t i = frames_.size(); i-- > 0;) Collect(frames_[i]);
  frames_.clear();
  array_ = nullptr;
  target_ = &root_;
}

bool BindingTreeBuilder::Collect(Frame& frame) {
  if (!frame.collecting) return true;
  frame.collecting = false;
  if (frame.container->kind_ == BindingPropertyKind::Structure) {
    CollectMembers(frame);
    return true;
  }
  const uint32_t count = elementCount_ - frame.first;
  if (count == 0) return true;
  BindingProperty::Collection& collection = *frame.container->value_.collection;
  // The bound is checked here, once per array, rather than per value: growing the array past
  // it would throw.
  if (uint64_t{collection.size} + count > options_.elementCap) {
    for (uint32_t i = frame.first; i < elementCount_; ++i) ElementAt(i).~BindingProperty();
    RewindElements(frame.first);
    return false;
  }
  if (collection.size == 0) {
    const size_t bytes = size_t{count} * sizeof(BindingProperty);
    auto* elements = static_cast<BindingProperty*>(root_.arena_->AllocateBlock(bytes));
    CopyElements(elements, frame.first, count);
    frame.container->AdoptElements(elements, count);
  } else {
    frame.container->Reserve(collection.size + count);
    CopyElements(collection.elements + collection.size, frame.first, count);
    collection.size += count;
  }
  RewindElements(frame.first);
  return true;
}

namespace {

// The next eight bytes after the order key's, big-endian and zero padded.
uint64_t SecondOrderKey(const std::string& text) {
  const size_t size = text.size();
  if (size <= 8) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + 8;
  if (size >= 16) {
    uint64_t key;
    __builtin_memcpy(&key, bytes, sizeof key);
    return __builtin_bswap64(key);
  }
  uint64_t key = 0;
  for (size_t i = 0; i < size - 8; ++i) key |= uint64_t{bytes[i]} << (56 - 8 * i);
  return key;
}

// Byte depth of the sixteen bytes the two keys hold, most significant first.
template <typename Key>
uint32_t KeyByte(const Key& key, uint32_t depth) {
  const uint64_t word = depth < 8 ? key.first : key.second;
  return static_cast<uint32_t>(word >> (56 - 8 * (depth % 8))) & 0xFF;
}

template <typename Key, typename Before>
void InsertionSort(Key* keys, size_t count, Before before) {
  for (size_t i = 1; i < count; ++i) {
    const Key key = keys[i];
    size_t at = i;
    for (; at > 0 && before(key, keys[at - 1]); --at) keys[at] = keys[at - 1];
    keys[at] = key;
  }
}

// Most significant byte first over the keys' sixteen bytes, scattering between keys and scratch
// (as large as keys) by turns; the sorted keys end in keys, or in scratch when intoScratch. Runs
// of few keys go to an insertion sort, keys that agree on all sixteen bytes to std::sort: before
// orders them. The work grows with the keys' distinguishing bytes, never with the order they
// come in, and stays n log n however many keys share their first sixteen bytes.
template <typename Key, typename Before>
void RadixSort(Key* keys, Key* scratch, size_t count, uint32_t depth, bool intoScratch,
               Before before) {
  constexpr size_t kSmallRun = 24;
  if (count > kSmallRun && depth < 16) {
    // Bytes every key shares are skipped at once rather than counted one by one.
    uint64_t firstDiffers = 0, secondDiffers = 0;
    for (size_t i = 1; i < count; ++i) {
      firstDiffers |= keys[i].first ^ keys[0].first;
      secondDiffers |= keys[i].second ^ keys[0].second;
    }
    const uint32_t shared = firstDiffers != 0    ? __builtin_clzll(firstDiffers) / 8
                            : secondDiffers != 0 ? 8 + __builtin_clzll(secondDiffers) / 8
                                                 : 16;
    if (shared > depth) depth = shared;
  }
  while (count > kSmallRun && depth < 16) {
    uint32_t counts[256] = {};  // an object's members number below 2^32
    for (size_t i = 0; i < count; ++i) ++counts[KeyByte(keys[i], depth)];
    if (counts[KeyByte(keys[0], depth)] == count) {  // one byte value: the next byte decides
      ++depth;
      continue;
    }
    uint32_t starts[256];
    uint32_t offset = 0;
    for (uint32_t b = 0; b < 256; ++b) {
      starts[b] = offset;
      offset += counts[b];
    }
    for (size_t i = 0; i < count; ++i) scratch[starts[KeyByte(keys[i], depth)]++] = keys[i];
    // Each byte value's keys now lie in scratch, sorted on there or back into keys.
    offset = 0;
    for (uint32_t b = 0; b < 256; ++b) {
      if (counts[b] == 1) {
        if (!intoScratch) keys[offset] = scratch[offset];
      } else if (counts[b] > 1) {
        RadixSort(scratch + offset, keys + offset, counts[b], depth + 1, !intoScratch, before);
      }
      offset += counts[b];
    }
    return;
  }
  if (count > kSmallRun) {
    std::sort(keys, keys + count, before);
  } else {
    InsertionSort(keys, count, before);
  }
  if (intoScratch) memcpy(static_cast<void*>(scratch), keys, count * sizeof(Key));
}

}  // namespace

// Zero-padded big-endian keys order texts as their bytes do, a shorter text before a longer
// one that pads alike; only texts longer than sixteen bytes that agree on both keys are
// compared whole.
inline bool BindingTreeBuilder::SortKeyBefore(const SortKey& a, const SortKey& b) {
  if (a.first != b.first) return a.first < b.first;
  if (a.second != b.second) return a.second < b.second;
  if (a.name->text.size() > 16 && b.name->text.size() > 16) return *a.name < *b.name;
  return a.name->text.size() < b.name->text.size();
}

// The names get back the marks they had, and the members go into their object in name
// order, sorted once on keys that rarely need the names' texts.
void BindingTreeBuilder::CollectMembers(Frame& frame) {
  const uint32_t count = static_cast<uint32_t>(members_.size()) - frame.first;
  BindingProperty::MemberSlot* slots = members_.data() + frame.first;
  const SavedMark* saved = savedMarks_.data() + frame.first;
  for (uint32_t i = 0; i < count; ++i) {
    if (i == frame.emptyKeySlot) continue;
    InternedName* name = slots[i].node->name;
    name->builderMark = saved[i].mark;
    name->builderSlot = saved[i].slot;
  }
  auto before = [](const BindingProperty::MemberSlot& a, const BindingProperty::MemberSlot& b) {
    if (a.orderKey != b.orderKey) return a.orderKey < b.orderKey;
    return *a.node->name < *b.node->name;
  };
  if (count <= 16) {
    // Small objects: an insertion sort on the slots, which rarely reads a name.
    InsertionSort(slots, count, before);
  } else if (count <= 256) {
    std::sort(slots, slots + count, before);
  } else {
    sortKeys_.resize_for_overwrite(count);
    sortScratch_.resize_for_overwrite(count);
    for (uint32_t i = 0; i < count; ++i) {
      const InternedName* name = slots[i].node->name;
      sortKeys_[i] = {slots[i].orderKey, SecondOrderKey(name->text), name, slots[i].node};
    }
    RadixSort(sortKeys_.data(), sortScratch_.data(), count, 0, false,
              [](const SortKey& a, const SortKey& b) { return SortKeyBefore(a, b); });
    for (uint32_t i = 0; i < count; ++i) slots[i] = {sortKeys_[i].first, sortKeys_[i].node};
  }
  frame.container->AdoptSortedMembers(slots, count);
  members_.resize(frame.first);
  savedMarks_.resize(frame.first);
}

// The elements move bitwise: their payloads live in the arena and on the heap.
void BindingTreeBuilder::CopyElements(BindingProperty* to, uint32_t first, uint32_t count) const {
  for (uint32_t done = 0; done < count;) {
    const uint32_t at = first + done;
    const uint32_t chunk = ChunkIndex(at);
    const uint32_t inChunk = ChunkStart(chunk) + ChunkSize(chunk) - at;
    const uint32_t run = count - done < inChunk ? count - done : inChunk;
    memcpy(static_cast<void*>(to + done), &ElementAt(at), run * sizeof(BindingProperty));
    done += run;
  }
}

}  // namespace vek
