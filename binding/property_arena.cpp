#include "binding/property_arena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <utility>

#include "binding/binding_page_manager.h"
#include "binding/binding_property.h"
#include "format_log/allocator_hooks.h"

namespace vek {
namespace {

// Never destroyed: values destroyed at exit still compare against it.
union EmptyNameHolder {
  constexpr EmptyNameHolder() : name() {}
  ~EmptyNameHolder() {}
  InternedName name;
};
#if defined(__clang__) && __clang_major__ < 15
// clang 14 (the fuzz build) cannot evaluate libstdc++'s std::string constructor at compile time;
// the name is then built before every other initialiser at load instead.
__attribute__((init_priority(101))) EmptyNameHolder gEmptyName;
#else
constinit EmptyNameHolder gEmptyName;
#endif

[[noreturn]] void HeapExhausted(size_t size) {
  fprintf(stderr, "Out of memory: an allocation of %zu bytes failed.\n", size);
  abort();
}

// A chunk of blocks starts with the address of the next chunk in the arena's list.
unsigned char* NextChunk(const unsigned char* chunk) {
  unsigned char* next;
  memcpy(&next, chunk, sizeof next);
  return next;
}
void SetNextChunk(unsigned char* chunk, unsigned char* next) {
  memcpy(chunk, &next, sizeof next);
}

void SetSlotIndexAt(unsigned char* slot, uint16_t index) {
  memcpy(slot, &index, sizeof index);
}

}  // namespace

// Every entry of a hash but the one in its slot, ordered by hash, then by text as
// InternedName::operator< orders them; the set's nodes are slots of the arena.
struct PropertyArena::CollidingNames {
  struct Name {
    InternedName* entry;
    bool inBlock;
  };
  // A text looked for; a hash with the empty text comes before every name of that hash.
  struct Key {
    uint32_t hash;
    std::string_view text;
    uint64_t orderKey;
  };
  static Key KeyOf(const Key& key) { return key; }
  static Key KeyOf(const Name& name) {
    return {name.entry->hash, name.entry->text, name.entry->orderKey};
  }
  struct Order {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      const Key x = KeyOf(a);
      const Key y = KeyOf(b);
      if (x.hash != y.hash) return x.hash < y.hash;
      return CompareNames(x.text, x.orderKey, y.text, y.orderKey) < 0;
    }
  };
  using Set = std::set<Name, Order, ArenaAllocator<Name>>;

  explicit CollidingNames(PropertyArena* arena) : names(ArenaAllocator<Name>(arena)) {}
  // The first colliding name of hash, or the end.
  Set::iterator FirstOf(uint32_t hash) {
    const auto first = names.lower_bound(Key{hash, {}, 0});
    return first != names.end() && first->entry->hash == hash ? first : names.end();
  }

  Set names;
};

uint32_t Fnv1aHash(const char* text, uint32_t seed) {
  uint32_t hash = seed;
  if (text == nullptr) return hash;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    hash = (hash ^ *p) * kFnv1aPrime;
  }
  return hash;
}

InternedName& SharedEmptyName() {
  return gEmptyName.name;
}

void* ArenaHeapAllocate(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) HeapExhausted(SIZE_MAX);
  void* block = HookedMalloc(count * size);
  if (block == nullptr && count != 0) HeapExhausted(count * size);
  return block;
}

void ArenaHeapFree(void* block) {
  HookedFree(block);
}

// ---------------------------------------------------------------------------------------------
// Slots and pages.

PropertyArena::PropertyArena() = default;

// The inline chunk is carved first; the heap chunks after it start at the larger size.
PropertyArena::PropertyArena(unsigned char* inlineBlocks, uint32_t bytes)
    : nextBlock_(inlineBlocks), blockEnd_(inlineBlocks + bytes), nextChunkSize_(1024) {}

PropertyArena* PropertyArena::Create(uint32_t inlineBlockBytes) {
  static_assert(sizeof(PropertyArena) % 8 == 0, "inline blocks stay aligned");
  inlineBlockBytes &= ~7u;
  void* memory = ::operator new(sizeof(PropertyArena) + inlineBlockBytes);
  if (inlineBlockBytes == 0) return new (memory) PropertyArena();
  auto* inlineBlocks = static_cast<unsigned char*>(memory) + sizeof(PropertyArena);
  return new (memory) PropertyArena(inlineBlocks, inlineBlockBytes);
}

