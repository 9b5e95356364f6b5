// The per-tree memory of binding values: a small-block allocator with 18 size classes (4 to 72
// bytes) over 4096-byte pages from the process-wide page manager, plus a table of interned,
// reference-counted names holding every text of the tree once. One arena belongs to one tree
// and is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Freed slots are poisoned in the sanitizer builds (the macros do nothing in the others), so
// that a read of a freed value of a tree shows there.
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace vek {

class BindingProperty;

// The standard FNV-1a basis every caller passes as seed.
inline constexpr uint32_t kFnv1aBasis = 0x811C9DC5u;
inline constexpr uint32_t kFnv1aPrime = 0x01000193u;

// The 32-bit FNV-1a of the bytes of text up to its terminating NUL, starting from seed.
uint32_t Fnv1aHash(const char* text, uint32_t seed);
// The same over exactly the bytes of text (NUL bytes included). Four bytes a turn: the loop's
// own count and branch would otherwise cost as much as the hashing.
constexpr uint32_t Fnv1aHash(std::string_view text, uint32_t seed) {
  uint32_t hash = seed;
  const char* at = text.data();
  const char* const end = at + text.size();
  for (; end - at >= 4; at += 4) {
    hash = (hash ^ static_cast<uint8_t>(at[0])) * kFnv1aPrime;
    hash = (hash ^ static_cast<uint8_t>(at[1])) * kFnv1aPrime;
    hash = (hash ^ static_cast<uint8_t>(at[2])) * kFnv1aPrime;
    hash = (hash ^ static_cast<uint8_t>(at[3])) * kFnv1aPrime;
  }
  for (; at != end; ++at) hash = (hash ^ static_cast<uint8_t>(*at)) * kFnv1aPrime;
  return hash;
}

// Built from whole loads of the text (both builds are little-endian), never reading past it.
inline uint64_t NameOrderKey(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t length = text.size();
  if (length >= 8) {
    uint64_t key;
    __builtin_memcpy(&key, bytes, sizeof key);
    return __builtin_bswap64(key);
  }
  if (length >= 4) {  // the first and the last four bytes, overlapping
    uint32_t head, tail;
    __builtin_memcpy(&head, bytes, sizeof head);
    __builtin_memcpy(&tail, bytes + length - 4, sizeof tail);
    return uint64_t{__builtin_bswap32(head)} << 32 | uint64_t{__builtin_bswap32(tail)}
                                                         << (8 * (8 - length));
  }
  if (length == 0) return 0;
  return uint64_t{bytes[0]} << 56 | uint64_t{bytes[length / 2]} << (56 - 8 * (length / 2)) |
         uint64_t{bytes[length - 1]} << (56 - 8 * (length - 1));
}

// Three-way order of two texts whose order keys are known; the rule of InternedName::operator<.
inline int CompareNames(std::string_view a, uint64_t aKey, std::string_view b, uint64_t bKey) {
  if (aKey != bKey) return aKey < bKey ? -1 : 1;
  // The first eight bytes are equal (or, zero padded, equal as far as both go).
  if (a.size() > 8 && b.size() > 8) {
    const size_t common = (a.size() < b.size() ? a.size() : b.size()) - 8;
    const int order = __builtin_memcmp(a.data() + 8, b.data() + 8, common);
    if (order != 0) return order;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The key with which a text is looked up or ordered without interning it.
struct NameQuery {
  std::string_view text;
  uint64_t orderKey;
  explicit NameQuery(std::string_view queryText)
      : text(queryText), orderKey(NameOrderKey(queryText)) {}
};

// One entry of an arena's name table, shared by every string value and member name of the tree
// with that text. Texts are compared and hashed over all their bytes, so texts that differ
// only after a NUL byte stay distinct.
struct InternedName {
  std::string text;
  uint32_t hash = 0;
  uint32_t count = 0;
  // The first eight bytes in big-endian order, zero padded: orders most names without
  // touching their texts.
  uint64_t orderKey = 0;
  // Scratch of the tree builder while the name is a key of an object it is still reading:
  // that object's mark and the key's place among its members (binding_tree_builder.h).
  uint32_t builderMark = 0;
  uint32_t builderSlot = 0;

  // The name table's key test: the stored hashes first, then the texts.
  bool operator!=(const InternedName& other) const {
    return hash != other.hash || text != other.text;
  }
  // Member order: unsigned bytes, a prefix before the longer text, the empty name first.
  bool operator<(const InternedName& other) const {
    return CompareNames(text, orderKey, other.text, other.orderKey) < 0;
  }
};

// The process-wide name of every empty text: empty, hash 0, count 0; in no arena, never
// counted or released.
InternedName& SharedEmptyName();

class PropertyArena {
 public:
  static constexpr uint32_t kBucketCount = 18;
  static constexpr uint32_t kLargestSlot = 4 * kBucketCount;  // 72 bytes
  static constexpr uint16_t kPageSize = 4096;
  static constexpr uint16_t kInlinePageSize = 144;
  static constexpr uint32_t kInitialNameBuckets = 8;

  // Opens every page; slots overlapping it are never handed out.
  struct PageHeader {
    PageHeader* next;      // next page of the bucket's list of pages with a free slot
    PageHeader* previous;  // previous page of that list
    uint16_t pageSize;     // 4096 or 144
    uint16_t used;         // slots handed out
    uint16_t firstFree;    // index of the first free slot; 0 = none
    uint16_t listIndex;    // 4096-byte pages: the page's place in the arena's page list
  };
  static constexpr uint32_t kPageHeaderSize = sizeof(PageHeader);

  struct Bucket {
    PageHeader* firstPage = nullptr;  // first page with a free slot, null when none
    alignas(8) unsigned char inlinePage[kInlinePageSize];
  };

  PropertyArena();
  // Gives back every page it still holds and the texts of its names.
  ~PropertyArena();
  PropertyArena(const PropertyArena&) = delete;
  PropertyArena& operator=(const PropertyArena&) = delete;

  // An arena on the heap, with room for inlineBlockBytes of blocks (rounded down to a multiple
  // of 8) in its own heap block: a reader's tree takes its first blocks and its first name
  // table from there instead of from heap blocks of their own. Destroy gives it back.
  static PropertyArena* Create(uint32_t inlineBlockBytes = 0);
  static void Destroy(PropertyArena* arena);
  // The value's arena, created and attached on first need; the owns flag is left alone.
  static PropertyArena& GetOrCreate(BindingProperty& value);

  // The first slot of a page that does not overlap the header.
  static constexpr uint32_t FirstUsableSlot(uint32_t slotSize) {
    return (slotSize + kPageHeaderSize - 1) / slotSize;
  }

  // Rounds size up to a multiple of 4 (written back) and returns its bucket. A bucket's
  // inline page is laid out when the bucket is first asked for a slot.
  uint32_t BucketFor(uint32_t& size) {
    size = (size + 3) & ~3u;
    return size / 4 - 1;
  }
  // A slot of the class for size (1 to 72 bytes); its content is not cleared.
  void* Allocate(uint32_t size);
  // Gives back a slot of the bucket, lying in page.
  void Free(uint32_t bucket, uint32_t size, PageHeader* page, void* slot);
  // Free with the bucket and page found from the slot and its size.
  void Deallocate(void* slot, uint32_t size);
  void InitPage(uint32_t bucket, uint32_t slotSize, PageHeader* page, uint16_t pageSize);
  // Clears the name table's entries, returning their nodes to the arena.
  void DestroyNameList();

  // Name table. Find returns null when absent; Intern returns the entry with one more
  // reference; Release drops one and removes the entry at zero. However many texts share one
  // hash, each of these takes a few comparisons of texts.
  InternedName* FindName(std::string_view text, uint32_t hash) const;
  InternedName* InternName(std::string_view text, uint32_t hash);
  InternedName* InternName(std::string&& text, uint32_t hash);
  // For readers, with the text's order key already known: a new entry is carved from the
  // blocks (below) like the rest of a tree read in one go, so its memory comes back only with
  // the arena's.
  InternedName* InternReadName(std::string_view text, uint32_t hash, uint64_t orderKey);
  void ReleaseName(InternedName* entry) {
    if (--entry->count == 0) RemoveName(entry);
  }
  uint32_t NameCount() const;
  uint32_t NameBucketCount() const { return nameBucketCount_; }
  // Room for count names before the table grows again (a larger table stays as it is).
  void ReserveNames(uint32_t count);

  // Element and member arrays of a tree read in one go, sized once: carved in order from
  // chunks that go with the arena and are never given back one by one. Chunks grow to
  // kLargestChunk bytes; blocks larger than kLargestBlock bytes get chunks of their own.
  static constexpr size_t kLargestBlock = 2048;
  static constexpr size_t kLargestChunk = 65536;
  void* AllocateBlock(size_t bytes) {
    if (bytes <= kLargestBlock) {
      const size_t rounded = (bytes + 7) & ~size_t{7};
      if (static_cast<size_t>(blockEnd_ - nextBlock_) >= rounded) {
        void* block = nextBlock_;
        nextBlock_ += rounded;
        return block;
      }
    }
    return AllocateBlockSlow(bytes);
  }

  // Whether a value of the tree ever held a part on the heap (an element array or run of
  // member slots outside the blocks, a blob). A tree that never did is dropped with its arena
  // without a walk over its values.
  void NoteHeapPart() { heldHeapParts_ = true; }
  bool HeldHeapParts() const { return heldHeapParts_; }

  // The bucket's inline page.
  PageHeader* InlinePage(uint32_t bucket);
  // 4096-byte pages held for slots.
  uint32_t PageCount() const { return pageCount_; }

 private:
  PropertyArena(unsigned char* inlineBlocks, uint32_t bytes);
  // AllocateBlock where the chunk being carved has no room or the block is large.
  void* AllocateBlockSlow(size_t bytes);
  static constexpr uint32_t kFirstSlotsLinked = 16;
  static uint16_t LinkSlots(PageHeader* page, uint32_t slotSize, uint32_t from, uint32_t last,
                            uint32_t count);
  // The page handed out the last slot of its list: links more, or takes a full page out of
  // the bucket's list.
  void ListRanOut(Bucket& bucket, PageHeader* page, uint32_t slotSize);
  static constexpr uint16_t kUnlisted = 0xFFFF;

  PageHeader* TakePage(uint32_t bucket, uint32_t slotSize);
  void ReleasePage(Bucket& bucket, PageHeader* page);
  void RemoveName(InternedName* entry);
  // A new entry with its text in memory for one, not yet in the table.
  static InternedName* NewName(void* memory, std::string_view text, uint32_t hash,
                               uint64_t orderKey);
  static InternedName* NewName(void* memory, std::string&& text, uint32_t hash, uint64_t orderKey);
  // The free slot where the probe for hash ends, or the one slot of that hash; the table exists.
  uint32_t ProbeName(uint32_t hash) const;
  // The first free slot of the run from hash's home slot.
  uint32_t FreeSlotFor(uint32_t hash) const;
  void LinkName(InternedName* entry, uint32_t freeSlot, bool inBlock);
  template <typename NewEntry>
  InternedName* Intern(std::string_view text, uint32_t hash, bool inBlock, NewEntry newEntry,
                       std::string* movable);
  // Intern and Find where the slot at holds another text of the same hash.
  InternedName* InternColliding(std::string_view text, uint32_t hash, uint32_t at, bool inBlock,
                                std::string* movable);
  InternedName* FindColliding(std::string_view text, uint32_t hash) const;
  // RemoveName where the entry is a colliding name or the slot at, its own, has colliding names.
  void RemoveColliding(InternedName* entry, uint32_t at);
  // Destroys an entry out of the table and gives back its memory.
  void DropName(InternedName* entry, bool inBlock);
  void ResizeNameTable(uint32_t bucketCount);

  Bucket buckets_[kBucketCount];
  uint32_t inlinePagesLaidOut_ = 0;  // bit i: bucket i's inline page is in use
  // The name table: open addressing with linear probing over a power of two of slots, at most
  // three quarters of them used. A slot keeps its entry's hash, so that probing touches no
  // entry whose hash differs, whether its text lives on the heap, so that dropping the arena
  // touches only those entries, and whether the entry lies in a block rather than a slot.
  // One slot holds the first entry of each hash: further texts of that hash, which outside
  // input can make at will, are colliding names, ordered by text beside the table, and the slot
  // says there are some. A probe ends at the first slot of its hash.
  struct NameSlot {
    InternedName* entry;  // null: free
    uint32_t hash;
    uint16_t heapText;
    uint16_t flags;  // kInBlock, kColliding
  };
  static constexpr uint16_t kInBlock = 1;
  static constexpr uint16_t kColliding = 2;
  NameSlot* nameBuckets_ = nullptr;  // heap, or a block when nameTableInBlock_
  uint32_t nameBucketCount_ = 0;
  uint32_t nameCount_ = 0;  // in the slots
  bool nameTableInBlock_ = false;
  struct CollidingNames;
  CollidingNames* collidingNames_ = nullptr;  // in a slot, from the first colliding name on
  // Chunks of blocks, all from the heap, each starting with the address of the next. The
  // inline chunk of an arena made with one is not in the list: it goes with the arena's own
  // block.
  unsigned char* blockChunk_ = nullptr;
  unsigned char* nextBlock_ = nullptr;  // in the chunk being carved
  unsigned char* blockEnd_ = nullptr;
  size_t nextChunkSize_ = 512;
  bool heldHeapParts_ = false;
  PageHeader** pages_ = nullptr;  // heap: every 4096-byte page of slots the arena holds
  uint32_t pageCount_ = 0;
  uint32_t pageCapacity_ = 0;
};

inline void* PropertyArena::Allocate(uint32_t size) {
  const uint32_t bucketIndex = BucketFor(size);
  Bucket& bucket = buckets_[bucketIndex];
  PageHeader* page = bucket.firstPage;
  if (page == nullptr) page = TakePage(bucketIndex, size);
  unsigned char* slot = reinterpret_cast<unsigned char*>(page) + page->firstFree * size;
  ASAN_UNPOISON_MEMORY_REGION(slot, size);
  ++page->used;
  uint16_t next;
  __builtin_memcpy(&next, slot, sizeof next);
  page->firstFree = next;
  if (next == 0) ListRanOut(bucket, page, size);
  return slot;
}

inline void PropertyArena::Free(uint32_t bucketIndex, uint32_t size, PageHeader* page, void* slot) {
  Bucket& bucket = buckets_[bucketIndex];
  if (page->firstFree == 0) {
    page->previous = nullptr;
    page->next = bucket.firstPage;
    if (bucket.firstPage != nullptr) bucket.firstPage->previous = page;
    bucket.firstPage = page;
  }
  unsigned char* bytes = static_cast<unsigned char*>(slot);
  __builtin_memcpy(bytes, &page->firstFree, sizeof page->firstFree);
  ASAN_POISON_MEMORY_REGION(bytes, size);
  --page->used;
  page->firstFree = static_cast<uint16_t>((bytes - reinterpret_cast<unsigned char*>(page)) / size);
  if (page->used == 0 && page != reinterpret_cast<PageHeader*>(bucket.inlinePage)) {
    ReleasePage(bucket, page);
  }
}

inline void PropertyArena::Deallocate(void* slot, uint32_t size) {
  const uint32_t bucketIndex = BucketFor(size);
  unsigned char* inlinePage = buckets_[bucketIndex].inlinePage;
  auto* bytes = static_cast<unsigned char*>(slot);
  PageHeader* page;
  if (bytes >= inlinePage && bytes < inlinePage + kInlinePageSize) {
    page = reinterpret_cast<PageHeader*>(inlinePage);
  } else {
    page = reinterpret_cast<PageHeader*>(reinterpret_cast<uintptr_t>(slot) &
                                         ~static_cast<uintptr_t>(kPageSize - 1));
  }
  Free(bucketIndex, size, page, slot);
}

// Interning into the owner's tree: returns the entry with one more reference. An empty or
// null text returns the shared empty name and creates no arena.
InternedName* InternName(BindingProperty& owner, const char* text);
InternedName* InternName(BindingProperty& owner, std::string&& text);
InternedName* InternName(BindingProperty& owner, std::string_view text);
// Drops one reference; the shared empty name is ignored.
void ReleaseInternedName(BindingProperty& owner, InternedName* entry);

// Allocator for containers whose single objects live in an arena: one object is an arena
// slot, any other count comes from the heap through the allocator hooks.
template <typename T>
class ArenaAllocator {
 public:
  using value_type = T;

  explicit ArenaAllocator(PropertyArena* arena) : arena_(arena) {}
  template <typename U>
  ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.arena()) {}

  T* allocate(size_t count);
  void deallocate(T* block, size_t count);

  PropertyArena* arena() const { return arena_; }
  template <typename U>
  bool operator==(const ArenaAllocator<U>& other) const {
    return arena_ == other.arena();
  }

 private:
  PropertyArena* arena_;
};

void* ArenaHeapAllocate(size_t count, size_t size);
void ArenaHeapFree(void* block);

template <typename T>
T* ArenaAllocator<T>::allocate(size_t count) {
  if (count == 1) {
    static_assert(sizeof(T) <= PropertyArena::kLargestSlot, "an arena slot holds 72 bytes");
    return static_cast<T*>(arena_->Allocate(sizeof(T)));
  }
  return static_cast<T*>(ArenaHeapAllocate(count, sizeof(T)));
}

template <typename T>
void ArenaAllocator<T>::deallocate(T* block, size_t count) {
  if (count == 1) return arena_->Deallocate(block, sizeof(T));
  ArenaHeapFree(block);
}

}  // namespace vek
