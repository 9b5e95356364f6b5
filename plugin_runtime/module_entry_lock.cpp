/*
 * Builds a recursive lock from a plain mutex, an atomic owner id and a depth that only the owner
 * touches; the two scope types pair its calls.
 */
#include "plugin_runtime/module_entry_lock.h"

#include <utility>

namespace vek {

void ModuleEntryLock::lock() {
  if (HeldByThisThread()) {
    ++depth_;
    return;
  }
  mutex_.lock();
  owner_.store(std::this_thread::get_id());
  depth_ = 1;
}

void ModuleEntryLock::unlock() {
  if (--depth_ != 0) return;
  // Cleared while the mutex is still held; a later store could wipe out the id of the next holder.
  owner_.store(std::thread::id());
  mutex_.unlock();
}

bool ModuleEntryLock::HeldByThisThread() const {
  return owner_.load() == std::this_thread::get_id();
}

uint32_t ModuleEntryLock::ReleaseCompletely() {
  if (!HeldByThisThread()) return 0;
  const uint32_t depth = depth_;
  depth_ = 0;
  owner_.store(std::thread::id());
  mutex_.unlock();
  return depth;
}

void ModuleEntryLock::Retake(uint32_t depth) {
  if (depth == 0) return;
  // A thread that has locked again meanwhile adds its levels: depth 1 and a retake of 2 give 3.
  if (HeldByThisThread()) {
    depth_ += depth;
    return;
  }
  mutex_.lock();
  owner_.store(std::this_thread::get_id());
  depth_ = depth;
}

ModuleEntryGuard::ModuleEntryGuard(std::shared_ptr<ModuleEntryLock> lock) : lock_(std::move(lock)) {
  if (lock_ != nullptr) lock_->lock();
}

ModuleEntryGuard::~ModuleEntryGuard() {
  if (lock_ != nullptr) lock_->unlock();
}

ModuleEntryRelease::ModuleEntryRelease(ModuleEntryLock& lock)
    : lock_(lock), depth_(lock.ReleaseCompletely()) {}

ModuleEntryRelease::~ModuleEntryRelease() {
  lock_.Retake(depth_);
}

}  // namespace vek
