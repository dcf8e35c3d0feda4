#include "vandril/image/KtxLoader.h"

#include "ImageTestBytes.h"
#include "support/LargestAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using P = pixtype::Format;
using Error = ImageLoader::Error;
using hostimg::TextureDimension;

constexpr uint32_t GL_UNSIGNED_BYTE = 0x1401, GL_RED = 0x1903, GL_RGB = 0x1907, GL_RGBA = 0x1908,
                   GL_BGRA = 0x80E1, GL_ALPHA = 0x1906, GL_R8 = 0x8229, GL_RGB8 = 0x8051, GL_RGBA8 = 0x8058,
                   GL_ALPHA8 = 0x803C, GL_R8UI = 0x8232, GL_ETC1_RGB8_OES = 0x8D64,
                   GL_COMPRESSED_RGBA_S3TC_DXT1 = 0x83F1, GL_COMPRESSED_RGBA_BPTC_UNORM = 0x8E8C;

// One KTX file in memory: header, key/value block, then each level's
// imageSize and bytes as given.
struct KtxFile {
    KtxLoader::Header header{};
    std::vector<uint8_t> keyValues;
    std::vector<std::vector<uint8_t>> levels; // imageSize is each level's byte count unless overridden
    std::vector<std::optional<uint32_t>> imageSizes;

    KtxFile(uint32_t internalFormat, uint32_t format, uint32_t type, uint32_t width, uint32_t height) {
        header.endianness = 0x04030201;
        header.glType = type;
        header.glTypeSize = 1;
        header.glFormat = format;
        header.glInternalFormat = internalFormat;
        header.glBaseInternalFormat = format;
        header.pixelWidth = width;
        header.pixelHeight = height;
        header.numberOfFaces = 1;
        header.numberOfMipmapLevels = 1;
    }
    KtxFile& level(std::vector<uint8_t> bytes, std::optional<uint32_t> imageSize = std::nullopt) {
        levels.push_back(std::move(bytes));
        imageSizes.push_back(imageSize);
        return *this;
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
        KtxLoader::Header h = header;
        h.bytesOfKeyValueData = uint32_t(keyValues.size());
        image_test::appendRecord(out, h);
        out.insert(out.end(), keyValues.begin(), keyValues.end());
        for (size_t i = 0; i < levels.size(); ++i) {
            image_test::appendU32(out, imageSizes[i].value_or(uint32_t(levels[i].size())));
            out.insert(out.end(), levels[i].begin(), levels[i].end());
        }
        return out;
    }
};

KtxFile rgba8(uint32_t width, uint32_t height) { return KtxFile(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height); }

void appendPair(std::vector<uint8_t>& block, uint32_t size, const std::string& content) {
    image_test::appendU32(block, size);
    block.insert(block.end(), content.begin(), content.end());
    while (block.size() % 4 != 0) {
        block.push_back(0);
    }
}

std::unique_ptr<KtxLoader> read(const KtxFile& file, uint32_t flags = 0) {
    return reader_test::load<KtxLoader>(file.bytes(), flags);
}

std::vector<uint8_t> surfaceBytes(const KtxLoader& loader, uint32_t layer, uint32_t face, uint32_t mip) {
    const auto s = loader.textures.at(0).texture.surfaceData<uint8_t>(layer, face, mip);
    return {s.begin(), s.end()};
}

using image_test::Rejection;

std::vector<uint8_t> withChange(const std::function<void(KtxFile&)>& change) {
    KtxFile f = rgba8(2, 2);
    f.level(image_test::pattern(16));
    change(f);
    return f.bytes();
}

class KtxRejectionTest : public testing::TestWithParam<Rejection> {};

