#include "vandril/image/PngLoader.h"

#include "ImageReaderFixtures.h"
#include "support/LargestAllocation.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>

namespace {

using P = pixtype::Format;
using Error = ImageLoader::Error;
using reader_test::formatOf;
using reader_test::surfaceBytes;

// ---- PngSuite, each image against its .sng text dump ----------------------

// The pixels an .sng dump describes, as RGBA with samples of the file's depth
// (8 or 16 bits; gray files below 8 bits are dumped at 8).
struct SngImage {
    uint32_t width = 0, height = 0, depth = 8;
    std::vector<uint16_t> rgba; // 4 per pixel
};

std::vector<int> numbersIn(const std::string& text) {
    std::vector<int> values;
    for (size_t at = 0; at < text.size();) {
        if (text[at] == '#') { // a comment runs to the end of its line
            at = text.find('\n', at);
            continue;
        }
        if (std::isdigit(uint8_t(text[at])) == 0) {
            ++at;
            continue;
        }
        size_t used = 0;
        values.push_back(std::stoi(text.substr(at), &used));
        at += used;
    }
    return values;
}

std::string block(const std::string& sng, const std::string& name) {
    const size_t start = sng.find(name + " {");
    if (start == std::string::npos) {
        return {};
    }
    const size_t open = sng.find('{', start) + 1;
    return sng.substr(open, sng.find('}', open) - open);
}

int field(const std::string& text, const std::string& name) {
    const size_t at = text.find(name + ":");
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + name.size() + 1));
}

SngImage parseSng(const std::string& sng) {
    SngImage image;
    const std::string ihdr = block(sng, "IHDR");
    image.width = uint32_t(field(ihdr, "width"));
    image.height = uint32_t(field(ihdr, "height"));
    image.depth = uint32_t(field(ihdr, "bitdepth"));
    const bool palette = ihdr.find("palette") != std::string::npos;
    const bool color = ihdr.find("color") != std::string::npos && !palette;
    const bool alpha = ihdr.find("alpha") != std::string::npos;
    const std::vector<int> plte = numbersIn(block(sng, "PLTE"));
    const std::string trns = block(sng, "tRNS");
    const std::vector<int> paletteAlpha = palette ? numbersIn(trns) : std::vector<int>{};

    const uint32_t sampleHex = image.depth == 16 ? 4 : 2;
    const uint32_t samples = palette ? 1 : (color ? 3 : 1) + (alpha ? 1 : 0);
    const uint16_t opaque = image.depth == 16 ? 0xFFFF : 0xFF;
    std::istringstream rows(block(sng, "IMAGE").substr(block(sng, "IMAGE").find("hex") + 3));
    std::string line;
    while (std::getline(rows, line) && image.rgba.size() < size_t(image.width) * image.height * 4) {
        std::erase_if(line, [](char c) { return std::isxdigit(uint8_t(c)) == 0; });
        if (line.empty()) {
            continue;
        }
        const auto hexAt = [&](size_t at, size_t n) { return uint32_t(std::stoul(line.substr(at, n), nullptr, 16)); };
        for (uint32_t x = 0; x < image.width; ++x) {
            uint16_t px[4] = {0, 0, 0, opaque};
            if (palette) {
                const uint32_t bitPos = x * image.depth;
                const uint32_t byte = hexAt(bitPos / 8 * 2, 2);
                const uint32_t index = (byte >> (8 - image.depth - bitPos % 8)) & ((1u << image.depth) - 1);
                for (int c = 0; c < 3; ++c) {
                    px[c] = uint16_t(plte[index * 3 + c]);
                }
                px[3] = index < paletteAlpha.size() ? uint16_t(paletteAlpha[index]) : opaque;
            } else {
                uint32_t s[4];
                for (uint32_t i = 0; i < samples; ++i) {
                    s[i] = hexAt((x * samples + i) * sampleHex, sampleHex);
                }
                for (int c = 0; c < 3; ++c) {
                    px[c] = uint16_t(color ? s[c] : s[0]);
                }
                if (alpha) {
                    px[3] = uint16_t(s[samples - 1]);
                } else if (!trns.empty()) {
                    const bool transparent = color ? int(s[0]) == field(trns, "red") && int(s[1]) == field(trns, "green") &&
                                                         int(s[2]) == field(trns, "blue")
                                                   : int(s[0]) == field(trns, "gray");
                    px[3] = transparent ? 0 : opaque;
                }
            }
            image.rgba.insert(image.rgba.end(), px, px + 4);
        }
    }
    return image;
}

