/*
 * Tests for Converter, both its per-surface call and its whole-texture call. The status table
 * fixes which failure code wins when several checks would fail, and that a failed surface call
 * leaves the destination untouched. The whole-texture tests check that texels land at the same
 * position in volumes, cubes, layers and mips, and that conversion runs mip by mip and stops at
 * the first failing one. Block-compressed sources are compared with the decompressor and the block
 * decoder. A round trip through four-channel float covers every uncompressed colour format that
 * has both a writer and a sampler.
 */
#include "hostimg/Converter.h"

#include "DecompressTestUtil.h"
#include "hostimg/Decompression.h"
#include "hostimg/TextureView.h"
#include "hostimg/UniqueTexture.h"
#include "pixtype/BcDecoder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using hostimg::Converter;
using hostimg::TextureDimension;
using hostimg::TextureSpan;
using hostimg::TextureView;
using hostimg::UniqueTexture;
using hostimg::test::kRgba8;
using hostimg::test::kUntouched;
using hostimg::test::makeTexture;
using pixtype::Format;

namespace {

// Fills every surface's bytes with a pattern seeded by `seed`.
void fillBytes(UniqueTexture& texture, uint32_t seed) {
    // One generator runs across all surfaces, so two textures of the same shape filled with the
    // same seed get identical bytes, while different surfaces of one texture differ.
    std::mt19937 random(seed);
    const TextureView view(texture);
    for (uint32_t layer = 0; layer < view.arraySize(); ++layer) {
        for (uint32_t face = 0; face < view.faces(); ++face) {
            for (uint32_t mip = 0; mip < view.mips(); ++mip) {
                // Only the bytes each surface entry spans are filled; any padding between surfaces
                // keeps whatever the texture was created with.
                for (uint8_t& b : texture.surfaceData<uint8_t>(layer, face, mip)) {
                    b = uint8_t(random());
                }
            }
        }
    }
}

void fillConstant(UniqueTexture& texture, uint8_t value) {
    const TextureView view(texture);
    // The loop order is irrelevant here because every byte gets the same value; it only has to
    // reach every (layer, face, mip).
    for (uint32_t mip = 0; mip < view.mips(); ++mip) {
        for (uint32_t layer = 0; layer < view.arraySize(); ++layer) {
            for (uint32_t face = 0; face < view.faces(); ++face) {
                auto bytes = texture.surfaceData<uint8_t>(layer, face, mip);
                std::memset(bytes.data(), value, bytes.size());
            }
        }
    }
}

std::vector<uint8_t> mipBytesOf(const UniqueTexture& texture, uint32_t mip = 0, uint32_t layer = 0) {
    // Face 0 only, so for cubes this sees one face; for a volume it is the whole mip, all depth
    // slices included.
    const auto bytes = texture.surfaceData<uint8_t>(layer, 0, mip);
    return {bytes.begin(), bytes.end()};
}

// --- Status codes and their order ------------------------------------------

struct StatusCase {
    const char* name;
    // The converter's formats and the textures' formats are separate fields so that a mismatch
    // between them can be tested.
    Format from;        // the converter's source format
    Format to;          // the converter's destination format
    Format sourceView;  // the source texture's format
    Format destination; // the destination texture's format
    uint32_t sourceWidth;
    uint32_t destinationWidth;
    // The textures are always 8 texels high; only the widths vary, which is enough to make the
    // extents differ.
    uint32_t sourceLayer; // surface used from the source
    uint32_t destinationLayer;
    // One of the hostimg status constants, compared as a plain int with the converter's result.
    int expected;
};

std::ostream& operator<<(std::ostream& os, const StatusCase& c) {
    return os << c.name;
}

class ConverterStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(ConverterStatusTest, ReportsStatusAndWritesNothingOnFailure) {
    const StatusCase& c = GetParam();
    UniqueTexture source = makeTexture(c.sourceView, c.sourceWidth, 8);
    UniqueTexture destination = makeTexture(c.destination, c.destinationWidth, 8);
    fillBytes(source, 1);
    // The destination is pre-filled with the kUntouched marker, so a failing call that wrote
    // anything shows up as a changed byte.
    fillConstant(destination, kUntouched);
    const Converter converter(c.from, c.to);
    const int status = converter.convertSurface(TextureView(source).surface(c.sourceLayer, 0, 0),
                                                TextureSpan(destination).surface(c.destinationLayer, 0, 0));
    EXPECT_EQ(status, c.expected) << hostimg::convertStatusMessage(status);
    if (c.expected != hostimg::kConverted) {
        // Only layer 0, face 0, mip 0 of the destination is checked, which is the only surface the
        // status cases create with the default shape.
        for (uint8_t b : mipBytesOf(destination)) {
            ASSERT_EQ(b, kUntouched);
        }
    }
}

constexpr Format kRgba32f = Format::R32G32B32A32_SFLOAT;

INSTANTIATE_TEST_SUITE_P(
    Statuses, ConverterStatusTest,
    testing::Values(
        StatusCase{"Converts", kRgba8, kRgba32f, kRgba8, kRgba32f, 8, 8, 0, 0, hostimg::kConverted},
        // 6 comes before every other test, even a wrong destination and extent.
        StatusCase{"WrongSourceFirst", kRgba8, kRgba32f, Format::B8G8R8A8_UNORM, Format::R8_UNORM, 8, 4, 0, 0,
                   hostimg::kWrongSourceFormat},
        StatusCase{"WrongDestination", kRgba8, kRgba32f, kRgba8, Format::R8_UNORM, 8, 4, 0, 0,
                   hostimg::kWrongDestinationFormat},
        StatusCase{"DepthDestinationHasNoWriter", kRgba8, Format::D32_SFLOAT, kRgba8, Format::D32_SFLOAT, 8,
                   4, 0, 0, hostimg::kNoWriter},
        StatusCase{"BlockDestinationHasNoWriter", kRgba8, Format::BC1_RGBA_UNORM_BLOCK, kRgba8,
                   Format::BC1_RGBA_UNORM_BLOCK, 8, 8, 0, 0, hostimg::kNoWriter},
        StatusCase{"ExtentsDiffer", kRgba8, kRgba32f, kRgba8, kRgba32f, 8, 4, 0, 0, hostimg::kLayoutMismatch},
        StatusCase{"DepthSource", Format::D32_SFLOAT, Format::R32_SFLOAT, Format::D32_SFLOAT,
                   Format::R32_SFLOAT, 8, 8, 0, 0, hostimg::kSourceDepthStencil},
        StatusCase{"PvrtcToFloat", Format::PVRTC1_4BPP_UNORM_BLOCK_IMG, kRgba32f,
                   Format::PVRTC1_4BPP_UNORM_BLOCK_IMG, kRgba32f, 8, 8, 0, 0, hostimg::kSourceUnsupported},
        // The decompressors refuse PVRTC2; the samplers do not read it either.
        StatusCase{"Pvrtc2ToItsDecompressedFormat", Format::PVRTC2_4BPP_UNORM_BLOCK_IMG, kRgba8,
                   Format::PVRTC2_4BPP_UNORM_BLOCK_IMG, kRgba8, 8, 8, 0, 0, hostimg::kSourceUnsupported},
        StatusCase{"Pvrtc1ToItsDecompressedFormat", Format::PVRTC1_4BPP_UNORM_BLOCK_IMG, kRgba8,
                   Format::PVRTC1_4BPP_UNORM_BLOCK_IMG, kRgba8, 8, 8, 0, 0, hostimg::kConverted},
        // A layer out of range has the mip's extent and no bytes.
        StatusCase{"SourceLayerOutOfRange", kRgba8, kRgba32f, kRgba8, kRgba32f, 8, 8, 3, 0,
                   hostimg::kSourceTooSmall},
        StatusCase{"DestinationLayerOutOfRange", kRgba8, kRgba32f, kRgba8, kRgba32f, 8, 8, 0, 3,
                   hostimg::kOutputTooSmall},
        StatusCase{"BlockSourceDestinationLayerOutOfRange", Format::BC1_RGBA_UNORM_BLOCK, kRgba8,
                   Format::BC1_RGBA_UNORM_BLOCK, kRgba8, 8, 8, 0, 3, hostimg::kOutputTooSmall}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// --- Whole textures ---------------------------------------------------------

TEST(ConverterTest, ConvertChecksWriterBeforeLayout) {
    // Both the extents (8 against 4) and the mip counts (2 against 1) differ, yet the writer
    // status is returned, so convert checks the writer before the layout.
    UniqueTexture source = makeTexture(kRgba8, 8, 8, {.mips = 2});
    UniqueTexture destination = makeTexture(Format::D32_SFLOAT, 4, 4);
    const Converter converter(kRgba8, Format::D32_SFLOAT);
    EXPECT_EQ(converter.convert(source, destination), hostimg::kNoWriter);
}

TEST(ConverterTest, ConvertRefusesTexturesThatDifferOnlyInMipCount) {
    UniqueTexture source = makeTexture(kRgba8, 8, 8, {.mips = 2});
    UniqueTexture destination = makeTexture(kRgba32f, 8, 8, {.mips = 3});
    const Converter converter(kRgba8, kRgba32f);
    EXPECT_EQ(converter.convert(source, destination), hostimg::kLayoutMismatch);
    // Converting a texture onto itself fails on the destination format, because the source is
    // RGBA8 and the converter expects float.
    EXPECT_EQ(converter.convert(source, source), hostimg::kWrongDestinationFormat);
}

// Every texel of a 3D texture goes to the same position, once.
TEST(ConverterTest, WritesEachTexelFromTheSourceTexelAtTheSamePosition) {
    UniqueTexture source = makeTexture(kRgba8, 5, 3, {.depth = 4});
    UniqueTexture destination = makeTexture(Format::B8G8R8A8_UNORM, 5, 3, {.depth = 4});
    fillBytes(source, 7);
    fillConstant(destination, kUntouched);
    // RGBA8 to BGRA8 only swaps bytes 0 and 2, so each output texel can be matched against the
    // input texel at the same index.
    ASSERT_EQ(Converter(kRgba8, Format::B8G8R8A8_UNORM).convert(source, destination), hostimg::kConverted);
    const std::vector<uint8_t> in = mipBytesOf(source);
    const std::vector<uint8_t> out = mipBytesOf(destination);
    ASSERT_EQ(in.size(), out.size());
    // The 5x3x4 mip 0 holds all four depth slices: 60 texels, 240 bytes in each vector.
    for (size_t i = 0; i < in.size(); i += 4) {
        EXPECT_EQ(out[i + 0], in[i + 2]) << i / 4;
        EXPECT_EQ(out[i + 1], in[i + 1]) << i / 4;
        EXPECT_EQ(out[i + 2], in[i + 0]) << i / 4;
        EXPECT_EQ(out[i + 3], in[i + 3]) << i / 4;
    }
}

TEST(ConverterTest, ConvertsEveryLayerFaceAndMip) {
    // A cube texture has several faces per layer, so this covers layers, faces and mips at once: 2
    // layers and 4 mips of 8, 4, 2 and 1 texels wide.
    const hostimg::test::TextureShape cubes{
        .dimension = TextureDimension::TextureCube, .arraySize = 2, .mips = 4};
    UniqueTexture source = makeTexture(kRgba8, 8, 8, cubes);
    UniqueTexture destination = makeTexture(Format::B8G8R8A8_UNORM, 8, 8, cubes);
    fillBytes(source, 3);
    UniqueTexture back = makeTexture(kRgba8, 8, 8, cubes);
    ASSERT_EQ(Converter(kRgba8, Format::B8G8R8A8_UNORM).convert(source, destination), hostimg::kConverted);
    // Going to BGRA and back is the identity on RGBA8, so the round trip must reproduce the source
    // bytes exactly.
    ASSERT_EQ(Converter(Format::B8G8R8A8_UNORM, kRgba8).convert(destination, back), hostimg::kConverted);
    const auto& storage = *source.storage();
    // The source's dataOffset and dataSize are used for both blocks, which relies on two textures
    // of the same format and shape getting the same layout.
    ASSERT_EQ(0, std::memcmp(reinterpret_cast<const uint8_t*>(&storage) + storage.dataOffset,
                             reinterpret_cast<const uint8_t*>(back.storage()) + storage.dataOffset,
                             storage.dataSize));
}

// A source block whose surface entry of mip 2 lost its bytes (as a damaged
// block shared with the graphics back end might): mips 0 and 1 are converted,
// mip 2 fails with the sampler's status and mip 3 is left as it was.
TEST(ConverterTest, FailureAtOneMipLeavesEarlierMipsConverted) {
    UniqueTexture source = makeTexture(kRgba8, 16, 16, {.mips = 4});
    UniqueTexture destination = makeTexture(Format::B8G8R8A8_UNORM, 16, 16, {.mips = 4});
    fillBytes(source, 5);
    fillConstant(destination, kUntouched);
    hostimg::TextureStorage* block = source.storage();
    // With one layer and one face, surface index = (0 * 1 + 0) * 4 + 2 = 2, so this is mip 2's
    // entry.
    const uint64_t entryOffset = block->surfaceTableOffset + 2 * sizeof(hostimg::SurfaceEntry);
    hostimg::SurfaceEntry entry;
    // The entry is copied in and out with memcpy because the surface table may sit on a 4-byte
    // boundary only, too narrow for its 8-byte fields.
    std::memcpy(&entry, reinterpret_cast<uint8_t*>(block) + entryOffset, sizeof(entry));
    // Four bytes is one RGBA8 texel, far short of the 4x4 mip's 64 bytes, so the sampler reports
    // the source as too small.
    entry.size = 4;
    std::memcpy(reinterpret_cast<uint8_t*>(block) + entryOffset, &entry, sizeof(entry));

    EXPECT_EQ(Converter(kRgba8, Format::B8G8R8A8_UNORM).convert(source, destination),
              hostimg::kSourceTooSmall);
    for (uint32_t mip = 0; mip < 4; ++mip) {
        const std::vector<uint8_t> out = mipBytesOf(destination, mip);
        // Mips run in ascending order and conversion stops at the first failure, so mips 0 and 1
        // are written and mips 2 and 3 keep the marker.
        const bool converted = mip < 2;
        // For mip 2 this returns only the 4 shortened bytes; it is never indexed there, because
        // that mip is only checked against the marker.
        const std::vector<uint8_t> in = mipBytesOf(source, mip);
        for (size_t i = 0; i < out.size(); ++i) {
            if (converted) {
                // The index maps byte positions 0, 1, 2 and 3 of a texel to source bytes 2, 1, 0
                // and 3: the red and blue swap of BGRA.
                ASSERT_EQ(out[i], in[(i & ~size_t(3)) + (i % 4 == 3 ? 3 : 2 - i % 4)]) << mip << " " << i;
            } else {
                ASSERT_EQ(out[i], kUntouched) << mip << " " << i;
            }
        }
    }
}

// --- Block-compressed sources -----------------------------------------------

// BC1 into its decompressed format goes through the decompressor and gives
// the same bytes as decompressing directly.
TEST(ConverterTest, BlockSourceIntoItsDecompressedFormatUsesTheDecompressor) {
    // 12x8 is three by two whole BC1 blocks, so no edge clipping takes part in this comparison.
    UniqueTexture source = makeTexture(Format::BC1_RGBA_UNORM_BLOCK, 12, 8);
    fillBytes(source, 11);
    UniqueTexture converted = makeTexture(kRgba8, 12, 8);
    UniqueTexture decompressed = makeTexture(kRgba8, 12, 8);
    ASSERT_EQ(Converter(Format::BC1_RGBA_UNORM_BLOCK, kRgba8).convert(source, converted),
              hostimg::kConverted);
    ASSERT_TRUE(
        TextureView(source).surface(0, 0, 0).decompressTo(TextureSpan(decompressed).surface(0, 0, 0)));
    // Equal bytes show the converter took the decompressor's route rather than sampling, since the
    // two differ in rounding.
    EXPECT_EQ(mipBytesOf(converted), mipBytesOf(decompressed));
}

// A 10x10 BC1 source into a 10x10 float destination: 3x3 blocks of 16
// samples; the edge blocks overhang by two texels and those must not be
// written (the sanitizer sees any write past the surface).
TEST(ConverterTest, BlockSourceWithPartialEdgeBlocksWritesOnlyInsideTheDestination) {
    // Two layers check that the second layer's edge blocks are also clipped and land in their own
    // surface.
    UniqueTexture source = makeTexture(Format::BC1_RGBA_UNORM_BLOCK, 10, 10, {.arraySize = 2});
    UniqueTexture destination = makeTexture(kRgba32f, 10, 10, {.arraySize = 2});
    fillBytes(source, 13);
    fillConstant(destination, kUntouched);
    ASSERT_EQ(Converter(Format::BC1_RGBA_UNORM_BLOCK, kRgba32f).convert(source, destination),
              hostimg::kConverted);
    for (uint32_t layer = 0; layer < 2; ++layer) {
        // The ten-texel sides need three blocks each, nine 8-byte blocks per layer, with block
        // (bx, by) at byte (by * 3 + bx) * 8.
        const auto blocks = source.surfaceData<uint8_t>(layer, 0, 0);
        const auto texels = destination.surfaceData<float>(layer, 0, 0);
        ASSERT_EQ(texels.size(), 10u * 10 * 4);
        for (uint32_t by = 0; by < 3; ++by) {
            for (uint32_t bx = 0; bx < 3; ++bx) {
                float decoded[16 * 4];
                pixtype::decompressBc1RgbaBlock(blocks.data() + (by * 3 + bx) * 8, decoded);
                // Limits on j and i skip the decoded texels that fall beyond the tenth row or
                // column, the two overhanging ones of each edge block.
                for (uint32_t j = 0; j < 4 && 4 * by + j < 10; ++j) {
                    for (uint32_t i = 0; i < 4 && 4 * bx + i < 10; ++i) {
                        const float* texel = &texels[((4 * by + j) * 10 + 4 * bx + i) * 4];
                        for (int c = 0; c < 4; ++c) {
                            // The float destination must hold the decoder's floats unchanged, so
                            // exact equality is required.
                            ASSERT_EQ(texel[c], decoded[(j * 4 + i) * 4 + c]) << bx << by << i << j << c;
                        }
                    }
                }
            }
        }
    }
}

// BC1 RGB into its four-channel decompressed format: no route produces it,
// so the sampler path writes it, alpha 1.
TEST(ConverterTest, ThreeChannelBlockSourceIntoFourChannelFormatUsesTheSampler) {
    UniqueTexture source = makeTexture(Format::BC1_RGB_UNORM_BLOCK, 8, 8);
    fillBytes(source, 17);
    UniqueTexture destination = makeTexture(kRgba8, 8, 8);
    // BC1 RGB into three-channel RGB8 is the reference; its colours should agree with the
    // four-channel output.
    UniqueTexture rgb = makeTexture(Format::R8G8B8_UNORM, 8, 8);
    ASSERT_EQ(Converter(Format::BC1_RGB_UNORM_BLOCK, kRgba8).convert(source, destination),
              hostimg::kConverted);
    ASSERT_EQ(Converter(Format::BC1_RGB_UNORM_BLOCK, Format::R8G8B8_UNORM).convert(source, rgb),
              hostimg::kConverted);
    const std::vector<uint8_t> four = mipBytesOf(destination);
    const std::vector<uint8_t> three = mipBytesOf(rgb);
    for (size_t t = 0; t < 64; ++t) {
        // The source has no alpha, so the sampled alpha is 1, stored as 255 in every one of the 64
        // texels.
        EXPECT_EQ(four[4 * t + 3], 255) << t;
        for (int c = 0; c < 3; ++c) {
            // The sampler path rounds where the decompressor truncates.
            EXPECT_NEAR(four[4 * t + c], three[3 * t + c], 1) << t;
        }
    }
}

} // namespace

namespace {

// --- Round trips through R32G32B32A32_SFLOAT -----------------------------------

template <class T> pixtype::WideSample fourOf(std::mt19937& random, T (*value)(std::mt19937&)) {
    // The result converts to the WideSample alternative matching T; the generator is passed as a
    // plain function pointer, so only lambdas without captures fit.
    return pixtype::Vec4<T>{value(random), value(random), value(random), value(random)};
}

// A random value of the kind the format's channels hold, in a range that
// float keeps exactly (the writer then clamps and quantises it).
pixtype::WideSample randomSample(const pixtype::FormatInfo& info, size_t alternative, std::mt19937& random) {
    // The distributions are static so the captureless lambdas below can use them. The unit range
    // goes past [-1, 1] on purpose, so clamping in the writer is exercised.
    static std::uniform_real_distribution<float> unit(-1.25f, 1.25f);
    // Integers up to 2^20 in size, and the 24-bit masks below, stay exact in float, so a value
    // survives the float intermediate unchanged.
    static std::uniform_int_distribution<int32_t> integer(-(1 << 20), 1 << 20);
    static std::uniform_int_distribution<int32_t> scaled(-300, 300);
    // `alternative` is the variant index the format's sampler produces, so the generated sample
    // has the same kind the format itself reads back.
    switch (alternative) {
    case pixtype::kWideInt32:
        return fourOf<int32_t>(random, [](std::mt19937& r) { return integer(r); });
    case pixtype::kWideUint32:
        return fourOf<uint32_t>(random, [](std::mt19937& r) { return uint32_t(integer(r)) & 0xFFFFFF; });
    case pixtype::kWideDouble:
        return fourOf<double>(random, [](std::mt19937& r) { return double(unit(r) * 1000.0f); });
    case pixtype::kWideInt64:
        return fourOf<int64_t>(random, [](std::mt19937& r) { return int64_t(integer(r)); });
    case pixtype::kWideUint64:
        return fourOf<uint64_t>(random,
                                [](std::mt19937& r) { return uint64_t(uint32_t(integer(r)) & 0xFFFFFF); });
    default:
        break;
    }
    // Scaled formats get whole numbers from -300 to 300, so each value is an integer the writer
    // can clamp to the channel's range.
    if (info.isScaled) {
        return fourOf<float>(random, [](std::mt19937& r) { return float(scaled(r)); });
    }
    if (info.isFloat) {
        return fourOf<float>(random, [](std::mt19937& r) { return unit(r) * 1000.0f; });
    }
    return fourOf<float>(random, [](std::mt19937& r) { return unit(r); });
}

class ConverterRoundTripTest : public testing::TestWithParam<uint32_t> {};

// Texels written by the format's own writer (so every bit pattern is one the
// format produces) survive a conversion to R32G32B32A32_SFLOAT and back in
// every surface of a texture with layers and mips.
TEST_P(ConverterRoundTripTest, ThroughFloatAndBackGivesTheOriginalBytes) {
    const Format format = Format(GetParam());
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
    const auto sampler = pixtype::createBlockSampler(format);
    const auto writer = pixtype::createWriter(format);

    UniqueTexture original = makeTexture(format, 7, 5, {.arraySize = 2, .mips = 3});
    std::mt19937 random(GetParam());
    // A zero block of one texel is sampled once only to learn which WideSample alternative the
    // sampler returns for this format.
    std::vector<uint8_t> zero(info.blockByteSize);
    pixtype::WideSample probe;
    ASSERT_EQ(sampler->sampleTo({zero.data(), zero.size(), 1, 1, 1}, {}, std::span(&probe, 1)),
              pixtype::SampleStatus::Ok);
    for (uint32_t layer = 0; layer < 2; ++layer) {
        for (uint32_t mip = 0; mip < 3; ++mip) {
            const auto bytes = original.surfaceData<uint8_t>(layer, 0, mip);
            // Random samples go through the format's own writer block by block, so the original
            // holds only encodings the format emits and the round trip can compare bytes.
            for (size_t at = 0; at + info.blockByteSize <= bytes.size(); at += info.blockByteSize) {
                ASSERT_EQ(writer->writeTo(randomSample(info, probe.index(), random), bytes.subspan(at)),
                          pixtype::WriteStatus::Ok);
            }
        }
    }
    // Both intermediate textures share the original's shape: 7x5, then 3x2, then 1x1, in each of
    // two layers.
    UniqueTexture wide = makeTexture(kRgba32f, 7, 5, {.arraySize = 2, .mips = 3});
    UniqueTexture back = makeTexture(format, 7, 5, {.arraySize = 2, .mips = 3});
    ASSERT_EQ(Converter(format, kRgba32f).convert(original, wide), hostimg::kConverted);
    ASSERT_EQ(Converter(kRgba32f, format).convert(wide, back), hostimg::kConverted);
    for (uint32_t layer = 0; layer < 2; ++layer) {
        for (uint32_t mip = 0; mip < 3; ++mip) {
            // Comparison is per layer and mip, face 0, which is the only face of these plain
            // textures.
            ASSERT_EQ(mipBytesOf(back, mip, layer), mipBytesOf(original, mip, layer))
                << "layer " << layer << " mip " << mip;
        }
    }
}

std::vector<uint32_t> uncompressedColourFormats() {
    std::vector<uint32_t> formats;
    // Counting starts at 1, so format value 0 is never tested.
    for (uint32_t value = 1; value < pixtype::kFormatCount; ++value) {
        const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(Format(value));
        // Compressed, depth and stencil formats are left out, as are formats lacking either a
        // sampler or a writer, which the round trip needs in both directions.
        if (info.hasWriter && info.hasSampler && !info.isCompressed && !info.isDepth && !info.isStencil) {
            formats.push_back(value);
        }
    }
    return formats;
}

INSTANTIATE_TEST_SUITE_P(EveryColourFormat, ConverterRoundTripTest,
                         testing::ValuesIn(uncompressedColourFormats()),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             // Test names carry the numeric format value, keeping each
                             // instantiation's name distinct.
                             return "Format" + std::to_string(info.param);
                         });

} // namespace
