#include "binding/property_arena.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "binding/binding_page_manager.h"
#include "binding/binding_property.h"
#include "format_log/allocator_hooks.h"
#include "tests/support/same_hash_texts.h"

namespace vek {
namespace {

using PageHeader = PropertyArena::PageHeader;

constexpr uint32_t kPage = PropertyArena::kPageSize;
constexpr uint32_t kInline = PropertyArena::kInlinePageSize;

uint32_t SlotsOnPage(uint32_t pageSize, uint32_t slotSize) {
  return pageSize / slotSize - PropertyArena::FirstUsableSlot(slotSize);
}

bool InInlinePage(PropertyArena& arena, uint32_t slotSize, const void* slot) {
  uint32_t size = slotSize;
  const auto* page =
      reinterpret_cast<const unsigned char*>(arena.InlinePage(arena.BucketFor(size)));
  const auto* bytes = static_cast<const unsigned char*>(slot);
  return bytes >= page && bytes < page + kInline;
}

const void* PageOf(const void* slot) {
  return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(slot) & ~uintptr_t{kPage - 1});
}

TEST(PropertyArena, BucketForRoundsUpToMultiplesOfFour) {
  struct Case {
    uint32_t size, rounded, bucket;
  };
  const Case cases[] = {{1, 4, 0},  {3, 4, 0},   {4, 4, 0},    {5, 8, 1},
                        {9, 12, 2}, {16, 16, 3}, {69, 72, 17}, {72, 72, 17}};
  PropertyArena arena;
  for (const Case& c : cases) {
    uint32_t size = c.size;
    EXPECT_EQ(arena.BucketFor(size), c.bucket) << c.size;
    EXPECT_EQ(size, c.rounded) << c.size;
  }
}

TEST(PropertyArena, PageHeaderKeepsItsFieldsAndFirstSlotsClearOfIt) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  static_assert(sizeof(PageHeader) == 16);
  struct Case {
    uint32_t slot, first, pageSlots, inlineSlots;
  };
  // The reference layout's figures.
  const Case cases[] = {
      {4, 4, 1020, 32}, {8, 2, 510, 16}, {12, 2, 339, 10}, {16, 1, 255, 8}, {72, 1, 55, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(PropertyArena::FirstUsableSlot(c.slot), c.first) << c.slot;
    EXPECT_EQ(SlotsOnPage(kPage, c.slot), c.pageSlots) << c.slot;
    EXPECT_EQ(SlotsOnPage(kInline, c.slot), c.inlineSlots) << c.slot;
  }
#else
  static_assert(sizeof(PageHeader) == 24);
  struct Case {
    uint32_t slot, first;
  };
  const Case cases[] = {{4, 6}, {8, 3}, {12, 2}, {16, 2}, {20, 2}, {24, 1}, {72, 1}};
  for (const Case& c : cases) EXPECT_EQ(PropertyArena::FirstUsableSlot(c.slot), c.first) << c.slot;
#endif
}

// Every class: the inline page serves first, then one 4096-byte page until it is full, then a
// second page.
TEST(PropertyArena, EachClassFillsItsInlinePageThenWholePages) {
  for (uint32_t slotSize = 4; slotSize <= PropertyArena::kLargestSlot; slotSize += 4) {
    PropertyArena arena;
    std::vector<void*> slots;
    const uint32_t inlineSlots = SlotsOnPage(kInline, slotSize);
    for (uint32_t i = 0; i < inlineSlots; ++i) {
      void* slot = arena.Allocate(slotSize);
      ASSERT_TRUE(InInlinePage(arena, slotSize, slot)) << slotSize << " slot " << i;
      slots.push_back(slot);
    }
    void* first = arena.Allocate(slotSize);
    ASSERT_FALSE(InInlinePage(arena, slotSize, first)) << slotSize;
    slots.push_back(first);
    for (uint32_t i = 1; i < SlotsOnPage(kPage, slotSize); ++i) {
      void* slot = arena.Allocate(slotSize);
      ASSERT_EQ(PageOf(slot), PageOf(first)) << slotSize << " slot " << i;
      slots.push_back(slot);
    }
    void* second = arena.Allocate(slotSize);
    EXPECT_NE(PageOf(second), PageOf(first)) << slotSize;
    slots.push_back(second);
    // Slots are distinct, inside their page and aligned to the class.
    for (size_t i = 0; i < slots.size(); ++i) {
      const uintptr_t offset = reinterpret_cast<uintptr_t>(slots[i]) & (kPage - 1);
      if (!InInlinePage(arena, slotSize, slots[i])) {
        EXPECT_GE(offset, PropertyArena::kPageHeaderSize);
        EXPECT_LE(offset + slotSize, kPage);
        EXPECT_EQ(offset % slotSize, 0u);
      }
    }
    for (void* slot : slots) arena.Deallocate(slot, slotSize);
  }
}

TEST(PropertyArena, TheSmallestClassMatchesTheReferenceCounts) {
  PropertyArena arena;
  const uint32_t inlineSlots = SlotsOnPage(kInline, 4);
  const uint32_t pageSlots = SlotsOnPage(kPage, 4);
#if UINTPTR_MAX == 0xFFFFFFFFu
  EXPECT_EQ(inlineSlots, 32u);
  EXPECT_EQ(pageSlots, 1020u);
#endif
  std::vector<void*> slots;
  for (uint32_t i = 0; i < inlineSlots + pageSlots + 1; ++i) slots.push_back(arena.Allocate(1));
  EXPECT_TRUE(InInlinePage(arena, 4, slots[inlineSlots - 1]));
  EXPECT_FALSE(InInlinePage(arena, 4, slots[inlineSlots]));
  EXPECT_EQ(PageOf(slots[inlineSlots]), PageOf(slots[inlineSlots + pageSlots - 1]));
  EXPECT_NE(PageOf(slots[inlineSlots]), PageOf(slots.back()));
  for (void* slot : slots) arena.Deallocate(slot, 4);
}

TEST(PropertyArena, AFreedSlotIsTheNextHandedOut) {
  PropertyArena arena;
  void* a = arena.Allocate(24);
  void* b = arena.Allocate(24);
  arena.Deallocate(a, 24);
  EXPECT_EQ(arena.Allocate(24), a);
  arena.Deallocate(b, 24);
  arena.Deallocate(a, 24);
}

// A page lays out its free slots a few at a time as it hands them out; slots given back in
// between come out first, and the page still holds exactly its count of distinct slots.
TEST(PropertyArena, SlotsGivenBackWhileAPageFillsComeOutFirstAndThePageStillFills) {
  for (uint32_t size : {4u, 24u, 56u}) {
    PropertyArena arena;
    std::vector<void*> slots;
    for (uint32_t i = 0; i < SlotsOnPage(kInline, size); ++i) slots.push_back(arena.Allocate(size));
    std::vector<void*> page;
    for (uint32_t i = 0; i < 40; ++i) page.push_back(arena.Allocate(size));
    for (uint32_t i : {3u, 17u, 30u}) arena.Deallocate(page[i], size);
    for (uint32_t i : {30u, 17u, 3u}) EXPECT_EQ(arena.Allocate(size), page[i]) << size;
    while (page.size() < SlotsOnPage(kPage, size)) page.push_back(arena.Allocate(size));
    std::vector<void*> sorted = page;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << size;
    for (void* slot : page) EXPECT_EQ(PageOf(slot), PageOf(page[0])) << size;
    void* next = arena.Allocate(size);
    EXPECT_NE(PageOf(next), PageOf(page[0])) << size;
    slots.push_back(next);
    for (void* slot : page) arena.Deallocate(slot, size);
    for (void* slot : slots) arena.Deallocate(slot, size);
  }
}

TEST(PropertyArena, AFullPageRejoinsTheFrontOfItsListWhenASlotComesBack) {
  PropertyArena arena;
  const uint32_t size = 64;
  std::vector<void*> slots;
  for (uint32_t i = 0; i < SlotsOnPage(kInline, size); ++i) slots.push_back(arena.Allocate(size));
  void* onFirstPage = arena.Allocate(size);
  for (uint32_t i = 1; i < SlotsOnPage(kPage, size); ++i) slots.push_back(arena.Allocate(size));
  void* onSecondPage = arena.Allocate(size);
  ASSERT_NE(PageOf(onFirstPage), PageOf(onSecondPage));
  arena.Deallocate(onFirstPage, size);  // the full first page is listed again, at the front
  EXPECT_EQ(arena.Allocate(size), onFirstPage);
  slots.push_back(onFirstPage);
  slots.push_back(onSecondPage);
  for (void* slot : slots) arena.Deallocate(slot, size);
}

// Pages handed out and not yet returned, over every block.
size_t PagesInUse() {
  const BindingPageManager& manager = BindingPageManager::Instance();
  return manager.BlockCount() * BindingPageBlock::kPageCount - manager.FreePageCount();
}

// A test that counts blocks starts from at most the spare block, with no page in use.
void ExpectOnlyTheSpare() {
  ASSERT_EQ(PagesInUse(), 0u);
  ASSERT_LE(BindingPageManager::Instance().BlockCount(), BindingPageManager::kSpareBlocks);
}

TEST(PropertyArena, AnEmptyPageGoesBackToTheManagerButTheInlinePageStays) {
  ExpectOnlyTheSpare();
  BindingPageManager& manager = BindingPageManager::Instance();
  // Spare blocks left by earlier work serve the page; without one, a block is reserved.
  const size_t blocks = std::max<size_t>(manager.BlockCount(), 1);
  PropertyArena arena;
  const uint32_t size = 40;
  std::vector<void*> inlineSlots;
  for (uint32_t i = 0; i < SlotsOnPage(kInline, size); ++i) {
    inlineSlots.push_back(arena.Allocate(size));
  }
  EXPECT_EQ(PagesInUse(), 0u);  // small trees never take a page
  EXPECT_EQ(arena.PageCount(), 0u);

  std::vector<void*> pageSlots;
  for (uint32_t i = 0; i < SlotsOnPage(kPage, size); ++i) pageSlots.push_back(arena.Allocate(size));
  EXPECT_EQ(PagesInUse(), 1u);
  EXPECT_EQ(arena.PageCount(), 1u);
  EXPECT_EQ(manager.BlockCount(), blocks);
  for (void* slot : pageSlots) arena.Deallocate(slot, size);
  EXPECT_EQ(PagesInUse(), 0u);  // its only page came back at once
  EXPECT_EQ(arena.PageCount(), 0u);
  EXPECT_EQ(manager.BlockCount(), blocks);  // kept as a spare

  for (void* slot : inlineSlots) arena.Deallocate(slot, size);
  // The inline page is still listed: the next slot comes from it, without the manager.
  void* again = arena.Allocate(size);
  EXPECT_TRUE(InInlinePage(arena, size, again));
  EXPECT_EQ(PagesInUse(), 0u);
  arena.Deallocate(again, size);
}

TEST(PropertyArena, DestroyingTheArenaReturnsThePagesItStillHolds) {
  ExpectOnlyTheSpare();
  {
    PropertyArena arena;
    for (int i = 0; i < 5000; ++i) arena.Allocate(72);  // never freed one by one
    EXPECT_EQ(PagesInUse(), arena.PageCount());
    EXPECT_GT(arena.PageCount(), 16u);
  }
  EXPECT_EQ(PagesInUse(), 0u);
  EXPECT_EQ(BindingPageManager::Instance().BlockCount(), BindingPageManager::kSpareBlocks);
}

TEST(BindingPageManager, HandsOutABlockInAscendingOrderAndKeepsItAsASpare) {
  ExpectOnlyTheSpare();
  BindingPageManager& manager = BindingPageManager::Instance();
  // Take what a spare block left by earlier work still holds, so that a fresh block follows.
  std::vector<void*> earlier;
  while (manager.FreePageCount() > 0) earlier.push_back(manager.NewPage());
  const size_t blocksBefore = manager.BlockCount();

  std::vector<void*> pages;
  for (int i = 0; i < 16; ++i) pages.push_back(manager.NewPage());
  EXPECT_EQ(manager.BlockCount(), blocksBefore + 1);
  EXPECT_EQ(manager.FreePageCount(), 0u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pages[i]),
              reinterpret_cast<uintptr_t>(pages[0]) + i * BindingPageManager::kPageSize);
  }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pages[0]) % BindingPageManager::kPageSize, 0u);
  // Pages are usable memory.
  for (void* page : pages) static_cast<unsigned char*>(page)[4095] = 0xAB;

  for (int i = 0; i < 15; ++i) manager.ReturnPage(pages[i]);
  EXPECT_EQ(manager.FreePageCount(), 15u);
  EXPECT_EQ(manager.NewPage(), pages[14]);  // the last one returned
  manager.ReturnPage(pages[14]);
  manager.ReturnPage(pages[15]);
  // All 16 are back; as the only block with free pages it stays reserved.
  EXPECT_EQ(manager.BlockCount(), blocksBefore + 1);
  EXPECT_EQ(manager.FreePageCount(), 16u);
  EXPECT_EQ(manager.NewPage(), pages[15]);
  manager.ReturnPage(pages[15]);

  for (void* page : earlier) manager.ReturnPage(page);
  EXPECT_EQ(PagesInUse(), 0u);
  // The earlier blocks, emptied after it, stay only as far as the spares allow.
  EXPECT_EQ(manager.BlockCount(), std::min(blocksBefore + 1, BindingPageManager::kSpareBlocks));
}