TEST_P(KtxRejectionTest, FailsWithCodeAndMessage) {
    image_test::expectRejection<KtxLoader>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KtxRejectionTest,
    testing::Values(
        Rejection{"ShortHeader", [] { auto b = withChange([](KtxFile&) {}); b.resize(12 + 51); return b; },
                  Error::CouldNotReadHeader, "Not enough bytes in file for the ktx header."},
        Rejection{"UnknownTriple", [] { return withChange([](KtxFile& f) { f.header.glInternalFormat = 0x1234; }); },
                  Error::UnknownFormat, "Invalid OpenGL format"},
        Rejection{"ScaledTripleHasOnlyAFallback",
                  [] {
                      return withChange([](KtxFile& f) {
                          f.header.glInternalFormat = GL_R8UI;
                          f.header.glFormat = GL_RED;
                      });
                  },
                  Error::UnknownFormat, "Invalid OpenGL format"},
        Rejection{"LegacyLuminance",
                  [] {
                      return withChange([](KtxFile& f) {
                          f.header.glInternalFormat = 0x8040; // GL_LUMINANCE8
                          f.header.glFormat = 0x1909;         // GL_LUMINANCE
                          f.header.glBaseInternalFormat = 0x1909;
                      });
                  },
                  Error::UnknownFormat,
                  "The file holds its texels in the format GL_LUMINANCE8, which the viewer does not read."},
        Rejection{"LegacyLuminanceAlpha",
                  [] {
                      return withChange([](KtxFile& f) {
                          f.header.glInternalFormat = 0x190A; // GL_LUMINANCE_ALPHA
                          f.header.glFormat = 0x190A;
                          f.header.glBaseInternalFormat = 0x190A;
                      });
                  },
                  Error::UnknownFormat,
                  "The file holds its texels in the format GL_LUMINANCE_ALPHA, which the viewer does not read."},
        Rejection{"CompressedWithTransferFormat",
                  [] {
                      return withChange([](KtxFile& f) { f.header.glInternalFormat = GL_COMPRESSED_RGBA_BPTC_UNORM; });
                  },
                  Error::UnknownFormat, "Invalid OpenGL format"},
        // A file cut short says how much data is missing, counting each
        // level's imageSize word and bytes (4 + 16 here), with code 11: the
        // texture read so far stays, but it is not a partial read the viewer
        // shows.
        Rejection{"EndsAfterHeader", [] { auto b = withChange([](KtxFile&) {}); b.resize(64); return b; },
                  Error::UnknownError,
                  "Prematurely reached the end of the file. Expected the file to have 20 bytes of texture data, but "
                  "only had 0 bytes.",
                  1},
        Rejection{"EndsInsideSurface", [] { auto b = withChange([](KtxFile&) {}); b.pop_back(); return b; },
                  Error::UnknownError,
                  "Prematurely reached the end of the file. Expected the file to have 20 bytes of texture data, but "
                  "only had 19 bytes.",
                  1},
        // A level's imageSize must be what its extent and format need, with
        // rows padded to 4 bytes or not; any other value is refused naming
        // the level, without reading it.
        Rejection{"ImageSizeFarTooLarge",
                  [] {
                      KtxFile f = rgba8(2, 2);
                      f.level(image_test::pattern(16), 0xFFFFFFF0);
                      return f.bytes();
                  },
                  Error::InvalidData,
                  "Mip level 0 gives an imageSize of 4294967280 bytes, but its extent and format need 16 bytes."},
        Rejection{"ImageSizeOfTheNextLevelTooSmall",
                  [] {
                      KtxFile f = rgba8(2, 2);
                      f.header.numberOfMipmapLevels = 2;
                      f.level(image_test::pattern(16)).level(image_test::pattern(4), 3);
                      return f.bytes();
                  },
                  Error::InvalidData,
                  "Mip level 1 gives an imageSize of 3 bytes, but its extent and format need 4 bytes.", 1},
        Rejection{"ImageSizeOfPaddedRowsOneShort",
                  [] {
                      KtxFile f(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, 3);
                      f.level(image_test::pattern(36), 35);
                      return f.bytes();
                  },
                  Error::InvalidData,
                  "Mip level 0 gives an imageSize of 35 bytes, but its extent and format need 36 bytes."},
        Rejection{"KeyValueBlockLargerThanFile",
                  [] {
                      auto b = withChange([](KtxFile&) {});
                      const uint32_t huge = 0xFFFFFFF0;
                      std::memcpy(b.data() + 60, &huge, 4);
                      return b;
                  },
                  Error::UnknownError,
                  "The ktx file ends within its key and value data: expected 4294967280 bytes, got 20."},
        Rejection{"BigEndian", [] { return withChange([](KtxFile& f) { f.header.endianness = 0x01020304; }); },
                  Error::UnsupportedFeature, "Big-endian KTX files are not supported."},
        Rejection{"ZeroWidth", [] { return withChange([](KtxFile& f) { f.header.pixelWidth = 0; }); },
                  Error::InvalidData, "Image width is 0."},
        Rejection{"ThreeFaces", [] { return withChange([](KtxFile& f) { f.header.numberOfFaces = 3; }); },
                  Error::InvalidData, "Face count of 3 does not fit the texture's kind."},
        Rejection{"WidthOverLimit", [] { return withChange([](KtxFile& f) { f.header.pixelWidth = 0xFFFFFFFF; }); },
                  Error::DimensionsExceedLimits,
                  "Image width of 4294967295 pixels is greater than the max supported width of 16384 pixels."
                  " The limit is this program's, not a fault of the file."},
        Rejection{"ArrayOverLimit",
                  [] { return withChange([](KtxFile& f) { f.header.numberOfArrayElements = 0x2AAAAAAB; }); },
                  Error::DimensionsExceedLimits,
                  "Array size of 715827883 is greater than the max supported array size of 2048."
                  " The limit is this program's, not a fault of the file."},
        Rejection{"MipsOverLimit", [] { return withChange([](KtxFile& f) { f.header.numberOfMipmapLevels = 1000; }); },
                  Error::DimensionsExceedLimits,
                  "Mip count of 1000 is greater than the max supported mip count of 32."
                  " The limit is this program's, not a fault of the file."},
        Rejection{"DeclaresFarMoreThanTheFileHolds",
                  [] {
                      return withChange([](KtxFile& f) {
                          f.header.pixelWidth = 16384;
                          f.header.pixelHeight = 16384;
                      });
                  },
                  Error::UnknownError,
                  "Prematurely reached the end of the file. Expected the file to have 1073741828 bytes of texture "
                  "data, but only had 20 bytes."}),
    [](const auto& info) { return std::string(info.param.name); });

