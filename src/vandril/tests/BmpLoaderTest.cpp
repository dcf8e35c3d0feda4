#include "vandril/image/BmpLoader.h"

#include "vandril/image/PngLoader.h"
#include "vandril/image/SrgbFormat.h"

#include "ImageReaderFixtures.h"
#include "support/LargestAllocation.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

using P = pixtype::Format;
using Error = ImageLoader::Error;
using reader_test::surfaceBytes;
using Bytes = std::vector<uint8_t>;

void put16(Bytes& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }

// One bitmap file in memory; the pixel data follows the palette.
struct BmpFile {
    uint32_t headerSize = 40;
    int32_t width = 1, height = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    std::array<uint32_t, 4> masks{};
    uint32_t csType = 0;
    Bytes palette, data;
    bool zeroOffBits = false;

    Bytes bytes() const {
        Bytes info;
        put32(info, headerSize);
        if (headerSize == 12) {
            put16(info, uint32_t(width));
            put16(info, uint32_t(height));
            put16(info, 1);
            put16(info, bitCount);
        } else {
            put32(info, uint32_t(width));
            put32(info, uint32_t(height));
            put16(info, 1);
            put16(info, bitCount);
            for (uint32_t v : {compression, uint32_t(data.size()), 2835u, 2835u, clrUsed, 0u}) {
                put32(info, v);
            }
            if (headerSize == 40 && (compression == 3 || compression == 6)) {
                for (int i = 0; i < (compression == 3 ? 3 : 4); ++i) {
                    put32(info, masks[i]);
                }
            } else {
                for (uint32_t m : masks) {
                    put32(info, m);
                }
                put32(info, csType);
            }
        }
        // The 40-byte header keeps its trailing masks; the others are cut or zero-padded to their size.
        if (headerSize != 40 || (compression != 3 && compression != 6)) {
            info.resize(headerSize);
        }
        Bytes out = {'B', 'M'};
        const uint32_t offset = uint32_t(14 + info.size() + palette.size());
        put32(out, uint32_t(offset + data.size()));
        put32(out, 0);
        put32(out, zeroOffBits ? 0 : offset);
        out.insert(out.end(), info.begin(), info.end());
        out.insert(out.end(), palette.begin(), palette.end());
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

BmpFile file(const std::function<void(BmpFile&)>& change) {
    BmpFile f;
    change(f);
    return f;
}

struct DecodeCase {
    const char* name;
    BmpFile file;
    uint32_t flags;
    P format;
    Bytes texels;
};

class BmpLoaderDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(BmpLoaderDecodeTest, DecodesTexels) {
    const DecodeCase& c = GetParam();
    reader_test::expectDecodes<BmpLoader>(c.file.bytes(), c.flags, c.format, c.texels);
}

// Palette entries blue, green, red, reserved.
const Bytes kPalette4 = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 9, 8, 7, 0};

INSTANTIATE_TEST_SUITE_P(
    BmpLoaderTest, BmpLoaderDecodeTest,
    testing::Values(
        DecodeCase{"Rgb24", file([](BmpFile& f) { f.data = {0x10, 0x20, 0x30, 0}; }), 0, P::R8G8B8_UNORM,
                   {0x30, 0x20, 0x10}},
        DecodeCase{"Rgb24FourChannels", file([](BmpFile& f) { f.data = {0x10, 0x20, 0x30, 0}; }),
                   kLoadFlagFourChannels, P::R8G8B8A8_UNORM, {0x30, 0x20, 0x10, 0xFF}},
        DecodeCase{"BottomUpRows", file([](BmpFile& f) { f.height = 2; f.data = {1, 2, 3, 0, 4, 5, 6, 0}; }), 0,
                   P::R8G8B8_UNORM, {6, 5, 4, 3, 2, 1}},
        DecodeCase{"TopDownRows", file([](BmpFile& f) { f.height = -2; f.data = {1, 2, 3, 0, 4, 5, 6, 0}; }), 0,
                   P::R8G8B8_UNORM, {3, 2, 1, 6, 5, 4}},
        // A palette beside 24-bit pixels is a display hint: the pixels stay colours.
        DecodeCase{"Rgb24WithPalette",
                   file([](BmpFile& f) { f.clrUsed = 4; f.palette = kPalette4; f.data = {0x10, 0x20, 0x30, 0}; }), 0,
                   P::R8G8B8_UNORM, {0x30, 0x20, 0x10}},
        DecodeCase{"Rgb16Plain", file([](BmpFile& f) { f.bitCount = 16; f.data = {0x00, 0x7C, 0, 0}; }), 0,
                   P::A1R5G5B5_UNORM_PACK16, {0x00, 0xFC}},
        DecodeCase{"Rgb16Masks565",
                   file([](BmpFile& f) {
                       f.bitCount = 16; f.compression = 3; f.masks = {0xF800, 0x07E0, 0x001F, 0}; f.data = {0x34, 0x12, 0, 0};
                   }),
                   0, P::R5G6B5_UNORM_PACK16, {0x34, 0x12}},
        DecodeCase{"Rgb16MasksAllZero",
                   file([](BmpFile& f) { f.bitCount = 16; f.compression = 3; f.data = {0x34, 0x12, 0, 0}; }), 0,
                   P::R5G6B5_UNORM_PACK16, {0x34, 0x12}},
        // A 5-5-5-1 mask set keeps its alpha bit.
        DecodeCase{"Rgba16Masks5551",
                   file([](BmpFile& f) {
                       f.headerSize = 108; f.width = 2; f.bitCount = 16; f.compression = 3;
                       f.masks = {0x7C00, 0x03E0, 0x001F, 0x8000}; f.data = {0x00, 0x7C, 0x1F, 0x80};
                   }),
                   0, P::A1R5G5B5_UNORM_PACK16, {0x00, 0x7C, 0x1F, 0x80}},
        DecodeCase{"Rgba16Masks4444",
                   file([](BmpFile& f) {
                       f.headerSize = 56; f.bitCount = 16; f.compression = 3;
                       f.masks = {0x0F00, 0x00F0, 0x000F, 0xF000}; f.data = {0x5F, 0x80, 0, 0};
                   }),
                   0, P::R8G8B8A8_UNORM, {0x00, 0x55, 0xFF, 0x88}},
        DecodeCase{"Rgb32IgnoresFourthByte", file([](BmpFile& f) { f.bitCount = 32; f.data = {1, 2, 3, 4}; }), 0,
                   P::R8G8B8A8_UNORM, {3, 2, 1, 255}},
        DecodeCase{"Rgb32MasksWithoutAlpha",
                   file([](BmpFile& f) {
                       f.bitCount = 32; f.compression = 3; f.masks = {0xFF0000, 0xFF00, 0xFF, 0}; f.data = {1, 2, 3, 4};
                   }),
                   0, P::R8G8B8A8_UNORM, {3, 2, 1, 255}},
        DecodeCase{"Rgba32AlphaMaskFromVersion4",
                   file([](BmpFile& f) {
                       f.headerSize = 108; f.bitCount = 32; f.compression = 3;
                       f.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}; f.data = {1, 2, 3, 4};
                   }),
                   0, P::R8G8B8A8_UNORM, {3, 2, 1, 4}},
        DecodeCase{"SrgbColourSpace",
                   file([](BmpFile& f) { f.headerSize = 124; f.csType = 0x73524742; f.data = {1, 2, 3, 0}; }), 0,
                   P::R8G8B8_SRGB, {3, 2, 1}},
        DecodeCase{"SrgbColourSpaceFourChannels",
                   file([](BmpFile& f) { f.headerSize = 108; f.csType = 0x73524742; f.data = {1, 2, 3, 0}; }),
                   kLoadFlagFourChannels, P::R8G8B8A8_SRGB, {3, 2, 1, 255}},
        DecodeCase{"Palette8BadIndexIsBlack",
                   file([](BmpFile& f) {
                       f.bitCount = 8; f.width = 2; f.clrUsed = 2; f.palette = Bytes(kPalette4.begin(), kPalette4.begin() + 8);
                       f.data = {1, 5, 0, 0};
                   }),
                   0, P::R8G8B8_UNORM, {0, 255, 0, 0, 0, 0}},
        DecodeCase{"Palette1",
                   file([](BmpFile& f) { f.bitCount = 1; f.width = 3; f.palette = Bytes(kPalette4.begin(), kPalette4.begin() + 8); f.data = {0b10100000, 0, 0, 0}; }),
                   0, P::R8G8B8_UNORM, {0, 255, 0, 255, 0, 0, 0, 255, 0}},
        DecodeCase{"Palette2",
                   file([](BmpFile& f) { f.bitCount = 2; f.width = 3; f.palette = kPalette4; f.data = {0b11100100, 0, 0, 0}; }),
                   0, P::R8G8B8_UNORM, {7, 8, 9, 0, 0, 255, 0, 255, 0}},
        DecodeCase{"Palette4",
                   file([](BmpFile& f) { f.bitCount = 4; f.width = 3; f.clrUsed = 4; f.palette = kPalette4; f.data = {0x21, 0x30, 0, 0}; }),
                   kLoadFlagFourChannels, P::R8G8B8A8_UNORM, {0, 0, 255, 255, 0, 255, 0, 255, 7, 8, 9, 255}},
        DecodeCase{"CoreHeaderThreeBytePalette",
                   file([](BmpFile& f) {
                       f.headerSize = 12; f.bitCount = 8; f.width = 2; f.clrUsed = 0;
                       f.palette = Bytes(768, 0); f.palette[3] = 1; f.palette[4] = 2; f.palette[5] = 3; f.data = {1, 0, 0, 0};
                   }),
                   0, P::R8G8B8_UNORM, {3, 2, 1, 0, 0, 0}},
        DecodeCase{"Rle8MoveContinuesOnNextRow",
                   file([](BmpFile& f) {
                       f.bitCount = 8; f.compression = 1; f.width = 8; f.height = -2; f.clrUsed = 4; f.palette = kPalette4;
                       f.data = {2, 1, 0, 2, 3, 1, 1, 3, 0, 1};
                   }),
                   0, P::R8G8B8_UNORM,
                   {0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9}},
        DecodeCase{"Rle4RunsAndAbsolute",
                   file([](BmpFile& f) {
                       f.bitCount = 4; f.compression = 2; f.width = 6; f.height = 1; f.clrUsed = 4; f.palette = kPalette4;
                       f.data = {3, 0x12, 0, 3, 0x30, 0x20, 0, 1};
                   }),
                   0, P::R8G8B8_UNORM, {0, 255, 0, 0, 0, 255, 0, 255, 0, 7, 8, 9, 255, 0, 0, 0, 0, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    BmpFile file;
    Error error;
    const char* message;
};

class BmpLoaderFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(BmpLoaderFailureTest, FailsWithCodeAndMessage) {
    const FailureCase& c = GetParam();
    const auto reader = reader_test::load<BmpLoader>(c.file.bytes());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, c.error) << reader->message;
    EXPECT_EQ(reader->message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    BmpLoaderTest, BmpLoaderFailureTest,
    testing::Values(
        FailureCase{"HeaderSize20", file([](BmpFile& f) { f.headerSize = 20; }), Error::CouldNotReadHeader,
                    "Unrecognized header size '20'."},
        FailureCase{"Width16385", file([](BmpFile& f) { f.width = 16385; }), Error::DimensionsExceedLimits,
                    "Image width of 16385 pixels is greater than the max supported width of 16384 pixels."
                    " The limit is this program's, not a fault of the file."},
        FailureCase{"WidthInt32Min", file([](BmpFile& f) { f.width = INT32_MIN; }), Error::DimensionsExceedLimits,
                    "Image width of 2147483648 pixels is greater than the max supported width of 16384 pixels."
                    " The limit is this program's, not a fault of the file."},
        FailureCase{"HeightNegative16385", file([](BmpFile& f) { f.height = -16385; }), Error::DimensionsExceedLimits,
                    "Image height of 16385 pixels is greater than the max supported height of 16384 pixels."
                    " The limit is this program's, not a fault of the file."},
        FailureCase{"BitCount3", file([](BmpFile& f) { f.bitCount = 3; }), Error::UnknownError,
                    "Invalid bits per pixel value '3'"},
        FailureCase{"EmbeddedJpeg", file([](BmpFile& f) { f.bitCount = 0; f.compression = 4; }), Error::UnsupportedFeature,
                    "BMP files that hold a JPEG image are not read."},
        FailureCase{"EmbeddedPng", file([](BmpFile& f) { f.headerSize = 124; f.bitCount = 0; f.compression = 5; }),
                    Error::UnsupportedFeature, "BMP files that hold a PNG image are not read."},
        FailureCase{"Compression7", file([](BmpFile& f) { f.compression = 7; }), Error::UnknownError,
                    "Invalid compression type"},
        FailureCase{"WidthZero", file([](BmpFile& f) { f.width = 0; }), Error::InvalidData,
                    "Image size of 0 x 1 pixels is empty."},
        FailureCase{"HeightZero", file([](BmpFile& f) { f.height = 0; }), Error::InvalidData,
                    "Image size of 1 x 0 pixels is empty."},
        FailureCase{"Rle24", file([](BmpFile& f) { f.headerSize = 64; f.compression = 4; }), Error::UnsupportedFeature,
                    "OS/2 BMP files of run-length encoded 24-bit pixels are not read."},
        FailureCase{"Huffman1",
                    file([](BmpFile& f) { f.headerSize = 64; f.bitCount = 1; f.compression = 3; f.palette = Bytes(8, 0); }),
                    Error::UnsupportedFeature, "OS/2 BMP files of Huffman-coded 1-bit pixels are not read."},
        FailureCase{"Rle8WithoutEnd",
                    file([](BmpFile& f) { f.bitCount = 8; f.compression = 1; f.width = 8; f.clrUsed = 1; f.palette = Bytes(4, 0); f.data = {2, 0}; }),
                    Error::NotEnoughData, "The run-length encoded pixel data ends before the end of the bitmap."},
        FailureCase{"ShortPixelData", file([](BmpFile& f) { f.height = 2; f.data = {1, 2, 3, 0}; }),
                    Error::NotEnoughData,
                    "Prematurely reached the end of the file. Expected the file to have 8 bytes of pixel data, but "
                    "only had 4 bytes."},
        FailureCase{"HugeClaimAllocatesNothing", file([](BmpFile& f) { f.width = f.height = 16384; f.bitCount = 32; }),
                    Error::NotEnoughData,
                    "Prematurely reached the end of the file. Expected the file to have 1073741824 bytes of pixel "
                    "data, but only had 0 bytes."}),
    [](const auto& info) { return std::string(info.param.name); });

// A header that claims far more than its pixel data can give is refused
// before the texture is allocated. Run-length data reaches at most 255 pixels
// per 2 bytes; the rest may only be left blank up to a bounded size.
TEST(BmpLoaderTest, RefusesAClaimItsDataCannotFillBeforeAllocating) {
    struct Case {
        const char* name;
        BmpFile file;
        uint32_t flags;
        std::string message;
    };
    const auto rle = [](uint16_t bits, int32_t width, int32_t height, Bytes data) {
        return file([&](BmpFile& f) {
            f.bitCount = bits; f.compression = bits == 8 ? 1 : 2; f.width = width; f.height = height;
            f.clrUsed = 4; f.palette = kPalette4; f.data = std::move(data);
        });
    };
    // The operations of a 92-byte file found by fuzzing, which claimed 12552 x 12292.
    const Bytes fuzzed = {9, 8, 7, 0, 3, 1, 0, 2, 2, 1, 0, 3, 1, 2, 3, 0, 0, 0, 4, 2, 0, 1};
    const Case cases[] = {
        {"Rle8FuzzedClaim", rle(8, 12552, 12292, fuzzed), 0,
         "The 22 bytes of run-length encoded pixel data can give at most 2805 of the 12552 x 12292 image's "
         "154289184 pixels."},
        {"Rle4EndOfBitmapOnly", rle(4, 16384, -16384, {0, 1}), 0,
         "The 2 bytes of run-length encoded pixel data can give at most 255 of the 16384 x 16384 image's "
         "268435456 pixels."},
        // 4097 x 4096 four-channel texels left blank are just over 64 MiB.
        {"Rle8BlankJustOverTheBound", rle(8, 4097, 4096, {0, 1}), kLoadFlagFourChannels,
         "The 2 bytes of run-length encoded pixel data can give at most 255 of the 4097 x 4096 image's "
         "16781312 pixels."},
        {"Rle8MovesOnly", rle(8, 16384, 16384, {0, 2, 255, 255, 0, 2, 255, 255, 0, 1}), 0,
         "The 10 bytes of run-length encoded pixel data can give at most 1275 of the 16384 x 16384 image's "
         "268435456 pixels."},
        {"Uncompressed24", file([](BmpFile& f) { f.width = f.height = 16384; f.data = Bytes(64, 1); }), 0,
         "Prematurely reached the end of the file. Expected the file to have 805306368 bytes of pixel data, but "
         "only had 64 bytes."},
        {"Uncompressed1", file([](BmpFile& f) {
             f.width = f.height = 16384; f.bitCount = 1; f.palette = Bytes(8, 0); f.data = Bytes(2048, 1);
         }),
         kLoadFlagFourChannels,
         "Prematurely reached the end of the file. Expected the file to have 33554432 bytes of pixel data, but "
         "only had 2048 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<BmpLoader> reader;
        {
            const LargestAllocation largest;
            reader = reader_test::load<BmpLoader>(c.file.bytes(), c.flags);
            if (largest.available()) {
                EXPECT_LT(largest.bytes(), size_t(1) << 20);
            }
        }
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
        EXPECT_EQ(reader->error, Error::NotEnoughData);
        EXPECT_EQ(reader->message, c.message);
        EXPECT_TRUE(reader->textures.empty());
    }
}

// Run-length files that leave pixels blank within the bound load, blank
// pixels opaque black: an image that is one end of bitmap, ends of line, moves
// across rows, and the largest four-channel image an end of bitmap alone may
// leave blank.
TEST(BmpLoaderTest, ReadsRunLengthDataThatLeavesPixelsBlank) {
    struct Case {
        const char* name;
        uint16_t bits;
        int32_t width, height;
        uint32_t flags;
        Bytes data;
    };
    const Case cases[] = {
        {"Rle8EndOfBitmapOnly", 8, 160, 120, 0, {0, 1}},
        {"Rle4EndOfBitmapOnly", 4, 160, 120, 0, {0, 1}},
        {"Rle8EndsOfLine", 8, 320, 240, 0, {0, 0, 0, 0, 0, 1}},
        {"Rle4MovesAcrossRows", 4, 320, 240, 0, {0, 2, 255, 100, 0, 2, 10, 10, 0, 1}},
        {"Rle8BlankAtTheBound", 8, 4096, 4096, kLoadFlagFourChannels, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reader = reader_test::load<BmpLoader>(
            file([&](BmpFile& f) {
                f.bitCount = c.bits; f.compression = c.bits == 8 ? 1 : 2; f.width = c.width; f.height = c.height;
                f.clrUsed = 4; f.palette = kPalette4; f.data = c.data;
            }).bytes(),
            c.flags);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
        const Bytes got = surfaceBytes(*reader);
        const size_t texel = c.flags == kLoadFlagFourChannels ? 4 : 3;
        ASSERT_EQ(got.size(), size_t(c.width) * size_t(std::abs(c.height)) * texel);
        // Opaque black: colour bytes 0, alpha (of four channels) 255.
        const size_t pixels = got.size() / texel;
        EXPECT_EQ(std::ranges::count(got, 0), std::ptrdiff_t(pixels * 3));
        EXPECT_EQ(std::ranges::count(got, 255), std::ptrdiff_t(texel == 4 ? pixels : 0));
    }
}

// The four-channel flag gives 8-bit RGBA for every kind of bitmap; without
// it each kind keeps the channels it stores (packed 16-bit layouts stay
// packed). One pure red pixel of each kind, after the bitmap format's own
// layouts: palette entries blue, green, red, reserved; 5-5-5 red 0x7C00,
// 5-6-5 red 0xF800.
TEST(BmpLoaderTest, FourChannelFlagGivesRgbaForEveryKindOfBitmap) {
    const Bytes blackRed = {0, 0, 0, 0, 0, 0, 255, 0};
    const struct {
        const char* name;
        BmpFile file;
        P plainFormat; // without the flag
        Bytes plainTexel;
    } cases[] = {
        {"Palette1", file([&](BmpFile& f) { f.bitCount = 1; f.palette = blackRed; f.data = {0x80, 0, 0, 0}; }),
         P::R8G8B8_UNORM, {255, 0, 0}},
        {"Palette2", file([&](BmpFile& f) { f.bitCount = 2; f.palette = kPalette4; f.data = {0x00, 0, 0, 0}; }),
         P::R8G8B8_UNORM, {255, 0, 0}},
        {"Palette4",
         file([&](BmpFile& f) { f.bitCount = 4; f.clrUsed = 2; f.palette = blackRed; f.data = {0x10, 0, 0, 0}; }),
         P::R8G8B8_UNORM, {255, 0, 0}},
        {"Palette8",
         file([&](BmpFile& f) { f.bitCount = 8; f.clrUsed = 2; f.palette = blackRed; f.data = {1, 0, 0, 0}; }),
         P::R8G8B8_UNORM, {255, 0, 0}},
        {"Rle4",
         file([&](BmpFile& f) {
             f.bitCount = 4; f.compression = 2; f.clrUsed = 2; f.palette = blackRed; f.data = {1, 0x10, 0, 1};
         }),
         P::R8G8B8_UNORM, {255, 0, 0}},
        {"Rle8",
         file([&](BmpFile& f) {
             f.bitCount = 8; f.compression = 1; f.clrUsed = 2; f.palette = blackRed; f.data = {1, 1, 0, 1};
         }),
         P::R8G8B8_UNORM, {255, 0, 0}},
        {"Rgb16", file([](BmpFile& f) { f.bitCount = 16; f.data = {0x00, 0x7C, 0, 0}; }),
         P::A1R5G5B5_UNORM_PACK16, {0x00, 0xFC}},
        {"Masks565",
         file([](BmpFile& f) {
             f.bitCount = 16; f.compression = 3; f.masks = {0xF800, 0x07E0, 0x001F, 0}; f.data = {0x00, 0xF8, 0, 0};
         }),
         P::R5G6B5_UNORM_PACK16, {0x00, 0xF8}},
        {"Masks555",
         file([](BmpFile& f) {
             f.bitCount = 16; f.compression = 3; f.masks = {0x7C00, 0x03E0, 0x001F, 0}; f.data = {0x00, 0x7C, 0, 0};
         }),
         P::A1R5G5B5_UNORM_PACK16, {0x00, 0xFC}},
        {"Masks444",
         file([](BmpFile& f) {
             f.bitCount = 16; f.compression = 3; f.masks = {0x0F00, 0x00F0, 0x000F, 0}; f.data = {0x00, 0x0F, 0, 0};
         }),
         P::R8G8B8_UNORM, {255, 0, 0}},
        {"AlphaMasks4444",
         file([](BmpFile& f) {
             f.bitCount = 16; f.compression = 6; f.masks = {0x0F00, 0x00F0, 0x000F, 0xF000}; f.data = {0x00, 0xFF, 0, 0};
         }),
         P::R8G8B8A8_UNORM, {255, 0, 0, 255}},
        {"Rgb24", file([](BmpFile& f) { f.data = {0, 0, 255, 0}; }), P::R8G8B8_UNORM, {255, 0, 0}},
        {"Rgb32", file([](BmpFile& f) { f.bitCount = 32; f.data = {0, 0, 255, 0}; }), P::R8G8B8A8_UNORM,
         {255, 0, 0, 255}},
        {"Masks32",
         file([](BmpFile& f) {
             f.bitCount = 32; f.compression = 3; f.masks = {0xFF0000, 0xFF00, 0xFF, 0}; f.data = {0, 0, 255, 0};
         }),
         P::R8G8B8A8_UNORM, {255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reader_test::expectDecodes<BmpLoader>(c.file.bytes(), 0, c.plainFormat, c.plainTexel);
        reader_test::expectDecodes<BmpLoader>(c.file.bytes(), kLoadFlagFourChannels, P::R8G8B8A8_UNORM,
                                              {255, 0, 0, 255});
    }
}

// The pixels a run-length bitmap skips, by a move, an end of line or an early
// end of bitmap, are opaque black with and without the four-channel flag.
TEST(BmpLoaderTest, PixelsRunLengthDataSkipsAreOpaqueBlackForEitherFlag) {
    struct Skip {
        const char* name;
        Bytes rle8, rle4;
        std::vector<size_t> red; // pixels written, in a 3 x 2 top-down image
    };
    const Skip skips[] = {
        {"Move", {1, 1, 0, 2, 1, 1, 1, 1, 0, 1}, {1, 0x10, 0, 2, 1, 1, 1, 0x10, 0, 1}, {0, 5}},
        {"EndOfLine", {1, 1, 0, 0, 1, 1, 0, 1}, {1, 0x10, 0, 0, 1, 0x10, 0, 1}, {0, 3}},
        {"EndOfBitmap", {1, 1, 0, 1}, {1, 0x10, 0, 1}, {0}},
    };
    for (const Skip& s : skips) {
        for (const uint16_t bits : {uint16_t(4), uint16_t(8)}) {
            for (const uint32_t flags : {0u, kLoadFlagFourChannels}) {
                SCOPED_TRACE(fmt::format("{}, RLE{}, flags {}", s.name, bits, flags));
                const BmpFile f = file([&](BmpFile& b) {
                    b.bitCount = bits; b.compression = bits == 8 ? 1 : 2; b.width = 3; b.height = -2;
                    b.clrUsed = 2; b.palette = {0, 0, 0, 0, 0, 0, 255, 0}; b.data = bits == 8 ? s.rle8 : s.rle4;
                });
                const size_t texel = flags != 0 ? 4 : 3;
                Bytes expected;
                for (size_t pixel = 0; pixel < 6; ++pixel) {
                    const bool red = std::ranges::find(s.red, pixel) != s.red.end();
                    expected.insert(expected.end(), {uint8_t(red ? 255 : 0), 0, 0});
                    if (texel == 4) {
                        expected.push_back(255);
                    }
                }
                reader_test::expectDecodes<BmpLoader>(f.bytes(), flags,
                                                      flags != 0 ? P::R8G8B8A8_UNORM : P::R8G8B8_UNORM, expected);
            }
        }
    }
}

// Rows that encode more pixels than the width, as writers that pad every row
// to a multiple of 4 pixels (or an odd width to an even one) store them, in
// runs and in absolute runs, opened from disk: the pixels past the width are
// dropped and every row shows, as other viewers show them.
TEST(BmpLoaderTest, DropsThePixelsARowEncodesPastTheWidth) {
    struct Case {
        const char* name;
        uint16_t bits;
        int32_t width;
        Bytes data; // three rows, bottom first
        Bytes indices; // the rows' palette indices, top first
    };
    const Case cases[] = {
        // 5 pixels a row, each row a run of 8
        {"Rle8Runs", 8, 5, {8, 1, 0, 0, 8, 2, 0, 0, 8, 3, 0, 1}, {3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1}},
        // a run of 3 after the row is full, before its end of line
        {"Rle8RunAfterAFullRow", 8, 5, {5, 1, 3, 2, 0, 0, 5, 2, 0, 0, 5, 3, 3, 0, 0, 1},
         {3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1}},
        // absolute runs of 8 indices
        {"Rle8Absolute", 8, 5,
         {0, 8, 1, 2, 3, 1, 2, 3, 1, 2, 0, 0, 0, 8, 3, 2, 1, 3, 2, 1, 3, 2, 0, 0, 0, 6, 1, 1, 2, 2, 3, 3, 0, 1},
         {1, 1, 2, 2, 3, 3, 2, 1, 3, 2, 1, 2, 3, 1, 2}},
        // an odd width padded to an even one: 3 pixels, runs of 4
        {"Rle8OddWidth", 8, 3, {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 1}, {3, 3, 3, 2, 2, 2, 1, 1, 1}},
        {"Rle4Runs", 4, 5, {8, 0x12, 0, 0, 8, 0x23, 0, 0, 8, 0x31, 0, 1}, {3, 1, 3, 1, 3, 2, 3, 2, 3, 2, 1, 2, 1, 2, 1}},
        // absolute runs of 8 indices (4 bytes)
        {"Rle4Absolute", 4, 5,
         {0, 8, 0x12, 0x31, 0x23, 0x12, 0, 0, 0, 8, 0x33, 0x22, 0x11, 0x00, 0, 0, 0, 7, 0x12, 0x31, 0x23, 0x10, 0, 1},
         {1, 2, 3, 1, 2, 3, 3, 2, 2, 1, 1, 2, 3, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = file([&](BmpFile& f) {
            f.bitCount = c.bits; f.compression = c.bits == 8 ? 1 : 2; f.width = c.width; f.height = 3;
            f.clrUsed = 4; f.palette = kPalette4; f.data = c.data;
        }).bytes();
        const auto reader = reader_test::loadFromDisk(bytes, "padded rows.bmp", kLoadFlagFourChannels);
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->status, ImageLoader::Status::Loaded) << reader->message;
        Bytes expected;
        for (const uint8_t index : c.indices) {
            expected.insert(expected.end(), {kPalette4[4 * index + 2], kPalette4[4 * index + 1], kPalette4[4 * index], 255});
        }
        EXPECT_EQ(surfaceBytes(*reader), expected);
    }
}

TEST(BmpLoaderTest, AcceptsWidth16384) {
    const auto reader = reader_test::load<BmpLoader>(
        file([](BmpFile& f) { f.width = 16384; f.bitCount = 1; f.palette = Bytes(8, 0); f.data = Bytes(2048, 0); }).bytes());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
}

TEST(BmpLoaderTest, SignatureIsBmOnly) {
    Bytes bytes = file([](BmpFile& f) { f.data = {1, 2, 3, 0}; }).bytes();
    bytes[1] = 'A';
    EXPECT_FALSE(reader_test::load<BmpLoader>(bytes));
}

TEST(BmpLoaderTest, ZeroOffsetReadsPixelsAfterPalette) {
    const auto reader = reader_test::load<BmpLoader>(file([](BmpFile& f) {
        f.zeroOffBits = true; f.bitCount = 8; f.clrUsed = 4; f.palette = kPalette4; f.data = {3, 0, 0, 0};
    }).bytes());
    ASSERT_TRUE(reader);
    EXPECT_EQ(surfaceBytes(*reader), (Bytes{7, 8, 9, 0}));
}

TEST(BmpLoaderTest, FailsOnEveryTruncation) {
    reader_test::expectEveryPrefixFails<BmpLoader>(
        file([](BmpFile& f) { f.height = 2; f.width = 2; f.data = Bytes(16, 7); }).bytes());
    reader_test::expectEveryPrefixFails<BmpLoader>(file([](BmpFile& f) {
        f.bitCount = 8; f.compression = 1; f.width = 4; f.height = 2; f.clrUsed = 4; f.palette = kPalette4;
        f.data = {4, 1, 0, 0, 0, 4, 1, 2, 3, 0, 0, 1};
    }).bytes());
}

// The x/image fixtures against their PNG twins, as RGBA.
TEST(BmpLoaderTest, MatchesPngTwins) {
    for (const char* name : {"yellow_rose-small", "yellow_rose-small-v5"}) {
        const std::filesystem::path base = reader_test::dataDir() / "bmp" / name;
        const auto bmp = reader_test::load<BmpLoader>(reader_test::fileBytes(base.string() + ".bmp"), kLoadFlagFourChannels);
        const auto png = reader_test::load<PngLoader>(reader_test::fileBytes(base.string() + ".png"), kLoadFlagFourChannels);
        ASSERT_TRUE(bmp && png) << name;
        EXPECT_EQ(bmp->status, ImageLoader::Status::None) << name << ": " << bmp->message;
        EXPECT_EQ(surfaceBytes(*bmp), surfaceBytes(*png)) << name;
    }
}

TEST(BmpLoaderTest, SrgbTwinOfEveryPairMember) {
    EXPECT_EQ(pixtype::toSrgbFormat(P::R8G8B8_UNORM), P::R8G8B8_SRGB);
    EXPECT_EQ(pixtype::toSrgbFormat(P::R8G8B8A8_SRGB), P::R8G8B8A8_SRGB);
    EXPECT_EQ(pixtype::toSrgbFormat(P::ASTC_12x12_UNORM_BLOCK), P::ASTC_12x12_SRGB_BLOCK);
    EXPECT_EQ(pixtype::toSrgbFormat(P::PVRTC2_4BPP_UNORM_BLOCK_IMG), P::PVRTC2_4BPP_SRGB_BLOCK_IMG);
    EXPECT_FALSE(pixtype::toSrgbFormat(P::A1R5G5B5_UNORM_PACK16));
    EXPECT_FALSE(pixtype::toSrgbFormat(P::BC4_UNORM_BLOCK));
}

// Files written by ImageMagick against its own decoding of them: core header,
// 4- and 8-bit palettes, RLE8, 5-6-5 and 32-bit alpha bitfields.
struct ToolFileCase {
    const char* file;
    int tolerance; // 5- and 6-bit channels are widened differently
};

class BmpLoaderToolFileTest : public testing::TestWithParam<ToolFileCase> {};

TEST_P(BmpLoaderToolFileTest, MatchesToolDecoding) {
    reader_test::expectMatchesRgbaDump<BmpLoader>(reader_test::dataDir() / "bmp" / GetParam().file,
                                                  GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(BmpLoaderTest, BmpLoaderToolFileTest,
                         testing::Values(ToolFileCase{"rgb24.bmp", 0}, ToolFileCase{"core24.bmp", 0},
                                         ToolFileCase{"pal4.bmp", 0}, ToolFileCase{"pal8.bmp", 0},
                                         ToolFileCase{"pal8rle.bmp", 0}, ToolFileCase{"rgb565.bmp", 7},
                                         ToolFileCase{"rgba32.bmp", 0}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             std::erase_if(name, [](char c) { return c == '.'; });
                             return name;
                         });

// ImageMagick 6.9 pads each RLE8 row of an odd width with one more pixel:
// the reader drops it and shows the picture as ImageMagick decodes it.
TEST(BmpLoaderTest, ToolRle8WithRowPaddingMatchesToolDecoding) {
    reader_test::expectMatchesRgbaDump<BmpLoader>(reader_test::dataDir() / "bmp" / "pal8-odd-rle.bmp");
}

// A colour table is optional beside 16-, 24- and 32-bit pixels: one whose
// header counts colours (2^24 of them, as some writers put it) and holds
// no table is read from the pixel data offset, opened from disk.
TEST(BmpLoaderTest, ReadsPixelsOfCountedColoursWithoutATable) {
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t colours;
        Bytes data;
        Bytes texel;
    };
    const Case cases[] = {
        {"Rgb24", 24, 1u << 24, {0x10, 0x20, 0x30, 0}, {0x30, 0x20, 0x10, 255}},
        {"Rgb24Of256", 24, 256, {0x10, 0x20, 0x30, 0}, {0x30, 0x20, 0x10, 255}},
        {"Rgb32", 32, 1u << 24, {0x10, 0x20, 0x30, 0}, {0x30, 0x20, 0x10, 255}},
        {"Rgb16", 16, 65536, {0x00, 0x7C, 0, 0}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = file([&](BmpFile& f) { f.bitCount = c.bits; f.clrUsed = c.colours; f.data = c.data; }).bytes();
        const auto reader = reader_test::loadFromDisk(bytes, "counted.bmp", kLoadFlagFourChannels);
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->status, ImageLoader::Status::Loaded) << reader->message;
        const Bytes got = surfaceBytes(*reader);
        ASSERT_GE(got.size(), c.texel.size());
        EXPECT_EQ(Bytes(got.begin(), got.begin() + std::ptrdiff_t(c.texel.size())), c.texel); // rows padded to 4 bytes
    }
}

} // namespace