TEST(BindingPageManager, AnEmptyBlockBeyondTheSparesIsReleasedAtOnce) {
  ExpectOnlyTheSpare();
  BindingPageManager& manager = BindingPageManager::Instance();
  constexpr size_t kSpares = BindingPageManager::kSpareBlocks;
  constexpr size_t kPagesPerBlock = BindingPageBlock::kPageCount;
  // Every block held so far full, so that the blocks below are fresh.
  std::vector<void*> earlier;
  while (manager.FreePageCount() > 0) earlier.push_back(manager.NewPage());
  const size_t blocksBefore = manager.BlockCount();

  std::vector<void*> pages;
  for (size_t i = 0; i < (kSpares + 1) * kPagesPerBlock + 1; ++i)
    pages.push_back(manager.NewPage());
  EXPECT_EQ(manager.BlockCount(), blocksBefore + kSpares + 2);  // the last page: one more block
  manager.ReturnPage(pages.back());
  pages.pop_back();
  // Empty, and the only block with free pages: a spare.
  EXPECT_EQ(manager.BlockCount(), blocksBefore + kSpares + 2);
  for (size_t i = 0; i < (kSpares - 1) * kPagesPerBlock; ++i) manager.ReturnPage(pages[i]);
  EXPECT_EQ(manager.BlockCount(), blocksBefore + kSpares + 2);  // as many spares as allowed
  EXPECT_EQ(manager.FreePageCount(), kSpares * kPagesPerBlock);

  // One block more emptied than the spares allow: the one emptied last goes back.
  for (size_t i = (kSpares - 1) * kPagesPerBlock; i < kSpares * kPagesPerBlock; ++i) {
    manager.ReturnPage(pages[i]);
  }
  EXPECT_EQ(manager.BlockCount(), blocksBefore + kSpares + 1);
  EXPECT_EQ(manager.FreePageCount(), kSpares * kPagesPerBlock);
  // With the spares all kept, every block emptied later goes back.
  for (size_t i = kSpares * kPagesPerBlock; i < pages.size(); ++i) manager.ReturnPage(pages[i]);
  EXPECT_EQ(manager.BlockCount(), blocksBefore + kSpares);
  for (void* page : earlier) manager.ReturnPage(page);
  EXPECT_EQ(PagesInUse(), 0u);
  EXPECT_EQ(manager.BlockCount(), kSpares);  // never more empty blocks than the spares
  EXPECT_EQ(manager.FreePageCount(), kSpares * kPagesPerBlock);
}