struct TripleCase {
    const char* name;
    uint32_t internalFormat, format, type;
    P expected;
};

class KtxTripleTest : public testing::TestWithParam<TripleCase> {};

TEST_P(KtxTripleTest, RecognisesFormat) {
    const TripleCase& c = GetParam();
    EXPECT_EQ(ktxFormat(c.internalFormat, c.format, c.type), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Triples, KtxTripleTest,
    testing::Values(TripleCase{"R8IsNotA8", GL_R8, GL_RED, GL_UNSIGNED_BYTE, P::R8_UNORM},
                    TripleCase{"Alpha8", GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, P::A8_UNORM},
                    TripleCase{"Rgba8Bgra", GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, P::B8G8R8A8_UNORM},
                    TripleCase{"UnsizedBgra", GL_BGRA, GL_BGRA, GL_UNSIGNED_BYTE, P::B8G8R8A8_UNORM},
                    TripleCase{"Rgb8", GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, P::R8G8B8_UNORM},
                    TripleCase{"Etc1AnyTransfer", GL_ETC1_RGB8_OES, 0x1234, 0x5678, P::ETC2_R8G8B8_UNORM_BLOCK},
                    TripleCase{"Bc1", GL_COMPRESSED_RGBA_S3TC_DXT1, 0, 0, P::BC1_RGBA_UNORM_BLOCK},
                    TripleCase{"Astc6x6Srgb", 0x93D4, 0, 0, P::ASTC_6x6_SRGB_BLOCK},
                    TripleCase{"R8Ui", GL_R8UI, GL_RED, GL_UNSIGNED_BYTE, P::UNDEFINED},
                    TripleCase{"Bc7WithTransfer", GL_COMPRESSED_RGBA_BPTC_UNORM, GL_RGBA, GL_UNSIGNED_BYTE,
                               P::UNDEFINED}),
    [](const auto& info) { return std::string(info.param.name); });

// Unsized internal formats (equal to glFormat) with the four types that name a
// sized format read as that format, texels unchanged.
struct UnsizedCase {
    const char* name;
    uint32_t base, type;
    P expected;
    size_t texelBytes;
};

class KtxUnsizedTest : public testing::TestWithParam<UnsizedCase> {};

TEST_P(KtxUnsizedTest, ReadsAsTheSizedFormat) {
    const UnsizedCase& c = GetParam();
    // Four texels a row, so every row is a multiple of 4 bytes without padding.
    KtxFile f(c.base, c.base, c.type, 4, 1);
    f.level(image_test::pattern(4 * c.texelBytes));
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None) << loader->message;
    ASSERT_EQ(loader->textures.size(), 1u);
    EXPECT_EQ(loader->textures[0].texture.storage()->params.format, c.expected);
    EXPECT_EQ(surfaceBytes(*loader, 0, 0, 0), f.levels[0]);
}

constexpr uint32_t GL_RG = 0x8227, GL_UNSIGNED_SHORT = 0x1403, GL_HALF_FLOAT = 0x140B, GL_FLOAT = 0x1406;

