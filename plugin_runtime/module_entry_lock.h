// The module's entry lock. Every call from the host into a module (init, shutdown, memory
// statistics, endpoint calls, event trampolines, timer callbacks) holds it, so no two threads
// are inside one module at once. It is recursive, since the host may run pending work for the
// module on a thread that is already inside it (during a yield), and a yield to the host
// releases it completely and takes it back afterwards, so that other calls run while one
// waits. Lock order: the entry lock first, then the service-proxy mutex, then the timer mutex;
// a thread must hold neither of those two when it releases the entry lock around a yield.
//
//   ModuleEntryGuard entry(module->entryLock);          // an entry from the host
//   ModuleEntryGuard entry(context->registry->entryLock);  // an endpoint call
//   { ModuleEntryRelease released(*module->entryLock); HostYield(); }  // around a yield
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace vek {

class ModuleEntryLock {
 public:
  ModuleEntryLock() = default;
  ModuleEntryLock(const ModuleEntryLock&) = delete;
  ModuleEntryLock& operator=(const ModuleEntryLock&) = delete;

  // Recursive: the holding thread may lock again; each lock needs its unlock.
  void lock();
  void unlock();
  bool HeldByThisThread() const;
  // Releases every level the calling thread holds and returns how many it held; 0, and
  // nothing released, when the thread does not hold the lock.
  uint32_t ReleaseCompletely();
  // Takes the lock back with the depth ReleaseCompletely returned (nothing for 0).
  void Retake(uint32_t depth);

 private:
  std::mutex mutex_;
  // Written only by the thread that holds mutex_, so a thread that reads its own id here
  // holds the lock.
  std::atomic<std::thread::id> owner_{};
  uint32_t depth_ = 0;  // changed only by the owner
};

// Holds the entry lock for its lifetime, and a share of the lock object with it: the shutdown
// callback deletes the module while its guard is alive, and the lock must outlive that
// deletion to be unlocked. A null lock holds nothing.
class ModuleEntryGuard {
 public:
  explicit ModuleEntryGuard(std::shared_ptr<ModuleEntryLock> lock);
  ~ModuleEntryGuard();
  ModuleEntryGuard(const ModuleEntryGuard&) = delete;
  ModuleEntryGuard& operator=(const ModuleEntryGuard&) = delete;

 private:
  std::shared_ptr<ModuleEntryLock> lock_;
};

// Releases the entry lock completely for its lifetime (nothing when the calling thread does
// not hold it) and takes it back at the same depth: for the span of a yield to the host.
class ModuleEntryRelease {
 public:
  explicit ModuleEntryRelease(ModuleEntryLock& lock);
  ~ModuleEntryRelease();
  ModuleEntryRelease(const ModuleEntryRelease&) = delete;
  ModuleEntryRelease& operator=(const ModuleEntryRelease&) = delete;

 private:
  ModuleEntryLock& lock_;
  uint32_t depth_;
};

}  // namespace vek
