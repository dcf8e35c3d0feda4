// The value-range analysis on small pools: it runs as a task on the pool it
// queues its chunks to, so a wait for queued work would hang these tests
// (CTest's time limit then fails them).

#include "fennoth/analysis/SharedChunks.h"
#include "fennoth/analysis/TextureHistogram.h"
#include "fennoth/tests/TestTextures.h"
#include "vandril/core/TaskManager.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

using pixtype::Format;
using viewer_test::makeTexture;

TEST(HistogramPoolTest, OneWorkerBuildsALargeHistogramFromItsOwnTask) {
    hostimg::UniqueTexture texture = makeTexture(Format::R8G8B8A8_UNORM, 4096, 4096);
    const auto bytes = texture.surfaceData<uint8_t>(0, 0, 0);
    bytes[4 * (4096 * 4000 + 17) + 1] = 255; // one green texel in the last chunk
    TaskManager pool(1);
    ASSERT_EQ(pool.workerCount(), 1u);
    const hostimg::TextureView view(texture);
    std::future<TextureHistogram> result =
        pool.addTask(0, [&pool, view] { return TextureHistogram(pool, view); });
    const TextureHistogram histogram = result.get();
    ASSERT_TRUE(histogram.valid);
    const TextureHistogram::Range& r = histogram.surfaceRanges.at(0).range;
    EXPECT_EQ(r.max[1], 1.0f);
    EXPECT_EQ(r.max[0], 0.0f);
    EXPECT_EQ(histogram.surfaceRanges.size(), 1u);
}

TEST(HistogramPoolTest, MoreHistogramsThanWorkersAllFinish) {
    constexpr int kHistograms = 8;
    std::vector<hostimg::UniqueTexture> textures;
    for (int i = 0; i < kHistograms; ++i) {
        textures.push_back(makeTexture(Format::R32_SFLOAT, 300, 200, 1, 3));
        const auto floats = textures.back().surfaceData<float>(0, 0, 0);
        floats[floats.size() - 1 - i] = float(i);
    }
    TaskManager pool(3);
    ASSERT_EQ(pool.workerCount(), 2u);
    std::vector<std::future<TextureHistogram>> results;
    for (const hostimg::UniqueTexture& texture : textures) {
        const hostimg::TextureView view(texture);
        results.push_back(pool.addTask(0, [&pool, view] { return TextureHistogram(pool, view); }));
    }
    for (int i = 0; i < kHistograms; ++i) {
        const TextureHistogram histogram = results[size_t(i)].get();
        ASSERT_TRUE(histogram.valid);
        EXPECT_EQ(histogram.surfaceRanges.at(0).range.max[0], float(i)) << i;
        EXPECT_EQ(histogram.surfaceRanges.size(), 3u);
    }
}

// A chunk that throws: the caller returns (rethrowing) only after every chunk
// that started has ended, so none is left reading what the caller frees.
TEST(HistogramPoolTest, AThrowingChunkIsRethrownAfterEveryStartedChunkEnded) {
    TaskManager pool(5);
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> running{0};
        std::atomic<int> started{0};
        bool threw = false;
        try {
            runSharedChunks(pool, 16, 3, [&](uint32_t chunk) {
                running.fetch_add(1);
                started.fetch_add(1);
                // Long enough that chunks overlap on the other threads.
                volatile uint64_t spin = 0;
                for (int i = 0; i < 20000; ++i) {
                    spin = spin + uint64_t(i);
                }
                running.fetch_sub(1);
                if (chunk == 2) {
                    throw std::runtime_error("chunk 2");
                }
            });
        } catch (const std::runtime_error& e) {
            threw = true;
            EXPECT_STREQ(e.what(), "chunk 2");
        }
        EXPECT_TRUE(threw);
        EXPECT_EQ(running.load(), 0) << "a chunk still ran after the caller left";
        EXPECT_LE(started.load(), 16);
    }
}

TEST(HistogramPoolTest, EveryChunkRunsOnceWhenNoneThrows) {
    TaskManager pool(3);
    std::vector<std::atomic<int>> runs(50);
    runSharedChunks(pool, 50, 7, [&](uint32_t chunk) { runs[chunk].fetch_add(1); });
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].load(), 1) << i;
    }
}

} // namespace
