// A fixed iteration count for the benchmarks whose instructions scripts/count-instructions.sh
// counts: with VEK_BENCH_ITERATIONS=N set, a benchmark registered with
// ->Apply(bench::IterationsFromEnvironment) runs exactly N iterations; without it, as usual.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace vek::bench {

inline void IterationsFromEnvironment(benchmark::internal::Benchmark* registered) {
  const char* iterations = std::getenv("VEK_BENCH_ITERATIONS");
  if (iterations == nullptr) return;
  const long long count = std::atoll(iterations);
  if (count > 0) registered->Iterations(count);
}

}  // namespace vek::bench