INSTANTIATE_TEST_SUITE_P(
    Formats, KtxUnsizedTest,
    testing::Values(UnsizedCase{"RedUnsignedByte", GL_RED, GL_UNSIGNED_BYTE, P::R8_UNORM, 1},
                    UnsizedCase{"RedUnsignedShort", GL_RED, GL_UNSIGNED_SHORT, P::R16_UNORM, 2},
                    UnsizedCase{"RedHalfFloat", GL_RED, GL_HALF_FLOAT, P::R16_SFLOAT, 2},
                    UnsizedCase{"RedFloat", GL_RED, GL_FLOAT, P::R32_SFLOAT, 4},
                    UnsizedCase{"RgUnsignedByte", GL_RG, GL_UNSIGNED_BYTE, P::R8G8_UNORM, 2},
                    UnsizedCase{"RgUnsignedShort", GL_RG, GL_UNSIGNED_SHORT, P::R16G16_UNORM, 4},
                    UnsizedCase{"RgHalfFloat", GL_RG, GL_HALF_FLOAT, P::R16G16_SFLOAT, 4},
                    UnsizedCase{"RgFloat", GL_RG, GL_FLOAT, P::R32G32_SFLOAT, 8},
                    UnsizedCase{"RgbUnsignedByte", GL_RGB, GL_UNSIGNED_BYTE, P::R8G8B8_UNORM, 3},
                    UnsizedCase{"RgbUnsignedShort", GL_RGB, GL_UNSIGNED_SHORT, P::R16G16B16_UNORM, 6},
                    UnsizedCase{"RgbHalfFloat", GL_RGB, GL_HALF_FLOAT, P::R16G16B16_SFLOAT, 6},
                    UnsizedCase{"RgbFloat", GL_RGB, GL_FLOAT, P::R32G32B32_SFLOAT, 12},
                    UnsizedCase{"RgbaUnsignedByte", GL_RGBA, GL_UNSIGNED_BYTE, P::R8G8B8A8_UNORM, 4},
                    UnsizedCase{"RgbaUnsignedShort", GL_RGBA, GL_UNSIGNED_SHORT, P::R16G16B16A16_UNORM, 8},
                    UnsizedCase{"RgbaHalfFloat", GL_RGBA, GL_HALF_FLOAT, P::R16G16B16A16_SFLOAT, 8},
                    UnsizedCase{"RgbaFloat", GL_RGBA, GL_FLOAT, P::R32G32B32A32_SFLOAT, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KtxLoaderTest, ReadsUnsizedRgbaWithMips) {
    KtxFile f(GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 8, 8);
    f.header.numberOfMipmapLevels = 4;
    for (uint32_t size = 8, seed = 1; size >= 1; size /= 2, ++seed) {
        f.level(image_test::pattern(size * size * 4, uint8_t(seed)));
    }
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None) << loader->message;
    EXPECT_EQ(loader->textures.at(0).texture.storage()->params.format, P::R8G8B8A8_UNORM);
    for (uint32_t mip = 0; mip < 4; ++mip) {
        EXPECT_EQ(surfaceBytes(*loader, 0, 0, mip), f.levels[mip]) << "mip " << mip;
    }
}

// Block formats of OpenGL extensions that no texture format here holds
// (luminance is not red) are refused naming the format, as a compressed
// KTX file states them: internal format only, format and type 0.
TEST(KtxLoaderTest, RefusesExtensionBlockFormatsByName) {
    const struct {
        uint32_t internalFormat;
        const char* name;
    } formats[] = {
        {0x8C70, "GL_COMPRESSED_LUMINANCE_LATC1_EXT"},
        {0x8C71, "GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT"},
        {0x8C72, "GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT"},
        {0x8C73, "GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT"},
        {0x8837, "GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI"},
        {0x8C92, "GL_ATC_RGB_AMD"},
        {0x8C93, "GL_ATC_RGBA_EXPLICIT_ALPHA_AMD"},
        {0x87EE, "GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD"},
    };
    for (const auto& c : formats) {
        KtxFile f(c.internalFormat, 0, 0, 4, 4);
        f.level(image_test::pattern(16));
        const auto loader = read(f);
        ASSERT_TRUE(loader);
        EXPECT_EQ(loader->error, Error::UnknownFormat) << c.name;
        EXPECT_EQ(loader->message, std::string("The file holds its texels in the format ") + c.name +
                                       ", which the viewer does not read.");
    }
}

TEST(KtxLoaderTest, UnsizedFormatWithAnotherTypeOrTransferFormatIsUnknown) {
    constexpr uint32_t GL_BYTE = 0x1400, GL_UNSIGNED_INT = 0x1405, GL_UNSIGNED_SHORT_5_6_5 = 0x8363;
    const uint32_t triples[][3] = {{GL_RGBA, GL_RGBA, GL_BYTE},
                                   {GL_RGB, GL_RGB, GL_UNSIGNED_INT},
                                   {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
                                   {GL_RED, GL_RED, 0},
                                   {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE},
                                   {GL_RGB, GL_RGBA, GL_UNSIGNED_BYTE}};
    for (const auto& t : triples) {
        KtxFile f(t[0], t[1], t[2], 4, 1);
        f.level(image_test::pattern(16));
        const auto loader = read(f);
        ASSERT_TRUE(loader);
        EXPECT_EQ(loader->error, Error::UnknownFormat) << std::hex << t[0] << " " << t[1] << " " << t[2];
        EXPECT_EQ(loader->message, "Invalid OpenGL format");
    }
}

TEST(KtxLoaderTest, SkipsRowPaddingAndStaysAlignedForTheNextLevel) {
    KtxFile f(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, 2);
    f.header.numberOfMipmapLevels = 2;
    // Level 0: rows of 9 texel bytes padded to 12; level 1 (1×1): 3 bytes padded to 4.
    std::vector<uint8_t> level0;
    for (uint8_t row = 0; row < 2; ++row) {
        for (uint8_t i = 0; i < 9; ++i) {
            level0.push_back(uint8_t(row * 16 + i));
        }
        level0.insert(level0.end(), {0xEE, 0xEE, 0xEE});
    }
    f.level(level0).level({0x51, 0x52, 0x53, 0xEE});
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None) << loader->message;
    const std::vector<uint8_t> mip0 = surfaceBytes(*loader, 0, 0, 0);
    ASSERT_EQ(mip0.size(), 20u);
    const std::vector<uint8_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), mip0.begin()));
    const std::vector<uint8_t> mip1 = surfaceBytes(*loader, 0, 0, 1);
    EXPECT_EQ(std::vector<uint8_t>(mip1.begin(), mip1.begin() + 3), (std::vector<uint8_t>{0x51, 0x52, 0x53}));
}

