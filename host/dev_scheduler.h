// The development host's one queue of pending work (event deliveries, timer firings) and its
// virtual clock. Work runs in order of due time, then of posting; work posted while a turn runs
// waits for the next turn, so a zero-delay timer never runs inside the call that started it.
// With no worker threads nothing runs unless a caller runs it (RunTurn, RunUntilIdle,
// AdvanceClock), which makes every test deterministic; with workers, due work also runs on them,
// several items at once. No lock is held while work runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vek {

struct DevPendingWork {
  uint64_t id;
  uint32_t owner;  // the host id of the plugin the work calls into; 0: the host's own
  std::string label;
  double due;  // virtual seconds
};

class DevScheduler {
 public:
  using Work = std::function<void()>;
  using FaultSink = std::function<void(const std::string& fault)>;

  DevScheduler(uint32_t workerThreads, FaultSink faultSink);
  ~DevScheduler();  // Stop()
  DevScheduler(const DevScheduler&) = delete;
  DevScheduler& operator=(const DevScheduler&) = delete;

  // Queues work due delaySeconds from now (negative counts as 0); returns its id, from 1, or
  // 0 once stopped.
  uint64_t Post(double delaySeconds, uint32_t owner, std::string label, Work work);

  double Now() const;

  // Runs, on the calling thread, the work that was due and queued when the turn began.
  size_t RunTurn();
  // Turns until no work is due and none is running on a worker; returns the items run here.
  // Gives up with a fault after kMaxTurns turns (work that keeps posting zero-delay work).
  size_t RunUntilIdle();
  // Moves the clock forward, running every timer when its deadline is reached, in deadline
  // order, each followed by the work it makes due at that moment.
  size_t AdvanceClock(double seconds);

  // Removes the owner's pending work without running it; returns how many items went.
  size_t DropOwner(uint32_t owner);

  std::vector<DevPendingWork> Pending() const;

  // Joins the workers and drops the work still pending; later posts are dropped at once.
  void Stop();

  static constexpr uint32_t kMaxTurns = 100000;

 private:
  struct Item {
    uint32_t owner;
    std::string label;
    Work work;
  };
  using Key = std::pair<double, uint64_t>;  // due, then id: the order in which work runs

  // The first item due now whose id is below limit, taken out of the queue; false when none.
  bool TakeDueLocked(uint64_t limit, Item* item);
  bool HasDueLocked() const;
  void WorkerLoop();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Key, Item> queue_;
  double now_ = 0.0;
  uint64_t nextId_ = 1;
  uint32_t running_ = 0;  // items running on any thread
  bool stopping_ = false;
  FaultSink faultSink_;
  std::vector<std::thread> workers_;
};

}  // namespace vek
