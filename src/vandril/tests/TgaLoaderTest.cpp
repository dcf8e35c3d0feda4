#include "vandril/image/TgaLoader.h"

#include "ImageReaderFixtures.h"
#include "support/LargestAllocation.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>

namespace {

using P = pixtype::Format;
using Error = ImageLoader::Error;
using reader_test::surfaceBytes;
using Bytes = std::vector<uint8_t>;

// One Targa file in memory; descriptor bits 4-5 hold the origin.
struct TgaFile {
    uint8_t idLength = 0, colorMapType = 0, imageType = 2;
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t mapEntrySize = 0;
    uint16_t width = 2, height = 2;
    uint8_t depth = 24, descriptor = 0;
    Bytes id, map, data;
    bool footer = false;

    Bytes bytes() const {
        Bytes out = {idLength, colorMapType, imageType, uint8_t(mapFirst), uint8_t(mapFirst >> 8), uint8_t(mapLength),
                     uint8_t(mapLength >> 8), mapEntrySize, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8),
                     uint8_t(height), uint8_t(height >> 8), depth, descriptor};
        for (const Bytes* part : {&id, &map, &data}) {
            out.insert(out.end(), part->begin(), part->end());
        }
        if (footer) {
            out.insert(out.end(), 8, 0);
            const char signature[] = "TRUEVISION-XFILE.";
            out.insert(out.end(), signature, signature + 18);
        }
        return out;
    }
};

TgaFile file(const std::function<void(TgaFile&)>& change) {
    TgaFile f;
    change(f);
    return f;
}

struct DecodeCase {
    const char* name;
    TgaFile file;
    P format;
    Bytes texels;
};

class TgaLoaderDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(TgaLoaderDecodeTest, DecodesTexels) {
    const DecodeCase& c = GetParam();
    reader_test::expectDecodes<TargaLoader>(c.file.bytes(), 0, c.format, c.texels);
}

// Two rows of two 24-bit pixels: file row A = 1..6, row B = 7..12.
const Bytes kRowsAB = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const Bytes kRowsBA = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};

