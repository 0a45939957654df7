// Counting the allocations a benchmark makes, to show the hot paths make none.
#pragma once

#include <benchmark/benchmark.h>

namespace bench {

// Allocations made through operator new since the program started.
long allocationCount();

// Adds the allocations per iteration since `before` to the benchmark's counters.
inline void reportAllocations(benchmark::State& state, long before) {
  state.counters["allocs/iter"] = benchmark::Counter(
      static_cast<double>(allocationCount() - before) / static_cast<double>(state.iterations()));
}

}  // namespace bench
