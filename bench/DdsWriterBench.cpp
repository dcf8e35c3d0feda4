// The DDS writer's throughput for a 4096² RGBA8 texture with its full mip
// chain, written to a file in the temporary folder through the temporary file
// and rename, against one plain write of the same number of bytes. Rates are
// over wall-clock time: much of a write is spent waiting on the file system.
#include "fennoth/dds/DDSWriter.h"

#include "hostimg/UniqueTexture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

hostimg::UniqueTexture makeTexture() {
    hostimg::TextureParams p;
    p.format = pixtype::Format::R8G8B8A8_UNORM;
    p.width = 4096;
    p.height = 4096;
    p.mips = 13;
    p.alignment = 4;
    return hostimg::UniqueTexture(p);
}

const fs::path kTarget = fs::temp_directory_path() / "dds-writer-bench.dds";

void BM_WriteDdsFile(benchmark::State& state) {
    const hostimg::UniqueTexture texture = makeTexture();
    const hostimg::TextureView view(texture);
    for (auto _ : state) {
        benchmark::DoNotOptimize(writeDdsFile(view, kTarget));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(kTarget)));
    fs::remove(kTarget);
}
BENCHMARK(BM_WriteDdsFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWrite(benchmark::State& state) {
    const hostimg::UniqueTexture texture = makeTexture();
    const std::vector<char> bytes(texture.storage()->dataSize + 128, 1);
    for (auto _ : state) {
        std::FILE* file = std::fopen(kTarget.c_str(), "wb");
        benchmark::DoNotOptimize(std::fwrite(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    fs::remove(kTarget);
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
