#include "vandril/image/DdsLoader.h"
#include "vandril/image/DxgiFormat.h"
#include "vandril/image/ImageLimits.h"

#include "ImageTestBytes.h"

#include "hostimg/Sampler.h"
#include "hostimg/TextureView.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using image_test::fourCC;
using P = pixtype::Format;
using Error = ImageLoader::Error;
using hostimg::TextureDimension;

constexpr uint32_t DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_MIPMAPCOUNT = 0x20000, DDSD_DEPTH = 0x800000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
                   DDPF_LUMINANCE = 0x20000, DDPF_BUMPLUMINANCE = 0x40000, DDPF_BUMPDUDV = 0x80000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200 | 0xFC00, DDSCAPS2_VOLUME = 0x200000;

// One DDS file in memory: header, optional DX10 header, texel bytes.
struct DdsFile {
    DdsLoader::Header header{};
    std::optional<DdsLoader::Dx10Header> dx10;
    std::vector<uint8_t> data;

    DdsFile(uint32_t width, uint32_t height) {
        header.size = 124;
        header.flags = 0x1 | DDSD_HEIGHT | DDSD_WIDTH | 0x1000;
        header.width = width;
        header.height = height;
        header.pixelFormat.size = 32;
    }
    DdsFile& fourCC(uint32_t code) {
        header.pixelFormat.flags = DDPF_FOURCC;
        header.pixelFormat.fourCC = code;
        return *this;
    }
    DdsFile& dxgi(uint32_t format, uint32_t dimension = 3, uint32_t misc = 0, uint32_t arraySize = 1) {
        fourCC(image_test::fourCC("DX10"));
        dx10 = DdsLoader::Dx10Header{format, dimension, misc, arraySize, 0};
        return *this;
    }
    DdsFile& masks(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        header.pixelFormat = {32, flags, 0, bits, r, g, b, a};
        return *this;
    }
    DdsFile& mips(uint32_t count) {
        header.flags |= DDSD_MIPMAPCOUNT;
        header.mipMapCount = count;
        return *this;
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
        image_test::appendRecord(out, header);
        if (dx10) {
            image_test::appendRecord(out, *dx10);
        }
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

std::unique_ptr<DdsLoader> read(const DdsFile& file) { return reader_test::load<DdsLoader>(file.bytes()); }

const hostimg::TextureStorage& storageOf(const DdsLoader& loader) {
    EXPECT_EQ(loader.textures.size(), 1u);
    EXPECT_FALSE(loader.textures.at(0).texture.empty());
    return *loader.textures.at(0).texture.storage();
}

TEST(DdsLoaderTest, CanLoadChecksTheMagic) {
    EXPECT_TRUE(reader_test::load<DdsLoader>(DdsFile(4, 4).fourCC(fourCC("DXT1")).bytes()));
    const std::vector<uint8_t> wrong = {'D', 'D', 'S', 'X', 0, 0};
    EXPECT_FALSE(reader_test::load<DdsLoader>(wrong));
    const std::vector<uint8_t> shortMagic = {'D', 'D', 'S'};
    EXPECT_FALSE(reader_test::load<DdsLoader>(shortMagic));
}

// Rejections: each row changes one thing in a valid 8x8 BC1 file.
using image_test::Rejection;

DdsFile validBc1() {
    DdsFile f(8, 8);
    f.fourCC(fourCC("DXT1"));
    f.data = image_test::pattern(32);
    return f;
}

std::vector<uint8_t> withChange(const std::function<void(DdsFile&)>& change) {
    DdsFile f = validBc1();
    change(f);
    return f.bytes();
}

class DdsRejectionTest : public testing::TestWithParam<Rejection> {};

TEST_P(DdsRejectionTest, FailsWithCodeAndMessage) {
    image_test::expectRejection<DdsLoader>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DdsRejectionTest,
    testing::Values(
        Rejection{"ShortHeader", [] { auto b = validBc1().bytes(); b.resize(4 + 17); return b; },
                  Error::CouldNotReadHeader, "Not enough bytes in file for the dds header."},
        Rejection{"ShortDx10Header",
                  [] { auto b = DdsFile(8, 8).dxgi(71).bytes(); b.resize(128 + 19); return b; },
                  Error::CouldNotReadHeader, "Not enough bytes in file for the dds dx10 header."},
        Rejection{"TypelessDxgiFormat", [] { return DdsFile(8, 8).dxgi(27).bytes(); }, Error::UnknownFormat,
                  "DDS textures in a typeless format (DXGI_FORMAT_R8G8B8A8_TYPELESS, 27) are not read: the format "
                  "does not say how its texels are to be read."},
        Rejection{"TypelessBlockFormat", [] { return DdsFile(8, 8).dxgi(70).bytes(); }, Error::UnknownFormat,
                  "DDS textures in a typeless format (DXGI_FORMAT_BC1_TYPELESS, 70) are not read: the format "
                  "does not say how its texels are to be read."},
        Rejection{"OtherUnreadDxgiFormat", [] { return DdsFile(8, 8).dxgi(107).bytes(); }, Error::UnknownFormat,
                  "Unsupported format 'DXGI_FORMAT_YUY2' (107)"},
        Rejection{"PaletteIndexed8",
                  [] { return withChange([](DdsFile& f) { f.masks(0x20, 8, 0, 0, 0, 0); }); },
                  Error::UnknownError, "Palette-indexed DDS textures (8 bits per texel) are not read.", 1},
        Rejection{"NamedD3dFormat", [] { return withChange([](DdsFile& f) { f.fourCC(50); }); },
                  Error::UnknownFormat, "Unsupported fourcc format 'D3DFMT_L8' (50)"},
        Rejection{"UnnamedD3dFormat", [] { return withChange([](DdsFile& f) { f.fourCC(38); }); },
                  Error::UnknownFormat, "Unsupported fourcc format '' (38)"},
        Rejection{"Yuy2", [] { return withChange([](DdsFile& f) { f.fourCC(fourCC("YUY2")); }); },
                  Error::UnknownFormat, "Unsupported fourcc format 'YUY2' (844715353)"},
        Rejection{"RgbWithoutBitCount",
                  [] { return withChange([](DdsFile& f) { f.masks(DDPF_RGB, 0, 0xFF0000, 0xFF00, 0xFF, 0); }); },
                  Error::InvalidData, "Format flags require bits per pixel (bpp) to be greater than 0."},
        Rejection{"BumpWithoutBitCount",
                  [] { return withChange([](DdsFile& f) { f.masks(DDPF_BUMPDUDV, 0, 0xFF, 0xFF00, 0, 0); }); },
                  Error::InvalidData, "Format flags require bits per pixel (bpp) to be greater than 0."},
        Rejection{"Luminance",
                  [] { return withChange([](DdsFile& f) { f.masks(DDPF_LUMINANCE, 8, 0xFF, 0, 0, 0); }); },
                  Error::UnknownError, "The file holds its texels in the format D3DFMT_L8, which the viewer does not read.", 1},
        Rejection{"LuminanceAlpha",
                  [] {
                      return withChange(
                          [](DdsFile& f) { f.masks(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xFF, 0, 0, 0xFF00); });
                  },
                  Error::UnknownError, "The file holds its texels in the format D3DFMT_A8L8, which the viewer does not read.", 1},
        Rejection{"UnnamedLuminance",
                  [] { return withChange([](DdsFile& f) { f.masks(DDPF_LUMINANCE, 32, 0xFFFFFFFF, 0, 0, 0); }); },
                  Error::UnknownError,
                  "The file holds luminance texels of 32 bits with the masks 0xFFFFFFFF, 0x00000000, 0x00000000 and "
                  "alpha 0x00000000, a format the viewer does not read.",
                  1},
        Rejection{"X8B8G8R8Masks",
                  [] { return withChange([](DdsFile& f) { f.masks(DDPF_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0); }); },
                  Error::UnknownError, "The file holds its texels in the format D3DFMT_X8B8G8R8, which the viewer does not read.", 1},
        Rejection{"X1R5G5B5Masks",
                  [] { return withChange([](DdsFile& f) { f.masks(DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0); }); },
                  Error::UnknownError, "The file holds its texels in the format D3DFMT_X1R5G5B5, which the viewer does not read.", 1},
        Rejection{"R3G3B2Masks",
                  [] { return withChange([](DdsFile& f) { f.masks(DDPF_RGB, 8, 0xE0, 0x1C, 0x3, 0); }); },
                  Error::UnknownError, "The file holds its texels in the format D3DFMT_R3G3B2, which the viewer does not read.", 1},
        Rejection{"NoFormatFlags", [] { return withChange([](DdsFile& f) { f.masks(0, 32, 0, 0, 0, 0); }); },
                  Error::UnknownError, "Invalid dxgi format", 1},
        Rejection{"ZeroWidth", [] { return withChange([](DdsFile& f) { f.header.width = 0; }); },
                  Error::InvalidData, "Image width is 0."},
        Rejection{"ZeroHeight", [] { return withChange([](DdsFile& f) { f.header.height = 0; }); },
                  Error::InvalidData, "Image height is 0."},
        Rejection{"ZeroMipCountWithFlag", [] { return withChange([](DdsFile& f) { f.mips(0); }); },
                  Error::InvalidData, "Mip count is 0."},
        Rejection{"WidthOverLimit", [] { return withChange([](DdsFile& f) { f.header.width = 16385; }); },
                  Error::DimensionsExceedLimits,
                  "Image width of 16385 pixels is greater than the max supported width of 16384 pixels."
                  " The limit is this program's, not a fault of the file."},
        Rejection{"WidthThatWrapsBlockCount",
                  [] { return withChange([](DdsFile& f) { f.header.width = 0xFFFFFFFD; }); },
                  Error::DimensionsExceedLimits,
                  "Image width of 4294967293 pixels is greater than the max supported width of 16384 pixels."
                  " The limit is this program's, not a fault of the file."},
        Rejection{"HeightOverLimit", [] { return withChange([](DdsFile& f) { f.header.height = 70000; }); },
                  Error::DimensionsExceedLimits,
                  "Image height of 70000 pixels is greater than the max supported height of 16384 pixels."
                  " The limit is this program's, not a fault of the file."},
        Rejection{"VolumeDepthOverLimit",
                  [] {
                      return withChange([](DdsFile& f) {
                          f.header.caps2 = DDSCAPS2_VOLUME;
                          f.header.depth = 0x80000000;
                      });
                  },
                  Error::DimensionsExceedLimits,
                  "Image depth of 2147483648 pixels is greater than the max supported depth of 16384 pixels."
                  " The limit is this program's, not a fault of the file."},
        Rejection{"CubeArrayThatWrapsSurfaceCount",
                  [] { return DdsFile(8, 8).dxgi(71, 3, 0x4, 0x2AAAAAAB).bytes(); }, Error::DimensionsExceedLimits,
                  "Array size of 715827883 is greater than the max supported array size of 2048."
                  " The limit is this program's, not a fault of the file."},
        Rejection{"MipCountOverLimit", [] { return withChange([](DdsFile& f) { f.mips(33); }); },
                  Error::DimensionsExceedLimits, "Mip count of 33 is greater than the max supported mip count of 32."
                                                 " The limit is this program's, not a fault of the file."},
        Rejection{"TotalOverLimit",
                  [] { return DdsFile(16384, 16384).dxgi(2, 3, 0, 2).bytes(); }, Error::DimensionsExceedLimits,
                  "Image data of 8589934592 bytes is greater than the max supported size of 4294967296 bytes."
                  " The limit is this program's, not a fault of the file."},
        Rejection{"DeclaresFarMoreThanTheFileHolds",
                  [] { return DdsFile(8192, 8192).dxgi(28).bytes(); }, Error::NotEnoughData,
                  "Prematurely reached the end of the file. Expected the file to have 268435456 bytes of texture "
                  "data, but only had 0 bytes."},
        Rejection{"OneByteShort", [] { auto b = validBc1().bytes(); b.pop_back(); return b; }, Error::NotEnoughData,
                  "Prematurely reached the end of the file. Expected the file to have 32 bytes of texture data, "
                  "but only had 31 bytes.",
                  1},
        // The count is what the file stores (27 + 3 bytes for 3x3 and 1x1
        // three-byte texels), not the texture's surfaces padded in memory.
        Rejection{"ShortOfSurfacesThatArePaddedInMemory",
                  [] {
                      DdsFile f(3, 3);
                      f.fourCC(20).mips(2);
                      f.data = image_test::pattern(20);
                      return f.bytes();
                  },
                  Error::NotEnoughData,
                  "Prematurely reached the end of the file. Expected the file to have 30 bytes of texture data, "
                  "but only had 20 bytes.",
                  1},
        Rejection{"DeclaresFarMoreThanTheFileHoldsInSurfacesPaddedInMemory",
                  [] { return DdsFile(8191, 8191).fourCC(20).bytes(); }, Error::NotEnoughData,
                  "Prematurely reached the end of the file. Expected the file to have 201277443 bytes of texture "
                  "data, but only had 0 bytes."}),
    [](const auto& info) { return std::string(info.param.name); });

// Every row of the fourCC and Direct3D 9 number table: the numbers after
// Direct3D's own mapping of its formats to Direct3D 10.
struct FourCCCase {
    const char* name;
    uint32_t code;
    P format;
};

class DdsFourCCTest : public testing::TestWithParam<FourCCCase> {};

TEST_P(DdsFourCCTest, GivesItsFormat) {
    EXPECT_EQ(ddsFourCCFormat(GetParam().code), GetParam().format);
    DdsFile f(4, 4);
    f.fourCC(GetParam().code);
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(GetParam().format);
    f.data = image_test::pattern(info.isCompressed ? info.blockByteSize : 16 * info.blockByteSize);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None) << loader->message;
    EXPECT_EQ(storageOf(*loader).params.format, GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DdsFourCCTest,
    testing::Values(FourCCCase{"R8G8B8", 20, P::B8G8R8_UNORM}, FourCCCase{"A8R8G8B8", 21, P::B8G8R8A8_UNORM},
                    FourCCCase{"X8R8G8B8", 22, P::B8G8R8X8_UNORM}, FourCCCase{"R5G6B5", 23, P::R5G6B5_UNORM_PACK16},
                    FourCCCase{"A1R5G5B5", 25, P::A1R5G5B5_UNORM_PACK16},
                    FourCCCase{"A4R4G4B4", 26, P::A4R4G4B4_UNORM_PACK16},
                    FourCCCase{"A2B10G10R10", 31, P::A2B10G10R10_UNORM_PACK32},
                    FourCCCase{"A8B8G8R8", 32, P::R8G8B8A8_UNORM}, FourCCCase{"G16R16", 34, P::R16G16_UNORM},
                    FourCCCase{"A2R10G10B10", 35, P::A2R10G10B10_UNORM_PACK32},
                    FourCCCase{"A16B16G16R16", 36, P::R16G16B16A16_UNORM}, FourCCCase{"R16F", 111, P::R16_SFLOAT},
                    FourCCCase{"G16R16F", 112, P::R16G16_SFLOAT},
                    FourCCCase{"A16B16G16R16F", 113, P::R16G16B16A16_SFLOAT}, FourCCCase{"R32F", 114, P::R32_SFLOAT},
                    FourCCCase{"A8", 28, P::A8_UNORM},
                    FourCCCase{"G32R32F", 115, P::R32G32_SFLOAT},
                    FourCCCase{"A32B32G32R32F", 116, P::R32G32B32A32_SFLOAT},
                    FourCCCase{"V8U8", 60, P::R8G8_SNORM}, FourCCCase{"Q8W8V8U8", 63, P::R8G8B8A8_SNORM},
                    FourCCCase{"V16U16", 64, P::R16G16_SNORM}, FourCCCase{"D16Lockable", 70, P::D16_UNORM},
                    FourCCCase{"D16", 80, P::D16_UNORM}, FourCCCase{"D32FLockable", 82, P::D32_SFLOAT},
                    FourCCCase{"Index16", 101, P::R16_UINT}, FourCCCase{"Index32", 102, P::R32_UINT},
                    FourCCCase{"Q16W16V16U16", 110, P::R16G16B16A16_SNORM},
                    FourCCCase{"DXT1", fourCC("DXT1"), P::BC1_RGBA_UNORM_BLOCK},
                    FourCCCase{"DXT2", fourCC("DXT2"), P::BC2_UNORM_BLOCK},
                    FourCCCase{"DXT3", fourCC("DXT3"), P::BC2_UNORM_BLOCK},
                    FourCCCase{"DXT4", fourCC("DXT4"), P::BC3_UNORM_BLOCK},
                    FourCCCase{"DXT5", fourCC("DXT5"), P::BC3_UNORM_BLOCK},
                    FourCCCase{"ATI1", fourCC("ATI1"), P::BC4_UNORM_BLOCK},
                    FourCCCase{"BC4U", fourCC("BC4U"), P::BC4_UNORM_BLOCK},
                    FourCCCase{"BC4S", fourCC("BC4S"), P::BC4_SNORM_BLOCK},
                    FourCCCase{"ATI2", fourCC("ATI2"), P::BC5_UNORM_BLOCK},
                    FourCCCase{"BC5U", fourCC("BC5U"), P::BC5_UNORM_BLOCK},
                    FourCCCase{"BC5S", fourCC("BC5S"), P::BC5_SNORM_BLOCK},
                    FourCCCase{"BC6H", fourCC("BC6H"), P::BC6H_UFLOAT_BLOCK},
                    FourCCCase{"BC7L", fourCC("BC7L"), P::BC7_UNORM_BLOCK},
                    FourCCCase{"ET2", fourCC("ET2 "), P::ETC2_R8G8B8_UNORM_BLOCK},
                    FourCCCase{"ET2A", fourCC("ET2A"), P::ETC2_R8G8B8A8_UNORM_BLOCK},
                    FourCCCase{"EAR", fourCC("EAR "), P::EAC_R11_UNORM_BLOCK},
                    FourCCCase{"EARG", fourCC("EARG"), P::EAC_R11G11_UNORM_BLOCK}),
    [](const auto& info) { return std::string(info.param.name); });

// Every plainly numbered Direct3D 9 format is either read (the rows of the
// table above) or refused by its name. Refused, after Direct3D's own mapping
// of its formats to Direct3D 10: those with no equivalent there (and no
// format here that holds them), L8 and L16, whose equivalent reads them as
// red, and D24S8, stored depth-high where its equivalent keeps depth low.
TEST(DdsLoaderTest, ReadsOrRefusesByNameEveryNumberedD3d9Format) {
    const uint32_t refused[] = {0,  24, 27, 29, 30, 33, 40,  41,  50,  51,  52,  61,  62,
                                67, 71, 73, 75, 77, 79, 81, 83, 100, 117, 118, 119, 199};
    for (const uint32_t code : refused) {
        SCOPED_TRACE(code);
        ASSERT_STRNE(d3dFormatName(code), "");
        DdsFile f(4, 4);
        f.fourCC(code);
        f.data = image_test::pattern(256);
        const auto loader = read(f);
        ASSERT_TRUE(loader);
        EXPECT_EQ(loader->error, Error::UnknownFormat);
        EXPECT_EQ(loader->message, fmt::format("Unsupported fourcc format '{}' ({})", d3dFormatName(code), code));
    }
    // No named number is left out of both lists.
    for (uint32_t code = 0; code < 200; ++code) {
        if (*d3dFormatName(code) != '\0' && std::ranges::find(refused, code) == std::end(refused)) {
            EXPECT_NE(ddsFourCCFormat(code), P::UNDEFINED) << d3dFormatName(code);
        }
    }
}

// Bump-map data (dU/dV, or bump luminance) is signed whatever flags stand
// beside the bump flag. The mixed formats, whose luminance or alpha is
// unsigned beside signed channels, are refused by name.
TEST(DdsLoaderTest, ReadsBumpMapsAsSignedWhateverFlagsStandBeside) {
    const struct {
        const char* name;
        uint32_t bits, u, v, w, q;
        P format; // UNDEFINED: refused, naming the format
    } formats[] = {
        {"D3DFMT_V8U8", 16, 0xFF, 0xFF00, 0, 0, P::R8G8_SNORM},
        {"D3DFMT_Q8W8V8U8", 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, P::R8G8B8A8_SNORM},
        {"D3DFMT_V16U16", 32, 0xFFFF, 0xFFFF0000, 0, 0, P::R16G16_SNORM},
        {"D3DFMT_L6V5U5", 16, 0x1F, 0x3E0, 0xFC00, 0, P::UNDEFINED},
        {"D3DFMT_X8L8V8U8", 32, 0xFF, 0xFF00, 0xFF0000, 0, P::UNDEFINED},
        {"D3DFMT_A2W10V10U10", 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, P::UNDEFINED},
        {"D3DFMT_A2W10V10U10", 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, P::UNDEFINED}, // U and W swapped
    };
    const uint32_t flagSets[] = {DDPF_BUMPDUDV,
                                 DDPF_BUMPDUDV | DDPF_ALPHAPIXELS,
                                 DDPF_BUMPDUDV | DDPF_ALPHA,
                                 DDPF_BUMPDUDV | DDPF_RGB,
                                 DDPF_BUMPDUDV | DDPF_RGB | DDPF_ALPHAPIXELS,
                                 DDPF_BUMPDUDV | DDPF_LUMINANCE,
                                 DDPF_BUMPLUMINANCE,
                                 DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV,
                                 DDPF_BUMPLUMINANCE | DDPF_ALPHAPIXELS};
    for (const auto& c : formats) {
        for (const uint32_t flags : flagSets) {
            SCOPED_TRACE(fmt::format("{} with flags 0x{:X} and U mask 0x{:X}", c.name, flags, c.u));
            DdsFile f(2, 2);
            f.masks(flags, c.bits, c.u, c.v, c.w, c.q);
            f.data = image_test::pattern(4 * c.bits / 8);
            const auto loader = read(f);
            ASSERT_TRUE(loader);
            if (c.format != P::UNDEFINED) {
                EXPECT_EQ(loader->error, Error::None) << loader->message;
                ASSERT_FALSE(loader->textures.empty() || loader->textures[0].texture.empty()) << loader->message;
                EXPECT_EQ(storageOf(*loader).params.format, c.format);
            } else {
                EXPECT_EQ(loader->error, Error::UnknownError);
                EXPECT_NE(loader->message.find(fmt::format("the format {},", c.name)), std::string::npos)
                    << loader->message;
            }
        }
    }
}

TEST(DdsLoaderTest, ReadsNegativeBumpValuesAsNegative) {
    const struct {
        const char* name;
        uint32_t flags, bits, u, v, w, q;
        std::vector<uint8_t> texel;
        pixtype::Vec4<float> expected; // SNORM: max(c / (2^(n-1) - 1), -1); a missing alpha reads 1
    } cases[] = {
        {"V8U8", DDPF_BUMPDUDV | DDPF_ALPHAPIXELS, 16, 0xFF, 0xFF00, 0, 0, {0x81, 0x7F}, {-1.0f, 1.0f, 0.0f, 1.0f}},
        {"Q8W8V8U8",
         DDPF_BUMPDUDV | DDPF_ALPHAPIXELS,
         32,
         0xFF,
         0xFF00,
         0xFF0000,
         0xFF000000,
         {0x81, 0xC0, 0x7F, 0x80},
         {-1.0f, -64.0f / 127.0f, 1.0f, -1.0f}},
        {"V16U16",
         DDPF_BUMPDUDV | DDPF_RGB,
         32,
         0xFFFF,
         0xFFFF0000,
         0,
         0,
         {0x01, 0x80, 0x00, 0xC0},
         {-1.0f, -16384.0f / 32767.0f, 0.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DdsFile f(1, 1);
        f.masks(c.flags, c.bits, c.u, c.v, c.w, c.q);
        f.data = c.texel;
        const auto loader = read(f);
        ASSERT_TRUE(loader);
        ASSERT_EQ(loader->error, Error::None) << loader->message;
        const hostimg::Sampler sampler{hostimg::TextureView(loader->textures[0].texture)};
        std::vector<pixtype::WideSample> scratch(hostimg::kSampleScratchSize);
        const pixtype::WideSample sample = sampler.sample({0, 0, 0}, scratch, 0, 0, 0);
        ASSERT_EQ(sample.index(), pixtype::kWideFloat);
        const auto& texel = std::get<pixtype::kWideFloat>(sample);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(texel[i], c.expected[i]) << "component " << i;
        }
    }
}

// Every row of the mask table.
struct MaskCase {
    const char* name;
    uint32_t flags, bits, r, g, b, a;
    P format;
};

class DdsMaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(DdsMaskTest, GivesItsFormat) {
    const MaskCase& c = GetParam();
    DdsFile f(2, 2);
    f.masks(c.flags, c.bits, c.r, c.g, c.b, c.a);
    f.data = image_test::pattern(4 * c.bits / 8);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None) << loader->message;
    EXPECT_EQ(storageOf(*loader).params.format, c.format);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DdsMaskTest,
    testing::Values(
        MaskCase{"A8R8G8B8", DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, P::B8G8R8A8_UNORM},
        MaskCase{"X8R8G8B8", DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0, P::B8G8R8X8_UNORM},
        MaskCase{"A8B8G8R8", DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, P::R8G8B8A8_UNORM},
        MaskCase{"R8G8B8", DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0, P::B8G8R8_UNORM},
        MaskCase{"R5G6B5", DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0, P::R5G6B5_UNORM_PACK16},
        MaskCase{"A1R5G5B5", DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, P::A1R5G5B5_UNORM_PACK16},
        MaskCase{"A4R4G4B4", DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xF00, 0xF0, 0xF, 0xF000, P::A4R4G4B4_UNORM_PACK16},
        MaskCase{"A8", DDPF_ALPHA, 8, 0, 0, 0, 0xFF, P::A8_UNORM},
        MaskCase{"G16R16", DDPF_RGB, 32, 0xFFFF, 0xFFFF0000, 0, 0, P::R16G16_UNORM},
        MaskCase{"A2B10G10R10", DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000,
                 P::A2B10G10R10_UNORM_PACK32},
        MaskCase{"A2R10G10B10", DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000,
                 P::A2R10G10B10_UNORM_PACK32},
        MaskCase{"V8U8", DDPF_BUMPDUDV, 16, 0xFF, 0xFF00, 0, 0, P::R8G8_SNORM},
        MaskCase{"Q8W8V8U8", DDPF_BUMPDUDV, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, P::R8G8B8A8_SNORM},
        MaskCase{"V16U16", DDPF_BUMPDUDV, 32, 0xFFFF, 0xFFFF0000, 0, 0, P::R16G16_SNORM}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DdsLoaderTest, KeepsLegacyA8R8G8B8BytesInMemoryOrder) {
    DdsFile f(1, 1);
    f.masks(DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    f.data = {0x10, 0x20, 0x30, 0x40};
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    const auto texels = loader->textures[0].texture.surfaceData<uint8_t>(0, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.end()), (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));
}

TEST(DdsLoaderTest, ReadsDx10FormatsThroughTheDxgiTable) {
    DdsFile f(4, 4);
    f.dxgi(uint32_t(dxgi::Format::BC7_UNORM_SRGB));
    f.data = image_test::pattern(16);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(storageOf(*loader).params.format, P::BC7_SRGB_BLOCK);
    EXPECT_EQ(loader->dx10Header.dxgiFormat, uint32_t(dxgi::Format::BC7_UNORM_SRGB));
}

TEST(DdsLoaderTest, ReadsCubeMapFaceByFaceWithFullMipChains) {
    DdsFile f(4, 4);
    f.masks(DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000).mips(3);
    f.header.caps2 = DDSCAPS2_CUBEMAP;
    const size_t perFace = (16 + 4 + 1) * 4;
    f.data = image_test::pattern(6 * perFace);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    const hostimg::TextureStorage& s = storageOf(*loader);
    EXPECT_EQ(s.params.dimension, TextureDimension::TextureCube);
    EXPECT_EQ(s.surfaceCount, 18u);
    const auto& texture = loader->textures[0].texture;
    // Face 2, mip 1 starts after two whole faces and mip 0 of face 2.
    const auto surface = texture.surfaceData<uint8_t>(0, 2, 1);
    ASSERT_EQ(surface.size(), 16u);
    EXPECT_TRUE(std::equal(surface.begin(), surface.end(), f.data.begin() + 2 * perFace + 64));
}

// A cube map stores only the faces its caps2 face bits name, in face order;
// each lands in its own slot and a missing face stays empty.
TEST(DdsLoaderTest, ReadsPartialCubeMapFacesIntoTheirOwnSlots) {
    constexpr uint32_t kCubeOnly = 0x200; // the cube bit without face bits
    constexpr uint32_t kPositiveX = 0x400, kPositiveY = 0x1000, kPositiveZ = 0x4000, kNegativeZ = 0x8000;
    const struct {
        const char* name;
        uint32_t faceBits;
        std::vector<uint32_t> stored; // face slots, in file order
    } cases[] = {
        {"PositiveFaces", kPositiveX | kPositiveY | kPositiveZ, {0, 2, 4}},
        {"NegativeZOnly", kNegativeZ, {5}},
        {"AllSix", 0xFC00, {0, 1, 2, 3, 4, 5}},
        {"NoFaceBitsReadsSix", 0, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DdsFile f(4, 4);
        f.masks(DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000).mips(2);
        f.header.caps2 = kCubeOnly | c.faceBits;
        const size_t perFace = (16 + 4) * 4;
        f.data = image_test::pattern(c.stored.size() * perFace);
        const auto loader = read(f);
        ASSERT_TRUE(loader);
        EXPECT_EQ(loader->error, Error::None) << loader->message;
        const auto& texture = loader->textures[0].texture;
        for (uint32_t face = 0; face < 6; ++face) {
            const auto at = std::find(c.stored.begin(), c.stored.end(), face);
            for (uint32_t mip = 0; mip < 2; ++mip) {
                const auto surface = texture.surfaceData<uint8_t>(0, face, mip);
                if (at == c.stored.end()) {
                    EXPECT_TRUE(std::all_of(surface.begin(), surface.end(), [](uint8_t b) { return b == 0; }))
                        << "face " << face;
                } else {
                    const size_t from = size_t(at - c.stored.begin()) * perFace + (mip == 0 ? 0 : 64);
                    EXPECT_TRUE(std::equal(surface.begin(), surface.end(), f.data.begin() + from))
                        << "face " << face << " mip " << mip;
                }
            }
        }
    }
    // Cut short, the message counts the bytes of the stored faces only.
    DdsFile f(4, 4);
    f.masks(DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    f.header.caps2 = kCubeOnly | kPositiveX | kPositiveY | kPositiveZ;
    f.data = image_test::pattern(2 * 64);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::NotEnoughData);
    EXPECT_NE(loader->message.find("have 192 bytes"), std::string::npos) << loader->message;
}

TEST(DdsLoaderTest, RecognisesCubeFromDx10FlagAlone) {
    DdsFile f(4, 4);
    f.dxgi(uint32_t(dxgi::Format::R32G32B32A32_FLOAT), 3, 0x4, 1);
    f.data = image_test::pattern(6 * 16 * 16);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None) << loader->message;
    const hostimg::TextureStorage& s = storageOf(*loader);
    EXPECT_EQ(s.params.dimension, TextureDimension::TextureCube);
    EXPECT_EQ(s.params.faces, 6u);
    const auto last = loader->textures[0].texture.surfaceData<uint8_t>(0, 5, 0);
    EXPECT_TRUE(std::equal(last.begin(), last.end(), f.data.begin() + 5 * 256));
}

TEST(DdsLoaderTest, ReadsCubeArrayLayerByLayer) {
    DdsFile f(4, 4);
    f.dxgi(uint32_t(dxgi::Format::BC1_UNORM), 3, 0x4, 3);
    f.header.caps2 = DDSCAPS2_CUBEMAP;
    f.data = image_test::pattern(3 * 6 * 8);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    const hostimg::TextureStorage& s = storageOf(*loader);
    EXPECT_EQ(s.params.arraySize, 3u);
    EXPECT_EQ(s.surfaceCount, 18u);
    const auto surface = loader->textures[0].texture.surfaceData<uint8_t>(2, 1, 0);
    EXPECT_TRUE(std::equal(surface.begin(), surface.end(), f.data.begin() + (2 * 6 + 1) * 8));
}

TEST(DdsLoaderTest, ReadsLargestCubeArray) {
    DdsFile f(4, 4);
    f.dxgi(uint32_t(dxgi::Format::BC6H_UF16), 3, 0x4, kMaxImageArrayLayers);
    f.data = image_test::pattern(size_t(kMaxImageArrayLayers) * 6 * 16);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None) << loader->message;
    const hostimg::TextureStorage& s = storageOf(*loader);
    EXPECT_EQ(s.params.format, P::BC6H_UFLOAT_BLOCK);
    EXPECT_EQ(s.surfaceCount, kMaxImageArrayLayers * 6);
    const auto last = loader->textures[0].texture.surfaceData<uint8_t>(kMaxImageArrayLayers - 1, 5, 0);
    EXPECT_TRUE(std::equal(last.begin(), last.end(), f.data.end() - 16));
}

TEST(DdsLoaderTest, ReadsDx10VolumeDepthWithoutTheVolumeBit) {
    DdsFile f(2, 2);
    f.dxgi(uint32_t(dxgi::Format::R8G8B8A8_UNORM), 4);
    f.header.depth = 3;
    f.data = image_test::pattern(3 * 16);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    const hostimg::TextureStorage& s = storageOf(*loader);
    EXPECT_EQ(s.params.dimension, TextureDimension::Texture3D);
    EXPECT_EQ(s.params.depth, 3u);
    EXPECT_EQ(s.params.mips, 1u);
    const auto slice = loader->textures[0].texture.sliceData(0, 0, 0, 2);
    EXPECT_TRUE(std::equal(slice.begin(), slice.end(), f.data.begin() + 32));
}

TEST(DdsLoaderTest, ReadsVolumeMipChainWithHalvedDepth) {
    DdsFile f(4, 4);
    f.masks(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0).mips(3);
    f.header.caps2 = DDSCAPS2_VOLUME;
    f.header.flags |= DDSD_DEPTH;
    f.header.depth = 4;
    f.data = image_test::pattern((64 + 8 + 1) * 4);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None);
    EXPECT_EQ(loader->textures[0].texture.surfaceData<uint8_t>(0, 0, 1).size(), 32u);
}

TEST(DdsLoaderTest, ReadsPartialBlocksOfOddSizes) {
    DdsFile f(5, 3);
    f.fourCC(fourCC("DXT5")).mips(3);
    f.data = image_test::pattern(32 + 16 + 16);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None);
    const auto& t = loader->textures[0].texture;
    EXPECT_EQ(t.surfaceData<uint8_t>(0, 0, 0).size(), 32u);
    EXPECT_EQ(t.surfaceData<uint8_t>(0, 0, 2)[0], f.data[48]);

