// Opening a file as a viewer document through openDocumentTask, up to the
// returned document (its value-range task started, not waited for), beside the
// bare decoding of the same file in the same run:
// - an 8192 x 8192 BC7 DDS with its full mip chain (about 85 MiB), beside one
//   read() of the file's bytes into a fresh buffer;
// - a 4096 x 4096 RGBA half EXR with ZIP compression, beside the OpenEXR
//   library's RgbaInputFile reading it into a frame buffer (as ExrLoadBench
//   does; both on one thread, the library's default global thread count);
// - an 8192 x 8192 RGB PNG (LargePng.h, the file ViewerLaunchBench shows),
//   beside libpng's own decode of it into an RGB buffer.
// The files are written at start-up into a temporary folder of the run: the DDS
// by the viewer's DDS writer, the EXR by the OpenEXR library. The documents are
// opened as under Direct3D 11 (four channels), with no kernel, which keeps
// every format as read. Times and rates are wall-clock, where the file
// system's waits show.
#include "fennoth/app/DocumentOpening.h"
#include "fennoth/dds/DDSWriter.h"
#include "fennoth/document/Document.h"
#include "vandril/app/Application.h"
#include "vandril/image/ImageLoader.h"

#include "hostimg/TextureView.h"
#include "hostimg/UniqueTexture.h"

#include "GradientExr.h"
#include "LargePng.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kDdsSize = 8192;
constexpr int kExrSize = 4096;

// The run's folder and its two files, removed when the program ends.
struct BenchFiles {
    BenchFiles() {
        std::string pattern = (fs::temp_directory_path() / "document-open-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            folder = pattern;
            dds = writeDds(folder / "bc7_mips.dds");
            exr = writeExr(folder / "rgba_half_zip.exr");
            if (writeLargePng(folder / "large.png")) {
                png = folder / "large.png";
            }
        }
    }
    ~BenchFiles() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Every block a mode-6 block (its first byte's bit 6 set, bits 0-5 clear)
    // with varying endpoints and indices.
    static fs::path writeDds(const fs::path& path) {
        hostimg::TextureParams params;
        params.format = pixtype::Format::BC7_UNORM_BLOCK;
        params.width = kDdsSize;
        params.height = kDdsSize;
        params.mips = 14;
        hostimg::UniqueTexture texture(params);
        if (texture.empty()) {
            return {};
        }
        for (uint32_t mip = 0; mip < texture.storage()->params.mips; ++mip) {
            const std::span<uint8_t> bytes = texture.surfaceData<uint8_t>(0, 0, mip);
            for (size_t i = 0; i < bytes.size(); ++i) {
                bytes[i] = i % 16 == 0 ? 0x40 : uint8_t(i * 2654435761u >> 24);
            }
        }
        return writeDdsFile(hostimg::TextureView(texture), path) ? path : fs::path();
    }

    static fs::path writeExr(const fs::path& path) {
        writeGradientExr(path.string(), kExrSize, kExrSize, Imf::ZIP_COMPRESSION);
        return path;
    }

    fs::path folder;
    fs::path dds;
    fs::path exr;
    fs::path png;
};

const BenchFiles& files() {
    static const BenchFiles made;
    return made;
}

void setBytes(benchmark::State& state, const fs::path& path) {
    std::error_code ec;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path, ec)));
}

void openThroughTask(benchmark::State& state, const fs::path& path) {
    if (path.empty()) {
        state.SkipWithError("the input file was not written");
        return;
    }
    Application& app = *Application::instance();
    for (auto _ : state) {
        std::unique_ptr<Document> document = openDocumentTask(nullptr, nullptr, kLoadFlagFourChannels, path);
        if (!document || document->textures.empty()) {
            state.SkipWithError("the document was not built");
            return;
        }
        state.PauseTiming();
        // Waits for the document's value ranges before the next open.
        document.reset();
        app.taskManager.processCallbacks();
        state.ResumeTiming();
    }
    setBytes(state, path);
}

void BM_OpenDocumentBc7Dds(benchmark::State& state) { openThroughTask(state, files().dds); }
BENCHMARK(BM_OpenDocumentBc7Dds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadBc7DdsBytes(benchmark::State& state) {
    const fs::path& path = files().dds;
    if (path.empty()) {
        state.SkipWithError("the input file was not written");
        return;
    }
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            state.SkipWithError("the file did not open");
            return;
        }
        const auto size = size_t(info.st_size);
        const auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
        const ssize_t got = ::read(fd, bytes.get(), size);
        ::close(fd);
        if (got != ssize_t(size)) {
            state.SkipWithError("one read did not return the whole file");
            return;
        }
        benchmark::DoNotOptimize(bytes.get());
    }
    setBytes(state, path);
}
BENCHMARK(BM_ReadBc7DdsBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenDocumentRgbaHalfZipExr(benchmark::State& state) { openThroughTask(state, files().exr); }
BENCHMARK(BM_OpenDocumentRgbaHalfZipExr)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibraryReadRgbaHalfZipExr(benchmark::State& state) {
    const fs::path& path = files().exr;
    for (auto _ : state) {
        readExrWithLibrary(path.string());
    }
    setBytes(state, path);
}
BENCHMARK(BM_LibraryReadRgbaHalfZipExr)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenDocumentLargePng(benchmark::State& state) { openThroughTask(state, files().png); }
BENCHMARK(BM_OpenDocumentLargePng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibpngDecodeLargePng(benchmark::State& state) {
    decodeWithLibpng(state, files().png);
    setBytes(state, files().png);
}
BENCHMARK(BM_LibpngDecodeLargePng)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