TEST(KtxLoaderTest, ReadsUnpaddedRowsWhenImageSizeSaysSo) {
    KtxFile f(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, 2);
    f.level(image_test::pattern(20), 20); // 18 texel bytes, surface padded to 20
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None);
    const std::vector<uint8_t> mip0 = surfaceBytes(*loader, 0, 0, 0);
    EXPECT_TRUE(std::equal(mip0.begin(), mip0.begin() + 18, f.levels[0].begin()));
}

TEST(KtxLoaderTest, ReadsOneTexelRgbLevel) {
    KtxFile f(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 1, 1);
    f.level({7, 8, 9, 0});
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None);
    EXPECT_EQ(surfaceBytes(*loader, 0, 0, 0), (std::vector<uint8_t>{7, 8, 9, 0}));
}

TEST(KtxLoaderTest, ReadsCubeArrayLayerByLayerFaceByFace) {
    KtxFile f = rgba8(1, 1);
    f.header.numberOfFaces = 6;
    f.header.numberOfArrayElements = 2;
    f.level(image_test::pattern(2 * 6 * 4));
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None);
    const auto& s = *loader->textures[0].texture.storage();
    EXPECT_EQ(s.params.dimension, TextureDimension::TextureCube);
    EXPECT_EQ(s.params.arraySize, 2u);
    const std::vector<uint8_t> surface = surfaceBytes(*loader, 1, 3, 0);
    EXPECT_TRUE(std::equal(surface.begin(), surface.end(), f.levels[0].begin() + (6 + 3) * 4));
}

TEST(KtxLoaderTest, ReadsCubeWhoseImageSizeIsOneFace) {
    KtxFile f = rgba8(2, 2);
    f.header.numberOfFaces = 6;
    f.header.numberOfMipmapLevels = 2;
    f.level(image_test::pattern(6 * 16), 16).level(image_test::pattern(6 * 4, 9), 4);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None) << loader->message;
    const std::vector<uint8_t> last = surfaceBytes(*loader, 0, 5, 1);
    EXPECT_TRUE(std::equal(last.begin(), last.end(), f.levels[1].begin() + 20));
}

TEST(KtxLoaderTest, ZeroMipCountReadsOneLevelAndZeroHeightIsOneDimensional) {
    KtxFile f = rgba8(4, 0);
    f.header.numberOfMipmapLevels = 0;
    f.header.pixelDepth = 3;
    f.level(image_test::pattern(48));
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None);
    EXPECT_EQ(loader->textures[0].texture.storage()->params.dimension, TextureDimension::Texture1D);
}

TEST(KtxLoaderTest, ReadsVolumeAndCompressedLevels) {
    KtxFile volume = rgba8(2, 2);
    volume.header.pixelDepth = 2;
    volume.level(image_test::pattern(32));
    const auto v = read(volume);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->error, Error::None);
    EXPECT_EQ(v->textures[0].texture.storage()->params.dimension, TextureDimension::Texture3D);
    EXPECT_EQ(surfaceBytes(*v, 0, 0, 0), volume.levels[0]);

    KtxFile bc1(GL_COMPRESSED_RGBA_S3TC_DXT1, 0, 0, 8, 4);
    bc1.header.numberOfMipmapLevels = 2;
    bc1.level(image_test::pattern(16)).level(image_test::pattern(8, 3));
    const auto c = read(bc1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->error, Error::None);
    EXPECT_EQ(surfaceBytes(*c, 0, 0, 1), bc1.levels[1]);
}

TEST(KtxLoaderTest, ParsesKeyValuePairsWithPadding) {
    KtxFile f = rgba8(1, 1);
    appendPair(f.keyValues, 23, std::string("KTXorientation") + '\0' + "S=r,T=d" + '\0');
    appendPair(f.keyValues, 5, std::string("ab\0cd", 5));
    f.level(image_test::pattern(4));
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    ASSERT_EQ(loader->keyValuePairs.size(), 2u);
    EXPECT_EQ(loader->keyValuePairs[0].key.size(), 15u);
    EXPECT_EQ(loader->keyValuePairs[0].value.size(), 8u);
    EXPECT_EQ(loader->keyValuePairs[1].key.size(), 3u);
    EXPECT_EQ(loader->keyValuePairs[1].value.size(), 2u);
    EXPECT_EQ(loader->keyValuePairs[1].key.data(), loader->keyValueData.data() + 28 + 4);
}