TEST(BindingPageManager, ReleasingTheSparesKeepsEveryBlockWithAPageInUse) {
  ExpectOnlyTheSpare();
  BindingPageManager& manager = BindingPageManager::Instance();
  std::vector<void*> pages;
  for (size_t i = 0; i < 2 * BindingPageBlock::kPageCount + 1; ++i) {
    pages.push_back(manager.NewPage());
  }
  void* kept = pages.back();
  pages.pop_back();
  for (void* page : pages) manager.ReturnPage(page);
  ASSERT_GE(manager.BlockCount(), 2u);
  manager.ReleaseSpareBlocks();
  EXPECT_EQ(manager.BlockCount(), 1u);  // the block of the page still in use
  EXPECT_EQ(manager.FreePageCount(), BindingPageBlock::kPageCount - 1);
  static_cast<unsigned char*>(kept)[0] = 1;  // still mapped
  manager.ReturnPage(kept);
  manager.ReleaseSpareBlocks();
  EXPECT_EQ(manager.BlockCount(), 0u);
  void* fresh = manager.NewPage();  // a fresh block on demand
  EXPECT_EQ(manager.BlockCount(), 1u);
  manager.ReturnPage(fresh);
}

// Running out of heap while a block is set up leaves no trace of it; and a page given back
// allocates nothing, since values give their pages back from destructors.
TEST(BindingPageManager, AFailedNewBlockLeavesNothingAndGivingBackNeedsNoHeap) {
  ExpectOnlyTheSpare();
  BindingPageManager& manager = BindingPageManager::Instance();
  std::vector<void*> pages;
  pages.reserve((BindingPageManager::kSpareBlocks + 1) * BindingPageBlock::kPageCount);
  while (manager.FreePageCount() > 0) pages.push_back(manager.NewPage());
  const size_t blocks = manager.BlockCount();
  uint64_t round = 1;
  for (; round < 1000; ++round) {
    FailAllocationAfter(round);
    void* page = nullptr;
    bool threw = false;
    try {
      page = manager.NewPage();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    if (FailAllocationAfter(0)) {  // the new block needed fewer allocations
      ASSERT_NE(page, nullptr);
      pages.push_back(page);
      break;
    }
    EXPECT_TRUE(threw) << "round " << round;
    EXPECT_EQ(manager.BlockCount(), blocks) << "round " << round;
    EXPECT_EQ(manager.FreePageCount(), 0u) << "round " << round;
  }
  EXPECT_GT(round, 2u);
  EXPECT_EQ(manager.BlockCount(), blocks + 1);

  while (manager.FreePageCount() > 0) pages.push_back(manager.NewPage());
  void* const returned = pages.back();
  pages.pop_back();
  FailAllocationAfter(1);
  manager.ReturnPage(returned);  // into a full block: it rejoins the blocks with free pages
  EXPECT_TRUE(FailAllocationAfter(0));
  EXPECT_EQ(manager.FreePageCount(), 1u);
  EXPECT_EQ(manager.NewPage(), returned);
  pages.push_back(returned);
  for (void* page : pages) manager.ReturnPage(page);
  EXPECT_EQ(PagesInUse(), 0u);
}

TEST(BindingPageManagerDeathTest, ARefusedReservationEndsTheProcessWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves address space of its own";
#else
  EXPECT_DEATH(
      {
        // More pages than the spare blocks hold, so that a reservation is needed; then no room
        // for another 64 KB of address space.
        const size_t count = (BindingPageManager::kSpareBlocks + 1) * BindingPageBlock::kPageCount;
        std::vector<void*> pages;
        pages.reserve(count);
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_AS, &limit);
        for (size_t i = 0; i < count; ++i)
          pages.push_back(BindingPageManager::Instance().NewPage());
      },
      "Out of memory: a reservation of 65536 bytes of virtual memory failed\\.");
#endif
}

