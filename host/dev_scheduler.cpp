/*
 * Runs queued work in order of due time against a clock that moves only when AdvanceClock is
 * called. Callers and workers take items from the same queue under mutex_, release it while the
 * work runs, then signal changed_. running_ counts items in progress on all threads and
 * tRunningHere those of the current thread; their difference tells RunUntilIdle whether others are
 * still busy.
 */
#include "host/dev_scheduler.h"

#include <cmath>

namespace vek {

namespace {

// Items the calling thread is itself running: RunUntilIdle called from inside work (a request
// handler during a timer, say) must not wait for its own caller to finish.
thread_local uint32_t tRunningHere = 0;

}  // namespace

DevScheduler::DevScheduler(uint32_t workerThreads, FaultSink faultSink)
    : faultSink_(std::move(faultSink)) {
  // Threads start in the body, after the members are initialised, because WorkerLoop uses the
  // mutex and queue at once.
  for (uint32_t i = 0; i < workerThreads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

DevScheduler::~DevScheduler() {
  Stop();
}

void DevScheduler::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a worker about to wait cannot miss the wake-up.
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) {
    // The check lets the destructor call Stop again after an explicit one. Stop must not be called
    // from work on a worker, as a thread cannot join itself.
    if (worker.joinable()) worker.join();
  }
  std::map<Key, Item> dropped;  // destroyed outside the lock
  // Declared after dropped and so released before it is destroyed.
  std::lock_guard lock(mutex_);
  dropped.swap(queue_);
}

uint64_t DevScheduler::Post(double delaySeconds, uint32_t owner, std::string label, Work work) {
  uint64_t id;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return 0;
    id = nextId_++;
    const double delay = delaySeconds > 0.0 ? delaySeconds : 0.0;  // NaN too
    queue_.emplace(Key{now_ + delay, id}, Item{owner, std::move(label), std::move(work)});
  }
  changed_.notify_all();
  return id;
}

double DevScheduler::Now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

bool DevScheduler::TakeDueLocked(uint64_t limit, Item* item) {
  for (auto it = queue_.begin(); it != queue_.end() && it->first.first <= now_; ++it) {
    // Skipped rather than ending the search: if work moves the clock during a turn, an older item
    // can sort behind a newer one. With limit 7 and the clock at 6, (5, 7) is passed over and (6,
    // 3) is taken.
    if (it->first.second >= limit) continue;  // posted during this turn
    *item = std::move(it->second);
    queue_.erase(it);
    return true;
  }
  return false;
}

bool DevScheduler::HasDueLocked() const {
  return !queue_.empty() && queue_.begin()->first.first <= now_;
}

size_t DevScheduler::RunTurn() {
  size_t ran = 0;
  std::unique_lock lock(mutex_);
  // With nextId_ at 4 this turn runs ids 1 to 3 if due; what they post gets 4 or more and waits.
  const uint64_t limit = nextId_;
  Item item;
  while (TakeDueLocked(limit, &item)) {
    ++running_;
    ++tRunningHere;
    lock.unlock();
    item.work();
    item = Item{};  // destroy the work's captures outside the lock, before the next one
    lock.lock();
    --tRunningHere;
    --running_;
    ++ran;
    changed_.notify_all();
  }
  return ran;
}

size_t DevScheduler::RunUntilIdle() {
  size_t total = 0;
  for (uint32_t turns = 0;; ++turns) {
    if (turns == kMaxTurns) {
      faultSink_("still busy after " + std::to_string(kMaxTurns) + " turns");
      return total;
    }
    const size_t ran = RunTurn();
    total += ran;
    if (ran != 0) continue;
    std::unique_lock lock(mutex_);
    // A worker may have posted due work since the turn ended, so the queue is checked again under
    // the lock.
    if (HasDueLocked()) continue;
    // A timer that calls RunUntilIdle sees 1 on both sides and returns instead of waiting for
    // itself.
    if (running_ == tRunningHere) return total;
    // Work on a worker may post more: wait for it to finish or for new work to be due.
    changed_.wait(lock, [this] { return running_ == tRunningHere || HasDueLocked(); });
  }
}

size_t DevScheduler::AdvanceClock(double seconds) {
  size_t total = RunUntilIdle();
  double target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + (seconds > 0.0 ? seconds : 0.0);
  }
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      const bool timerBefore = !queue_.empty() && queue_.begin()->first.first <= target;
      // The clock stops at each deadline, so work sees its own due time in Now(). Advancing 10
      // from 0 with a timer at 3 that posts another after 4 stops at 3, 7 and 10.
      now_ = timerBefore ? queue_.begin()->first.first : target;
      if (!timerBefore) {
        changed_.notify_all();
        break;
      }
    }
    changed_.notify_all();
    total += RunUntilIdle();
  }
  return total + RunUntilIdle();
}

// Work already taken from the queue is not affected and may still be running on return.
size_t DevScheduler::DropOwner(uint32_t owner) {
  std::vector<Item> dropped;  // destroyed outside the lock
  {
    std::lock_guard lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (it->second.owner == owner) {
        dropped.push_back(std::move(it->second));
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
  }
  return dropped.size();
}

std::vector<DevPendingWork> DevScheduler::Pending() const {
  std::vector<DevPendingWork> pending;
  std::lock_guard lock(mutex_);
  for (const auto& [key, item] : queue_) {
    pending.push_back(DevPendingWork{key.second, item.owner, item.label, key.first});
  }
  return pending;
}

void DevScheduler::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || HasDueLocked(); });
    if (stopping_) return;
    Item item;
    // UINT64_MAX lifts the turn limit: workers have no turns and take whatever is due.
    if (!TakeDueLocked(UINT64_MAX, &item)) continue;
    ++running_;
    ++tRunningHere;
    lock.unlock();
    item.work();
    item = Item{};
    lock.lock();
    --tRunningHere;
    --running_;
    changed_.notify_all();
  }
}

}  // namespace vek
