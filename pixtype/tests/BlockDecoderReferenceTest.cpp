// Outside check of the block decoders: blocks made by encoders (every format
// but BC6H and signed BC4/BC5) and at random (every format), decoded by Mesa's
// software decoders; the data and the script that makes it live in
// tests/data/blocks and tests/tools.

#include "pixtype/Bc6hDecoder.h"
#include "pixtype/Bc7Decoder.h"
#include "pixtype/BcDecoder.h"
#include "pixtype/EtcDecoder.h"

#include "FileBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using pixtype::test::readFile;

// How the reference stores a channel, as in tests/tools/make_block_references.py.
enum class Encoding { U8, S8, F16, U11, S11 };

struct ReferenceCase {
    const char* name; // file stem under tests/data/blocks
    int blockBytes;
    int channels;
    Encoding encoding;
    // Largest difference allowed, in units of the encoding. Mesa 22 decodes
    // S3TC and RGTC to 8 bits: endpoints widened by bit replication, and the
    // divisions by 3, 5 and 7 done as truncating multiply-and-shift (x * 85 >> 8,
    // x * 51 >> 8), which lands up to 1.6 units below the exact value; ours
    // interpolates the exact endpoints in floats. BPTC, ETC2 and EAC must match.
    int tolerance;
    void (*decode)(const uint8_t* block, float* out);
};

// The two BC6H wrappers give the shared two-argument decode signature; the test recognises the
// signed variant by comparing the function pointer with bc6hSigned, so each variant needs its own
// distinct function.
void bc6hUnsigned(const uint8_t* block, float* out) { pixtype::decompressBc6hBlock(block, false, out); }
void bc6hSigned(const uint8_t* block, float* out) { pixtype::decompressBc6hBlock(block, true, out); }

// Our float in the reference's units.
long quantize(float value, Encoding encoding)
{
    // Rounds to the nearest unit, halves away from zero: 0.5 as U8 is lround(127.5) = 128, and
    // -1.0 as S11 is -1023. F16 yields 0 because BC6H results are compared as raw half bit
    // patterns, never through this function.
    switch (encoding) {
    case Encoding::U8:
        return std::lround(value * 255.0f);
    case Encoding::S8:
        return std::lround(value * 127.0f);
    case Encoding::U11:
        return std::lround(value * 2047.0f);
    case Encoding::S11:
        return std::lround(value * 1023.0f);
    case Encoding::F16:
        break;
    }
    return 0;
}

// U8 returns the byte and S8 reinterprets it as signed (0xFF gives -1). The 16-bit encodings read
// two bytes at 2 * index in host byte order via memcpy. F16 comes back as its unsigned bit
// pattern, so a tolerance of 0 means identical bits.
long referenceValue(const std::vector<uint8_t>& data, size_t index, Encoding encoding)
{
    switch (encoding) {
    case Encoding::U8:
        return data[index];
    case Encoding::S8:
        return static_cast<int8_t>(data[index]);
    case Encoding::U11:
    case Encoding::F16: {
        uint16_t v;
        std::memcpy(&v, &data[2 * index], 2);
        return v;
    }
    case Encoding::S11: {
        int16_t v;
        std::memcpy(&v, &data[2 * index], 2);
        return v;
    }
    }
    return 0;
}

// Picks the width used both to size the reference file and to step through it.
size_t bytesPerValue(Encoding encoding) { return encoding == Encoding::U8 || encoding == Encoding::S8 ? 1 : 2; }

class BlockDecoderReferenceTest : public testing::TestWithParam<ReferenceCase> {};

TEST_P(BlockDecoderReferenceTest, MatchesIndependentDecoder)
{
    const ReferenceCase& c = GetParam();
    const std::string stem = std::string("tests/data/blocks/") + c.name;
    const std::vector<uint8_t> blocks = readFile(stem + ".bin");
    const std::vector<uint8_t> reference = readFile(stem + ".ref");
    ASSERT_FALSE(blocks.empty()) << "missing " << stem << ".bin";
    // Integer division, so trailing bytes short of a whole block are ignored.
    const size_t blockCount = blocks.size() / c.blockBytes;
    // The reference must hold exactly 16 texels times channels values of the encoding's width for
    // every block, so a stale or truncated .ref fails here before any comparison.
    ASSERT_EQ(reference.size(), blockCount * 16 * c.channels * bytesPerValue(c.encoding));

    int mismatches = 0;
    // The mismatch cap is checked only between blocks, so the block that reaches eight still
    // reports all of its failures.
    for (size_t b = 0; b < blockCount && mismatches < 8; ++b) {
        // Each block in its own allocation so that AddressSanitizer sees any over-read.
        std::vector<uint8_t> block(blocks.begin() + b * c.blockBytes, blocks.begin() + (b + 1) * c.blockBytes);
        std::vector<float> out(16 * c.channels);
        // Sized for the RGBA half output, whose fourth slot per texel is alpha and is skipped
        // below.
        std::vector<uint16_t> halves(64);
        c.decode(block.data(), out.data());
        if (c.encoding == Encoding::F16) {
            // The half decoder runs only for BC6H, where the comparison uses its bits rather than
            // the float output.
            pixtype::decompressBc6hBlockHalf(block.data(), c.decode == bc6hSigned, halves.data());
        }
        for (int i = 0; i < 16 * c.channels; ++i) {
            const long expected = referenceValue(reference, b * 16 * c.channels + i, c.encoding);
            // For F16 the three-channel index maps into the four-slot half array: i = 5 is texel 1
            // channel 2, which is halves[6].
            const long actual = c.encoding == Encoding::F16 ? halves[(i / 3) * 4 + i % 3] : quantize(out[i], c.encoding);
            // A difference equal to the tolerance passes; with tolerance 2 a reference 100 accepts
            // 98 through 102.
            if (std::labs(actual - expected) > c.tolerance) {
                ADD_FAILURE() << c.name << " block " << b << " texel " << i / c.channels << " channel "
                              << i % c.channels << ": ours " << actual << " (" << out[i] << "), reference "
                              << expected;
                ++mismatches;
            }
        }
    }
}