TEST(ArenaAllocator, SingleObjectsComeFromTheArenaAndRunsFromTheHeap) {
  PropertyArena arena;
  ArenaAllocator<uint64_t> allocator(&arena);
  uint64_t* one = allocator.allocate(1);
  EXPECT_TRUE(InInlinePage(arena, sizeof(uint64_t), one));
  uint64_t* many = allocator.allocate(100);
  EXPECT_FALSE(InInlinePage(arena, sizeof(uint64_t), many));
  EXPECT_EQ(arena.PageCount(), 0u);
  many[99] = 1;
  allocator.deallocate(many, 100);
  allocator.deallocate(one, 1);
  EXPECT_EQ(allocator.allocate(1), one);  // its slot was given back
  allocator.deallocate(one, 1);
  EXPECT_TRUE(allocator == ArenaAllocator<char>(&arena));
}

TEST(Fnv1aHash, FollowsThePublishedAlgorithm) {
  struct Case {
    const char* text;
    uint32_t hash;
  };
  const Case cases[] = {{"", 0x811C9DC5u}, {"a", 0xE40C292Cu}, {"foobar", 0xBF9CF968u}};
  for (const Case& c : cases) {
    EXPECT_EQ(Fnv1aHash(c.text, kFnv1aBasis), c.hash) << c.text;
    EXPECT_EQ(Fnv1aHash(std::string_view(c.text), kFnv1aBasis), c.hash) << c.text;
  }
  EXPECT_EQ(Fnv1aHash("", 7u), 7u);
  EXPECT_EQ(Fnv1aHash(nullptr, kFnv1aBasis), kFnv1aBasis);
  // The text form stops at a NUL byte; the counted form does not.
  EXPECT_EQ(Fnv1aHash("a\0b", kFnv1aBasis), 0xE40C292Cu);
  EXPECT_NE(Fnv1aHash(std::string_view("a\0b", 3), kFnv1aBasis), 0xE40C292Cu);
}

