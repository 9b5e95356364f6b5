#include "binding/property_arena.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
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
constinit EmptyNameHolder gEmptyName;

[[noreturn]] void HeapExhausted(size_t size) {
  fprintf(stderr, "Out of memory: an allocation of %zu bytes failed.\n", size);
  abort();
}

uint16_t SlotIndexAt(const unsigned char* slot) {
  uint16_t index;
  memcpy(&index, slot, sizeof index);
  return index;
}

void SetSlotIndexAt(unsigned char* slot, uint16_t index) {
  memcpy(slot, &index, sizeof index);
}

}  // namespace

uint32_t Fnv1aHash(const char* text, uint32_t seed) {
  uint32_t hash = seed;
  if (text == nullptr) return hash;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    hash = (hash ^ *p) * kFnv1aPrime;
  }
  return hash;
}

uint64_t NameOrderKey(std::string_view text) {
  uint64_t key = 0;
  const size_t length = text.size() < 8 ? text.size() : 8;
  for (size_t i = 0; i < length; ++i) {
    key |= uint64_t{static_cast<uint8_t>(text[i])} << (56 - 8 * i);
  }
  return key;
}

int CompareNames(std::string_view a, uint64_t aKey, std::string_view b, uint64_t bKey) {
  if (aKey != bKey) return aKey < bKey ? -1 : 1;
  // The first eight bytes are equal (or, zero padded, equal as far as both go).
  if (a.size() > 8 && b.size() > 8) {
    const size_t common = (a.size() < b.size() ? a.size() : b.size()) - 8;
    const int order = memcmp(a.data() + 8, b.data() + 8, common);
    if (order != 0) return order;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool InternedName::operator<(const InternedName& other) const {
  return CompareNames(text, orderKey, other.text, other.orderKey) < 0;
}

NameQuery::NameQuery(std::string_view queryText)
    : text(queryText), orderKey(NameOrderKey(queryText)) {}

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

PropertyArena::~PropertyArena() {
  DestroyNameList();
  HookedFree(nameBuckets_);
  nameBuckets_ = nullptr;
  nameBucketCount_ = 0;
}

PropertyArena& PropertyArena::GetOrCreate(BindingProperty& value) {
  if (value.arena_ == nullptr) value.arena_ = new PropertyArena();
  return *value.arena_;
}

void PropertyArena::LayOutBuckets() {
  buckets_.resize(kBucketCount);
  for (uint32_t i = 0; i < kBucketCount; ++i) {
    InitPage(i, 4 * (i + 1), reinterpret_cast<PageHeader*>(buckets_[i].inlinePage),
             kInlinePageSize);
  }
}

uint32_t PropertyArena::BucketFor(uint32_t& size) {
  size = (size + 3) & ~3u;
  if (buckets_.empty()) LayOutBuckets();
  return size / 4 - 1;
}

PropertyArena::PageHeader* PropertyArena::InlinePage(uint32_t bucket) {
  if (buckets_.empty()) LayOutBuckets();
  return reinterpret_cast<PageHeader*>(buckets_[bucket].inlinePage);
}

void PropertyArena::InitPage(uint32_t bucket, uint32_t slotSize, PageHeader* page,
                             uint16_t pageSize) {
  memset(page, 0, sizeof(PageHeader));
  page->pageSize = pageSize;
  unsigned char* base = reinterpret_cast<unsigned char*>(page);
  const uint32_t first = FirstUsableSlot(slotSize);
  const uint32_t last = pageSize / slotSize - 1;
  for (uint32_t index = first; index < last; ++index) {
    SetSlotIndexAt(base + index * slotSize, static_cast<uint16_t>(index + 1));
  }
  if (first <= last) SetSlotIndexAt(base + last * slotSize, 0);
  page->firstFree = first <= last ? static_cast<uint16_t>(first) : 0;

  Bucket& owner = buckets_[bucket];
  page->next = owner.firstPage;
  if (owner.firstPage != nullptr) owner.firstPage->previous = page;
  owner.firstPage = page;
}

void* PropertyArena::Allocate(uint32_t size) {
  const uint32_t bucketIndex = BucketFor(size);
  Bucket& bucket = buckets_[bucketIndex];
  if (bucket.firstPage == nullptr) {
    auto* page = static_cast<PageHeader*>(BindingPageManager::Instance().NewPage());
    InitPage(bucketIndex, size, page, kPageSize);
  }
  PageHeader* page = bucket.firstPage;
  unsigned char* slot = reinterpret_cast<unsigned char*>(page) + page->firstFree * size;
  ++page->used;
  page->firstFree = SlotIndexAt(slot);
  if (page->firstFree == 0) {
    // Full: out of the list until a slot comes back.
    bucket.firstPage = page->next;
    if (page->next != nullptr) page->next->previous = nullptr;
    page->next = nullptr;
  }
  return slot;
}

void PropertyArena::Free(uint32_t bucketIndex, uint32_t size, PageHeader* page, void* slot) {
  Bucket& bucket = buckets_[bucketIndex];
  if (page->firstFree == 0) {
    page->previous = nullptr;
    page->next = bucket.firstPage;
    if (bucket.firstPage != nullptr) bucket.firstPage->previous = page;
    bucket.firstPage = page;
  }
  unsigned char* slotBytes = static_cast<unsigned char*>(slot);
  SetSlotIndexAt(slotBytes, page->firstFree);
  --page->used;
  page->firstFree =
      static_cast<uint16_t>((slotBytes - reinterpret_cast<unsigned char*>(page)) / size);
  if (page->used != 0 || page == reinterpret_cast<PageHeader*>(bucket.inlinePage)) return;

  if (page->previous != nullptr)
    page->previous->next = page->next;
  else
    bucket.firstPage = page->next;
  if (page->next != nullptr) page->next->previous = page->previous;
  BindingPageManager::Instance().ReturnPage(page);
}

void PropertyArena::Deallocate(void* slot, uint32_t size) {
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

// ---------------------------------------------------------------------------------------------
// Names.

InternedName* PropertyArena::FindName(std::string_view text, uint32_t hash) const {
  if (nameBuckets_ == nullptr) return nullptr;
  for (InternedName* entry = nameBuckets_[hash & (nameBucketCount_ - 1)]; entry != nullptr;
       entry = entry->next) {
    if (entry->hash == hash && entry->text.size() == text.size() &&
        memcmp(entry->text.data(), text.data(), text.size()) == 0) {
      return entry;
    }
  }
  return nullptr;
}

InternedName* PropertyArena::NewName(uint32_t hash) {
  auto* entry = new (Allocate(sizeof(InternedName))) InternedName();
  entry->hash = hash;
  return entry;
}

void PropertyArena::LinkName(InternedName* entry) {
  entry->orderKey = NameOrderKey(entry->text);
  if (nameBuckets_ == nullptr) {
    nameBucketCount_ = kInitialNameBuckets;
    nameBuckets_ =
        static_cast<InternedName**>(ArenaHeapAllocate(nameBucketCount_, sizeof(InternedName*)));
    memset(nameBuckets_, 0, nameBucketCount_ * sizeof(InternedName*));
  } else if (nameCount_ + 1 > nameBucketCount_) {
    GrowNameTable();  // keeps the load factor at most 1
  }
  InternedName*& head = nameBuckets_[entry->hash & (nameBucketCount_ - 1)];
  entry->next = head;
  head = entry;
  ++nameCount_;
}

void PropertyArena::GrowNameTable() {
  const uint32_t count = nameBucketCount_ * 2;
  auto** buckets = static_cast<InternedName**>(ArenaHeapAllocate(count, sizeof(InternedName*)));
  memset(buckets, 0, count * sizeof(InternedName*));
  for (uint32_t i = 0; i < nameBucketCount_; ++i) {
    for (InternedName* entry = nameBuckets_[i]; entry != nullptr;) {
      InternedName* next = entry->next;
      InternedName*& head = buckets[entry->hash & (count - 1)];
      entry->next = head;
      head = entry;
      entry = next;
    }
  }
  HookedFree(nameBuckets_);
  nameBuckets_ = buckets;
  nameBucketCount_ = count;
}

InternedName* PropertyArena::InternName(std::string_view text, uint32_t hash) {
  InternedName* entry = FindName(text, hash);
  if (entry == nullptr) {
    entry = NewName(hash);
    entry->text.assign(text.data(), text.size());
    LinkName(entry);
  }
  ++entry->count;
  return entry;
}

InternedName* PropertyArena::InternName(std::string&& text, uint32_t hash) {
  InternedName* entry = FindName(text, hash);
  if (entry == nullptr) {
    entry = NewName(hash);
    entry->text = std::move(text);
    LinkName(entry);
  }
  ++entry->count;
  return entry;
}

void PropertyArena::ReleaseName(InternedName* entry) {
  if (--entry->count != 0) return;
  InternedName** link = &nameBuckets_[entry->hash & (nameBucketCount_ - 1)];
  while (*link != entry) link = &(*link)->next;
  *link = entry->next;
  --nameCount_;
  entry->~InternedName();
  Deallocate(entry, sizeof(InternedName));
}

void PropertyArena::DestroyNameList() {
  if (nameBuckets_ == nullptr) return;
  for (uint32_t i = 0; i < nameBucketCount_; ++i) {
    for (InternedName* entry = nameBuckets_[i]; entry != nullptr;) {
      InternedName* next = entry->next;
      entry->~InternedName();
      Deallocate(entry, sizeof(InternedName));
      entry = next;
    }
    nameBuckets_[i] = nullptr;
  }
  nameCount_ = 0;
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