struct SuiteCase {
    const char* name;
    P threeChannelFormat; // loaded without the four-channel flag
};

class PngSuiteTest : public testing::TestWithParam<SuiteCase> {};

TEST_P(PngSuiteTest, DecodesLikeItsTextDump) {
    const std::filesystem::path base = reader_test::dataDir() / "png" / GetParam().name;
    const std::vector<uint8_t> sng = reader_test::fileBytes(base.string() + ".sng");
    const SngImage expected = parseSng(std::string(sng.begin(), sng.end()));
    const std::vector<uint8_t> file = reader_test::fileBytes(base.string() + ".png");
    ASSERT_EQ(expected.rgba.size(), size_t(expected.width) * expected.height * 4);

    const auto plain = reader_test::load<PngLoader>(file, 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, ImageLoader::Status::None) << plain->message;
    EXPECT_EQ(formatOf(*plain), GetParam().threeChannelFormat);

    const auto reader = reader_test::load<PngLoader>(file, kLoadFlagFourChannels);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
    const bool wide = expected.depth == 16;
    ASSERT_EQ(formatOf(*reader), wide ? P::R16G16B16A16_UNORM : P::R8G8B8A8_SRGB);
    const std::vector<uint8_t> got = surfaceBytes(*reader);
    ASSERT_GE(got.size(), expected.rgba.size() * (wide ? 2 : 1));
    for (size_t i = 0; i < expected.rgba.size(); ++i) {
        // 16-bit samples arrive little-endian.
        const uint32_t value = wide ? uint32_t(got[2 * i] | got[2 * i + 1] << 8) : got[i];
        ASSERT_EQ(value, expected.rgba[i]) << "pixel " << i / 4 << " channel " << i % 4;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PngSuite, PngSuiteTest,
    testing::Values(SuiteCase{"basn0g01", P::R8G8B8_SRGB}, SuiteCase{"basn0g02-29", P::R8G8B8_SRGB},
                    SuiteCase{"basn0g16", P::R16G16B16_UNORM}, SuiteCase{"basn2c16", P::R16G16B16_UNORM},
                    SuiteCase{"basn3p04-31i", P::R8G8B8_SRGB}, SuiteCase{"basn3p08-trns", P::R8G8B8A8_SRGB},
                    SuiteCase{"basn4a16", P::R16G16B16A16_UNORM}, SuiteCase{"basn6a08", P::R8G8B8A8_SRGB},
                    // Gray and RGB files with a transparent colour get alpha like palette files.
                    SuiteCase{"ftbbn0g04", P::R8G8B8A8_SRGB}, SuiteCase{"ftbrn2c08", P::R8G8B8A8_SRGB}),
    [](const testing::TestParamInfo<SuiteCase>& info) {
        std::string name = info.param.name;
        std::ranges::replace(name, '-', '_');
        return name;
    });

// ---- Files written here with libpng's writer --------------------------------

struct PngSpec {
    uint32_t width = 4, height = 3;
    int depth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    std::vector<uint8_t> rows; // packed rows as libpng takes them
};

void appendToVector(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

std::vector<uint8_t> writePng(const PngSpec& spec) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendToVector, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) {
        png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
    }
    if (!spec.paletteAlpha.empty()) {
        png_set_tRNS(png, info, spec.paletteAlpha.data(), int(spec.paletteAlpha.size()), nullptr);
    }
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    for (uint32_t y = 0; y < spec.height; ++y) {
        png_write_row(png, spec.rows.data() + y * rowBytes);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

PngSpec gray1() {
    PngSpec s;
    s.width = 8;
    s.height = 2;
    s.depth = 1;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    s.rows = {0b10100000, 0b01111111};
    return s;
}

TEST(PngLoaderTest, ReadsOneBitGrayAsSrgbWithOptionalOpaqueAlpha) {
    const std::vector<uint8_t> file = writePng(gray1());
    const auto rgb = reader_test::load<PngLoader>(file, 0);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(formatOf(*rgb), P::R8G8B8_SRGB);
    const auto px = surfaceBytes(*rgb);
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 9), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(px[8 * 3], 0);
    EXPECT_EQ(px[9 * 3], 255);

    const auto rgba = reader_test::load<PngLoader>(file, kLoadFlagFourChannels);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(formatOf(*rgba), P::R8G8B8A8_SRGB);
    const auto px4 = surfaceBytes(*rgba);
    EXPECT_EQ(std::vector<uint8_t>(px4.begin(), px4.begin() + 8), (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255}));
}