TEST(InternName, CountsReferencesToOneEntryPerText) {
  BindingProperty owner;
  InternedName* first = InternName(owner, "abc");
  InternedName* second = InternName(owner, std::string("abc"));
  ASSERT_EQ(first, second);
  EXPECT_EQ(first->count, 2u);
  EXPECT_EQ(first->text, "abc");
  EXPECT_EQ(first->hash, Fnv1aHash("abc", kFnv1aBasis));
  PropertyArena* arena = owner.Arena();
  ASSERT_NE(arena, nullptr);
  EXPECT_EQ(arena->NameCount(), 1u);
  ReleaseInternedName(owner, first);
  EXPECT_EQ(arena->FindName("abc", first->hash), first);
  ReleaseInternedName(owner, second);
  EXPECT_EQ(arena->NameCount(), 0u);
  EXPECT_EQ(arena->FindName("abc", Fnv1aHash("abc", kFnv1aBasis)), nullptr);
}

TEST(InternName, TheEmptyTextIsTheSharedNameAndCreatesNoArena) {
  BindingProperty owner;
  InternedName* empty = InternName(owner, "");
  EXPECT_EQ(empty, &SharedEmptyName());
  EXPECT_EQ(InternName(owner, static_cast<const char*>(nullptr)), &SharedEmptyName());
  EXPECT_EQ(InternName(owner, std::string()), &SharedEmptyName());
  EXPECT_EQ(owner.Arena(), nullptr);
  EXPECT_EQ(empty->hash, 0u);
  EXPECT_EQ(empty->count, 0u);
  ReleaseInternedName(owner, empty);
  EXPECT_EQ(empty->count, 0u);
}

