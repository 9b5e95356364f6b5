// Ratio of two operations measured in step: every iteration times each once, in alternating
// order, and the fastest time of each counts. Minimums taken side by side hold up when the
// machine is busy, where two separate benchmark runs would see different loads.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace vek::bench {

template <typename Ours, typename Peer>
void MeasureRatio(benchmark::State& state, Ours ours, Peer peer) {
  using Clock = std::chrono::steady_clock;
  double bestOurs = std::numeric_limits<double>::max();
  double bestPeer = std::numeric_limits<double>::max();
  bool oursFirst = true;
  auto time = [](auto& operation) {
    const Clock::time_point start = Clock::now();
    operation();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  };
  for (auto _ : state) {
    if (oursFirst) {
      bestOurs = std::min(bestOurs, time(ours));
      bestPeer = std::min(bestPeer, time(peer));
    } else {
      bestPeer = std::min(bestPeer, time(peer));
      bestOurs = std::min(bestOurs, time(ours));
    }
    oursFirst = !oursFirst;
  }
  state.counters["ours_us"] = bestOurs;
  state.counters["peer_us"] = bestPeer;
  state.counters["ours_per_peer"] = bestOurs / bestPeer;
}

}  // namespace vek::bench
