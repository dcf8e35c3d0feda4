// Decoding 4096x4096 PNG (RGBA8), JPEG and LZW TIFF files from the page
// cache through the engine's readers, beside the bare library call on the
// same file, in megapixels per second. The inputs are written once at start
// into a temporary folder. The bare calls allocate their output every time,
// as a reader must: on this machine the first touch of 48-64 MiB of fresh
// memory costs as much as the decoding itself. Their buffers are left
// uninitialised, as the readers' zero-filled textures come from fresh pages
// that nothing writes before the decoder.

#include "vandril/image/ImageLoader.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kSize = 4096;
constexpr double kMegapixels = double(kSize) * kSize / 1e6;

// A smooth gradient with a little noise: compresses like a photograph's texture.
std::vector<uint8_t> makePixels(int channels) {
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * channels);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = pixels.data() + (size_t(y) * kSize + x) * channels;
            p[0] = uint8_t(x / 16 + (noise >> 29));
            p[1] = uint8_t(y / 16 + (noise >> 30));
            p[2] = uint8_t((x + y) / 32);
            if (channels == 4) {
                p[3] = uint8_t(255 - x / 64);
            }
        }
    }
    return pixels;
}

void writeBytes(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void writePng(const std::filesystem::path& path) {
    const std::vector<uint8_t> pixels = makePixels(4);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSize;
    image.height = kSize;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error(image.message);
    }
}

void writeJpeg(const std::filesystem::path& path) {
    const std::vector<uint8_t> pixels = makePixels(3);
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, pixels.data(), kSize, 0, kSize, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
    writeBytes(path, jpeg, size);
    tjFree(jpeg);
    tjDestroy(handle);
}

void writeTiff(const std::filesystem::path& path) {
    const std::vector<uint8_t> pixels = makePixels(3);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSize);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSize);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<uint8_t> row(size_t(kSize) * 3);
    for (uint32_t y = 0; y < kSize; ++y) {
        std::copy_n(pixels.data() + size_t(y) * row.size(), row.size(), row.data());
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
}

// The three inputs, written on first use and removed at exit.
struct Inputs {
    std::filesystem::path dir;
    std::filesystem::path png, jpeg, tiff;
    Inputs() {
        dir = std::filesystem::temp_directory_path() / ("image-reader-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        png = dir / "rgba8.png";
        jpeg = dir / "rgb.jpg";
        tiff = dir / "rgb-lzw.tif";
        writePng(png);
        writeJpeg(jpeg);
        writeTiff(tiff);
    }
    ~Inputs() { std::filesystem::remove_all(dir); }
};

const Inputs& inputs() {
    static const Inputs files;
    return files;
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void setRate(benchmark::State& state) {
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * kMegapixels, benchmark::Counter::kIsRate);
}

void loadThroughRegistry(benchmark::State& state, const std::filesystem::path& path, uint32_t flags) {
    for (auto _ : state) {
        ImageLoadResult result = ImageLoader::loadFile(path, {}, flags);
        if (!result || (*result)->status != ImageLoader::Status::Loaded) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    setRate(state);
}

void BM_PngReader(benchmark::State& state) { loadThroughRegistry(state, inputs().png, 0); }

void BM_PngLibrarySimplified(benchmark::State& state) {
    for (auto _ : state) {
        const auto out = std::make_unique_for_overwrite<uint8_t[]>(size_t(kSize) * kSize * 4);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_file(&image, inputs().png.c_str());
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, out.get(), 0, nullptr);
        benchmark::DoNotOptimize(out.get());
    }
    setRate(state);
}

void BM_JpegReader(benchmark::State& state) { loadThroughRegistry(state, inputs().jpeg, 0); }

void BM_JpegLibraryDecompress(benchmark::State& state) {
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        const auto out = std::make_unique_for_overwrite<uint8_t[]>(size_t(kSize) * kSize * 3);
        std::vector<uint8_t> file = readFile(inputs().jpeg);
        tjDecompress2(handle, file.data(), file.size(), out.get(), kSize, 0, kSize, TJPF_RGB, 0);
        benchmark::DoNotOptimize(out.get());
    }
    tjDestroy(handle);
    setRate(state);
}

void BM_TiffReader(benchmark::State& state) { loadThroughRegistry(state, inputs().tiff, 0); }

void BM_TiffLibraryRgba(benchmark::State& state) {
    for (auto _ : state) {
        const auto out = std::make_unique_for_overwrite<uint32_t[]>(size_t(kSize) * kSize);
        TIFF* tif = TIFFOpen(inputs().tiff.c_str(), "r");
        TIFFReadRGBAImage(tif, kSize, kSize, out.get(), 0);
        TIFFClose(tif);
        benchmark::DoNotOptimize(out.get());
    }
    setRate(state);
}

BENCHMARK(BM_PngReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibrarySimplified)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibraryDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffLibraryRgba)->Unit(benchmark::kMillisecond);

} // namespace