    DdsFile bc1(6, 6);
    bc1.fourCC(fourCC("DXT1"));
    bc1.data = image_test::pattern(32);
    const auto small = read(bc1);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->error, Error::None);
    EXPECT_EQ(small->textures[0].texture.surfaceData<uint8_t>(0, 0, 0).size(), 32u);
}

TEST(DdsLoaderTest, IgnoresMipLevelsBeyondTheFullChain) {
    DdsFile f(2, 2);
    f.fourCC(21).mips(10);
    f.data = image_test::pattern(16 + 4);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::None);
    EXPECT_EQ(storageOf(*loader).params.mips, 2u);
}

TEST(DdsLoaderTest, OneByteShortKeepsEveryCompleteSurface) {
    DdsFile f(4, 4);
    f.fourCC(21).mips(3);
    f.data = image_test::pattern(64 + 16 + 4 - 1);
    const auto loader = read(f);
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->error, Error::NotEnoughData);
    const auto& t = loader->textures[0].texture;
    const auto mip1 = t.surfaceData<uint8_t>(0, 0, 1);
    EXPECT_TRUE(std::equal(mip1.begin(), mip1.end(), f.data.begin() + 64));
}

TEST(DdsLoaderTest, EveryTruncationFailsCleanly) {
    DdsFile f(4, 4);
    f.dxgi(uint32_t(dxgi::Format::BC3_UNORM), 3, 0x4, 2);
    f.header.flags |= DDSD_MIPMAPCOUNT;
    f.header.mipMapCount = 3;
    f.data = image_test::pattern(2 * 6 * 3 * 16);
    reader_test::expectEveryPrefixFails<DdsLoader>(f.bytes());
}

