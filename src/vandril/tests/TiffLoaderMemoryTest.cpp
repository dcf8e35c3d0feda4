// The TIFF reader's memory stays bounded by the file: hand-made files of a
// few hundred bytes that claim a 16384 x 16384 image are refused without
// the library or the reader allocating what the image would need, and valid
// files that compress well still load.

#include "vandril/image/TiffLoader.h"

#include "ImageReaderFixtures.h"
#include "TiffTestFiles.h"
#include "support/LargestAllocation.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Error = ImageLoader::Error;

// The most a refused file of a few hundred bytes may make anything allocate
// at once: the first rows the reader tries before it allocates the image.
constexpr size_t kRefusalAllocation = size_t(64) << 20;

struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

// A little-endian classic TIFF: the header, one directory of `entries` (in
// tag order), then `data`. An entry whose value is kAtData points at `data`.
constexpr uint32_t kAtData = 0xFFFFFFFF;

std::vector<uint8_t> handMade(std::vector<Entry> entries, const std::vector<uint8_t>& data) {
    const uint32_t dataOffset = uint32_t(8 + 2 + entries.size() * 12 + 4);
    std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0, uint8_t(entries.size()), 0};
    for (Entry e : entries) {
        if (e.value == kAtData) {
            e.value = dataOffset;
        }
        const auto bytes = std::bit_cast<std::array<uint8_t, 12>>(e);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    file.insert(file.end(), 4, 0); // no next directory
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

std::vector<uint8_t> junk(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> out(bytes);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& b : out) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 16);
    }
    return out;
}

// One strip of `data` for the whole 16384 x 16384 image, `spp` samples of
// `bps` bits each, of the given photometric interpretation and compression.
std::vector<uint8_t> claimingImage(uint16_t compression, uint16_t photometric, uint16_t bps, uint16_t spp,
                                   uint16_t sampleFormat, const std::vector<uint8_t>& data) {
    const uint32_t bpsValue = spp == 1 ? bps : spp == 2 ? uint32_t(bps) | uint32_t(bps) << 16 : kAtData;
    std::vector<Entry> entries = {
        {TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, 16384},
        {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, 16384},
        {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, spp, bpsValue},
        {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, compression},
        {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, photometric},
        {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, kAtData},
        {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, spp},
        {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, 16384},
        {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, uint32_t(data.size())},
    };
    std::vector<uint8_t> payload = data;
    if (spp > 2) {
        // BitsPerSample does not fit its entry: the strip starts after it.
        std::vector<uint8_t> bits;
        for (uint16_t i = 0; i < spp; ++i) {
            bits.insert(bits.end(), {uint8_t(bps), uint8_t(bps >> 8)});
        }
        payload.insert(payload.begin(), bits.begin(), bits.end());
        entries[5].value = uint32_t(8 + 2 + (entries.size() + (spp == 4 ? 2 : 1)) * 12 + 4 + bits.size());
    }
    if (spp == 4) {
        entries.push_back({TIFFTAG_EXTRASAMPLES, TIFF_SHORT, 1, EXTRASAMPLE_UNASSALPHA});
    }
    entries.push_back({TIFFTAG_SAMPLEFORMAT, TIFF_SHORT, 1, sampleFormat});
    return handMade(entries, payload);
}

// Junk strips of compressions whose output has no bound from the library:
// each file claims 16384 x 16384 pixels (1 to 4 GiB of texture) with a few
// hundred bytes. Each is refused, by the fewest bytes its rows can be stored
// in or by its first rows, before the texture exists.
struct JunkCase {
    const char* name;
    uint16_t compression, photometric, bps, spp, sampleFormat;
    size_t bytes;
};

class TiffLoaderJunkTest : public testing::TestWithParam<JunkCase> {};