INSTANTIATE_TEST_SUITE_P(
    TgaLoaderTest, TgaLoaderDecodeTest,
    testing::Values(
        DecodeCase{"BottomLeftPutsLastFileRowFirst", file([](TgaFile& f) { f.data = kRowsAB; }), P::B8G8R8_UNORM,
                   kRowsBA},
        DecodeCase{"TopLeftKeepsRowOrder", file([](TgaFile& f) { f.data = kRowsAB; f.descriptor = 0x20; }),
                   P::B8G8R8_UNORM, kRowsAB},
        // Descriptor bits 0-3 count the attribute (alpha) bits of a pixel:
        // with one, the top bit is alpha; with none, every pixel is opaque.
        DecodeCase{"SixteenBitWithOneAlphaBitKeepsAttributeBit",
                   file([](TgaFile& f) {
                       f.width = 2; f.height = 1; f.depth = 16; f.descriptor = 0x01; f.data = {0x00, 0x7C, 0x1F, 0x80};
                   }),
                   P::A1R5G5B5_UNORM_PACK16, {0x00, 0x7C, 0x1F, 0x80}},
        DecodeCase{"SixteenBitWithoutAlphaBitsIsOpaque",
                   file([](TgaFile& f) { f.width = 2; f.height = 1; f.depth = 16; f.data = {0x00, 0x7C, 0x1F, 0x00}; }),
                   P::A1R5G5B5_UNORM_PACK16, {0x00, 0xFC, 0x1F, 0x80}},
        DecodeCase{"RunLengthSixteenBitWithoutAlphaBitsIsOpaque",
                   file([](TgaFile& f) {
                       f.imageType = 10; f.width = 2; f.height = 1; f.depth = 16; f.data = {0x81, 0x1F, 0x00};
                   }),
                   P::A1R5G5B5_UNORM_PACK16, {0x1F, 0x80, 0x1F, 0x80}},
        DecodeCase{"MappedSixteenBitEntriesWithoutAlphaBitsAreOpaque",
                   file([](TgaFile& f) {
                       f.imageType = 1; f.colorMapType = 1; f.mapLength = 2; f.mapEntrySize = 16; f.depth = 8;
                       f.height = 1; f.descriptor = 0x20; f.map = {0x00, 0x7C, 0xE0, 0x03}; f.data = {1, 0};
                   }),
                   P::A1R5G5B5_UNORM_PACK16, {0xE0, 0x83, 0x00, 0xFC}},
        // 15-bit entries are colours in the layout of 15-bit pixels (5 bits
        // each of red, green and blue from the high bits down), not grey.
        DecodeCase{"MappedFifteenBitEntriesAreOpaqueColours",
                   file([](TgaFile& f) {
                       f.imageType = 1; f.colorMapType = 1; f.mapLength = 2; f.mapEntrySize = 15; f.depth = 8;
                       f.height = 1; f.descriptor = 0x20; f.map = {0x78, 0x17, 0x3F, 0x42}; f.data = {1, 0};
                   }),
                   P::A1R5G5B5_UNORM_PACK16, {0x3F, 0xC2, 0x78, 0x97}},
        DecodeCase{"MappedRunLengthSixteenBitEntriesWithOneAlphaBitKeepTheirAttributeBit",
                   file([](TgaFile& f) {
                       f.imageType = 9; f.colorMapType = 1; f.mapLength = 2; f.mapEntrySize = 16; f.depth = 8;
                       f.height = 1; f.descriptor = 0x21; f.map = {0x00, 0x7C, 0xE0, 0x83}; f.data = {0x01, 1, 0};
                   }),
                   P::A1R5G5B5_UNORM_PACK16, {0xE0, 0x83, 0x00, 0x7C}},
        DecodeCase{"FifteenBitIsOpaque",
                   file([](TgaFile& f) { f.width = 2; f.height = 1; f.depth = 15; f.data = {0x00, 0x7C, 0x1F, 0x00}; }),
                   P::A1R5G5B5_UNORM_PACK16, {0x00, 0xFC, 0x1F, 0x80}},
        DecodeCase{"GrayTopLeftIsSpreadOverRgb",
                   file([](TgaFile& f) { f.imageType = 3; f.depth = 8; f.descriptor = 0x20; f.data = {1, 2, 3, 4}; }),
                   P::R8G8B8_UNORM, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
        DecodeCase{"RunLengthGrayIsSpreadOverRgb",
                   file([](TgaFile& f) { f.imageType = 11; f.depth = 8; f.descriptor = 0x20; f.data = {0x83, 7}; }),
                   P::R8G8B8_UNORM, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
        DecodeCase{"GrayWithAlphaBecomesRgba",
                   file([](TgaFile& f) {
                       f.imageType = 3; f.depth = 16; f.width = 1; f.height = 1; f.data = {90, 200};
                   }),
                   P::R8G8B8A8_UNORM, {90, 90, 90, 200}},
        DecodeCase{"ThirtyTwoBit",
                   file([](TgaFile& f) { f.depth = 32; f.width = 1; f.height = 1; f.data = {1, 2, 3, 4}; }),
                   P::B8G8R8A8_UNORM, {1, 2, 3, 4}},
        DecodeCase{"RunLengthPacketIsCutToTheImage",
                   file([](TgaFile& f) {
                       f.imageType = 10; f.descriptor = 0x20;
                       f.data = {0x00, 1, 2, 3, 0xFF, 9, 8, 7}; // one raw pixel, then a run of 128
                   }),
                   P::B8G8R8_UNORM, {1, 2, 3, 9, 8, 7, 9, 8, 7, 9, 8, 7}},
        DecodeCase{"RunLengthBottomLeft",
                   file([](TgaFile& f) { f.imageType = 10; f.data = {0x01, 1, 2, 3, 4, 5, 6, 0x81, 7, 8, 9}; }),
                   P::B8G8R8_UNORM, {7, 8, 9, 7, 8, 9, 1, 2, 3, 4, 5, 6}},
        DecodeCase{"MappedWithTwentyFourBitEntries",
                   file([](TgaFile& f) {
                       f.imageType = 1; f.colorMapType = 1; f.mapLength = 2; f.mapEntrySize = 24; f.depth = 8;
                       f.descriptor = 0x20; f.map = {10, 11, 12, 20, 21, 22}; f.data = {1, 0, 0, 1};
                   }),
                   P::B8G8R8_UNORM, {20, 21, 22, 10, 11, 12, 10, 11, 12, 20, 21, 22}},
        // Stored indices count from the map's first index; one outside the map stays zero.
        DecodeCase{"MappedFirstIndexIsApplied",
                   file([](TgaFile& f) {
                       f.imageType = 1; f.colorMapType = 1; f.mapFirst = 5; f.mapLength = 2; f.mapEntrySize = 24;
                       f.depth = 8; f.descriptor = 0x20; f.map = {10, 11, 12, 20, 21, 22}; f.data = {5, 6, 4, 7};
                   }),
                   P::B8G8R8_UNORM, {10, 11, 12, 20, 21, 22, 0, 0, 0, 0, 0, 0}},
        DecodeCase{"MappedRunLengthSixteenBitIndices",
                   file([](TgaFile& f) {
                       f.imageType = 9; f.colorMapType = 1; f.mapLength = 2; f.mapEntrySize = 8; f.depth = 16;
                       f.descriptor = 0x20; f.map = {50, 60}; f.data = {0x83, 1, 0};
                   }),
                   P::R8_UNORM, {60, 60, 60, 60}},
        DecodeCase{"FooterDoesNotChangeDecoding",
                   file([](TgaFile& f) { f.data = kRowsAB; f.descriptor = 0x20; f.footer = true; }), P::B8G8R8_UNORM,
                   kRowsAB}),
    [](const auto& info) { return std::string(info.param.name); });

// A 3x2 image as drawn, 24-bit BGR: red, green, blue over yellow, cyan, magenta.
using Pixel = std::array<uint8_t, 3>;
constexpr Pixel kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kYellow{0, 255, 255}, kCyan{255, 255, 0},
    kMagenta{255, 0, 255};

Bytes pixels(std::initializer_list<Pixel> list) {
    Bytes out;
    for (const Pixel& p : list) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

const Bytes kDrawn = pixels({kRed, kGreen, kBlue, kYellow, kCyan, kMagenta});

// The drawn image stored from each origin (descriptor bits 4 and 5): bit 5
// clear stores the bottom row first, bit 4 set stores each row right to left.
TgaFile drawnFrom(uint8_t origin, Bytes stored) {
    return file([&](TgaFile& f) {
        f.width = 3;
        f.descriptor = uint8_t(origin << 4);
        f.data = std::move(stored);
    });
}

struct OriginCase {
    const char* name;
    std::function<Bytes()> bytes;
};

class TgaLoaderOriginTest : public testing::TestWithParam<OriginCase> {};

TEST_P(TgaLoaderOriginTest, ShowsTheImageAsDrawn) {
    reader_test::expectDecodes<TargaLoader>(GetParam().bytes(), 0, P::B8G8R8_UNORM, kDrawn);
}

Bytes toolFile(const char* name) { return reader_test::fileBytes(reader_test::dataDir() / "tga" / name); }

INSTANTIATE_TEST_SUITE_P(
    TgaLoaderTest, TgaLoaderOriginTest,
    testing::Values(
        // Written by ImageMagick from the drawn image, each confirmed by its own
        // -auto-orient to show the drawn image (see tests/data/image/README.md).
        OriginCase{"ToolBottomLeft", [] { return toolFile("origin-bottom-left.tga"); }},
        OriginCase{"ToolBottomRight", [] { return toolFile("origin-bottom-right.tga"); }},
        OriginCase{"ToolTopLeft", [] { return toolFile("origin-top-left.tga"); }},
        OriginCase{"ToolTopRight", [] { return toolFile("origin-top-right.tga"); }},
        OriginCase{"BottomLeft",
                   [] { return drawnFrom(0, pixels({kYellow, kCyan, kMagenta, kRed, kGreen, kBlue})).bytes(); }},
        OriginCase{"BottomRight",
                   [] { return drawnFrom(1, pixels({kMagenta, kCyan, kYellow, kBlue, kGreen, kRed})).bytes(); }},
        OriginCase{"TopLeft", [] { return drawnFrom(2, kDrawn).bytes(); }},
        OriginCase{"TopRight",
                   [] { return drawnFrom(3, pixels({kBlue, kGreen, kRed, kMagenta, kCyan, kYellow})).bytes(); }},
        OriginCase{"TopRightRunLength",
                   [] {
                       // One raw packet of three pixels per row.
                       const Bytes top = pixels({kBlue, kGreen, kRed});
                       const Bytes bottom = pixels({kMagenta, kCyan, kYellow});
                       Bytes packets{0x02};
                       packets.insert(packets.end(), top.begin(), top.end());
                       packets.push_back(0x02);
                       packets.insert(packets.end(), bottom.begin(), bottom.end());
                       TgaFile f = drawnFrom(3, packets);
                       f.imageType = 10;
                       return f.bytes();
                   }},
        OriginCase{"BottomRightMapped",
                   [] {
                       TgaFile f = drawnFrom(1, {5, 4, 3, 2, 1, 0});
                       f.imageType = 1;
                       f.colorMapType = 1;
                       f.mapLength = 6;
                       f.mapEntrySize = 24;
                       f.depth = 8;
                       f.map = kDrawn;
                       return f.bytes();
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    TgaFile file;
};

class TgaLoaderRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(TgaLoaderRefusalTest, HeaderCheckRefuses) {
    TgaFile f = GetParam().file;
    f.data.assign(64, 0);
    EXPECT_FALSE(reader_test::load<TargaLoader>(f.bytes()));
}

INSTANTIATE_TEST_SUITE_P(
    TgaLoaderTest, TgaLoaderRefusalTest,
    testing::Values(RefusalCase{"ImageType4", file([](TgaFile& f) { f.imageType = 4; })},
                    RefusalCase{"ImageType12", file([](TgaFile& f) { f.imageType = 12; })},
                    RefusalCase{"MapEntrySize17",
                                file([](TgaFile& f) { f.colorMapType = 1; f.mapEntrySize = 17; f.depth = 8; })},
                    RefusalCase{"WidthZero", file([](TgaFile& f) { f.width = 0; })},
                    RefusalCase{"HeightZero", file([](TgaFile& f) { f.height = 0; })},
                    RefusalCase{"MappedDepth24",
                                file([](TgaFile& f) { f.colorMapType = 1; f.mapEntrySize = 24; f.depth = 24; })},
                    RefusalCase{"Depth12", file([](TgaFile& f) { f.depth = 12; })}),
    [](const auto& info) { return std::string(info.param.name); });

// Each image type allows its own pixel depths: colour-mapped 8 or 16 (an
// index), true-colour 15, 16, 24 or 32, grey 8 or 16. Any other depth is
// refused with a message naming it, with or without a footer and run-length
// encoding, and nothing is read from the pixels.
TEST(TgaLoaderTest, RefusesAPixelDepthItsImageTypeDoesNotAllowNamingIt) {
    struct Case {
        uint8_t imageType;
        uint8_t depth;
        const char* kind;
    };
    const Case cases[] = {
        {3, 32, "grey"}, {11, 32, "grey"}, {3, 24, "grey"},        {11, 15, "grey"},
        {2, 8, "true-colour"}, {10, 8, "true-colour"},
    };
    for (const Case& c : cases) {
        for (const bool footer : {false, true}) {
            TgaFile f = file([&](TgaFile& f) {
                f.imageType = c.imageType; f.depth = c.depth; f.footer = footer; f.data.assign(64, 0x11);
            });
            const auto reader = reader_test::load<TargaLoader>(f.bytes());
            ASSERT_TRUE(reader) << int(c.imageType) << " " << int(c.depth);
            EXPECT_EQ(reader->status, ImageLoader::Status::Failed) << int(c.imageType) << " " << int(c.depth);
            EXPECT_EQ(reader->error, Error::InvalidData);
            EXPECT_NE(reader->message.find(std::to_string(c.depth) + " bits per pixel"), std::string::npos)
                << reader->message;
            EXPECT_NE(reader->message.find(c.kind), std::string::npos) << reader->message;
            EXPECT_TRUE(reader->textures.empty());
        }
    }
}

TEST(TgaLoaderTest, OpensValidFileShorterThanTheFooter) {
    const TgaFile f = file([](TgaFile& f) { f.imageType = 3; f.depth = 8; f.width = f.height = 1; f.data = {77}; });
    ASSERT_LT(f.bytes().size(), 26u);
    const auto reader = reader_test::load<TargaLoader>(f.bytes());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
    EXPECT_EQ(surfaceBytes(*reader)[0], 77);
}

TEST(TgaLoaderTest, FooterAloneAcceptsButBadHeaderFailsWithoutTexels) {
    const TgaFile f = file([](TgaFile& f) { f.depth = 64; f.data.assign(64, 0xAB); f.footer = true; });
    const auto reader = reader_test::load<TargaLoader>(f.bytes());
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->hasFooter);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::InvalidData);
    EXPECT_TRUE(reader->textures.empty());
}

TEST(TgaLoaderTest, ImageTypeZeroLoadsNothing) {
    const auto reader = reader_test::load<TargaLoader>(file([](TgaFile& f) { f.imageType = 0; }).bytes());
    ASSERT_TRUE(reader);
    EXPECT_NE(reader->status, ImageLoader::Status::Failed);
    EXPECT_TRUE(reader->textures.empty());
}

TEST(TgaLoaderTest, MappedImageWithoutMapFails) {
    const auto reader =
        reader_test::load<TargaLoader>(file([](TgaFile& f) { f.imageType = 1; f.depth = 8; f.data = {0, 0, 0, 0}; }).bytes());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::InvalidData);
}

TEST(TgaLoaderTest, TruncatedImageFailsAndKeepsRowsRead) {
    TgaFile f = file([](TgaFile& f) { f.descriptor = 0x20; f.data = {1, 2, 3, 4, 5, 6, 7, 8}; });
    const auto reader = reader_test::load<TargaLoader>(f.bytes());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::NotEnoughData);
    const Bytes got = surfaceBytes(*reader);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 6), (Bytes{1, 2, 3, 4, 5, 6}));
}

