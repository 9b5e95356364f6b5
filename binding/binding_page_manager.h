// The process-wide source of the binding arenas' 4096-byte pages. Pages are carved out of
// 64 KB reservations of virtual memory and handed out lowest address first; a reservation goes
// back to the operating system as soon as all 16 of its pages are returned, unless few blocks
// have free pages: then it stays as a spare, so that at most kSpareBlocks empty blocks are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <unordered_map>

namespace vek {

struct BindingPageBlock;

// Blocks with free pages are kept in the order of their bases, lowest first.
struct BindingPageBlockByBase {
  bool operator()(const BindingPageBlock* a, const BindingPageBlock* b) const;
};
using BindingPageBlockSet = std::set<BindingPageBlock*, BindingPageBlockByBase>;

// One 64 KB reservation and its pages not in use.
struct BindingPageBlock {
  static constexpr uint32_t kPageCount = 16;
  void* freePages[kPageCount];
  uint32_t freeCount = 0;
  void* base = nullptr;
  // While all its pages are in use, the block's own node of the set of blocks with free pages:
  // the page that comes back first puts it in again without allocating, since pages come back
  // from destructors, which cannot fail.
  BindingPageBlockSet::node_type fullNode;
};

inline bool BindingPageBlockByBase::operator()(const BindingPageBlock* a,
                                               const BindingPageBlock* b) const {
  return reinterpret_cast<uintptr_t>(a->base) < reinterpret_cast<uintptr_t>(b->base);
}

class BindingPageManager {
 public:
  static constexpr size_t kPageSize = 4096;
  static constexpr size_t kBlockSize = 0x10000;
  // An emptied block stays reserved while no more than this many blocks have free pages. A
  // message whose values take a few blocks between them (a tree read and the roots converted
  // from it) then finds its blocks again on the next message.
  static constexpr size_t kSpareBlocks = 4;

  // The one manager, created on first use and never destroyed (values destroyed at exit
  // still return their pages to it).
  static BindingPageManager& Instance();

  // A 4096-byte, 4096-aligned page. A refused reservation ends the process.
  void* NewPage();
  // Gives back a page of NewPage.
  void ReturnPage(void* page);

  // Gives every block none of whose pages is in use back to the operating system (memory held
  // for nothing while idle; tests that weigh the heap without the spares' records).
  void ReleaseSpareBlocks();

  // For diagnostics and tests: reservations held, and their pages not in use.
  size_t BlockCount() const;
  size_t FreePageCount() const;

 private:
  BindingPageManager() = default;
  // Under the mutex: a new reservation with all its pages free. When an allocation on the way
  // fails, nothing of the block stays.
  void AddBlock();
  // Under the mutex: the empty block out of every table, its reservation released.
  void ReleaseBlock(BindingPageBlock* block);

  mutable std::mutex mutex_;
  std::unordered_map<uintptr_t, BindingPageBlock*> blockOfPage_;
  BindingPageBlockSet blocksWithFreePages_;
};

}  // namespace vek
