// Hashing of short shader-visible names, the common case of hashed names.
#include "vandril/core/Hash.h"

#include <benchmark/benchmark.h>

#include <string>

static void BM_HashShortName(benchmark::State& state) {
    const std::string name(size_t(state.range(0)), 'g');
    for (auto _ : state) {
        benchmark::DoNotOptimize(hashString(name));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashShortName)->Arg(8)->Arg(12)->Arg(16)->Arg(24)->Arg(32);