void PropertyArena::Destroy(PropertyArena* arena) {
  arena->~PropertyArena();
  ::operator delete(static_cast<void*>(arena));
}

PropertyArena::~PropertyArena() {
  // The entries' texts only, where they are on the heap: their slots, like the colliding
  // names' set, go with the pages.
  for (uint32_t i = 0; i < nameBucketCount_; ++i) {
    if (nameBuckets_[i].heapText != 0) nameBuckets_[i].entry->~InternedName();
  }
  if (collidingNames_ != nullptr) {
    for (const CollidingNames::Name& name : collidingNames_->names) name.entry->~InternedName();
  }
  if (!nameTableInBlock_) HookedFree(nameBuckets_);
  while (blockChunk_ != nullptr) {
    unsigned char* chunk = blockChunk_;
    blockChunk_ = NextChunk(chunk);
    HookedFree(chunk);
  }
  // Pages still held (a tree dropped whole, without freeing its slots one by one).
  BindingPageManager& manager = BindingPageManager::Instance();
  for (uint32_t i = 0; i < pageCount_; ++i) {
    ASAN_UNPOISON_MEMORY_REGION(pages_[i], kPageSize);
    manager.ReturnPage(pages_[i]);
  }
  HookedFree(pages_);
  ASAN_UNPOISON_MEMORY_REGION(buckets_, sizeof buckets_);
}

// Chunks come from the heap, doubling from 512 bytes (after an inline chunk, from 1024) so that
// a small tree holds little, up to kLargestChunk for every later one. A large tree then takes a
// heap block for every 64 KB of its blocks rather than a page of the page manager, with its
// lock, for every 4 KB, and below the runtime's threshold for mapping blocks of their own those
// chunks come back from its free lists when trees are read again and again. A block larger than
// kLargestBlock gets a heap chunk of its own.
void* PropertyArena::AllocateBlockSlow(size_t bytes) {
  constexpr size_t kHeader = 8;  // the next chunk's address, padded to keep blocks aligned
  if (bytes > SIZE_MAX - kHeader - 7) HeapExhausted(SIZE_MAX);
  bytes = (bytes + 7) & ~size_t{7};
  if (bytes > kLargestBlock) {
    auto* chunk = static_cast<unsigned char*>(HookedMalloc(kHeader + bytes));
    if (chunk == nullptr) HeapExhausted(kHeader + bytes);
    SetNextChunk(chunk, blockChunk_);
    blockChunk_ = chunk;
    return chunk + kHeader;
  }
  if (static_cast<size_t>(blockEnd_ - nextBlock_) < bytes) {
    static_assert(kLargestBlock + kHeader <= kLargestChunk, "a chunk holds the largest block");
    while (nextChunkSize_ < bytes + kHeader) nextChunkSize_ *= 2;
    const size_t size = nextChunkSize_;
    auto* chunk = static_cast<unsigned char*>(HookedMalloc(size));
    if (chunk == nullptr) HeapExhausted(size);
    SetNextChunk(chunk, blockChunk_);
    blockChunk_ = chunk;
    if (nextChunkSize_ < kLargestChunk) nextChunkSize_ *= 2;
    nextBlock_ = chunk + kHeader;
    blockEnd_ = chunk + size;
  }
  void* block = nextBlock_;
  nextBlock_ += bytes;
  return block;
}

PropertyArena& PropertyArena::GetOrCreate(BindingProperty& value) {
  if (value.arena_ == nullptr) value.arena_ = Create();
  return *value.arena_;
}

PropertyArena::PageHeader* PropertyArena::InlinePage(uint32_t bucket) {
  auto* page = reinterpret_cast<PageHeader*>(buckets_[bucket].inlinePage);
  if ((inlinePagesLaidOut_ & (1u << bucket)) == 0) {
    inlinePagesLaidOut_ |= 1u << bucket;
    InitPage(bucket, 4 * (bucket + 1), page, kInlinePageSize);
  }
  return page;
}

