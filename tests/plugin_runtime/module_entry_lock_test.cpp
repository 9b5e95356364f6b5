#include "plugin_runtime/module_entry_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace vek {
namespace {

// Another thread taking the lock (and giving it back at once).
std::future<void> EnterFromOtherThread(const std::shared_ptr<ModuleEntryLock>& lock) {
  return std::async(std::launch::async, [lock] { ModuleEntryGuard guard(lock); });
}

bool Entered(std::future<void>& entry) {
  return entry.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
}

bool OtherThreadCanEnter(const std::shared_ptr<ModuleEntryLock>& lock) {
  std::future<void> entry = EnterFromOtherThread(lock);
  return Entered(entry);  // a blocked entry would wait here for good: call only when it can
}

TEST(ModuleEntryLock, IsRecursiveAndExcludesOtherThreads) {
  auto lock = std::make_shared<ModuleEntryLock>();
  EXPECT_FALSE(lock->HeldByThisThread());
  std::future<void> blocked;
  {
    ModuleEntryGuard outer(lock);
    {
      ModuleEntryGuard inner(lock);  // the host re-entering on the same thread
      EXPECT_TRUE(lock->HeldByThisThread());
    }
    EXPECT_TRUE(lock->HeldByThisThread());
    blocked = EnterFromOtherThread(lock);
    EXPECT_FALSE(Entered(blocked));
  }
  EXPECT_FALSE(lock->HeldByThisThread());
  blocked.get();  // let in once the outer guard went
  EXPECT_TRUE(OtherThreadCanEnter(lock));
}

TEST(ModuleEntryLock, ReleaseLetsOthersInAtAnyDepthAndRestoresIt) {
  auto lock = std::make_shared<ModuleEntryLock>();
  std::future<void> waiting;
  {
    ModuleEntryGuard outer(lock);
    {
      ModuleEntryGuard middle(lock);
      ModuleEntryGuard inner(lock);
      {
        ModuleEntryRelease released(*lock);  // a yield three entries deep
        EXPECT_FALSE(lock->HeldByThisThread());
        EXPECT_TRUE(OtherThreadCanEnter(lock));
      }
      EXPECT_TRUE(lock->HeldByThisThread());
      waiting = EnterFromOtherThread(lock);
      EXPECT_FALSE(Entered(waiting));
    }
    // All three levels came back: after two of them went it is still held.
    EXPECT_TRUE(lock->HeldByThisThread());
    EXPECT_FALSE(Entered(waiting));
  }
  EXPECT_TRUE(Entered(waiting));
}

TEST(ModuleEntryLock, ReleaseWithoutHoldingDoesNothing) {
  auto lock = std::make_shared<ModuleEntryLock>();
  EXPECT_EQ(lock->ReleaseCompletely(), 0u);
  { ModuleEntryRelease released(*lock); }
  EXPECT_FALSE(lock->HeldByThisThread());
  // Another thread's hold is not released by this one.
  std::promise<void> holding;
  std::promise<void> done;
  std::thread holder([&] {
    ModuleEntryGuard guard(lock);
    holding.set_value();
    done.get_future().wait();
  });
  holding.get_future().wait();
  EXPECT_EQ(lock->ReleaseCompletely(), 0u);
  std::future<void> waiting = EnterFromOtherThread(lock);
  EXPECT_FALSE(Entered(waiting));
  done.set_value();
  holder.join();
  EXPECT_TRUE(Entered(waiting));
}

TEST(ModuleEntryLock, NestedReleasesInsideARelease) {
  // A yield whose pending work enters the module and yields again.
  auto lock = std::make_shared<ModuleEntryLock>();
  ModuleEntryGuard entry(lock);
  {
    ModuleEntryRelease first(*lock);
    ModuleEntryGuard reentry(lock);
    {
      ModuleEntryRelease second(*lock);
      EXPECT_TRUE(OtherThreadCanEnter(lock));
    }
    EXPECT_TRUE(lock->HeldByThisThread());
  }
  EXPECT_TRUE(lock->HeldByThisThread());
}

TEST(ModuleEntryGuard, OutlivesTheOwnerOfTheLock) {
  // The shutdown callback: the module (the lock's owner) is deleted while the guard holds it.
  auto owner =
      std::make_unique<std::shared_ptr<ModuleEntryLock>>(std::make_shared<ModuleEntryLock>());
  std::weak_ptr<ModuleEntryLock> watch = *owner;
  {
    ModuleEntryGuard guard(*owner);
    owner.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

TEST(ModuleEntryLock, SerialisesManyThreads) {
  auto lock = std::make_shared<ModuleEntryLock>();
  int inside = 0;
  int maximum = 0;
  long total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        ModuleEntryGuard guard(lock);
        ModuleEntryGuard again(lock);
        ++inside;
        if (inside > maximum) maximum = inside;
        ++total;
        if (i % 100 == 0) {
          --inside;  // a yield: others may come in meanwhile
          {
            ModuleEntryRelease released(*lock);
            std::this_thread::yield();
          }
          ++inside;
          if (inside > maximum) maximum = inside;
        }
        --inside;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(maximum, 1);
  EXPECT_EQ(total, 8 * 2000);
}

}  // namespace
}  // namespace vek
