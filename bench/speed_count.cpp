// One speed count of the program against the same loop written minimally beside it: the ratio
// of the two shows that the program's count does exactly the work of the plain loop, no more
// (extra work) and no less (a loop the compiler shortened).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "output/output.h"

namespace {

// The count as plainly as it can be written: a counter in memory, load, compare, add, store.
__attribute__((noinline)) int16_t minimalCount() {
  volatile int16_t counter = -32768;
  int16_t value = counter;
#pragma GCC unroll 1
  while (value <= 32766) {
    counter = int16_t(value + 1);
    value = counter;
  }
  return counter;
}

void programCount(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zd::speedCount());
  state.SetItemsProcessed(state.iterations() * 65535);
}

void plainCount(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(minimalCount());
  state.SetItemsProcessed(state.iterations() * 65535);
}

BENCHMARK(programCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(plainCount)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