// Links up to count slots from..last of the page into a list and returns the first. The rest
// stay untouched until the list runs out: a page that is never filled costs only what it
// hands out.
uint16_t PropertyArena::LinkSlots(PageHeader* page, uint32_t slotSize, uint32_t from, uint32_t last,
                                  uint32_t count) {
  unsigned char* base = reinterpret_cast<unsigned char*>(page);
  const uint32_t end = last - from < count ? last : from + count - 1;
  for (uint32_t index = from; index < end; ++index) {
    SetSlotIndexAt(base + index * slotSize, static_cast<uint16_t>(index + 1));
  }
  SetSlotIndexAt(base + end * slotSize, 0);
  return static_cast<uint16_t>(from);
}

void PropertyArena::InitPage(uint32_t bucket, uint32_t slotSize, PageHeader* page,
                             uint16_t pageSize) {
  memset(page, 0, sizeof(PageHeader));
  page->pageSize = pageSize;
  const uint32_t first = FirstUsableSlot(slotSize);
  const uint32_t last = pageSize / slotSize - 1;
  page->firstFree = first <= last ? LinkSlots(page, slotSize, first, last, kFirstSlotsLinked) : 0;

  Bucket& owner = buckets_[bucket];
  page->next = owner.firstPage;
  if (owner.firstPage != nullptr) owner.firstPage->previous = page;
  owner.firstPage = page;
}

// The page's list ran out, so every slot ever linked is handed out: the slots never linked
// are those from the first usable one plus used on. As many again are linked as are in use,
// so that a page that fills runs out only a few times.
void PropertyArena::ListRanOut(Bucket& bucket, PageHeader* page, uint32_t slotSize) {
  const uint32_t unlinked = FirstUsableSlot(slotSize) + page->used;
  const uint32_t last = page->pageSize / slotSize - 1;
  if (unlinked <= last) {
    const uint32_t count = page->used < kFirstSlotsLinked ? kFirstSlotsLinked : page->used;
    page->firstFree = LinkSlots(page, slotSize, unlinked, last, count);
    return;
  }
  // Full: out of the list until a slot comes back.
  bucket.firstPage = page->next;
  if (page->next != nullptr) page->next->previous = nullptr;
  page->next = nullptr;
}

// The bucket has no page with a free slot: a new 4096-byte page becomes its only listed one.
PropertyArena::PageHeader* PropertyArena::TakePage(uint32_t bucket, uint32_t slotSize) {
  // The bucket's first slots come from its own inline page.
  if ((inlinePagesLaidOut_ & (1u << bucket)) == 0) return InlinePage(bucket);
  auto* page = static_cast<PageHeader*>(BindingPageManager::Instance().NewPage());
  InitPage(bucket, slotSize, page, kPageSize);
  if (pageCount_ == pageCapacity_) {
    const uint32_t capacity = pageCapacity_ == 0 ? 8 : pageCapacity_ * 2;
    void* pages = HookedRealloc(pages_, size_t{capacity} * sizeof(PageHeader*));
    if (pages == nullptr) HeapExhausted(size_t{capacity} * sizeof(PageHeader*));
    pages_ = static_cast<PageHeader**>(pages);
    pageCapacity_ = capacity;
  }
  page->listIndex = pageCount_ < kUnlisted ? static_cast<uint16_t>(pageCount_) : kUnlisted;
  pages_[pageCount_++] = page;
  return page;
}

// The page's last slot came back: out of the bucket's list and back to the manager.
void PropertyArena::ReleasePage(Bucket& bucket, PageHeader* page) {
  if (page->previous != nullptr)
    page->previous->next = page->next;
  else
    bucket.firstPage = page->next;
  if (page->next != nullptr) page->next->previous = page->previous;

  uint32_t index = page->listIndex;
  if (index == kUnlisted) {
    while (pages_[index] != page) ++index;  // beyond what the header can hold
  }
  PageHeader* last = pages_[--pageCount_];
  pages_[index] = last;
  last->listIndex = index < kUnlisted ? static_cast<uint16_t>(index) : kUnlisted;
  ASAN_UNPOISON_MEMORY_REGION(page, kPageSize);
  BindingPageManager::Instance().ReturnPage(page);
}

// ---------------------------------------------------------------------------------------------
// Names.

