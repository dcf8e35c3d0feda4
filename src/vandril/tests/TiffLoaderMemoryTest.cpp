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
#include <turbojpeg.h>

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
bool isBilevel(uint16_t compression) {
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
           compression == COMPRESSION_CCITTFAX4;
}

std::vector<uint8_t> uniformTiff(uint32_t width, uint32_t height, uint16_t compression, Layout layout) {
    const bool bilevel = isBilevel(compression);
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
          COMPRESSION_LZMA, COMPRESSION_LERC, COMPRESSION_JPEG, COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3,
          COMPRESSION_CCITTFAX4}) {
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
    const bool bilevel = isBilevel(c.compression);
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
    case COMPRESSION_LERC:
        name = "Lerc";
        break;
    case COMPRESSION_JPEG:
        name = "Jpeg";
        break;
    case COMPRESSION_CCITTRLE:
        name = "ModifiedHuffman";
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


// ---- strips and tiles that share their bytes -------------------------------

// The stored bytes of one strip or tile of `width` x `height` gray samples of
// `bps` bits in `sampleFormat`, compressed as asked by libtiff's writer. The
// samples vary enough that Deflate keeps a few kilobytes of a large chunk.
std::vector<uint8_t> oneChunk(uint32_t width, uint32_t height, uint16_t bps, uint16_t sampleFormat,
                              uint16_t compression, bool tiled) {
    const std::filesystem::path path = tiff_test::tempPath("chunk.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "wl");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, sampleFormat);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    std::vector<uint8_t> samples(size_t(width) * height * bps / 8);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = uint8_t((i * 7) % 251 < 40 ? i % 13 : 0);
    }
    if (tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, height);
        TIFFWriteEncodedTile(tif, 0, samples.data(), tmsize_t(samples.size()));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        TIFFWriteEncodedStrip(tif, 0, samples.data(), tmsize_t(samples.size()));
    }
    TIFFClose(tif);
    tif = TIFFOpen(path.c_str(), "r");
    std::vector<uint8_t> raw(size_t(TIFFGetStrileByteCount(tif, 0)));
    if (tiled) {
        TIFFReadRawTile(tif, 0, raw.data(), tmsize_t(raw.size()));
    } else {
        TIFFReadRawStrip(tif, 0, raw.data(), tmsize_t(raw.size()));
    }
    TIFFClose(tif);
    std::filesystem::remove(path);
    return raw;
}