// A run-length image of one colour, with packets that run across rows, reads
// with no more memory than its texture and a row beside it.
TEST(TgaLoaderTest, ReadsARunLengthImageWithoutACopyOfItsPixels) {
    constexpr uint16_t side = 2048;
    TgaFile f = file([](TgaFile& f) { f.imageType = 10; f.depth = 32; f.width = side; f.height = side; f.descriptor = 8; });
    for (uint32_t pixels = 0; pixels < uint32_t(side) * side; pixels += 128) {
        f.data.insert(f.data.end(), {0xFF, 10, 20, 30, 40});
    }
    const Bytes bytes = f.bytes();
    std::unique_ptr<TargaLoader> reader;
    size_t peak = 0;
    {
        const LargestAllocation allocations;
        reader = reader_test::load<TargaLoader>(bytes);
        peak = allocations.available() ? allocations.peakBytes() : 0;
    }
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
    const Bytes got = surfaceBytes(*reader);
    ASSERT_EQ(got.size(), size_t(side) * side * 4);
    EXPECT_EQ(Bytes(got.end() - 4, got.end()), (Bytes{10, 20, 30, 40}));
    // The stream holds a copy of the file; the texture is 16 MiB.
    EXPECT_LT(peak, got.size() + 3 * bytes.size() + (size_t(1) << 20));
}