TEST(PngLoaderTest, ReadsSixteenBitRgbaLittleEndian) {
    PngSpec s;
    s.width = 1;
    s.height = 1;
    s.depth = 16;
    s.colorType = PNG_COLOR_TYPE_RGBA;
    s.rows = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    const auto reader = reader_test::load<PngLoader>(writePng(s), 0);
    ASSERT_TRUE(reader);
    EXPECT_EQ(formatOf(*reader), P::R16G16B16A16_UNORM);
    const auto px = surfaceBytes(*reader);
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 8),
              (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE}));
}

struct PaletteCase {
    const char* name;
    bool transparency;
    uint32_t flags;
    P format;
};

class PngPaletteTest : public testing::TestWithParam<PaletteCase> {};

TEST_P(PngPaletteTest, HasAlphaWithTransparencyOrFlag) {
    PngSpec s;
    s.width = 2;
    s.height = 1;
    s.colorType = PNG_COLOR_TYPE_PALETTE;
    s.palette = {{10, 20, 30}, {40, 50, 60}};
    if (GetParam().transparency) {
        s.paletteAlpha = {128};
    }
    s.rows = {0, 1};
    const auto reader = reader_test::load<PngLoader>(writePng(s), GetParam().flags);
    ASSERT_TRUE(reader);
    ASSERT_EQ(formatOf(*reader), GetParam().format);
    const auto px = surfaceBytes(*reader);
    EXPECT_EQ(px[0], 10);
    EXPECT_EQ(px[2], 30);
    if (GetParam().format == P::R8G8B8A8_SRGB) {
        EXPECT_EQ(px[3], GetParam().transparency ? 128 : 255);
        EXPECT_EQ(px[7], 255);
    }
}

INSTANTIATE_TEST_SUITE_P(PngLoaderTest, PngPaletteTest,
                         testing::Values(PaletteCase{"Plain", false, 0, P::R8G8B8_SRGB},
                                         PaletteCase{"PlainWithFlag", false, kLoadFlagFourChannels, P::R8G8B8A8_SRGB},
                                         PaletteCase{"Transparency", true, 0, P::R8G8B8A8_SRGB},
                                         PaletteCase{"TransparencyWithFlag", true, kLoadFlagFourChannels,
                                                     P::R8G8B8A8_SRGB}),
                         [](const auto& info) { return std::string(info.param.name); });

// A gray image of any size, every row blank, written row by row.
std::vector<uint8_t> blankGrayPng(uint32_t width, uint32_t height, int depth = 1) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendToVector, nullptr);
    png_set_IHDR(png, info, width, height, depth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::vector<png_byte> row((size_t(width) * depth + 7) / 8, 0);
    for (uint32_t y = 0; y < height; ++y) {
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// CRC-32 as PNG chunks carry it (ISO 3309, reflected, polynomial 0xEDB88320).
uint32_t chunkCrc(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void putBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
    }
}

// A small image whose header claims another size, with the header's CRC
// made to match: the first chunk (IHDR) starts at byte 8, its width at 16,
// its height at 20, and its CRC over type and data (bytes 12 to 28) at 29.
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes = writePng(gray1());
    putBigEndian(bytes, 16, width);
    putBigEndian(bytes, 20, height);
    putBigEndian(bytes, 29, chunkCrc(std::span<const uint8_t>(bytes).subspan(12, 17)));
    return bytes;
}

