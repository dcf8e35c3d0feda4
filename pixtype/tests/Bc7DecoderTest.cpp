#include "pixtype/Bc7Decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using Block = std::array<uint8_t, 16>;

// Packs fields into a block from bit 0 upwards, least significant bit first.
class BitWriter {
public:
    BitWriter& put(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++position_) {
            if (i < 32 && ((value >> i) & 1)) {
                block_[position_ / 8] = static_cast<uint8_t>(block_[position_ / 8] | (1 << (position_ % 8)));
            }
        }
        return *this;
    }
    const Block& block() const { return block_; }

private:
    Block block_{};
    int position_ = 0;
};

void expectEveryTexel(const Block& block, std::array<float, 4> rgba)
{
    float out[64];
    pixtype::decompressBc7Block(block.data(), out);
    for (int texel = 0; texel < 16; ++texel) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(out[4 * texel + c], rgba[c]) << "texel " << texel << " channel " << c;
        }
    }
}

TEST(Bc7DecoderTest, BlockWithoutModeIsTransparentBlack)
{
    Block block;
    block.fill(0xFF);
    block[0] = 0;
    expectEveryTexel(block, {0, 0, 0, 0});
    expectEveryTexel(Block{}, {0, 0, 0, 0});
}

TEST(Bc7DecoderTest, Mode6WithEveryBitSetIsOpaqueWhite)
{
    Block block;
    block.fill(0xFF);
    block[0] = 0xC0;
    expectEveryTexel(block, {1, 1, 1, 1});
}

struct RotationCase {
    const char* name;
    int mode; // 4 or 5
    int rotation;
    std::array<float, 4> rgba;
};

constexpr float a = 65.0f / 255.0f; // what the alpha endpoints decode to

const RotationCase rotationCases[] = {
    {"Mode4None", 4, 0, {1, 0, 0, a}},  {"Mode4Red", 4, 1, {a, 0, 0, 1}}, {"Mode4Green", 4, 2, {1, a, 0, 0}},
    {"Mode4Blue", 4, 3, {1, 0, a, 0}},  {"Mode5None", 5, 0, {1, 0, 0, a}}, {"Mode5Red", 5, 1, {a, 0, 0, 1}},
    {"Mode5Green", 5, 2, {1, a, 0, 0}}, {"Mode5Blue", 5, 3, {1, 0, a, 0}},
};

class Bc7RotationTest : public testing::TestWithParam<RotationCase> {};

TEST_P(Bc7RotationTest, SwapsAlphaWithTheNamedChannel)
{
    const RotationCase& c = GetParam();
    const int colourBits = c.mode == 4 ? 5 : 7;
    const int alphaBits = c.mode == 4 ? 6 : 8;
    BitWriter w;
    w.put(1u << c.mode, c.mode + 1).put(static_cast<uint32_t>(c.rotation), 2);
    if (c.mode == 4) {
        w.put(0, 1); // index selection
    }
    const uint32_t full = (1u << colourBits) - 1;
    w.put(full, colourBits).put(full, colourBits); // red endpoints: 255
    w.put(0, 4 * colourBits);                      // green and blue: 0
    const uint32_t alpha = 65u >> (8 - alphaBits); // 6 bits 010000 widen to 65 too
    w.put(alpha, alphaBits).put(alpha, alphaBits);
    expectEveryTexel(w.block(), c.rgba); // all indices 0
}

INSTANTIATE_TEST_SUITE_P(Bc7, Bc7RotationTest, testing::ValuesIn(rotationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bc7DecoderTest, Mode4IndexSelectionSwapsTheIndexSets)
{
    // Red endpoints 255 and 0, alpha endpoints 255 and 0. At texel 1 the 2-bit
    // index is 3 (the far endpoint) and the 3-bit index 0. Without selection
    // colour follows the 2-bit set; with it, the 3-bit set.
    for (int selection : {0, 1}) {
        BitWriter w;
        w.put(1u << 4, 5).put(0, 2).put(static_cast<uint32_t>(selection), 1);
        w.put(31, 5).put(0, 5).put(0, 20);
        w.put(63, 6).put(0, 6);
        w.put(1, 1).put(0xFFFFFFFF, 30); // 2-bit indices: texel 0 has 1 bit
        w.put(0, 2).put(0, 45);          // 3-bit indices: texel 0 has 2 bits
        float out[64];
        pixtype::decompressBc7Block(w.block().data(), out);
        const float* texel1 = out + 4;
        EXPECT_EQ(texel1[0], selection == 0 ? 0.0f : 1.0f);
        EXPECT_EQ(texel1[3], selection == 0 ? 1.0f : 0.0f);
    }
}

} // namespace

namespace {

// The 8-bit output holds the bytes the float output is made of (each float is
// its byte times the float nearest 1/255), in rows `pitch` bytes apart, and
// writes nothing between the rows. Random blocks cover every mode, rotation
// and index selection, and the blocks without a mode.
TEST(Bc7DecoderTest, EightBitOutputHoldsTheBytesOfTheFloats)
{
    constexpr size_t pitch = 23;
    uint32_t state = 69;
    for (int n = 0; n < 20000; ++n) {
        Block block{};
        for (uint8_t& b : block) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(state >> 24);
        }
        if (n % 97 == 0) {
            block[0] = 0;
        }
        float decoded[64];
        pixtype::decompressBc7Block(block.data(), decoded);
        std::array<uint8_t, 3 * pitch + 16> bytes;
        bytes.fill(0xCD);
        pixtype::decompressBc7BlockRgba8(block.data(), bytes.data(), pitch);
        for (size_t row = 0; row < 4; ++row) {
            for (size_t i = 0; i < 16; ++i) {
                ASSERT_EQ(static_cast<float>(bytes[row * pitch + i]) * (1.0f / 255.0f), decoded[16 * row + i])
                    << "block " << n << " row " << row << " byte " << i;
            }
            for (size_t gap = 16; row < 3 && gap < pitch; ++gap) {
                ASSERT_EQ(bytes[row * pitch + gap], 0xCD) << "block " << n << " row " << row;
            }
        }
    }
}

} // namespace