// An image whose `offsets` and `byteCounts` (LONG arrays, one value each per
// strip or tile) follow `chunk`, which lies right after the directory.
// `entries` are in tag order; the offsets and byte counts entries get their
// places.
std::vector<uint8_t> withChunkArrays(std::vector<Entry> entries, const std::vector<uint8_t>& chunk,
                                     const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& byteCounts) {
    const uint32_t chunkOffset = uint32_t(8 + 2 + entries.size() * 12 + 4);
    std::vector<uint8_t> data = chunk;
    const uint32_t offsetsAt = chunkOffset + uint32_t(chunk.size());
    const uint32_t countsAt = offsetsAt + 4 * uint32_t(offsets.size());
    for (const std::vector<uint32_t>* values : {&offsets, &byteCounts}) {
        for (uint32_t value : *values) {
            value = value == kAtData ? chunkOffset : value;
            data.insert(data.end(), {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
        }
    }
    for (Entry& e : entries) {
        if (e.tag == TIFFTAG_TILEOFFSETS || e.tag == TIFFTAG_STRIPOFFSETS) {
            e.value = offsetsAt;
        } else if (e.tag == TIFFTAG_TILEBYTECOUNTS || e.tag == TIFFTAG_STRIPBYTECOUNTS) {
            e.value = countsAt;
        }
    }
    return handMade(entries, data);
}

// A 16384 x 16384 gray image of `bps`-bit samples whose strips of `side` rows
// or tiles of `side` x `side` pixels all point at the one `chunk`.
std::vector<uint8_t> sharingOneChunk(bool tiled, uint32_t side, uint16_t compression, uint16_t bps,
                                     uint16_t sampleFormat, const std::vector<uint8_t>& chunk) {
    const uint32_t count = tiled ? (16384 / side) * (16384 / side) : 16384 / side;
    std::vector<Entry> entries = {
        {TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, 16384},
        {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, 16384},
        {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, bps},
        {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, compression},
        {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK},
    };
    if (tiled) {
        entries.push_back({TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1});
        entries.push_back({TIFFTAG_TILEWIDTH, TIFF_LONG, 1, side});
        entries.push_back({TIFFTAG_TILELENGTH, TIFF_LONG, 1, side});
        entries.push_back({TIFFTAG_TILEOFFSETS, TIFF_LONG, count, 0});
        entries.push_back({TIFFTAG_TILEBYTECOUNTS, TIFF_LONG, count, 0});
    } else {
        entries.push_back({TIFFTAG_STRIPOFFSETS, TIFF_LONG, count, 0});
        entries.push_back({TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1});
        entries.push_back({TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, side});
        entries.push_back({TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, count, 0});
    }
    entries.push_back({TIFFTAG_SAMPLEFORMAT, TIFF_SHORT, 1, sampleFormat});
    return withChunkArrays(entries, chunk, std::vector<uint32_t>(count, kAtData),
                           std::vector<uint32_t>(count, uint32_t(chunk.size())));
}

struct SharedCase {
    const char* name;
    bool tiled;
    uint32_t side;
    uint16_t compression, bps, sampleFormat;
};

class TiffLoaderSharedChunkTest : public testing::TestWithParam<SharedCase> {};

// Every strip or tile points at the same few kilobytes, each enough alone
// for its own rows: the bytes behind the picture count once, so the file,
// opened from disk, is refused before the texture exists.
TEST_P(TiffLoaderSharedChunkTest, CountsSharedBytesOnce) {
    const SharedCase& c = GetParam();
    const std::vector<uint8_t> chunk =
        oneChunk(c.tiled ? c.side : 16384, c.side, c.bps, c.sampleFormat, c.compression, c.tiled);
    const std::vector<uint8_t> file = sharingOneChunk(c.tiled, c.side, c.compression, c.bps, c.sampleFormat, chunk);
    std::unique_ptr<ImageLoader> reader;
    const LargestAllocation largest;
    reader = tiff_test::loadFromDisk(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::InvalidData) << reader->message;
    EXPECT_TRUE(reader->textures.empty());
    if (largest.available()) {
        EXPECT_LT(largest.bytes(), kRefusalAllocation) << reader->message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TiffLoaderTest, TiffLoaderSharedChunkTest,
    testing::Values(SharedCase{"FloatDeflateTiles", true, 128, COMPRESSION_ADOBE_DEFLATE, 32, SAMPLEFORMAT_IEEEFP},
                    SharedCase{"FloatDeflateStrips", false, 1, COMPRESSION_ADOBE_DEFLATE, 32, SAMPLEFORMAT_IEEEFP},
                    SharedCase{"GrayLzwTiles", true, 256, COMPRESSION_LZW, 8, SAMPLEFORMAT_UINT},
                    SharedCase{"GrayUncompressedTiles", true, 128, COMPRESSION_NONE, 8, SAMPLEFORMAT_UINT},
                    SharedCase{"Gray16PackBitsStrips", false, 4, COMPRESSION_PACKBITS, 16, SAMPLEFORMAT_UINT}),
    [](const auto& info) { return std::string(info.param.name); });

// Strips may share bytes (a writer that stores identical strips once): a
// file whose distinct bytes can give every strip's rows loads, each strip
// showing the shared rows.
TEST(TiffLoaderTest, ReadsStripsThatShareBytesTheFileCanGive) {
    const std::vector<uint8_t> chunk = oneChunk(64, 8, 8, SAMPLEFORMAT_UINT, COMPRESSION_ADOBE_DEFLATE, false);
    const std::vector<uint8_t> file = withChunkArrays(
        {
            {TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, 64},
            {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, 16},
            {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 8},
            {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, COMPRESSION_ADOBE_DEFLATE},
            {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK},
            {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 2, 0},
            {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1},
            {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, 8},
            {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 2, 0},
        },
        chunk, {kAtData, kAtData}, {uint32_t(chunk.size()), uint32_t(chunk.size())});
    const auto reader = reader_test::load<TiffLoader>(file);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
    const std::vector<uint8_t> texels = reader_test::surfaceBytes(*reader);
    ASSERT_EQ(texels.size(), size_t(64) * 16 * 4);
    EXPECT_TRUE(std::equal(texels.begin(), texels.begin() + 64 * 8 * 4, texels.begin() + 64 * 8 * 4));
}

// ---- compressions without a bound of their own ------------------------------

// NeXT 2-bit data: a row is a literal row (0x00 and the row's bytes), a
// literal span (0x40, offset, count and the span's bytes) or runs of up to 63
// pixels of one grey. `rowsGiven` rows of empty spans, 5 bytes each.
std::vector<uint8_t> emptySpans(uint32_t rowsGiven) {
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < rowsGiven; ++i) {
        data.insert(data.end(), {0x40, 0, 0, 0, 0});
    }
    return data;
}

// A grey image of one strip that holds `data`, in `compression`.
std::vector<uint8_t> oneStripImage(uint32_t width, uint32_t height, uint32_t bitsPerSample, uint32_t compression,
                                   uint32_t photometric, const std::vector<uint8_t>& data) {
    return handMade(
        {
            {TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, width},
            {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, height},
            {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, bitsPerSample},
            {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, compression},
            {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, photometric},
            {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, kAtData},
            {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1},
            {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, height},
            {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, uint32_t(data.size())},
        },
        data);
}

// One strip of NeXT data for `height` rows of `width` pixels.
std::vector<uint8_t> nextImage(uint32_t width, uint32_t height, const std::vector<uint8_t>& data) {
    return oneStripImage(width, height, 2, COMPRESSION_NEXT, PHOTOMETRIC_MINISBLACK, data);
}

// The NeXT decoder fills what its data does not reach with white and reports
// success: a strip whose data ends before its rows is refused, whether its
// size is far too small for the image (64 of 16384 rows: the image is never
// allocated) or plausible (60 of 64 rows), and never reported loaded. Data
// for every row, in each kind of row, loads. Each file is opened from disk.
TEST(TiffLoaderTest, RefusesNextDataThatEndsBeforeItsRows) {
    {
        std::unique_ptr<ImageLoader> reader;
        const LargestAllocation largest;
        reader = tiff_test::loadFromDisk(nextImage(16384, 16384, emptySpans(64)));
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
        EXPECT_TRUE(reader->textures.empty());
        if (largest.available()) {
            EXPECT_LT(largest.bytes(), kRefusalAllocation) << reader->message;
        }
    }
    const auto early = tiff_test::loadFromDisk(nextImage(64, 64, emptySpans(60)));
    ASSERT_TRUE(early);
    EXPECT_EQ(early->status, ImageLoader::Status::Failed);
    EXPECT_EQ(early->error, Error::NotEnoughData) << early->message;
    EXPECT_NE(early->message.find("60 of its 64 rows"), std::string::npos) << early->message;

    // An empty span, a literal row, and runs (32 black, then 32 white).
    std::vector<uint8_t> whole;
    for (uint32_t row = 0; row < 64; ++row) {
        if (row % 3 == 0) {
            whole.insert(whole.end(), {0x40, 0, 0, 0, 0});
        } else if (row % 3 == 1) {
            whole.push_back(0x00);
            whole.insert(whole.end(), 16, 0x1B);
        } else {
            whole.insert(whole.end(), {0x20, 0xE0});
        }
    }
    const auto complete = tiff_test::loadFromDisk(nextImage(64, 64, whole));
    ASSERT_TRUE(complete);
    EXPECT_NE(complete->status, ImageLoader::Status::Failed) << complete->message;
}

// ---- bilevel data that ends before its rows --------------------------------

// How a bilevel image is coded: the compression, its Group 3 options, the
// FillOrder, and tiles of `tile` x `tile` pixels or strips of `rowsPerStrip`
// rows (0 for both: one strip).
struct FaxCoding {
    uint16_t compression;
    uint32_t group3Options = 0;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint32_t tile = 0, rowsPerStrip = 0;
};

// Whether pixel `x` of row `y` of the rows faxChunk codes is black: runs that
// move from row to row, so that no row repeats the one above.
bool faxPixelIsBlack(uint32_t x, uint32_t y) {
    const uint32_t byte = x / 8;
    return (byte * 7 + y * 3) % 5 == 0 && (x % 8) < 4;
}

// The stored bytes of `rows` rows of `width` pixels (faxPixelIsBlack, black
// stored as 1), coded as `c` says, written by libtiff's own encoder.
std::vector<uint8_t> faxChunk(const FaxCoding& c, uint32_t width, uint32_t rows) {
    const std::filesystem::path path = tiff_test::tempPath("fax-chunk.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "wl");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, c.fillOrder);
    if (c.compression == COMPRESSION_CCITTFAX3) {
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, c.group3Options);
    }
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < width; x += 8) {
            row[x / 8] = faxPixelIsBlack(x, y) ? 0xF0 : 0x00;
        }
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
    tif = TIFFOpen(path.c_str(), "r");
    std::vector<uint8_t> raw(size_t(TIFFGetStrileByteCount(tif, 0)));
    TIFFReadRawStrip(tif, 0, raw.data(), tmsize_t(raw.size()));
    TIFFClose(tif);
    std::filesystem::remove(path);
    return raw;
}

// The pixels of each strip or tile of an image coded as `c` says.
uint32_t faxChunkWidth(const FaxCoding& c, uint32_t width) { return c.tile != 0 ? c.tile : width; }
uint32_t faxChunkRows(const FaxCoding& c, uint32_t height) {
    return c.tile != 0 ? c.tile : c.rowsPerStrip != 0 ? c.rowsPerStrip : height;
}

// A `width` x `height` bilevel image coded as `c` says whose last strip or
// tile holds the coded data of only its first `lastRowsGiven` rows, all else
// in the file being valid.
std::vector<uint8_t> faxImage(const FaxCoding& c, uint32_t width, uint32_t height, uint32_t lastRowsGiven) {
    const std::filesystem::path path = tiff_test::tempPath("fax.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "wl");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, c.fillOrder);
    if (c.compression == COMPRESSION_CCITTFAX3) {
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, c.group3Options);
    }
    if (c.tile != 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, c.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, c.tile);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, faxChunkRows(c, height));
    }
    const uint32_t count = c.tile != 0 ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const std::vector<uint8_t> whole = faxChunk(c, faxChunkWidth(c, width), faxChunkRows(c, height));
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> chunk =
            i + 1 < count ? whole : faxChunk(c, faxChunkWidth(c, width), lastRowsGiven);
        if (c.tile != 0) {
            TIFFWriteRawTile(tif, i, chunk.data(), tmsize_t(chunk.size()));
        } else {
            TIFFWriteRawStrip(tif, i, chunk.data(), tmsize_t(chunk.size()));
        }
    }
    TIFFClose(tif);
    std::vector<uint8_t> bytes = reader_test::fileBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