// An image over the readers' size limit is refused before anything is
// allocated, with the limit's code and a message that names the limit,
// whether the file holds the rows or only a header that claims them.
TEST(PngLoaderTest, RefusesImagesAboveTheSizeLimitNamingTheLimit) {
    PngSpec wide;
    wide.width = 16385;
    wide.height = 1;
    wide.depth = 1;
    wide.colorType = PNG_COLOR_TYPE_GRAY;
    wide.rows.assign((wide.width + 7) / 8, 0);
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        const char* message;
    } cases[] = {
        {"one pixel too wide", writePng(wide),
         "Image width of 16385 pixels is greater than the max supported width of 16384 pixels."
         " The limit is this program's, not a fault of the file."},
        {"one pixel too high", blankGrayPng(1, 16385),
         "Image height of 16385 pixels is greater than the max supported height of 16384 pixels."
         " The limit is this program's, not a fault of the file."},
        {"20000 x 20000", blankGrayPng(20000, 20000),
         "Image width of 20000 pixels is greater than the max supported width of 16384 pixels."
         " The limit is this program's, not a fault of the file."},
        {"header claiming 100000 x 100000", pngClaiming(100000, 100000),
         "Image width of 100000 pixels is greater than the max supported width of 16384 pixels."
         " The limit is this program's, not a fault of the file."},
        {"65535 x 1", blankGrayPng(65535, 1),
         "Image width of 65535 pixels is greater than the max supported width of 16384 pixels."
         " The limit is this program's, not a fault of the file."},
        {"1 x 65535", blankGrayPng(1, 65535),
         "Image height of 65535 pixels is greater than the max supported height of 16384 pixels."
         " The limit is this program's, not a fault of the file."},
        {"header claiming the format's largest width", pngClaiming(0x7FFFFFFF, 1),
         "Image width of 2147483647 pixels is greater than the max supported width of 16384 pixels."
         " The limit is this program's, not a fault of the file."},
    };
    for (const auto& c : cases) {
        const auto reader = reader_test::load<PngLoader>(c.file, kLoadFlagFourChannels);
        ASSERT_TRUE(reader) << c.name;
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed) << c.name;
        EXPECT_EQ(reader->error, Error::DimensionsExceedLimits) << c.name;
        EXPECT_EQ(reader->message, c.message) << c.name;
        EXPECT_TRUE(reader->textures.empty()) << c.name;
    }
    // The largest accepted side still loads.
    PngSpec edge = wide;
    edge.width = 16384;
    edge.rows.assign((edge.width + 7) / 8, 0);
    const auto reader = reader_test::load<PngLoader>(writePng(edge), 0);
    ASSERT_TRUE(reader);
    EXPECT_NE(reader->status, ImageLoader::Status::Failed) << reader->message;
    EXPECT_EQ(reader->textures.size(), 1u);
}

// A signature, a 1 x 1 gray header, then the start of a chunk of `type`
// whose length field claims 0x7FFFFFF0 bytes: 59 bytes in all.
std::vector<uint8_t> pngWithHugeChunk(const char (&type)[5]) {
    std::vector<uint8_t> bytes = pngClaiming(1, 1);
    bytes.resize(33); // signature and IHDR
    const uint8_t length[] = {0x7F, 0xFF, 0xFF, 0xF0};
    bytes.insert(bytes.end(), std::begin(length), std::end(length));
    bytes.insert(bytes.end(), type, type + 4);
    const std::string start("Comment\0hello worl", 18);
    bytes.insert(bytes.end(), start.begin(), start.end());
    return bytes;
}

// A chunk that claims far more than the file holds is refused without
// allocating what it claims (2 GB for a text chunk before): the chunks the
// texture is not made from are skipped, and the file ends within the skip.
TEST(PngLoaderTest, RefusesAChunkLongerThanTheFileWithoutAllocatingIt) {
    struct Case {
        const char* type;
        const char* reason; // empty: any reason
    };
    const Case cases[] = {
        {"tEXt", "Unexpected end of file: expected 1024 more bytes, got 18."},
        {"zTXt", "Unexpected end of file: expected 1024 more bytes, got 18."},
        {"iTXt", "Unexpected end of file: expected 1024 more bytes, got 18."},
        {"sPLT", "Unexpected end of file: expected 1024 more bytes, got 18."},
        {"iCCP", ""},
        {"prIv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::vector<uint8_t> file = pngWithHugeChunk(*reinterpret_cast<const char(*)[5]>(c.type));
        ASSERT_EQ(file.size(), 59u);
        std::unique_ptr<PngLoader> reader;
        {
            const LargestAllocation largest;
            reader = reader_test::load<PngLoader>(file, 0);
            if (largest.available()) {
                EXPECT_LT(largest.bytes(), size_t(1) << 20);
            }
        }
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
        EXPECT_FALSE(reader->message.empty());
        if (*c.reason != '\0') {
            EXPECT_EQ(reader->message, c.reason);
        }
        EXPECT_TRUE(reader->textures.empty());
    }
}

// Image data that cannot inflate to the rows the header declares is refused
// before the texture exists; data that compresses as well as Deflate allows
// is read.
TEST(PngLoaderTest, RefusesImageDataTooShortForItsRowsBeforeAllocating) {
    PngSpec row;
    row.width = 16384;
    row.height = 1;
    row.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    row.rows.assign(size_t(row.width) * 4, 7);
    std::vector<uint8_t> bytes = writePng(row);
    putBigEndian(bytes, 20, 16384);
    putBigEndian(bytes, 29, chunkCrc(std::span<const uint8_t>(bytes).subspan(12, 17)));
    const LargestAllocation largest;
    const auto reader = reader_test::load<PngLoader>(bytes, 0);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader->error, Error::NotEnoughData);
    EXPECT_NE(reader->message.find("16384x16384"), std::string::npos) << reader->message;
    EXPECT_TRUE(reader->textures.empty());
    if (largest.available()) {
        EXPECT_LT(largest.bytes(), size_t(1) << 20);
    }
}