// Files with a KTXorientation key are read upright: the texture's first row
// is the top one, its first column the leftmost, its first depth slice the
// front one, whatever order the file stores them in. Each texel of the file
// is its index in file order; `upright` lists, per texel of the texture, the
// file index it must hold.
struct OrientationCase {
    const char* name;
    std::string value; // "" for a file without the key
    uint32_t width, height, depth;
    std::vector<uint8_t> upright;
};

void PrintTo(const OrientationCase& c, std::ostream* out) { *out << c.name; }

class KtxOrientationTest : public testing::TestWithParam<OrientationCase> {};

TEST_P(KtxOrientationTest, ReadsTheTexelsUpright) {
    const OrientationCase& c = GetParam();
    KtxFile f(GL_R8, GL_RED, GL_UNSIGNED_BYTE, c.width, c.height);
    f.header.pixelDepth = c.depth;
    if (!c.value.empty()) {
        const std::string pair = std::string("KTXorientation") + '\0' + c.value + '\0';
        appendPair(f.keyValues, uint32_t(pair.size()), pair);
    }
    // R8 rows are padded to 4 bytes in the file.
    std::vector<uint8_t> level;
    for (uint32_t row = 0; row < c.height * std::max(c.depth, 1u); ++row) {
        for (uint32_t x = 0; x < 4; ++x) {
            level.push_back(x < c.width ? uint8_t(row * c.width + x) : 0);
        }
    }
    f.level(level);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None) << loader->message;
    // The surface's size is padded to 4 bytes.
    std::vector<uint8_t> texels = surfaceBytes(*loader, 0, 0, 0);
    ASSERT_GE(texels.size(), c.upright.size());
    texels.resize(c.upright.size());
    EXPECT_EQ(texels, c.upright);
    // The key is kept for the info window.
    ASSERT_EQ(loader->keyValuePairs.size(), c.value.empty() ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    KtxLoaderTest, KtxOrientationTest,
    testing::Values(OrientationCase{"NoKey", "", 3, 2, 0, {0, 1, 2, 3, 4, 5}},
                    OrientationCase{"RightDown", "S=r,T=d", 3, 2, 0, {0, 1, 2, 3, 4, 5}},
                    OrientationCase{"RightUp", "S=r,T=u", 3, 2, 0, {3, 4, 5, 0, 1, 2}},
                    OrientationCase{"LeftDown", "S=l,T=d", 3, 2, 0, {2, 1, 0, 5, 4, 3}},
                    OrientationCase{"LeftUp", "S=l,T=u", 3, 2, 0, {5, 4, 3, 2, 1, 0}},
                    OrientationCase{"UpOnly", "T=u", 2, 3, 0, {4, 5, 2, 3, 0, 1}},
                    OrientationCase{"UpWithTrailingNul", std::string("S=r,T=u\0S=l", 11), 3, 2, 0, {3, 4, 5, 0, 1, 2}},
                    OrientationCase{"MalformedEntriesIgnored", "S=left,T=u,X=y,", 3, 2, 0, {3, 4, 5, 0, 1, 2}},
                    OrientationCase{"VolumeUpAndOut", "S=r,T=u,R=o", 2, 2, 2, {6, 7, 4, 5, 2, 3, 0, 1}},
                    OrientationCase{"VolumeIn", "S=r,T=d,R=i", 2, 2, 2, {0, 1, 2, 3, 4, 5, 6, 7}}),
    [](const testing::TestParamInfo<OrientationCase>& info) { return std::string(info.param.name); });

// Every level and layer is turned, not only the first.
TEST(KtxLoaderTest, TurnsEveryLevelAndLayerOfAnUpwardFile) {
    KtxFile f(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 2, 2);
    f.header.numberOfMipmapLevels = 2;
    f.header.numberOfArrayElements = 2;
    const std::string pair = std::string("KTXorientation") + '\0' + "S=r,T=u" + '\0';
    appendPair(f.keyValues, uint32_t(pair.size()), pair);
    // Level 0: two layers of two rows of 8 bytes; level 1: two one-texel layers.
    f.level(image_test::pattern(32)).level(image_test::pattern(8, 100));
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None) << loader->message;
    for (uint32_t layer = 0; layer < 2; ++layer) {
        const auto top = f.levels[0].begin() + layer * 16;
        std::vector<uint8_t> expected(top + 8, top + 16);
        expected.insert(expected.end(), top, top + 8);
        EXPECT_EQ(surfaceBytes(*loader, layer, 0, 0), expected) << layer;
        EXPECT_EQ(surfaceBytes(*loader, layer, 0, 1),
                  std::vector<uint8_t>(f.levels[1].begin() + layer * 4, f.levels[1].begin() + layer * 4 + 4));
    }
}

