// Hashed names: making one (copy and hash once), copying one (a reference
// count), and finding one in a sorted table of 64 by its hash, as binding
// tables and the scene-global store do every draw.
#include "vandril/render/HashedString.h"
#include "vandril/render/VectorMap.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

std::string nameOfLength(size_t length, int seed) {
    std::string name = fmt::format("g{}", seed);
    name.resize(length, 'x');
    return name;
}

void BM_HashedStringConstruct(benchmark::State& state) {
    const std::string name = nameOfLength(size_t(state.range(0)), 7);
    for (auto _ : state) {
        HashedString hashed(name.data(), name.size());
        benchmark::DoNotOptimize(hashed);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashedStringConstruct)->Arg(8)->Arg(16)->Arg(24)->Arg(32);

void BM_HashedStringCopy(benchmark::State& state) {
    const HashedString name(std::string_view("gObjectToWorld"));
    for (auto _ : state) {
        HashedString copy(name);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashedStringCopy);

void BM_SortedTableLookup64(benchmark::State& state) {
    VectorMap<int> table;
    std::vector<uint64_t> hashes;
    for (int i = 0; i < 64; ++i) {
        const std::string name = nameOfLength(8 + size_t(i % 25), i);
        const HashedString hashed(name.data(), name.size());
        table.findOrInsert(hashed.hash()).value = i;
        hashes.push_back(hashed.hash());
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.find(hashes[next]));
        next = (next + 1) & 63;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SortedTableLookup64);

} // namespace