// `type` and `data` as a chunk, with its length and CRC, after `png`.
void appendChunk(std::vector<uint8_t>& png, const char (&type)[5], std::span<const uint8_t> data) {
    const size_t at = png.size();
    png.resize(at + 4);
    putBigEndian(png, at, uint32_t(data.size()));
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uint32_t crc = chunkCrc(std::span<const uint8_t>(png).subspan(at + 4, 4 + data.size()));
    png.resize(png.size() + 4);
    putBigEndian(png, png.size() - 4, crc);
}

// `plain` as a zlib stream.
std::vector<uint8_t> zlibOf(std::span<const uint8_t> plain) {
    uLongf length = compressBound(uLong(plain.size()));
    std::vector<uint8_t> out(length);
    EXPECT_EQ(compress2(out.data(), &length, plain.data(), uLong(plain.size()), 9), Z_OK);
    out.resize(length);
    return out;
}

// An 8 x 8 gray image of one value whose header is followed by `count`
// copies of the chunk `type` holding `data`, before the image data.
std::vector<uint8_t> grayPngWithChunks(const char (&type)[5], std::span<const uint8_t> data, int count) {
    std::vector<uint8_t> png = pngClaiming(1, 1);
    png.resize(33); // signature and IHDR
    putBigEndian(png, 16, 8);
    putBigEndian(png, 20, 8);
    png[24] = 8; // bit depth; gray, not interlaced
    putBigEndian(png, 29, chunkCrc(std::span<const uint8_t>(png).subspan(12, 17)));
    for (int i = 0; i < count; ++i) {
        appendChunk(png, type, data);
    }
    const std::vector<uint8_t> rows(8 * 9, 0); // each row: filter type 0, then 8 samples of 0
    appendChunk(png, "IDAT", zlibOf(rows));
    appendChunk(png, "IEND", {});
    return png;
}

// The chunks the texture is not made from (text, compressed text,
// suggested palettes) are skipped: neither inflated nor kept, so that a
// small file of many compressed text chunks costs no memory beyond itself.
// Before, each chunk was inflated up to the chunk limit of 16 MiB and kept.
TEST(PngLoaderTest, SkipsTextAndOtherUnusedChunksWithoutInflatingOrKeepingThem) {
    // 4 MiB of one value deflate to about 4 KiB
    const std::vector<uint8_t> inflatable = zlibOf(std::vector<uint8_t>(size_t(4) << 20, 'a'));
    std::vector<uint8_t> zTXt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    zTXt.insert(zTXt.end(), inflatable.begin(), inflatable.end());
    // keyword, compressed, method 0, no language, no translated keyword
    std::vector<uint8_t> iTXt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 1, 0, 0, 0};
    iTXt.insert(iTXt.end(), inflatable.begin(), inflatable.end());
    std::vector<uint8_t> tEXt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    tEXt.resize(size_t(2) << 20, 'a');
    std::vector<uint8_t> sPLT = {'p', 'a', 'l', 0, 8}; // 8-bit entries of 6 bytes
    sPLT.resize(5 + 6 * 200000, 1);
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"compressed text", grayPngWithChunks("zTXt", zTXt, 8)},
        {"compressed international text", grayPngWithChunks("iTXt", iTXt, 8)},
        {"text of two megabytes", grayPngWithChunks("tEXt", tEXt, 1)},
        {"suggested palette of 200000 entries", grayPngWithChunks("sPLT", sPLT, 1)},
    };
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("png-chunks-" + std::to_string(getpid()) + ".png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
        const LargestAllocation largest;
        const ImageLoadResult result = ImageLoader::loadFile(path, {}, kLoadFlagFourChannels);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ((*result)->status, ImageLoader::Status::Loaded) << (*result)->message;
        EXPECT_EQ((*result)->textures.size(), 1u);
        if (largest.available()) {
            EXPECT_LT(largest.bytes(), size_t(1) << 20);
            EXPECT_LT(largest.peakBytes(), size_t(1) << 20);
        }
    }
    std::filesystem::remove(path);
}