uint32_t PropertyArena::NameCount() const {
  const size_t colliding = collidingNames_ != nullptr ? collidingNames_->names.size() : 0;
  return nameCount_ + static_cast<uint32_t>(colliding);
}

// The helpers of interning are inline: a name's miss is otherwise mostly calls.
[[gnu::always_inline]] inline uint32_t PropertyArena::ProbeName(uint32_t hash) const {
  const uint32_t mask = nameBucketCount_ - 1;
  uint32_t at = hash & mask;
  while (nameBuckets_[at].entry != nullptr && nameBuckets_[at].hash != hash) at = (at + 1) & mask;
  return at;
}

// The table's key test where the hashes are equal.
[[gnu::always_inline]] static inline bool HoldsText(const InternedName& entry,
                                                    std::string_view text) {
  return entry.text.size() == text.size() &&
         memcmp(entry.text.data(), text.data(), text.size()) == 0;
}

uint32_t PropertyArena::FreeSlotFor(uint32_t hash) const {
  const uint32_t mask = nameBucketCount_ - 1;
  uint32_t at = hash & mask;
  while (nameBuckets_[at].entry != nullptr) at = (at + 1) & mask;
  return at;
}

InternedName* PropertyArena::FindName(std::string_view text, uint32_t hash) const {
  if (nameBuckets_ == nullptr) return nullptr;
  const NameSlot& slot = nameBuckets_[ProbeName(hash)];
  if (slot.entry == nullptr) return nullptr;
  if (HoldsText(*slot.entry, text)) return slot.entry;
  return (slot.flags & kColliding) != 0 ? FindColliding(text, hash) : nullptr;
}

InternedName* PropertyArena::FindColliding(std::string_view text, uint32_t hash) const {
  const CollidingNames::Set& names = collidingNames_->names;
  const auto found = names.find(CollidingNames::Key{hash, text, NameOrderKey(text)});
  return found != names.end() ? found->entry : nullptr;
}

[[gnu::always_inline]] inline InternedName* PropertyArena::NewName(void* memory,
                                                                   std::string_view text,
                                                                   uint32_t hash,
                                                                   uint64_t orderKey) {
  return new (memory) InternedName{std::string(text.data(), text.size()), hash, 0, orderKey};
}

[[gnu::always_inline]] inline InternedName* PropertyArena::NewName(void* memory, std::string&& text,
                                                                   uint32_t hash,
                                                                   uint64_t orderKey) {
  return new (memory) InternedName{std::move(text), hash, 0, orderKey};
}

// A text longer than the string's own buffer is on the heap.
static bool TextOnHeap(const InternedName& entry) {
  return entry.text.capacity() > std::string().capacity();
}

// Puts a new entry into the free slot at which the probe for its text ended or, when the
// table must grow first, into the first free slot of its run in the grown table.
[[gnu::always_inline]] inline void PropertyArena::LinkName(InternedName* entry, uint32_t freeSlot,
                                                           bool inBlock) {
  if (4 * uint64_t{nameCount_ + 1} > 3 * uint64_t{nameBucketCount_}) {
    ResizeNameTable(nameBucketCount_ * 2);  // keeps at least a quarter of the slots free
    freeSlot = FreeSlotFor(entry->hash);
  }
  nameBuckets_[freeSlot] = {entry, entry->hash, static_cast<uint16_t>(TextOnHeap(*entry)),
                            static_cast<uint16_t>(inBlock ? kInBlock : 0)};
  ++nameCount_;
}

void PropertyArena::ReserveNames(uint32_t count) {
  uint32_t bucketCount = kInitialNameBuckets;
  while (4 * uint64_t{count} > 3 * uint64_t{bucketCount} && bucketCount < (1u << 31)) {
    bucketCount *= 2;
  }
  if (bucketCount > nameBucketCount_) ResizeNameTable(bucketCount);
}