TEST(TgaLoaderTest, FailsOnEveryTruncation) {
    reader_test::expectEveryPrefixFails<TargaLoader>(file([](TgaFile& f) { f.data = kRowsAB; f.id = {'i', 'd'}; f.idLength = 2; }).bytes());
    reader_test::expectEveryPrefixFails<TargaLoader>(
        file([](TgaFile& f) { f.imageType = 10; f.data = {0x01, 1, 2, 3, 4, 5, 6, 0x81, 7, 8, 9}; }).bytes());
    reader_test::expectEveryPrefixFails<TargaLoader>(
        file([](TgaFile& f) {
            f.imageType = 1; f.colorMapType = 1; f.mapLength = 2; f.mapEntrySize = 24; f.depth = 8;
            f.map = {10, 11, 12, 20, 21, 22}; f.data = {1, 0, 0, 1};
        }).bytes());
}

// Files written by ImageMagick (run-length true-colour and colour-mapped,
// grayscale) against its own decoding of them. ImageMagick 6.9 keeps a Targa
// file's stored row order and records the origin only as metadata, so its
// dump of these bottom-left files lists the bottom row first.
class TgaLoaderToolFileTest : public testing::TestWithParam<const char*> {};

TEST_P(TgaLoaderToolFileTest, MatchesToolDecoding) {
    reader_test::expectMatchesRgbaDump<TargaLoader>(reader_test::dataDir() / "tga" / GetParam(), 0, true);
}

INSTANTIATE_TEST_SUITE_P(TgaLoaderTest, TgaLoaderToolFileTest, testing::Values("rle24.tga", "rle-mapped.tga", "gray.tga"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase_if(name, [](char c) { return c == '.' || c == '-'; });
                             return name;
                         });

} // namespace