TEST_P(TiffLoaderJunkTest, RefusesJunkStripWithoutAllocatingTheImage) {
    const JunkCase& c = GetParam();
    const std::vector<uint8_t> file =
        claimingImage(c.compression, c.photometric, c.bps, c.spp, c.sampleFormat, junk(c.bytes, uint8_t(c.compression)));
    std::unique_ptr<TiffLoader> reader;
    const LargestAllocation largest;
    reader = reader_test::load<TiffLoader>(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_TRUE(reader->textures.empty());
    if (largest.available()) {
        EXPECT_LT(largest.bytes(), kRefusalAllocation) << reader->message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TiffLoaderTest, TiffLoaderJunkTest,
    testing::Values(
        JunkCase{"Group3", COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE, 1, 1, SAMPLEFORMAT_UINT, 300},
        JunkCase{"Group4", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1, SAMPLEFORMAT_UINT, 274},
        JunkCase{"ModifiedHuffman", COMPRESSION_CCITTRLE, PHOTOMETRIC_MINISWHITE, 1, 1, SAMPLEFORMAT_UINT, 300},
        // Past the Group 4 bound (16384 rows in 2048 bytes), refused by its first rows.
        JunkCase{"Group4PastTheBound", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1, SAMPLEFORMAT_UINT, 3000},
        JunkCase{"Jpeg", COMPRESSION_JPEG, PHOTOMETRIC_RGB, 8, 3, SAMPLEFORMAT_UINT, 778},
        JunkCase{"OldStyleJpeg", COMPRESSION_OJPEG, PHOTOMETRIC_RGB, 8, 3, SAMPLEFORMAT_UINT, 600},
        JunkCase{"ZstdFloatRgba", COMPRESSION_ZSTD, PHOTOMETRIC_RGB, 32, 4, SAMPLEFORMAT_IEEEFP, 302},
        JunkCase{"ZstdFloatGrayAlpha", COMPRESSION_ZSTD, PHOTOMETRIC_MINISBLACK, 32, 2, SAMPLEFORMAT_IEEEFP, 302},
        JunkCase{"ZstdPastTheBound", COMPRESSION_ZSTD, PHOTOMETRIC_MINISBLACK, 8, 1, SAMPLEFORMAT_UINT, 9000},
        JunkCase{"Lzma", COMPRESSION_LZMA, PHOTOMETRIC_RGB, 8, 3, SAMPLEFORMAT_UINT, 500},
        JunkCase{"LzmaPastTheBound", COMPRESSION_LZMA, PHOTOMETRIC_MINISBLACK, 8, 1, SAMPLEFORMAT_UINT, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// An IFD claiming 1073758208 rows of 16384 bytes in one uncompressed strip,
// with an ImageDescription past the end of the 102-byte file: libtiff 4.5
// chops such a strip into one strip per row (two arrays of 8 GiB) unless the
// file is too small for them, which it can only tell while the stream
// reports its true size after the failed read of the description.
TEST(TiffLoaderTest, DirectoryOfAHugeChoppedStripAllocatesNothingLarge) {
    const std::vector<uint8_t> file = handMade(
        {
            {TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, 16384},
            {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, 1073758208},
            {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 8},
            {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK},
            {TIFFTAG_IMAGEDESCRIPTION, TIFF_ASCII, 100, 1000000},
            {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, kAtData},
            {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, 4},
        },
        {1, 2, 3, 4});
    ASSERT_EQ(file.size(), 102u);
    std::unique_ptr<TiffLoader> reader;
    const LargestAllocation largest;
    reader = reader_test::load<TiffLoader>(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_TRUE(reader->textures.empty());
    if (largest.available()) {
        EXPECT_LT(largest.bytes(), kRefusalAllocation) << reader->message;
    }
}

// ---- valid files that compress well ----------------------------------------

enum class Layout { Strips, OneStrip, Tiles };

// A `width` x `height` image of one value, gray of 8 bits (bilevel for the
// CCITT compressions), written through libtiff: strips of 64 rows, one
// strip, or tiles of 256 x 256.
std::vector<uint8_t> uniformTiff(uint32_t width, uint32_t height, uint16_t compression, Layout layout) {
    const bool bilevel = compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
    const std::filesystem::path path = tiff_test::tempPath("uniform.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "wl");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    const uint8_t value = bilevel ? 0 : 0x80;
    if (layout == Layout::Tiles) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 256);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 256);
        const std::vector<uint8_t> tile(size_t(TIFFTileSize(tif)), value);
        for (uint32_t y = 0; y < height; y += 256) {
            for (uint32_t x = 0; x < width; x += 256) {
                std::vector<uint8_t> copy = tile;
                TIFFWriteTile(tif, copy.data(), x, y, 0, 0);
            }
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout == Layout::OneStrip ? height : 64);
        const std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)), value);
        for (uint32_t y = 0; y < height; ++y) {
            std::vector<uint8_t> copy = row;
            TIFFWriteScanline(tif, copy.data(), y, 0);
        }
    }
    TIFFClose(tif);
    std::vector<uint8_t> bytes = reader_test::fileBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

struct UniformCase {
    uint16_t compression;
    Layout layout;
};

std::vector<UniformCase> uniformCases() {
    std::vector<UniformCase> cases;
    for (const uint16_t compression :
         {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_ZSTD,
          COMPRESSION_LZMA, COMPRESSION_JPEG, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4}) {
        for (const Layout layout : {Layout::Strips, Layout::OneStrip, Layout::Tiles}) {
            cases.push_back({compression, layout});
        }
    }
    return cases;
}

class TiffLoaderUniformTest : public testing::TestWithParam<UniformCase> {};

// 8192 x 8192 pixels of one value load in every compression and layout:
// the bounds refuse only data too small for any encoder.
TEST_P(TiffLoaderUniformTest, ReadsLargeImageOfOneValue) {
    const UniformCase& c = GetParam();
    if (!TIFFIsCODECConfigured(c.compression)) {
        GTEST_SKIP() << "this libtiff has no codec " << c.compression;
    }
    const auto reader = reader_test::load<TiffLoader>(uniformTiff(8192, 8192, c.compression, c.layout));
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
    const std::vector<uint8_t> texels = reader_test::surfaceBytes(*reader);
    ASSERT_EQ(texels.size(), size_t(8192) * 8192 * 4);
    const bool bilevel = c.compression == COMPRESSION_CCITTFAX3 || c.compression == COMPRESSION_CCITTFAX4;
    const std::array<uint8_t, 4> expected = bilevel ? std::array<uint8_t, 4>{255, 255, 255, 255}
                                                    : std::array<uint8_t, 4>{0x80, 0x80, 0x80, 255};
    // JPEG keeps one flat value within a code of it.
    const int tolerance = c.compression == COMPRESSION_JPEG ? 1 : 0;
    size_t wrong = 0;
    for (size_t i = 0; i < texels.size(); ++i) {
        wrong += std::abs(int(texels[i]) - int(expected[i % 4])) > tolerance;
    }
    EXPECT_EQ(wrong, 0u);
}

std::string uniformCaseName(const UniformCase& c) {
    const char* const layouts[] = {"Strips", "OneStrip", "Tiles"};
    std::string name;
    switch (c.compression) {
    case COMPRESSION_NONE:
        name = "None";
        break;
    case COMPRESSION_PACKBITS:
        name = "PackBits";
        break;
    case COMPRESSION_LZW:
        name = "Lzw";
        break;
    case COMPRESSION_ADOBE_DEFLATE:
        name = "Deflate";
        break;
    case COMPRESSION_ZSTD:
        name = "Zstd";
        break;
    case COMPRESSION_LZMA:
        name = "Lzma";
        break;
    case COMPRESSION_JPEG:
        name = "Jpeg";
        break;
    case COMPRESSION_CCITTFAX3:
        name = "Group3";
        break;
    default:
        name = "Group4";
        break;
    }
    return name + layouts[int(c.layout)];
}

INSTANTIATE_TEST_SUITE_P(TiffLoaderTest, TiffLoaderUniformTest, testing::ValuesIn(uniformCases()),
                         [](const auto& info) { return uniformCaseName(info.param); });

// A white 16384 x 16384 Group 4 page, a few kilobytes, loads white.
TEST(TiffLoaderTest, ReadsWhiteGroup4PageOfTheLargestSize) {
    const std::vector<uint8_t> file = uniformTiff(16384, 16384, COMPRESSION_CCITTFAX4, Layout::OneStrip);
    EXPECT_LT(file.size(), size_t(20000));
    const auto reader = reader_test::load<TiffLoader>(file);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
    const std::vector<uint8_t> texels = reader_test::surfaceBytes(*reader);
    ASSERT_EQ(texels.size(), size_t(16384) * 16384 * 4);
    EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](uint8_t b) { return b == 255; }));
}

} // namespace