// Only the slots are read, never the entries. The first table of a small tree lies in the
// arena's inline chunk when that has room for it and as much again; every later one is on
// the heap.
void PropertyArena::ResizeNameTable(uint32_t bucketCount) {
  constexpr uint32_t kLargestBlockTable = 32;
  NameSlot* const old = nameBuckets_;
  const uint32_t oldCount = nameBucketCount_;
  const bool oldInBlock = nameTableInBlock_;
  const size_t bytes = size_t{bucketCount} * sizeof(NameSlot);
  nameTableInBlock_ = old == nullptr && bucketCount <= kLargestBlockTable &&
                      blockChunk_ == nullptr &&
                      static_cast<size_t>(blockEnd_ - nextBlock_) >= 2 * bytes;
  nameBuckets_ = static_cast<NameSlot*>(
      nameTableInBlock_ ? AllocateBlock(bytes) : ArenaHeapAllocate(bucketCount, sizeof(NameSlot)));
  nameBucketCount_ = bucketCount;
  memset(static_cast<void*>(nameBuckets_), 0, bytes);
  for (uint32_t i = 0; i < oldCount; ++i) {
    if (old[i].entry != nullptr) nameBuckets_[FreeSlotFor(old[i].hash)] = old[i];
  }
  if (!oldInBlock) HookedFree(old);
}

// The entry for text, made by newEntry(memory) in memory from the arena's slots or blocks when
// the table has none, with one more reference. The text of movable, when given, is text.
template <typename NewEntry>
[[gnu::always_inline]] inline InternedName* PropertyArena::Intern(std::string_view text,
                                                                  uint32_t hash, bool inBlock,
                                                                  NewEntry newEntry,
                                                                  std::string* movable) {
  if (nameBuckets_ == nullptr) ResizeNameTable(kInitialNameBuckets);
  // ProbeName's walk with the key test inside the loop: written so, the miss path keeps what
  // it needs in registers across the copy of the text.
  const uint32_t mask = nameBucketCount_ - 1;
  uint32_t at = hash & mask;
  InternedName* entry;
  for (;; at = (at + 1) & mask) {
    const NameSlot& slot = nameBuckets_[at];
    entry = slot.entry;
    if (entry == nullptr) break;
    if (slot.hash == hash && HoldsText(*entry, text)) {
      ++entry->count;
      return entry;
    }
    if (slot.hash == hash) [[unlikely]] {
      entry = InternColliding(text, hash, at, inBlock, movable);
      ++entry->count;
      return entry;
    }
  }
  entry = newEntry(inBlock ? AllocateBlock(sizeof(InternedName)) : Allocate(sizeof(InternedName)));
  LinkName(entry, at, inBlock);
  ++entry->count;
  return entry;
}

// Out of line, with no reference to the caller's newEntry: that would keep what it refers to
// in memory on every interning.
[[gnu::noinline]] InternedName* PropertyArena::InternColliding(std::string_view text, uint32_t hash,
                                                               uint32_t at, bool inBlock,
                                                               std::string* movable) {
  static_assert(sizeof(CollidingNames) <= kLargestSlot, "the colliding names fit a slot");
  if (collidingNames_ == nullptr) {
    collidingNames_ = new (Allocate(sizeof(CollidingNames))) CollidingNames(this);
  }
  CollidingNames::Set& names = collidingNames_->names;
  const uint64_t orderKey = NameOrderKey(text);
  const CollidingNames::Key key{hash, text, orderKey};
  const auto place = names.lower_bound(key);
  if (place != names.end() && !names.key_comp()(key, *place)) return place->entry;
  void* memory = inBlock ? AllocateBlock(sizeof(InternedName)) : Allocate(sizeof(InternedName));
  // Moving empties text: the set compares the entry's own from here on.
  InternedName* entry = movable != nullptr ? NewName(memory, std::move(*movable), hash, orderKey)
                                           : NewName(memory, text, hash, orderKey);
  names.emplace_hint(place, CollidingNames::Name{entry, inBlock});
  nameBuckets_[at].flags |= kColliding;
  return entry;
}

InternedName* PropertyArena::InternName(std::string_view text, uint32_t hash) {
  return Intern(
      text, hash, false,
      [&](void* memory) { return NewName(memory, text, hash, NameOrderKey(text)); }, nullptr);
}

InternedName* PropertyArena::InternReadName(std::string_view text, uint32_t hash,
                                            uint64_t orderKey) {
  return Intern(
      text, hash, true, [&](void* memory) { return NewName(memory, text, hash, orderKey); },
      nullptr);
}

