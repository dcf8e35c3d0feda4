// Run under ThreadSanitizer: eight TIFF files loaded through the registry on
// eight threads at once, half of them cut short so that libtiff reports
// errors through its process-wide handler while the others decode. A handler
// installed by every load, or any other state the loads share unguarded,
// shows up as a data race.
#include "vandril/image/ImageLoader.h"

#include "../TiffTestFiles.h"

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 8;

// Strips and tiles, direct and RGBA-interface reads, 8-bit and float samples.
tiff_test::TiffSpec specOf(int index) {
    tiff_test::TiffSpec s;
    s.width = 48;
    s.height = 40;
    if (index % 4 >= 2) {
        s.tileWidth = s.tileHeight = 16;
    }
    if (index % 2 == 1) {
        s.compression = COMPRESSION_LZW;
    }
    if (index >= 4) {
        s.bps = 32;
        s.sampleFormat = SAMPLEFORMAT_IEEEFP;
    }
    return s;
}

TEST(TiffConcurrencyTest, LoadsEightFilesAtOnce) {
    const fs::path dir = fs::temp_directory_path() / ("tiff-concurrency-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<fs::path> paths;
    std::vector<std::vector<uint8_t>> samples;
    for (int i = 0; i < kFiles; ++i) {
        const tiff_test::TiffSpec spec = specOf(i);
        samples.push_back(tiff_test::samplesOf(spec));
        std::vector<uint8_t> bytes = tiff_test::writeTiff(spec, samples.back());
        if (i % 2 == 1) {
            bytes.resize(bytes.size() / 2); // the pixel data cut short: libtiff reports it
        }
        paths.push_back(dir / ("file" + std::to_string(i) + ".tif"));
        std::ofstream(paths.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::vector<ImageLoadResult> results(kFiles);
    std::barrier start(kFiles);
    std::vector<std::thread> threads;
    for (int i = 0; i < kFiles; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            results[size_t(i)] = ImageLoader::loadFile(paths[size_t(i)], {}, 0);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    fs::remove_all(dir);

    for (int i = 0; i < kFiles; ++i) {
        ASSERT_TRUE(results[size_t(i)]) << i;
        const ImageLoader& reader = **results[size_t(i)];
        if (i % 2 == 1) {
            EXPECT_EQ(reader.status, ImageLoader::Status::Failed) << i;
            continue;
        }
        ASSERT_EQ(reader.status, ImageLoader::Status::Loaded) << i << ": " << reader.message;
        ASSERT_EQ(reader.textures.size(), 1u) << i;
        const auto surface = reader.textures[0].texture.surfaceData<uint8_t>(0, 0, 0);
        EXPECT_EQ(std::vector<uint8_t>(surface.begin(), surface.end()), samples[size_t(i)]) << i;
    }
}

} // namespace