TEST(PngLoaderTest, ReadsALargeImageOfOneValue) {
    const std::vector<uint8_t> bytes = blankGrayPng(8192, 8192, 8);
    const auto reader = reader_test::load<PngLoader>(bytes, 0);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->status, ImageLoader::Status::None) << reader->message;
    EXPECT_EQ(reader_test::formatOf(*reader), pixtype::Format::R8G8B8_SRGB);
}

TEST(PngLoaderTest, FailsOnEveryTruncation) {
    PngSpec s = gray1();
    reader_test::expectEveryPrefixFails<PngLoader>(writePng(s));
}

// A file cut within its one image data chunk keeps the rows its bytes give:
// the chunk is read in small pieces, so that a short read loses at most one
// piece rather than the whole chunk.
TEST(PngLoaderTest, TruncatedDataReportsTheShortReadAndKeepsRowsDecoded) {
    PngSpec s;
    s.width = 64;
    s.height = 64;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    uint32_t x = 1;
    for (uint32_t i = 0; i < s.width * s.height; ++i) { // xorshift: bytes Deflate cannot shrink
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s.rows.push_back(uint8_t(x >> 24));
    }
    const std::vector<uint8_t> whole = writePng(s);
    // one data chunk, whose bytes are cut at a third, two thirds and all but its last byte
    ASSERT_EQ(std::search(whole.begin(), whole.end(), std::begin("IDAT"), std::end("IDAT") - 1) - whole.begin(),
              37);
    const size_t dataBytes = size_t(whole[33]) << 24 | size_t(whole[34]) << 16 | size_t(whole[35]) << 8 | whole[36];
    ASSERT_GT(dataBytes, s.rows.size());
    for (const size_t kept : {dataBytes / 3, dataBytes * 2 / 3, dataBytes - 1}) {
        SCOPED_TRACE(kept);
        const std::vector<uint8_t> file(whole.begin(), whole.begin() + 41 + std::ptrdiff_t(kept));
        const auto reader = reader_test::load<PngLoader>(file, 0);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->status, ImageLoader::Status::Failed);
        EXPECT_EQ(reader->error, Error::NotEnoughData);
        EXPECT_NE(reader->message.find("end of file"), std::string::npos) << reader->message;
        ASSERT_EQ(reader->textures.size(), 1u);
        const auto px = surfaceBytes(*reader);
        ASSERT_EQ(px.size(), s.rows.size() * 3); // gray is read as RGB
        // the rows of all but the last 300 bytes kept are those written
        const size_t texelsGiven = (kept - 300) / (s.width + 1) * s.width;
        ASSERT_GT(texelsGiven, 0u);
        size_t same = 0;
        while (same < texelsGiven && px[same * 3] == s.rows[same]) {
            ++same;
        }
        EXPECT_EQ(same, texelsGiven);
        EXPECT_EQ(px[px.size() - 1], 0); // the last row was never decoded
    }
}

TEST(PngLoaderTest, AlreadyFailedStreamIsReportedAsUnopenable) {
    std::istringstream stream("");
    stream.setstate(std::ios::failbit);
    PngLoader reader;
    EXPECT_FALSE(reader.canLoad(stream));
    EXPECT_EQ(reader.status, ImageLoader::Status::Failed);
    EXPECT_EQ(reader.error, Error::FailedToOpenFile);
    EXPECT_TRUE(reader.message.empty());
}

} // namespace