// Files written by outside tools (nvcompress and nvassemble of libnvtt-bin
// 2.0.8, ImageMagick 6.9.11), read through the registry.
struct DdsToolFileCase {
    const char* name;
    const char* file;
    P format;
    TextureDimension dimension;
    uint32_t side, mips;
};

class DdsToolFileTest : public testing::TestWithParam<DdsToolFileCase> {};

TEST_P(DdsToolFileTest, LoadsThroughTheRegistry) {
    const DdsToolFileCase& c = GetParam();
    const auto result = ImageLoader::loadFile(reader_test::dataDir() / c.file, {}, 0);
    ASSERT_TRUE(result);
    const ImageLoader& reader = **result;
    EXPECT_EQ(reader.type(), ImageFileType::Dds);
    EXPECT_EQ(reader.status, ImageLoader::Status::Loaded) << reader.message;
    ASSERT_EQ(reader.textures.size(), 1u);
    const hostimg::TextureParams& params = reader.textures[0].texture.storage()->params;
    EXPECT_EQ(params.format, c.format);
    EXPECT_EQ(params.dimension, c.dimension);
    EXPECT_EQ(params.width, c.side);
    EXPECT_EQ(params.height, c.side);
    EXPECT_EQ(params.mips, c.mips);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DdsToolFileTest,
    testing::Values(
        DdsToolFileCase{"NvcompressBc1", "bc1.dds", P::BC1_RGBA_UNORM_BLOCK, TextureDimension::Texture2D, 16, 5},
        DdsToolFileCase{"NvcompressBc3", "bc3.dds", P::BC3_UNORM_BLOCK, TextureDimension::Texture2D, 16, 5},
        DdsToolFileCase{"NvcompressBc4", "bc4.dds", P::BC4_UNORM_BLOCK, TextureDimension::Texture2D, 16, 5},
        DdsToolFileCase{"NvcompressBc5", "bc5.dds", P::BC5_UNORM_BLOCK, TextureDimension::Texture2D, 16, 5},
        DdsToolFileCase{"NvcompressRgba", "nv_rgba.dds", P::B8G8R8A8_UNORM, TextureDimension::Texture2D, 16, 1},
        DdsToolFileCase{"NvassembleCubeBc1", "cube_bc1.dds", P::BC1_RGBA_UNORM_BLOCK, TextureDimension::TextureCube, 8, 4},
        DdsToolFileCase{"ImageMagickDxt1", "im_dxt1.dds", P::BC1_RGBA_UNORM_BLOCK, TextureDimension::Texture2D, 16, 5},
        DdsToolFileCase{"ImageMagickRgb24", "im_rgb24.dds", P::B8G8R8_UNORM, TextureDimension::Texture2D, 16, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DdsLoaderTest, ReadsToolMadeCubeFacesInOrder) {
    const auto result = ImageLoader::loadFile(reader_test::dataDir() / "cube_bc1.dds", {}, 0);
    ASSERT_TRUE(result);
    const auto& texture = (*result)->textures.at(0).texture;
    // Faces +X..-Z were red, green (0, 128, 0), blue, yellow, cyan, magenta: the first
    // endpoint of each face's first BC1 block is that colour in 5:6:5.
    const uint16_t expected[6] = {0xF800, 0x0400, 0x001F, 0xFFE0, 0x07FF, 0xF81F};
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(texture.surfaceData<uint16_t>(0, face, 0)[0], expected[face]) << face;
    }
    // The legacy 32-bit file keeps its texels as B, G, R, A: the top row is red.
    const auto rgba = ImageLoader::loadFile(reader_test::dataDir() / "nv_rgba.dds", {}, 0);
    ASSERT_TRUE(rgba);
    const auto texel = (*rgba)->textures.at(0).texture.surfaceData<uint8_t>(0, 0, 0).first(4);
    EXPECT_EQ(std::vector<uint8_t>(texel.begin(), texel.end()), (std::vector<uint8_t>{0, 0, 255, 255}));
}

} // namespace
