// The process-wide source of the binding arenas' 4096-byte pages. Pages are carved out of
// 64 KB reservations of virtual memory and handed out lowest address first; a reservation goes
// back to the operating system as soon as all 16 of its pages are returned, unless it is the
// one block left with free pages, which stays as the spare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <unordered_map>

namespace vek {

// One 64 KB reservation and its pages not in use.
struct BindingPageBlock {
  static constexpr uint32_t kPageCount = 16;
  void* freePages[kPageCount];
  uint32_t freeCount = 0;
  void* base = nullptr;
};

class BindingPageManager {
 public:
  static constexpr size_t kPageSize = 4096;
  static constexpr size_t kBlockSize = 0x10000;
  // Empty blocks kept reserved while no other block has a free page.
  static constexpr size_t kSpareBlocks = 1;

  // The one manager, created on first use and never destroyed (values destroyed at exit
  // still return their pages to it).
  static BindingPageManager& Instance();

  // A 4096-byte, 4096-aligned page. A refused reservation ends the process.
  void* NewPage();
  // Gives back a page of NewPage.
  void ReturnPage(void* page);

  // For diagnostics and tests: reservations held, and their pages not in use.
  size_t BlockCount() const;
  size_t FreePageCount() const;

 private:
  BindingPageManager() = default;

  struct ByBase {
    bool operator()(const BindingPageBlock* a, const BindingPageBlock* b) const {
      return reinterpret_cast<uintptr_t>(a->base) < reinterpret_cast<uintptr_t>(b->base);
    }
  };

  mutable std::mutex mutex_;
  std::unordered_map<uintptr_t, BindingPageBlock*> blockOfPage_;
  std::set<BindingPageBlock*, ByBase> blocksWithFreePages_;
};

}  // namespace vek