// Blocks cannot be turned: an upward BC1 file is decoded, then turned, and
// names the format it stores. 8 x 6 texels: the second block row is half
// outside the image, so turning whole blocks would move rows off it.
TEST(KtxLoaderTest, DecodesAndTurnsAnUpwardBlockCompressedFile) {
    KtxFile f(GL_COMPRESSED_RGBA_S3TC_DXT1, 0, 0, 8, 6);
    const std::string pair = std::string("KTXorientation") + '\0' + "S=r,T=u" + '\0';
    appendPair(f.keyValues, uint32_t(pair.size()), pair);
    // Each block one solid colour: colour0 = colour1, indices 0. Red, green
    // on the first block row; blue, white on the second.
    const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::vector<uint8_t> blocks;
    for (uint16_t c : colours) {
        blocks.insert(blocks.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 8), 0, 0, 0, 0});
    }
    f.level(blocks);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None) << loader->message;
    const ImageLoader::LoadedTexture& entry = loader->textures.at(0);
    EXPECT_EQ(entry.sourceFormat, P::BC1_RGBA_UNORM_BLOCK);
    ASSERT_EQ(entry.texture.storage()->params.format, P::R8G8B8A8_UNORM);
    const auto texels = entry.texture.surfaceData<uint8_t>(0, 0, 0);
    ASSERT_EQ(texels.size(), 8u * 6 * 4);
    const auto at = [&](uint32_t x, uint32_t y) {
        const size_t i = (y * 8 + x) * 4;
        return std::vector<uint8_t>(texels.begin() + std::ptrdiff_t(i), texels.begin() + std::ptrdiff_t(i + 3));
    };
    // The file's rows 4 and 5 (blue, white) are the top two; its rows 0-3 below.
    EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(at(7, 1), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(at(0, 2), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(at(7, 5), (std::vector<uint8_t>{0, 255, 0}));
}

// A file that ends after its header is read partially only while the part
// it lacks stays within the readers' slack, counted as the texture holds it
// once turned upright: an upward block-compressed texture is decoded whole,
// so its missing blocks are counted decoded (before, a 94-byte ETC1 file
// took half a gigabyte and seconds). Downward, the same blocks stay
// compressed and the file is read as far as it goes.
TEST(KtxLoaderTest, CountsMissingBlocksDecodedWhenTheTextureIsTurned) {
    const struct {
        const char* name;
        uint32_t internalFormat, width, height;
        const char* orientation;
        bool refused;
    } cases[] = {
        {"ETC1 upward, 32 MiB missing, 256 MiB decoded", GL_ETC1_RGB8_OES, 8192, 8192, "S=r,T=u", true},
        {"BC1 mirrored, 32 MiB missing, 256 MiB decoded", GL_COMPRESSED_RGBA_S3TC_DXT1, 8192, 8192, "S=l,T=d", true},
        {"BC7 upward, 32 MiB missing, 128 MiB decoded", GL_COMPRESSED_RGBA_BPTC_UNORM, 4096, 8192, "S=r,T=u", true},
        {"ETC1 upward, 4 MiB missing, 32 MiB decoded", GL_ETC1_RGB8_OES, 2048, 4096, "S=r,T=u", false},
        {"ETC1 downward, 32 MiB missing", GL_ETC1_RGB8_OES, 8192, 8192, "S=r,T=d", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KtxFile f(c.internalFormat, 0, 0, c.width, c.height);
        const std::string pair = std::string("KTXorientation") + '\0' + c.orientation + '\0';
        appendPair(f.keyValues, uint32_t(pair.size()), pair);
        std::unique_ptr<KtxLoader> loader;
        size_t largest = 0;
        {
            const LargestAllocation watch;
            loader = read(f);
            largest = watch.available() ? watch.bytes() : 0;
        }
        ASSERT_TRUE(loader);
        EXPECT_EQ(loader->status, ImageLoader::Status::Failed);
        EXPECT_EQ(loader->error, Error::UnknownError) << loader->message; // the KTX reader's code for a short file
        EXPECT_EQ(loader->message.find("Prematurely reached the end of the file."), 0u) << loader->message;
        EXPECT_EQ(loader->textures.empty(), c.refused);
        if (c.refused) {
            EXPECT_LT(largest, size_t(1) << 20);
        }
    }
}

// A downward block-compressed file stays compressed.
TEST(KtxLoaderTest, KeepsADownwardBlockCompressedFileAsStored) {
    KtxFile f(GL_COMPRESSED_RGBA_S3TC_DXT1, 0, 0, 4, 4);
    const std::string pair = std::string("KTXorientation") + '\0' + "S=r,T=d" + '\0';
    appendPair(f.keyValues, uint32_t(pair.size()), pair);
    f.level(image_test::pattern(8));
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->textures.at(0).sourceFormat, P::UNDEFINED);
    EXPECT_EQ(loader->textures.at(0).texture.storage()->params.format, P::BC1_RGBA_UNORM_BLOCK);
    EXPECT_EQ(surfaceBytes(*loader, 0, 0, 0), f.levels[0]);
}

TEST(KtxLoaderTest, MalformedPairsEndParsingInsideTheBlock) {
    KtxFile f = rgba8(1, 1);
    appendPair(f.keyValues, 0, "");                // empty pair: advances by 4
    appendPair(f.keyValues, 4, "noNU");            // no NUL: the whole pair is the key
    appendPair(f.keyValues, 0xFFFFFFFC, "xxxx");   // would not advance in 32 bits; runs past the block
    f.level(image_test::pattern(4));
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None);
    ASSERT_EQ(loader->keyValuePairs.size(), 2u);
    EXPECT_TRUE(loader->keyValuePairs[0].key.empty());
    EXPECT_EQ(loader->keyValuePairs[1].key.size(), 4u);
    EXPECT_TRUE(loader->keyValuePairs[1].value.empty());
}