struct FaxCase {
    const char* name;
    FaxCoding coding;
};

const FaxCase kFaxCases[] = {
    {"Group4", {COMPRESSION_CCITTFAX4}},
    {"Group4FillOrder2", {COMPRESSION_CCITTFAX4, 0, FILLORDER_LSB2MSB}},
    {"Group4Tiles", {COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 4096}},
    {"Group4Strips", {COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 0, 4096}},
    {"Group3OneDimensional", {COMPRESSION_CCITTFAX3}},
    {"Group3OneDimensionalFillBits", {COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS}},
    {"Group3TwoDimensional", {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING}},
    {"Group3TwoDimensionalTilesFillOrder2",
     {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, FILLORDER_LSB2MSB, 4096}},
    {"ModifiedHuffman", {COMPRESSION_CCITTRLE}},
};

class TiffLoaderShortFaxTest : public testing::TestWithParam<FaxCase> {};

// A 16384 x 16384 page whose last strip or tile holds data for its first
// 258 rows, the rest of the file valid: the decoders fill the rows after the
// end of the data with white, so the rows are walked before the image is
// allocated, and the file, opened from disk, is refused as short of its rows
// without anything large being allocated.
TEST_P(TiffLoaderShortFaxTest, RefusesDataShortOfItsRowsBeforeAllocating) {
    const FaxCoding& c = GetParam().coding;
    const std::vector<uint8_t> file = faxImage(c, 16384, 16384, 258);
    std::unique_ptr<ImageLoader> reader;
    const LargestAllocation largest;
    reader = tiff_test::loadFromDisk(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::NotEnoughData) << reader->message;
    const std::string given = c.tile != 0           ? "Tile 15 of the image holds data for fewer than its 4096 rows"
                               : c.rowsPerStrip != 0 ? "Strip 3 of the image holds data for 258 of its 4096 rows"
                                                     : "Strip 0 of the image holds data for 258 of its 16384 rows";
    EXPECT_NE(reader->message.find(given), std::string::npos) << reader->message;
    EXPECT_TRUE(reader->textures.empty());
    if (largest.available()) {
        EXPECT_LT(largest.bytes(), kRefusalAllocation) << reader->message;
    }
}

