#include "binding/binding_page_manager.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "format_log/scope_exit.h"
#include "platform/virtual_memory.h"

namespace vek {
namespace {

// The values that need a page have no way to report failure: as with an exhausted heap, the
// process ends.
[[noreturn]] void ReservationRefused() {
  fprintf(stderr, "Out of memory: a reservation of %zu bytes of virtual memory failed.\n",
          BindingPageManager::kBlockSize);
  abort();
}

[[noreturn]] void UnknownPage(void* page) {
  fprintf(stderr, "Binding page manager: page %p was not handed out by it.\n", page);
  abort();
}

}  // namespace

BindingPageManager& BindingPageManager::Instance() {
  static BindingPageManager* const manager = new BindingPageManager();
  return *manager;
}

void* BindingPageManager::NewPage() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (blocksWithFreePages_.empty()) AddBlock();
  BindingPageBlock* block = *blocksWithFreePages_.begin();
  void* page = block->freePages[--block->freeCount];
  if (block->freeCount == 0) {
    block->fullNode = blocksWithFreePages_.extract(blocksWithFreePages_.begin());
  }
  return page;
}

void BindingPageManager::AddBlock() {
  void* base = platform::ReserveVirtualMemory(kBlockSize);
  if (base == nullptr) ReservationRefused();
  BindingPageBlock* block = nullptr;
  uint32_t mapped = 0;
  ScopeExit undo([&] {
    for (uint32_t i = 0; i < mapped; ++i) {
      blockOfPage_.erase(reinterpret_cast<uintptr_t>(block->freePages[i]));
    }
    delete block;
    platform::ReleaseVirtualMemory(base, kBlockSize);
  });
  block = new BindingPageBlock();
  block->base = base;
  // Highest address first, so that taking from the end hands pages out in ascending order.
  for (uint32_t i = 0; i < BindingPageBlock::kPageCount; ++i) {
    const uintptr_t page =
        reinterpret_cast<uintptr_t>(base) + (BindingPageBlock::kPageCount - 1 - i) * kPageSize;
    block->freePages[i] = reinterpret_cast<void*>(page);
    blockOfPage_.emplace(page, block);
    mapped = i + 1;
  }
  block->freeCount = BindingPageBlock::kPageCount;
  blocksWithFreePages_.insert(block);
  undo.Dismiss();
}

void BindingPageManager::ReturnPage(void* page) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = blockOfPage_.find(reinterpret_cast<uintptr_t>(page));
  if (found == blockOfPage_.end()) UnknownPage(page);
  BindingPageBlock* block = found->second;
  if (block->freeCount == BindingPageBlock::kPageCount) UnknownPage(page);  // returned twice
  block->freePages[block->freeCount++] = page;
  if (!block->fullNode.empty()) blocksWithFreePages_.insert(std::move(block->fullNode));
  if (block->freeCount < BindingPageBlock::kPageCount) return;
  // While few blocks have free pages the empty one stays reserved as a spare: trees that are
  // built and dropped again and again (every request body, every service message) would
  // otherwise map, fault in and unmap their blocks each time. The empty blocks kept are among
  // those few, so at most kSpareBlocks of them stay.
  if (blocksWithFreePages_.size() <= kSpareBlocks) return;
  ReleaseBlock(block);
}

void BindingPageManager::ReleaseSpareBlocks() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto at = blocksWithFreePages_.begin(); at != blocksWithFreePages_.end();) {
    BindingPageBlock* block = *at++;
    if (block->freeCount == BindingPageBlock::kPageCount) ReleaseBlock(block);
  }
}

void BindingPageManager::ReleaseBlock(BindingPageBlock* block) {
  blocksWithFreePages_.erase(block);
  for (uint32_t i = 0; i < BindingPageBlock::kPageCount; ++i) {
    blockOfPage_.erase(reinterpret_cast<uintptr_t>(block->base) + i * kPageSize);
  }
  platform::ReleaseVirtualMemory(block->base, kBlockSize);
  delete block;
}

size_t BindingPageManager::BlockCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blockOfPage_.size() / BindingPageBlock::kPageCount;
}

size_t BindingPageManager::FreePageCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t free = 0;
  for (const BindingPageBlock* block : blocksWithFreePages_) free += block->freeCount;
  return free;
}

}  // namespace vek