TEST(InternName, MovesANewTextInAndLeavesAnExistingOneAlone) {
  BindingProperty owner;
  std::string text(40, 'x');  // beyond any short-string buffer
  const char* buffer = text.data();
  InternedName* entry = InternName(owner, std::move(text));
  EXPECT_EQ(entry->text.data(), buffer);
  EXPECT_TRUE(text.empty());

  std::string again(40, 'x');
  EXPECT_EQ(InternName(owner, std::move(again)), entry);
  EXPECT_EQ(again, std::string(40, 'x'));
  ReleaseInternedName(owner, entry);
  ReleaseInternedName(owner, entry);
}

TEST(InternName, TextsThatDifferAfterANulByteStayDistinct) {
  BindingProperty owner;
  InternedName* a = InternName(owner, std::string_view("k\0a", 3));
  InternedName* b = InternName(owner, std::string_view("k\0b", 3));
  InternedName* k = InternName(owner, "k");
  EXPECT_NE(a, b);
  EXPECT_NE(a, k);
  EXPECT_EQ(a->text.size(), 3u);
  EXPECT_TRUE(*k < *a);
  EXPECT_TRUE(*a < *b);
  for (InternedName* entry : {a, b, k}) ReleaseInternedName(owner, entry);
  EXPECT_EQ(owner.Arena()->NameCount(), 0u);
}