// The same codings with data for every row, on a page large enough to be
// walked: it loads, each pixel as coded.
TEST_P(TiffLoaderShortFaxTest, ReadsLargePageWithDataForEveryRow) {
    const FaxCoding& c = GetParam().coding;
    constexpr uint32_t kSide = 8192;
    const auto reader = tiff_test::loadFromDisk(faxImage(c, kSide, kSide, faxChunkRows(c, kSide)));
    ASSERT_TRUE(reader);
    ASSERT_NE(reader->status, ImageLoader::Status::Failed) << reader->message;
    const std::vector<uint8_t> texels = reader_test::surfaceBytes(*reader);
    ASSERT_EQ(texels.size(), size_t(kSide) * kSide * 4);
    const uint32_t chunkWidth = faxChunkWidth(c, kSide), chunkRows = faxChunkRows(c, kSide);
    size_t wrong = 0;
    for (uint32_t y = 0; y < kSide; y += 61) {
        for (uint32_t x = 0; x < kSide; ++x) {
            const uint8_t expected = faxPixelIsBlack(x % chunkWidth, y % chunkRows) ? 0 : 255;
            wrong += texels[(size_t(y) * kSide + x) * 4] != expected;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(TiffLoaderTest, TiffLoaderShortFaxTest, testing::ValuesIn(kFaxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The small pages of each coding, one strip of the whole image.
const FaxCase kSmallFaxCases[] = {
    {"Group4", {COMPRESSION_CCITTFAX4}},
    {"Group4FillOrder2", {COMPRESSION_CCITTFAX4, 0, FILLORDER_LSB2MSB}},
    {"Group3OneDimensional", {COMPRESSION_CCITTFAX3}},
    {"Group3OneDimensionalFillBits", {COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS}},
    {"Group3TwoDimensional", {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING}},
    {"Group3TwoDimensionalFillOrder2", {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, FILLORDER_LSB2MSB}},
    {"ModifiedHuffman", {COMPRESSION_CCITTRLE}},
};

class TiffLoaderSmallShortFaxTest : public testing::TestWithParam<FaxCase> {};

// A 6 x 6 page whose one strip holds data for its first 4 rows,
// opened from disk: shown as far as it decodes, a partial read (missing
// data) with the four rows as coded.
TEST_P(TiffLoaderSmallShortFaxTest, ShowsTheRowsItsDataGivesAsAPartialRead) {
    const FaxCoding& c = GetParam().coding;
    constexpr uint32_t kSide = 6, kGiven = 4;
    const auto reader = tiff_test::loadFromDisk(faxImage(c, kSide, kSide, kGiven));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::NotEnoughData) << reader->message;
    EXPECT_NE(reader->message.find("ends early"), std::string::npos) << reader->message;
    EXPECT_TRUE(reader->hasShownResult());
    const std::vector<uint8_t> texels = reader_test::surfaceBytes(*reader);
    ASSERT_EQ(texels.size(), size_t(kSide) * kSide * 4);
    for (uint32_t y = 0; y < kGiven; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            const uint8_t expected = faxPixelIsBlack(x, y) ? 0 : 255;
            EXPECT_EQ(texels[(size_t(y) * kSide + x) * 4], expected) << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TiffLoaderTest, TiffLoaderSmallShortFaxTest, testing::ValuesIn(kSmallFaxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A `side` x `side` bilevel page of JBIG data (white with a black dot every
// 997 bytes), written by libtiff's encoder, its one strip cut to its first
// `keptBytes` bytes (0: kept whole) and its header's height changed to
// `headerRows` (0: kept).
std::vector<uint8_t> jbigPage(uint32_t side, size_t keptBytes, uint32_t headerRows = 0) {
    const std::filesystem::path path = tiff_test::tempPath("jbig.tif");
    const auto start = [&](const char* mode) {
        TIFF* tif = TIFFOpen(path.c_str(), mode);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JBIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
        return tif;
    };
    TIFF* tif = start("wl");
    std::vector<uint8_t> page(size_t(TIFFScanlineSize(tif)) * side);
    for (size_t i = 0; i < page.size(); i += 997) {
        page[i] = 0xF0;
    }
    TIFFWriteEncodedStrip(tif, 0, page.data(), tmsize_t(page.size()));
    TIFFClose(tif);
    if (keptBytes != 0 || headerRows != 0) {
        tif = TIFFOpen(path.c_str(), "r");
        std::vector<uint8_t> raw(size_t(TIFFGetStrileByteCount(tif, 0)));
        TIFFReadRawStrip(tif, 0, raw.data(), tmsize_t(raw.size()));
        TIFFClose(tif);
        if (keptBytes != 0) {
            raw.resize(std::min(raw.size(), keptBytes));
        }
        if (headerRows != 0) {
            // The header's height is bytes 8 to 11, most significant first;
            // libtiff's writer stores each byte's bits reversed (the header's
            // plane count, byte 2, reads 0x80 for 1).
            const bool reversed = raw[2] == 0x80;
            for (int i = 0; i < 4; ++i) {
                const uint8_t byte = uint8_t(headerRows >> (24 - 8 * i));
                raw[8 + i] = reversed ? TIFFGetBitRevTable(1)[byte] : byte;
            }
        }
        tif = start("wl");
        TIFFWriteRawStrip(tif, 0, raw.data(), tmsize_t(raw.size()));
        TIFFClose(tif);
    }
    std::vector<uint8_t> bytes = reader_test::fileBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

// A JBIG page larger than the first rows the reader tries (its one strip of
// 18 MiB is decoded whole) loads from its few kilobytes; cut short, it is
// refused before its texture exists.
TEST(TiffLoaderTest, ReadsJbigPageAndRefusesItCutShort) {
    if (!TIFFIsCODECConfigured(COMPRESSION_JBIG)) {
        GTEST_SKIP() << "this libtiff has no JBIG codec";
    }
    constexpr uint32_t kSide = 12288;
    {
        const auto reader = tiff_test::loadFromDisk(jbigPage(kSide, 0));
        ASSERT_TRUE(reader);
        ASSERT_NE(reader->status, ImageLoader::Status::Failed) << reader->message;
        const std::vector<uint8_t> texels = reader_test::surfaceBytes(*reader);
        ASSERT_EQ(texels.size(), size_t(kSide) * kSide * 4);
        // Byte 997 of the page holds the second dot: pixels 7976 to 7979.
        EXPECT_EQ(texels[size_t(7976) * 4], 0);
        EXPECT_EQ(texels[size_t(7980) * 4], 255);
    }
    std::unique_ptr<ImageLoader> reader;
    const LargestAllocation largest;
    reader = tiff_test::loadFromDisk(jbigPage(kSide, 1000));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_TRUE(reader->textures.empty());
    if (largest.available()) {
        EXPECT_LT(largest.bytes(), kRefusalAllocation) << reader->message;
    }
}

// JBIG data whose own header declares fewer rows than its strip has gives
// only those rows (the decoder warns and leaves the rest of the buffer as it
// was): never a whole image, for a small page as for a walked one.
TEST(TiffLoaderTest, RefusesJbigDataOfFewerRowsThanItsStrip) {
    if (!TIFFIsCODECConfigured(COMPRESSION_JBIG)) {
        GTEST_SKIP() << "this libtiff has no JBIG codec";
    }
    for (const uint32_t side : {64u, 8192u}) {
        const auto reader = tiff_test::loadFromDisk(jbigPage(side, 0, side / 2));
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed) << side;
        EXPECT_NE(reader->message.find("Only decoded"), std::string::npos) << reader->message;
    }
}

// A baseline JPEG stream of `width` x `rows` black gray pixels whose frame
// header then claims `claimedRows` rows.
std::vector<uint8_t> grayJpegClaiming(uint32_t width, uint32_t rows, uint32_t claimedRows) {
    const std::vector<uint8_t> pixels(size_t(width) * rows, 0);
    tjhandle compressor = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(compressor, pixels.data(), int(width), 0, int(rows), TJPF_GRAY, &jpeg, &size, TJSAMP_GRAY, 50, 0);
    std::vector<uint8_t> stream(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(compressor);
    for (size_t i = 0; i + 8 < stream.size(); ++i) {
        if (stream[i] == 0xFF && stream[i + 1] == 0xC0) {
            stream[i + 5] = uint8_t(claimedRows >> 8);
            stream[i + 6] = uint8_t(claimedRows);
            break;
        }
    }
    return stream;
}

// A gray image of `width` x `height` pixels in one strip of old-style JPEG
// data, `stream`, which is also its interchange stream.
std::vector<uint8_t> oldJpegImage(uint32_t width, uint32_t height, const std::vector<uint8_t>& stream) {
    return handMade(
        {
            {TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, width},
            {TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, height},
            {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 8},
            {TIFFTAG_COMPRESSION, TIFF_SHORT, 1, COMPRESSION_OJPEG},
            {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK},
            {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, kAtData},
            {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1},
            {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, height},
            {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, uint32_t(stream.size())},
            {TIFFTAG_JPEGIFOFFSET, TIFF_LONG, 1, kAtData},
            {TIFFTAG_JPEGIFBYTECOUNT, TIFF_LONG, 1, uint32_t(stream.size())},
        },
        stream);
}

// Old-style JPEG data may lie anywhere in the file, so its strips have no
// least size; a 16384 x 16384 gray image whose one strip (and interchange
// stream) of a few kilobytes holds data for its first 64 rows decodes those
// rows, and is refused, opened from disk, by the least size of the file
// (a bit for every 8 x 8 block) before its texture exists.
TEST(TiffLoaderTest, RefusesOldJpegImageLargerThanItsFileCanGive) {
    const std::vector<uint8_t> stream = grayJpegClaiming(16384, 64, 16384);
    const std::vector<uint8_t> file = oldJpegImage(16384, 16384, stream);
    std::unique_ptr<ImageLoader> reader;
    const LargestAllocation largest;
    reader = tiff_test::loadFromDisk(file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::InvalidData) << reader->message;
    EXPECT_NE(reader->message.find("old-style JPEG data needs at least 524288 bytes"), std::string::npos)
        << reader->message;
    EXPECT_TRUE(reader->textures.empty());
    if (largest.available()) {
        EXPECT_LT(largest.bytes(), kRefusalAllocation) << reader->message;
    }
}

// An 8192 x 8192 RGB image of one colour in lossless WebP strips of 256
// rows, written by libtiff's encoder, the last strip cut to `lastBytes`
// bytes (0: kept whole).
std::vector<uint8_t> webpImage(size_t lastBytes) {
    constexpr uint32_t kSide = 8192, kRows = 256;
    const std::filesystem::path path = tiff_test::tempPath("webp.tif");
    const auto start = [&] {
        TIFF* tif = TIFFOpen(path.c_str(), "wl");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_WEBP);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRows);
        return tif;
    };
    TIFF* tif = start();
    TIFFSetField(tif, TIFFTAG_WEBP_LOSSLESS, 1);
    const std::vector<uint8_t> strip(size_t(kSide) * kRows * 3, 0x60);
    std::vector<std::vector<uint8_t>> raws;
    for (uint32_t i = 0; i < kSide / kRows; ++i) {
        std::vector<uint8_t> copy = strip;
        TIFFWriteEncodedStrip(tif, i, copy.data(), tmsize_t(copy.size()));
    }
    TIFFClose(tif);
    if (lastBytes != 0) {
        tif = TIFFOpen(path.c_str(), "r");
        for (uint32_t i = 0; i < TIFFNumberOfStrips(tif); ++i) {
            raws.emplace_back(size_t(TIFFGetStrileByteCount(tif, i)));
            TIFFReadRawStrip(tif, i, raws.back().data(), tmsize_t(raws.back().size()));
        }
        TIFFClose(tif);
        raws.back().resize(std::min(raws.back().size(), lastBytes));
        tif = start();
        for (uint32_t i = 0; i < raws.size(); ++i) {
            TIFFWriteRawStrip(tif, i, raws[i].data(), tmsize_t(raws[i].size()));
        }
        TIFFClose(tif);
    }
    std::vector<uint8_t> bytes = reader_test::fileBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

// WebP data of one colour costs next to nothing a pixel: the image loads
// whole; its last strip cut short of the bytes its RIFF header declares is
// refused, opened from disk, before the texture exists.
TEST(TiffLoaderTest, RefusesWebpStripShortOfItsDeclaredBytes) {
    if (!TIFFIsCODECConfigured(COMPRESSION_WEBP)) {
        GTEST_SKIP() << "this libtiff has no WebP codec";
    }
    {
        const auto reader = tiff_test::loadFromDisk(webpImage(0));
        ASSERT_TRUE(reader);
        ASSERT_NE(reader->status, ImageLoader::Status::Failed) << reader->message;
        const std::vector<uint8_t> texels = reader_test::surfaceBytes(*reader);
        ASSERT_EQ(texels.size(), size_t(8192) * 8192 * 4);
        EXPECT_EQ(texels[texels.size() - 4], 0x60);
    }
    std::unique_ptr<ImageLoader> reader;
    const LargestAllocation largest;
    reader = tiff_test::loadFromDisk(webpImage(20));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::NotEnoughData) << reader->message;
    EXPECT_NE(reader->message.find("Strip 31 of the image holds 20 of the"), std::string::npos) << reader->message;
    EXPECT_TRUE(reader->textures.empty());
    if (largest.available()) {
        EXPECT_LT(largest.bytes(), kRefusalAllocation) << reader->message;
    }
}

// A valid 8192 x 8192 old-style JPEG image (256 MiB of texels) is walked
// and loads.
TEST(TiffLoaderTest, ReadsLargeOldJpegImage) {
    const auto reader = tiff_test::loadFromDisk(oldJpegImage(8192, 8192, grayJpegClaiming(8192, 8192, 8192)));
    ASSERT_TRUE(reader);
    ASSERT_NE(reader->status, ImageLoader::Status::Failed) << reader->message;
    const std::vector<uint8_t> texels = reader_test::surfaceBytes(*reader);
    ASSERT_EQ(texels.size(), size_t(8192) * 8192 * 4);
    EXPECT_EQ(texels[texels.size() - 4], 0);
    EXPECT_EQ(texels[texels.size() - 1], 255);
}

// `rows` white rows of `width` pixels (a multiple of 64 that leaves at most
// 1728 after its 2560s) in word-aligned modified Huffman codes: make-up
// codes of 2560 pixels, one make-up code for the rest, the terminating code
// of 0, and zero bits to the next 16-bit boundary; the first bit of each
// byte first.
std::vector<uint8_t> wordAlignedWhiteRows(uint32_t width, uint32_t rows) {
    // White make-up codes for 64 to 1728 pixels (T.4 table 3a), and 2560.
    constexpr const char* kMakeUp[] = {"11011",      "10010",     "010111",    "0110111",   "00110110",
                                       "00110111",   "01100100",  "01100101",  "01101000",  "01100111",
                                       "011001100",  "011001101", "011010010", "011010011", "011010100",
                                       "011010101",  "011010110", "011010111", "011011000", "011011001",
                                       "011011010",  "011011011", "010011000", "010011001", "010011010",
                                       "011000",     "010011011"};
    std::string row;
    uint32_t left = width;
    for (; left >= 2560; left -= 2560) {
        row += "000000011111";
    }
    if (left >= 64) {
        row += kMakeUp[left / 64 - 1];
    }
    row += "00110101"; // white 0
    row.resize((row.size() + 15) / 16 * 16, '0');
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < row.size(); i += 8) {
        bytes.push_back(uint8_t(std::stoi(row.substr(i, 8), nullptr, 2)));
    }
    std::vector<uint8_t> data;
    for (uint32_t y = 0; y < rows; ++y) {
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    return data;
}

// A `side` x `side` white page in word-aligned modified Huffman codes whose
// one strip holds `rowsGiven` rows.
std::vector<uint8_t> wordAlignedWhitePage(uint32_t side, uint32_t rowsGiven) {
    return oneStripImage(side, side, 1, COMPRESSION_CCITTRLEW, PHOTOMETRIC_MINISWHITE,
                         wordAlignedWhiteRows(side, rowsGiven));
}

// The word-aligned variant of modified Huffman, hand-coded (libtiff's
// encoder of it does not give data its decoder reads back): a 16384 x 16384
// white page with rows for 258 of its rows is refused before the texture
// exists; an 8192 x 8192 one with all its rows loads white.
TEST(TiffLoaderTest, WalksWordAlignedModifiedHuffmanRows) {
    {
        std::unique_ptr<ImageLoader> reader;
        const LargestAllocation largest;
        reader = tiff_test::loadFromDisk(wordAlignedWhitePage(16384, 258));
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
        EXPECT_EQ(reader->error, Error::NotEnoughData) << reader->message;
        EXPECT_NE(reader->message.find("Strip 0 of the image holds data for 258 of its 16384 rows"), std::string::npos)
            << reader->message;
        EXPECT_TRUE(reader->textures.empty());
        if (largest.available()) {
            EXPECT_LT(largest.bytes(), kRefusalAllocation) << reader->message;
        }
    }
    const auto reader = tiff_test::loadFromDisk(wordAlignedWhitePage(8192, 8192));
    ASSERT_TRUE(reader);
    ASSERT_NE(reader->status, ImageLoader::Status::Failed) << reader->message;
    const std::vector<uint8_t> texels = reader_test::surfaceBytes(*reader);
    ASSERT_EQ(texels.size(), size_t(8192) * 8192 * 4);
    EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](uint8_t b) { return b == 255; }));
}

} // namespace
