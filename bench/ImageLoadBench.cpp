// Image loaders: an 8192×8192 BC7 DDS with a full mip chain and an 8192×8192
// RGBA8 KTX, loaded through the registry from a file in the page cache, beside
// reading the same file's bytes with one read() into a buffer. The files are
// written to a temporary folder when the benchmark starts and removed at exit.
#include "vandril/image/DdsLoader.h"
#include "vandril/image/ImageLoader.h"
#include "vandril/image/KtxLoader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 8192 halves thirteen times down to 1, which gives the 14 levels the DDS header declares.
constexpr uint32_t kSide = 8192;

// Writes both files in its constructor and deletes their folder in its destructor; files() builds
// it on first use.
struct BenchFiles {
    fs::path dir;
    fs::path dds;
    fs::path ktx;

    BenchFiles() {
        // The process id keeps concurrent runs from sharing or deleting each other's folder.
        dir = fs::temp_directory_path() / ("imageloadbench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        dds = dir / "bc7.dds";
        ktx = dir / "rgba8.ktx";
        writeDds();
        writeKtx();
    }
    ~BenchFiles() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Each call restarts at seed 42, so both files begin with the same sequence. A chunk is
    // 131,072 words, 1 MiB, and the last write is cut to what remains: the DDS data's 89,478,512
    // bytes take 85 full chunks and then 349,552 bytes.
    static void writeRandom(std::ofstream& out, uint64_t bytes) {
        std::mt19937_64 random(42);
        std::vector<uint64_t> chunk(1 << 17);
        while (bytes > 0) {
            for (uint64_t& word : chunk) {
                word = random();
            }
            const uint64_t n = std::min<uint64_t>(bytes, chunk.size() * 8);
            out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(n));
            bytes -= n;
        }
    }

    void writeDds() const {
        DdsLoader::Header h{};
        h.size = 124;
        h.flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000;
        h.width = h.height = kSide;
        h.mipMapCount = 14;
        h.pixelFormat = {32, 0x4, 0x30315844, 0, 0, 0, 0, 0}; // "DX10"
        const DdsLoader::Dx10Header dx10{98 /* BC7_UNORM */, 3, 0, 1, 0};
        uint64_t data = 0;
        // Each level takes at least one 16-byte block, so sides 2 and 1 still count one block. The
        // 8192 level alone is 2048² blocks, 64 MiB, and the whole chain sums to 89,478,512 bytes.
        for (uint32_t side = kSide;; side /= 2) {
            const uint64_t blocks = std::max(side / 4, 1u);
            data += blocks * blocks * 16;
            // The break follows the sum, so the 1 × 1 level is counted before the loop ends.
            if (side == 1) {
                break;
            }
        }
        std::ofstream out(dds, std::ios::binary);
        out.write("DDS ", 4);
        out.write(reinterpret_cast<const char*>(&h), sizeof(h));
        out.write(reinterpret_cast<const char*>(&dx10), sizeof(dx10));
        writeRandom(out, data);
    }

    void writeKtx() const {
        const uint8_t identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
        const KtxLoader::Header h{0x04030201, 0x1401, 1, 0x1908, 0x8058, 0x1908, kSide, kSide, 0, 0, 1, 1, 0};
        // 8192 × 8192 × 4 = 268,435,456 bytes, which fits the 32-bit size field written before the
        // pixels in host byte order.
        const uint32_t imageSize = kSide * kSide * 4;
        std::ofstream out(ktx, std::ios::binary);
        out.write(reinterpret_cast<const char*>(identifier), sizeof(identifier));
        out.write(reinterpret_cast<const char*>(&h), sizeof(h));
        out.write(reinterpret_cast<const char*>(&imageSize), 4);
        writeRandom(out, imageSize);
    }
};

// Because the instance is a function-local static, the files are written when the first benchmark
// asks for either one and removed when the program exits.
const BenchFiles& files() {
    static const BenchFiles instance;
    return instance;
}

void loadThroughRegistry(benchmark::State& state, const fs::path& path) {
    // Throughput is counted over the whole file, headers included, so the loader's rate compares
    // directly with readWithOneCall on the same file.
    const uint64_t bytes = fs::file_size(path);
    for (auto _ : state) {
        auto result = ImageLoader::loadFile(path, {}, 0);
        if (!result || (*result)->status != ImageLoader::Status::Loaded) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

// The upper bound: the same bytes with one read() into a buffer that is
// allocated per iteration, as the loader allocates its texture.
void readWithOneCall(benchmark::State& state, const fs::path& path) {
    const uint64_t bytes = fs::file_size(path);
    for (auto _ : state) {
        // The vector zero-fills its buffer, so allocating and touching every page are timed.
        std::vector<char> buffer(bytes);
        const int fd = open(path.c_str(), O_RDONLY);
        uint64_t done = 0;
        // read() may return fewer bytes than asked, so it repeats until the whole file is in. A
        // return of 0 or -1 stops early.
        while (done < bytes) {
            const ssize_t n = read(fd, buffer.data() + done, bytes - done);
            if (n <= 0) {
                break;
            }
            done += uint64_t(n);
        }
        close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void BM_LoadDdsBc7FullChain(benchmark::State& state) { loadThroughRegistry(state, files().dds); }
void BM_ReadDdsBytesOnce(benchmark::State& state) { readWithOneCall(state, files().dds); }
void BM_LoadKtxRgba8(benchmark::State& state) { loadThroughRegistry(state, files().ktx); }
void BM_ReadKtxBytesOnce(benchmark::State& state) { readWithOneCall(state, files().ktx); }

BENCHMARK(BM_LoadDdsBc7FullChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDdsBytesOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadKtxRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadKtxBytesOnce)->Unit(benchmark::kMillisecond);

} // namespace
