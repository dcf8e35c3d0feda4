// Run under ThreadSanitizer: one name copied and released from several threads
// at once. A reference count that is not atomic, or a release that frees the
// block without seeing the other threads' last reads, shows up as a data race.
#include "vandril/render/HashedString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 2000;

TEST(HashedStringConcurrencyTest, CopiesAndReleasesOneNameFromManyThreads) {
    const std::string text = "gObjectToClip";
    const HashedString shared(std::string_view{text});
    const uint64_t expectedHash = shared.hash();
    std::atomic<int> mismatches{0};
    std::barrier start(kThreads);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            std::vector<HashedString> held;
            held.reserve(8);
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                held.push_back(shared);
                HashedString moved = std::move(held.back());
                held.back() = moved;
                if (moved.hash() != expectedHash || moved.characters() != text) {
                    mismatches.fetch_add(1, std::memory_order_relaxed);
                }
                if (held.size() == 8) {
                    held.clear();
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(shared.characters(), text);
}

TEST(HashedStringConcurrencyTest, LastReleaseOnAnyThreadFreesTheBlockOnce) {
    // Every thread gets its own handle to one block; the main thread lets go
    // of its handle first, so whichever worker finishes last frees the block
    // after the others' reads of its characters.
    for (int repeat = 0; repeat < 50; ++repeat) {
        HashedString original(std::string_view("gRandomSnorm"));
        std::barrier start(kThreads);
        std::atomic<size_t> characterSum{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&start, &characterSum, handle = HashedString(original)]() mutable {
                start.arrive_and_wait();
                size_t sum = 0;
                for (char c : handle.characters()) {
                    sum += size_t(c);
                }
                characterSum.fetch_add(sum, std::memory_order_relaxed);
                handle.release();
            });
        }
        original.release();
        for (std::thread& thread : threads) {
            thread.join();
        }
        size_t expected = 0;
        for (char c : std::string_view("gRandomSnorm")) {
            expected += size_t(c);
        }
        EXPECT_EQ(characterSum.load(), expected * kThreads);
    }
}

} // namespace