TEST(InternName, TheTableGrowsToKeepItsLoadAtMostOne) {
  BindingProperty owner;
  std::vector<InternedName*> entries;
  for (int i = 0; i < 1000; ++i) entries.push_back(InternName(owner, std::to_string(i)));
  PropertyArena& arena = *owner.Arena();
  EXPECT_EQ(arena.NameCount(), 1000u);
  EXPECT_GE(arena.NameBucketCount(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    const std::string text = std::to_string(i);
    EXPECT_EQ(arena.FindName(text, Fnv1aHash(text.c_str(), kFnv1aBasis)), entries[i]);
  }
  for (InternedName* entry : entries) ReleaseInternedName(owner, entry);
  EXPECT_EQ(arena.NameCount(), 0u);
}

// A reservation takes the table straight to the size that holds the names at three quarters
// load and keeps the names already in it; a smaller one leaves the table alone.
TEST(InternName, ReservingRoomKeepsTheNamesAndNeverShrinksTheTable) {
  PropertyArena arena;
  std::vector<InternedName*> entries;
  for (int i = 0; i < 10; ++i) {
    const std::string text = std::to_string(i);
    entries.push_back(arena.InternName(std::string_view(text), Fnv1aHash(text, kFnv1aBasis)));
  }
  arena.ReserveNames(1000);
  EXPECT_EQ(arena.NameBucketCount(), 2048u);
  arena.ReserveNames(5);
  EXPECT_EQ(arena.NameBucketCount(), 2048u);
  for (int i = 0; i < 1000; ++i) {
    const std::string text = std::to_string(i);
    InternedName* entry = arena.InternName(std::string_view(text), Fnv1aHash(text, kFnv1aBasis));
    if (i < 10) {
      EXPECT_EQ(entry, entries[i]) << i;
    } else {
      entries.push_back(entry);
    }
  }
  EXPECT_EQ(arena.NameCount(), 1000u);
  EXPECT_EQ(arena.NameBucketCount(), 2048u);
  for (InternedName* entry : entries) arena.ReleaseName(entry);
  for (int i = 0; i < 10; ++i) arena.ReleaseName(entries[i]);
  EXPECT_EQ(arena.NameCount(), 0u);
}

// Names whose hashes share a table slot form one run of slots, also across the table's end;
// taking names out of the middle of such runs leaves every other name findable.
TEST(InternName, NamesStayFindableAsCollidingNeighboursGo) {
  struct Case {
    uint32_t hashes[3];  // the names' hashes go round these
    uint32_t releaseStep;
  };
  const Case cases[] = {
      {{7, 7, 7}, 2}, {{0xFFFFFFFFu, 0xFFFFFFFEu, 0}, 3}, {{1, 2, 1}, 1}, {{5, 0xFFFFFFFFu, 6}, 5}};
  for (const Case& c : cases) {
    PropertyArena arena;
    std::vector<InternedName*> entries;
    for (uint32_t i = 0; i < 60; ++i) {
      const std::string text = "n" + std::to_string(i);
      entries.push_back(arena.InternName(std::string_view(text), c.hashes[i % 3]));
    }
    std::vector<bool> released(entries.size(), false);
    for (size_t i = 0; i < entries.size(); i += c.releaseStep) {
      arena.ReleaseName(entries[i]);
      released[i] = true;
      for (size_t j = 0; j < entries.size(); ++j) {
        const std::string text = "n" + std::to_string(j);
        InternedName* found = arena.FindName(text, c.hashes[j % 3]);
        EXPECT_EQ(found, released[j] ? nullptr : entries[j]) << i << " " << j;
      }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!released[i]) arena.ReleaseName(entries[i]);
    }
    EXPECT_EQ(arena.NameCount(), 0u);
  }
}

// Texts made to share one hash, as outside input can make them: each gets an entry of its own,
// the same text finds its entry again and a text not interned is not found, however the
// texts interleave, also as the table grows; the entries order and compare by text; and taking
// them out, from the first interned on, leaves every other one findable.
TEST(InternName, TextsSharingOneHashStayDistinctFindableAndOrdered) {
  const std::vector<std::string> texts = test_support::SameHashTexts(8);  // 256 texts
  const uint32_t hash = Fnv1aHash(std::string_view(texts[0]), kFnv1aBasis);
  BindingProperty owner;
  std::vector<InternedName*> entries(texts.size(), nullptr);
  // The even texts first, through each form of InternName.
  for (size_t i = 0; i < texts.size(); i += 2) {
    if (i % 3 == 0) entries[i] = InternName(owner, std::string_view(texts[i]));
    if (i % 3 == 1) entries[i] = InternName(owner, std::string(texts[i]));
    if (i % 3 == 2) entries[i] = InternName(owner, texts[i].c_str());
  }
  PropertyArena& arena = *owner.Arena();
  EXPECT_EQ(arena.NameCount(), texts.size() / 2);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(Fnv1aHash(std::string_view(texts[i]), kFnv1aBasis), hash) << i;
    EXPECT_EQ(arena.FindName(texts[i], hash), entries[i]) << i;  // null for the odd ones
  }
  for (size_t i = 1; i < texts.size(); i += 2) entries[i] = InternName(owner, texts[i].c_str());
  EXPECT_EQ(arena.NameCount(), texts.size());
  // They hold one slot of the table between them, so that no probe walks past them one by one.
  const uint32_t bucketsBefore = arena.NameBucketCount();
  EXPECT_EQ(bucketsBefore, PropertyArena::kInitialNameBuckets);
  // Names of other hashes make the table grow, and the slot of the shared hash move.
  std::vector<InternedName*> others;
  for (int i = 0; i < 100; ++i) others.push_back(InternName(owner, "other " + std::to_string(i)));
  EXPECT_GT(arena.NameBucketCount(), bucketsBefore);
  EXPECT_EQ(arena.NameCount(), texts.size() + others.size());
  for (InternedName* other : others) ReleaseInternedName(owner, other);
  EXPECT_EQ(std::set<InternedName*>(entries.begin(), entries.end()).size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(entries[i]->text, texts[i]) << i;
    EXPECT_EQ(entries[i]->hash, hash) << i;
    EXPECT_EQ(InternName(owner, std::string(texts[i])), entries[i]) << i;
    EXPECT_EQ(entries[i]->count, 2u) << i;
    ReleaseInternedName(owner, entries[i]);
  }

  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = 0; j < texts.size(); ++j) {
      EXPECT_EQ(*entries[i] < *entries[j], texts[i] < texts[j]) << i << " " << j;
      EXPECT_EQ(*entries[i] != *entries[j], i != j) << i << " " << j;
    }
  }

  for (size_t i = 0; i < texts.size(); ++i) {
    ReleaseInternedName(owner, entries[i]);
    EXPECT_EQ(arena.NameCount(), texts.size() - i - 1);
    for (size_t j = 0; j < texts.size(); ++j) {
      EXPECT_EQ(arena.FindName(texts[j], hash), j <= i ? nullptr : entries[j]) << i << " " << j;
    }
  }
  // Interned again after all went, a text gets an entry of its own again.
  InternedName* again = InternName(owner, std::string_view(texts[7]));
  EXPECT_EQ(again->text, texts[7]);
  EXPECT_EQ(arena.FindName(texts[6], hash), nullptr);
  ReleaseInternedName(owner, again);
  EXPECT_EQ(arena.NameCount(), 0u);
}