InternedName* PropertyArena::InternName(std::string&& text, uint32_t hash) {
  return Intern(
      text, hash, false,
      [&](void* memory) {
        const uint64_t orderKey = NameOrderKey(text);
        return NewName(memory, std::move(text), hash, orderKey);
      },
      &text);
}

// Linear probing's deletion: later slots of the run move back into the hole when their home
// slot does not lie after it, so that every probe still finds them.
void PropertyArena::RemoveName(InternedName* entry) {
  const uint32_t mask = nameBucketCount_ - 1;
  uint32_t hole = ProbeName(entry->hash);
  if (nameBuckets_[hole].entry != entry || (nameBuckets_[hole].flags & kColliding) != 0) {
    return RemoveColliding(entry, hole);
  }
  const bool inBlock = (nameBuckets_[hole].flags & kInBlock) != 0;
  for (uint32_t i = (hole + 1) & mask; nameBuckets_[i].entry != nullptr; i = (i + 1) & mask) {
    const uint32_t home = nameBuckets_[i].hash & mask;
    // Moves back unless home lies cyclically in (hole, i].
    const bool stays = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
    if (stays) continue;
    nameBuckets_[hole] = nameBuckets_[i];
    hole = i;
  }
  nameBuckets_[hole] = {nullptr, 0, 0, 0};
  --nameCount_;
  DropName(entry, inBlock);
}

// The slot keeps its hash: an entry taken from the slot gives way to the first colliding name.
void PropertyArena::RemoveColliding(InternedName* entry, uint32_t at) {
  CollidingNames::Set& names = collidingNames_->names;
  NameSlot& slot = nameBuckets_[at];
  bool inBlock;
  if (slot.entry == entry) {
    inBlock = (slot.flags & kInBlock) != 0;
    const auto first = collidingNames_->FirstOf(entry->hash);
    slot.entry = first->entry;
    slot.heapText = static_cast<uint16_t>(TextOnHeap(*first->entry));
    slot.flags = first->inBlock ? kInBlock : 0;
    names.erase(first);
  } else {
    const auto found = names.find(CollidingNames::Name{entry, false});
    inBlock = found->inBlock;
    names.erase(found);
    slot.flags &= kInBlock;
  }
  if (collidingNames_->FirstOf(entry->hash) != names.end()) slot.flags |= kColliding;
  DropName(entry, inBlock);
}

void PropertyArena::DropName(InternedName* entry, bool inBlock) {
  entry->~InternedName();
  if (!inBlock) Deallocate(entry, sizeof(InternedName));
}

void PropertyArena::DestroyNameList() {
  if (nameBuckets_ == nullptr) return;
  for (uint32_t i = 0; i < nameBucketCount_; ++i) {
    NameSlot& slot = nameBuckets_[i];
    if (slot.entry == nullptr) continue;
    DropName(slot.entry, (slot.flags & kInBlock) != 0);
    slot = {nullptr, 0, 0, 0};
  }
  nameCount_ = 0;
  if (collidingNames_ == nullptr) return;
  for (const CollidingNames::Name& name : collidingNames_->names) {
    DropName(name.entry, name.inBlock);
  }
  collidingNames_->~CollidingNames();
  Deallocate(collidingNames_, sizeof(CollidingNames));
  collidingNames_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Interning into a tree.

InternedName* InternName(BindingProperty& owner, std::string_view text) {
  if (text.empty()) return &SharedEmptyName();
  return PropertyArena::GetOrCreate(owner).InternName(text, Fnv1aHash(text, kFnv1aBasis));
}

InternedName* InternName(BindingProperty& owner, const char* text) {
  if (text == nullptr) return &SharedEmptyName();
  return InternName(owner, std::string_view(text));
}

InternedName* InternName(BindingProperty& owner, std::string&& text) {
  if (text.empty()) return &SharedEmptyName();
  const uint32_t hash = Fnv1aHash(text, kFnv1aBasis);
  return PropertyArena::GetOrCreate(owner).InternName(std::move(text), hash);
}

void ReleaseInternedName(BindingProperty& owner, InternedName* entry) {
  if (entry == &SharedEmptyName() || entry == nullptr) return;
  owner.arena_->ReleaseName(entry);
}

}  // namespace vek