TEST(KtxLoaderTest, PaddingPastAnUnalignedBlockEndsParsing) {
    // Found by fuzzing: a 9-byte pair in a 14-byte block advances to 16.
    KtxFile f = rgba8(1, 1);
    image_test::appendU32(f.keyValues, 9);
    const std::string pair("key\0value", 9);
    f.keyValues.insert(f.keyValues.end(), pair.begin(), pair.end());
    f.keyValues.push_back(0);
    ASSERT_EQ(f.keyValues.size(), 14u);
    f.level(image_test::pattern(4));
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None) << loader->message;
    ASSERT_EQ(loader->keyValuePairs.size(), 1u);
    EXPECT_EQ(loader->keyValuePairs[0].key.size(), 4u);
    EXPECT_EQ(loader->keyValuePairs[0].value.size(), 5u);
}

TEST(KtxLoaderTest, FlagsChangeNothing) {
    KtxFile f(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 2, 2);
    f.level(image_test::pattern(16));
    const auto plain = read(f, 0);
    const auto four = read(f, kLoadFlagFourChannels);
    ASSERT_TRUE(plain && four);
    EXPECT_EQ(four->textures[0].texture.storage()->params.format, P::R8G8B8_UNORM);
    EXPECT_EQ(surfaceBytes(*plain, 0, 0, 0), surfaceBytes(*four, 0, 0, 0));
}

TEST(KtxLoaderTest, EveryTruncationFailsCleanly) {
    KtxFile f(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, 3);
    f.header.numberOfMipmapLevels = 2;
    f.header.numberOfArrayElements = 2;
    appendPair(f.keyValues, 6, std::string("k\0vals", 6));
    f.level(image_test::pattern(2 * 36)).level(image_test::pattern(2 * 4));
    reader_test::expectEveryPrefixFails<KtxLoader>(f.bytes());
}

// Files written by astcenc 4.2: an ASTC 4x4 texture and its uncompressed RGB8 decode.
TEST(KtxLoaderTest, LoadsToolMadeFilesThroughTheRegistry) {
    const auto astc = ImageLoader::loadFile(reader_test::dataDir() / "astc4x4.ktx", {}, 0);
    ASSERT_TRUE(astc);
    EXPECT_EQ((*astc)->type(), ImageFileType::Ktx);
    EXPECT_EQ((*astc)->status, ImageLoader::Status::Loaded) << (*astc)->message;
    const auto& astcParams = (*astc)->textures.at(0).texture.storage()->params;
    EXPECT_EQ(astcParams.format, P::ASTC_4x4_UNORM_BLOCK);
    EXPECT_EQ(astcParams.width, 16u);

    const auto rgb = ImageLoader::loadFile(reader_test::dataDir() / "rgb8.ktx", {}, 0);
    ASSERT_TRUE(rgb);
    EXPECT_EQ((*rgb)->status, ImageLoader::Status::Loaded) << (*rgb)->message;
    const auto& texture = (*rgb)->textures.at(0).texture;
    EXPECT_EQ(texture.storage()->params.format, P::R8G8B8_UNORM);
    const auto texels = texture.surfaceData<uint8_t>(0, 0, 0);
    ASSERT_EQ(texels.size(), 16u * 16 * 3);
    EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 3), (std::vector<uint8_t>{255, 0, 0}));
    // The bottom row of the red-to-blue gradient is blue.
    EXPECT_EQ(std::vector<uint8_t>(texels.end() - 3, texels.end()), (std::vector<uint8_t>{0, 0, 255}));
}

} // namespace
