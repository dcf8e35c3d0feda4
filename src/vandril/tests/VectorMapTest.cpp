#include "vandril/render/VectorMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint64_t> hashesOf(const VectorMap<std::string>& map) {
    std::vector<uint64_t> hashes;
    for (const auto& entry : map) {
        hashes.push_back(entry.hash);
    }
    return hashes;
}

TEST(VectorMapTest, KeepsEntriesInAscendingUnsignedHashOrder) {
    VectorMap<std::string> map;
    for (uint64_t hash : {30ull, 10ull, 0xf000000000000000ull, 20ull, 0ull}) {
        auto result = map.findOrInsert(hash);
        EXPECT_TRUE(result.inserted);
        result.value = std::to_string(hash);
    }
    EXPECT_EQ(hashesOf(map), (std::vector<uint64_t>{0, 10, 20, 30, 0xf000000000000000ull}));
    ASSERT_NE(map.find(20), nullptr);
    EXPECT_EQ(*map.find(20), "20");
    EXPECT_EQ(map.find(25), nullptr);
    EXPECT_EQ(map.find(0xffffffffffffffffull), nullptr);
}

TEST(VectorMapTest, InsertingAPresentHashReportsTheExistingEntryUnchanged) {
    VectorMap<std::string> map;
    map.findOrInsert(7).value = "seven";
    auto again = map.findOrInsert(7);
    EXPECT_FALSE(again.inserted);
    EXPECT_EQ(again.value, "seven");
    EXPECT_EQ(map.size(), 1u);
}

TEST(VectorMapTest, GrowsToTwiceTheEntryCountWhenFull) {
    VectorMap<int> map;
    std::vector<size_t> capacities;
    for (uint64_t hash = 9; hash > 0; --hash) {
        map.findOrInsert(hash).value = int(hash);
        capacities.push_back(map.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    // The entries moved across every growth keep their values.
    for (uint64_t hash = 1; hash <= 9; ++hash) {
        ASSERT_NE(map.find(hash), nullptr);
        EXPECT_EQ(*map.find(hash), int(hash));
    }
}

TEST(VectorMapTest, ErasingShiftsLaterEntriesDown) {
    VectorMap<std::unique_ptr<int>> map;
    for (uint64_t hash : {1ull, 2ull, 3ull, 4ull}) {
        map.findOrInsert(hash).value = std::make_unique<int>(int(hash));
    }
    EXPECT_TRUE(map.erase(2));
    EXPECT_FALSE(map.erase(2));
    auto next = map.erase(map.begin());
    EXPECT_EQ(next->hash, 3u);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(*map.find(3)->get(), 3);
    EXPECT_EQ(*map.find(4)->get(), 4);
    EXPECT_EQ(map.find(1), nullptr);
}

} // namespace
