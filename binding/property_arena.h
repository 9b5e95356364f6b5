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

namespace vek {

class BindingProperty;

// The standard FNV-1a basis every caller passes as seed.
inline constexpr uint32_t kFnv1aBasis = 0x811C9DC5u;
inline constexpr uint32_t kFnv1aPrime = 0x01000193u;

// The 32-bit FNV-1a of the bytes of text up to its terminating NUL, starting from seed.
uint32_t Fnv1aHash(const char* text, uint32_t seed);
// The same over exactly the bytes of text (NUL bytes included).
constexpr uint32_t Fnv1aHash(std::string_view text, uint32_t seed) {
  uint32_t hash = seed;
  for (char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * kFnv1aPrime;
  return hash;
}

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
  // The next entry of the same table bucket.
  InternedName* next = nullptr;

  // The name table's key test: the stored hashes first, then the texts.
  bool operator!=(const InternedName& other) const {
    return hash != other.hash || text != other.text;
  }
  // Member order: unsigned bytes, a prefix before the longer text, the empty name first.
  bool operator<(const InternedName& other) const;
};

// The key with which a text is looked up or ordered without interning it.
struct NameQuery {
  std::string_view text;
  uint64_t orderKey;
  explicit NameQuery(std::string_view queryText);
};

uint64_t NameOrderKey(std::string_view text);
// Three-way order of two texts whose order keys are known; the rule of InternedName::operator<.
int CompareNames(std::string_view a, uint64_t aKey, std::string_view b, uint64_t bKey);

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
    uint16_t reserved;
  };
  static constexpr uint32_t kPageHeaderSize = sizeof(PageHeader);

  struct Bucket {
    PageHeader* firstPage = nullptr;  // first page with a free slot, null when none
    alignas(8) unsigned char inlinePage[kInlinePageSize];
  };

  PropertyArena();
  ~PropertyArena();
  PropertyArena(const PropertyArena&) = delete;
  PropertyArena& operator=(const PropertyArena&) = delete;

  // The value's arena, created and attached on first need; the owns flag is left alone.
  static PropertyArena& GetOrCreate(BindingProperty& value);

  // The first slot of a page that does not overlap the header.
  static constexpr uint32_t FirstUsableSlot(uint32_t slotSize) {
    return (slotSize + kPageHeaderSize - 1) / slotSize;
  }

  // Rounds size up to a multiple of 4 (written back) and returns its bucket; lays out the
  // buckets and their inline pages on first use.
  uint32_t BucketFor(uint32_t& size);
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
  // reference; Release drops one and removes the entry at zero.
  InternedName* FindName(std::string_view text, uint32_t hash) const;
  InternedName* InternName(std::string_view text, uint32_t hash);
  InternedName* InternName(std::string&& text, uint32_t hash);
  void ReleaseName(InternedName* entry);
  uint32_t NameCount() const { return nameCount_; }
  uint32_t NameBucketCount() const { return nameBucketCount_; }

  // The bucket's inline page, and whether slot lies inside it.
  PageHeader* InlinePage(uint32_t bucket);
  const Bucket* Buckets() const { return buckets_.empty() ? nullptr : buckets_.data(); }

 private:
  void LayOutBuckets();
  InternedName* NewName(uint32_t hash);
  void LinkName(InternedName* entry);
  void GrowNameTable();

  std::vector<Bucket> buckets_;
  InternedName** nameBuckets_ = nullptr;  // heap; a power of two of them
  uint32_t nameBucketCount_ = 0;
  uint32_t nameCount_ = 0;
};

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