// Only the S3TC and RGTC rows allow 2 units; BC6H, BC7, ETC2 and EAC rows demand exact agreement.
const ReferenceCase referenceCases[] = {
    {"bc1_rgb_encoder", 8, 3, Encoding::U8, 2, pixtype::decompressBc1RgbBlock},
    {"bc1_rgb_random", 8, 3, Encoding::U8, 2, pixtype::decompressBc1RgbBlock},
    {"bc1_rgba_encoder", 8, 4, Encoding::U8, 2, pixtype::decompressBc1RgbaBlock},
    {"bc1_rgba_random", 8, 4, Encoding::U8, 2, pixtype::decompressBc1RgbaBlock},
    {"bc2_encoder", 16, 4, Encoding::U8, 2, pixtype::decompressBc2Block},
    {"bc2_random", 16, 4, Encoding::U8, 2, pixtype::decompressBc2Block},
    {"bc3_encoder", 16, 4, Encoding::U8, 2, pixtype::decompressBc3Block},
    {"bc3_random", 16, 4, Encoding::U8, 2, pixtype::decompressBc3Block},
    {"bc4_unorm_encoder", 8, 1, Encoding::U8, 2, pixtype::decompressBc4UnormBlock},
    {"bc4_unorm_random", 8, 1, Encoding::U8, 2, pixtype::decompressBc4UnormBlock},
    {"bc4_snorm_random", 8, 1, Encoding::S8, 2, pixtype::decompressBc4SnormBlock},
    {"bc5_unorm_encoder", 16, 2, Encoding::U8, 2, pixtype::decompressBc5UnormBlock},
    {"bc5_unorm_random", 16, 2, Encoding::U8, 2, pixtype::decompressBc5UnormBlock},
    {"bc5_snorm_random", 16, 2, Encoding::S8, 2, pixtype::decompressBc5SnormBlock},
    {"bc6h_ufloat_random", 16, 3, Encoding::F16, 0, bc6hUnsigned},
    {"bc6h_sfloat_random", 16, 3, Encoding::F16, 0, bc6hSigned},
    {"bc7_encoder", 16, 4, Encoding::U8, 0, pixtype::decompressBc7Block},
    {"bc7_random", 16, 4, Encoding::U8, 0, pixtype::decompressBc7Block},
    {"etc2_rgb8_encoder", 8, 3, Encoding::U8, 0, pixtype::decompressEtc2Rgb8Block},
    {"etc2_rgb8_random", 8, 3, Encoding::U8, 0, pixtype::decompressEtc2Rgb8Block},
    {"etc2_rgb8a1_encoder", 8, 4, Encoding::U8, 0, pixtype::decompressEtc2Rgb8A1Block},
    {"etc2_rgb8a1_random", 8, 4, Encoding::U8, 0, pixtype::decompressEtc2Rgb8A1Block},
    {"etc2_rgba8_encoder", 16, 4, Encoding::U8, 0, pixtype::decompressEtc2Rgba8Block},
    {"etc2_rgba8_random", 16, 4, Encoding::U8, 0, pixtype::decompressEtc2Rgba8Block},
    {"eac_r11_unorm_encoder", 8, 1, Encoding::U11, 0, pixtype::decompressEacR11UnormBlock},
    {"eac_r11_unorm_random", 8, 1, Encoding::U11, 0, pixtype::decompressEacR11UnormBlock},
    {"eac_r11_snorm_encoder", 8, 1, Encoding::S11, 0, pixtype::decompressEacR11SnormBlock},
    {"eac_r11_snorm_random", 8, 1, Encoding::S11, 0, pixtype::decompressEacR11SnormBlock},
    {"eac_rg11_unorm_encoder", 16, 2, Encoding::U11, 0, pixtype::decompressEacRg11UnormBlock},
    {"eac_rg11_unorm_random", 16, 2, Encoding::U11, 0, pixtype::decompressEacRg11UnormBlock},
    {"eac_rg11_snorm_encoder", 16, 2, Encoding::S11, 0, pixtype::decompressEacRg11SnormBlock},
    {"eac_rg11_snorm_random", 16, 2, Encoding::S11, 0, pixtype::decompressEacRg11SnormBlock},
};

// Each instance is named after its file stem, so a failure names the data set directly.
INSTANTIATE_TEST_SUITE_P(Formats, BlockDecoderReferenceTest, testing::ValuesIn(referenceCases),
                         [](const testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

} // namespace
