/*
 * Checks murmurHash3_x64_128, which writes two 64-bit halves, and hashString, which folds those
 * halves with XOR. Fixed vectors cover empty and short inputs, exactly one 16-byte block, and a
 * block followed by a 15-byte tail. Separate tests cover a null pointer with length 0 and input
 * that starts one byte into a buffer.
 */
#include "vandril/core/Hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct HashCase {
    const char* name;
    std::string input;
    uint64_t first;
    uint64_t second;
};

// Values checked against two independent implementations with seed 0x8000076b.
const HashCase kCases[] = {
    {"Empty", "", 0x07d17dbd1698dccaull, 0x801eec3896398d66ull},
    {"OneByte", "a", 0x8abf91d42f2bf541ull, 0x8639088a51dc355full},
    {"ThreeBytes", "abc", 0x5bd2122a8c44e88dull, 0x975db0eac855a8adull},
    {"Frame", "Frame", 0xc0ddb511054953e3ull, 0x6e5dcafb20904f3bull},
    {"FontTexture", "gFontTexture", 0xab03a737205e1c55ull, 0x58f716864227d969ull},
    {"FontSampler", "gFontSampler", 0x85580f5e18273f13ull, 0xcdf7f6b182931324ull},
    {"OneFullBlock", "0123456789abcdef", 0xe19b300f3c8bbb05ull, 0xd2d5f4fe882063c7ull},
    {"FifteenByteTail", "0123456789abcdef0123456789abcde", 0x9dc555e0cd67ec01ull, 0x33b5314c950dbcb8ull},
    {"Fox", "The quick brown fox jumps over the lazy dog", 0x4488162b3e416fa5ull, 0x84ba77df05518bc9ull},
};

void PrintTo(const HashCase& c, std::ostream* os) { *os << c.name; }

class MurmurHashTest : public testing::TestWithParam<HashCase> {};

TEST_P(MurmurHashTest, GivesPublishedHalves) {
    const HashCase& c = GetParam();
    // A copy of exactly the input's length, so the sanitizer sees any over-read.
    std::vector<char> bytes(c.input.begin(), c.input.end());
    uint64_t out[2] = {};
    murmurHash3_x64_128(bytes.data(), int(bytes.size()), out);
    EXPECT_EQ(out[0], c.first);
    EXPECT_EQ(out[1], c.second);
    // hashString of the same text must equal the XOR of the two halves.
    EXPECT_EQ(hashString(c.input), c.first ^ c.second);
}

INSTANTIATE_TEST_SUITE_P(Vectors, MurmurHashTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HashTest, FoldsNamesAndAcceptsNullForEmptyInput) {
    // 0x85580f5e18273f13 XOR 0xcdf7f6b182931324 gives 0x48aff9ef9ab42c37, so this is the
    // FontSampler row folded.
    EXPECT_EQ(hashString("gFontSampler"), 0x48aff9ef9ab42c37ull);
    uint64_t out[2] = {};
    murmurHash3_x64_128(nullptr, 0, out);
    // Null with length 0 must fold to the same value as the Empty row: 0x07d17dbd1698dcca XOR
    // 0x801eec3896398d66 is 0x87cf918580a151ac.
    EXPECT_EQ(out[0] ^ out[1], 0x87cf918580a151acull);
}

TEST(HashTest, DoesNotDependOnAlignment) {
    const std::string text = "0123456789abcdef0123456789abcde";
    // The extra byte lets the copy start at offset 1, so the 31 bytes of one full block plus a
    // 15-byte tail are hashed from an address one byte past the buffer's start.
    std::vector<char> buffer(text.size() + 1);
    std::memcpy(buffer.data() + 1, text.data(), text.size());
    uint64_t aligned[2];
    uint64_t shifted[2];
    murmurHash3_x64_128(text.data(), int(text.size()), aligned);
    murmurHash3_x64_128(buffer.data() + 1, int(text.size()), shifted);
    EXPECT_EQ(aligned[0], shifted[0]);
    EXPECT_EQ(aligned[1], shifted[1]);
}

} // namespace