TEST(PropertyArena, DestroyNameListGivesBackEveryEntry) {
  PropertyArena arena;
  for (int i = 0; i < 100; ++i) {
    const std::string text = "name " + std::to_string(i) + std::string(20, 'x');
    arena.InternName(std::string_view(text), Fnv1aHash(text.c_str(), kFnv1aBasis));
  }
  EXPECT_EQ(arena.NameCount(), 100u);
  EXPECT_GT(arena.PageCount(), 0u);  // more entries than the inline page holds
  arena.DestroyNameList();
  EXPECT_EQ(arena.NameCount(), 0u);
  EXPECT_EQ(arena.PageCount(), 0u);  // their slots came back, and so did the pages
  EXPECT_EQ(arena.FindName("name 1", Fnv1aHash("name 1", kFnv1aBasis)), nullptr);

  // Texts of one hash, beside the table, go as well.
  const std::vector<std::string> texts = test_support::SameHashTexts(6);
  for (const std::string& text : texts) {
    arena.InternName(std::string_view(text), Fnv1aHash(text, kFnv1aBasis));
  }
  EXPECT_EQ(arena.NameCount(), texts.size());
  arena.DestroyNameList();
  EXPECT_EQ(arena.NameCount(), 0u);
  EXPECT_EQ(arena.PageCount(), 0u);
  EXPECT_EQ(arena.FindName(texts[1], Fnv1aHash(texts[1], kFnv1aBasis)), nullptr);
}

TEST(BindingPageManager, TreesOnManyThreadsShareTheManager) {
  ExpectOnlyTheSpare();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int round = 0; round < 50; ++round) {
        BindingProperty tree;
        for (int i = 0; i < 300; ++i) {
          tree[i]["thread"].SetSigned(t);
          tree[i]["name"].SetString("element " + std::to_string(i));
        }
        BindingProperty copy(tree);
        tree[7].Reset();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(PagesInUse(), 0u);
  EXPECT_LE(BindingPageManager::Instance().BlockCount(), BindingPageManager::kSpareBlocks);
}

TEST(InternedName, OrdersByUnsignedBytesWithPrefixesAndTheEmptyNameFirst) {
  // Each text sorts before the next.
  const std::vector<std::string> ordered = {"",          std::string(1, '\0'),
                                            "B",         "Z",
                                            "a",         "ab",
                                            "abB",       "abc",
                                            "abcd",      "abcde",
                                            "abcdef",    "abcdefg",
                                            "abcdefgh",  "abcdefghX",
                                            "abcdefghY", "abcdefghY0",
                                            "abcd\x80",  "b",
                                            "z",         "\x7F",
                                            "\x80",      "\xC3\xA9",
                                            "\xFF"};
  BindingProperty owner;
  std::vector<InternedName*> entries;
  for (const std::string& text : ordered)
    entries.push_back(InternName(owner, std::string_view(text)));
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t j = 0; j < entries.size(); ++j) {
      EXPECT_EQ(*entries[i] < *entries[j], i < j) << i << " " << j;
    }
  }
  EXPECT_FALSE(*entries[3] != *entries[3]);
  EXPECT_TRUE(*entries[3] != *entries[4]);
  for (InternedName* entry : entries) ReleaseInternedName(owner, entry);
}

}  // namespace
}  // namespace vek
