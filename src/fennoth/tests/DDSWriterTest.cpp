#include "fennoth/dds/DDSWriter.h"

#include "TestTextures.h"

#include "vandril/image/DdsLoader.h"
#include "vandril/image/DxgiFormat.h"

#include "hostimg/TextureLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using P = pixtype::Format;
using hostimg::TextureDimension;
using viewer_test::makeTexture;

// Every byte of every surface gets a value from its position, so a shifted
// surface shows.
void fillPattern(hostimg::UniqueTexture& texture) {
    const hostimg::TextureParams& p = texture.storage()->params;
    uint32_t seed = 1;
    for (uint32_t layer = 0; layer < p.arraySize; ++layer) {
        for (uint32_t face = 0; face < p.faces; ++face) {
            for (uint32_t mip = 0; mip < p.mips; ++mip) {
                for (uint8_t& byte : texture.surfaceData<uint8_t>(layer, face, mip)) {
                    seed = seed * 1103515245u + 12345u;
                    byte = uint8_t(seed >> 16);
                }
            }
        }
    }
}

std::string writeToString(const hostimg::UniqueTexture& texture, bool* result = nullptr) {
    std::ostringstream out;
    const bool written = DDSWriter().write(hostimg::TextureView(texture), out);
    if (result) {
        *result = written;
    }
    return out.str();
}

uint32_t word(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    if (offset + 4 <= bytes.size()) {
        std::memcpy(&value, bytes.data() + offset, 4);
    }
    return value;
}

uint64_t exactBytes(const hostimg::Extent3D& e, P format) {
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(format);
    const auto blocks = [](uint32_t texels, uint32_t footprint) {
        return std::max<uint64_t>(hostimg::blocksAlong(texels, footprint), 1);
    };
    return uint64_t(info.blockByteSize) * blocks(e.width, info.blockExtent.x) * blocks(e.height, info.blockExtent.y) *
           blocks(e.depth, info.blockExtent.z);
}

// The unpadded bytes of every surface in file order.
std::string surfaceBytes(const hostimg::UniqueTexture& texture) {
    const hostimg::TextureView view(texture);
    std::string bytes;
    for (uint32_t layer = 0; layer < view.arraySize(); ++layer) {
        for (uint32_t face = 0; face < view.faces(); ++face) {
            for (uint32_t mip = 0; mip < view.mips(); ++mip) {
                const auto s = view.surface(layer, face, mip).data<uint8_t>();
                bytes.append(reinterpret_cast<const char*>(s.data()),
                             size_t(exactBytes(view.mipExtent(mip), view.format())));
            }
        }
    }
    return bytes;
}

TEST(DDSWriterTest, Rgba8WithMipsHasNoExtendedHeader) {
    hostimg::UniqueTexture texture = makeTexture(P::R8G8B8A8_UNORM, 256, 256, 1, 9);
    fillPattern(texture);
    bool written = false;
    const std::string file = writeToString(texture, &written);

    ASSERT_TRUE(written);
    EXPECT_EQ(file.substr(0, 4), "DDS ");
    EXPECT_EQ(word(file, 4), 124u);
    EXPECT_EQ(word(file, 8), 0x0002100Fu);
    EXPECT_EQ(word(file, 12), 256u);
    EXPECT_EQ(word(file, 16), 256u);
    EXPECT_EQ(word(file, 20), 1024u);
    EXPECT_EQ(word(file, 24), 1u);
    EXPECT_EQ(word(file, 28), 9u);
    EXPECT_EQ(word(file, 76), 32u);
    EXPECT_NE(word(file, 84), 0x30315844u);
    EXPECT_EQ(word(file, 108), 0x00401008u);
    EXPECT_EQ(word(file, 112), 0u);
    EXPECT_EQ(file.substr(128), surfaceBytes(texture));
}

TEST(DDSWriterTest, SrgbTwinHasExtendedHeader) {
    hostimg::UniqueTexture texture = makeTexture(P::R8G8B8A8_SRGB, 256, 256, 1, 9);
    fillPattern(texture);
    const std::string file = writeToString(texture);

    EXPECT_EQ(word(file, 80), 0x4u);
    EXPECT_EQ(word(file, 84), 0x30315844u);
    EXPECT_EQ(word(file, 128), 29u);
    EXPECT_EQ(word(file, 132), 3u);
    EXPECT_EQ(word(file, 136), 0u);
    EXPECT_EQ(word(file, 140), 1u);
    EXPECT_EQ(word(file, 144), 1u);
    EXPECT_EQ(file.substr(148), surfaceBytes(texture));
}

TEST(DDSWriterTest, Bc1LinearSizeIsTheFirstSurface) {
    hostimg::UniqueTexture texture = makeTexture(P::BC1_RGBA_UNORM_BLOCK, 64, 32, 1, 7);
    fillPattern(texture);
    const std::string file = writeToString(texture);

    EXPECT_EQ(word(file, 8), 0x000A1007u);
    EXPECT_EQ(word(file, 20), 16u * 8u * 8u);
    EXPECT_EQ(word(file, 84), 0x31545844u); // "DXT1"
    EXPECT_EQ(file.substr(128), surfaceBytes(texture));
}

TEST(DDSWriterTest, ArrayWritesLayerZeroWithItsMipsFirst) {
    hostimg::UniqueTexture texture = makeTexture(P::R8_UNORM, 4, 4, 1, 3, 2);
    fillPattern(texture);
    const std::string file = writeToString(texture);

    EXPECT_EQ(word(file, 140), 2u);
    // Unpadded: 16 + 4 + 1 bytes per layer, where the CPU texture may pad.
    ASSERT_EQ(file.size(), 148u + 2u * 21u);
    const auto layer1 = texture.surfaceData<uint8_t>(1, 0, 0);
    EXPECT_EQ(file.substr(148 + 21, 16), std::string(layer1.begin(), layer1.begin() + 16));
}

TEST(DDSWriterTest, VolumeSetsDepthFlagAndVolumeCaps) {
    hostimg::UniqueTexture texture = makeTexture(P::R8G8B8A8_UNORM, 8, 4, 5, 2);
    fillPattern(texture);
    const std::string file = writeToString(texture);

    EXPECT_EQ(word(file, 8), 0x0002100Fu | 0x00800000u);
    EXPECT_EQ(word(file, 24), 5u);
    EXPECT_EQ(word(file, 112), 0x00200000u);
    EXPECT_EQ(file.substr(128), surfaceBytes(texture));

    hostimg::UniqueTexture floats = makeTexture(P::R32_SFLOAT, 8, 4, 5, 2);
    const std::string floatFile = writeToString(floats);
    EXPECT_EQ(word(floatFile, 132), 4u);
}

TEST(DDSWriterTest, FloatCubeWritesEachFaceWithItsChain) {
    hostimg::UniqueTexture texture = makeTexture(P::R16G16B16A16_SFLOAT, 8, 8, 1, 4, 1, true);
    fillPattern(texture);
    const std::string file = writeToString(texture);

    EXPECT_EQ(word(file, 112) & 0xFE00u, 0xFE00u);
    EXPECT_EQ(word(file, 132), 3u);
    EXPECT_EQ(word(file, 136), 4u);
    EXPECT_EQ(word(file, 140), 1u);
    const std::string data = file.substr(148);
    EXPECT_EQ(data, surfaceBytes(texture));
    const uint64_t faceBytes = (64 + 16 + 4 + 1) * 8;
    const auto face5 = texture.surfaceData<uint8_t>(0, 5, 0);
    EXPECT_EQ(data.substr(size_t(5 * faceBytes), 64 * 8), std::string(face5.begin(), face5.begin() + 64 * 8));
}

TEST(DDSWriterTest, RefusesEmptyViewAndFormatsWithoutExactDxgi) {
    std::ostringstream out;
    EXPECT_FALSE(DDSWriter().write(hostimg::TextureView(), out));
    for (const P format : {P::R8G8B8_UNORM, P::B8G8R8_UNORM, P::BC1_RGB_UNORM_BLOCK, P::ETC2_R8G8B8_UNORM_BLOCK,
                           P::ASTC_4x4_UNORM_BLOCK}) {
        SCOPED_TRACE(int(format));
        const hostimg::UniqueTexture texture = makeTexture(format, 4, 4);
        ASSERT_FALSE(texture.empty());
        bool written = true;
        EXPECT_TRUE(writeToString(texture, &written).empty());
        EXPECT_FALSE(written);
    }
}

TEST(DDSWriterTest, FailedStreamIsReported) {
    const hostimg::UniqueTexture texture = makeTexture(P::R8G8B8A8_UNORM, 4, 4);
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(DDSWriter().write(hostimg::TextureView(texture), out));
}

struct Shape {
    const char* name;
    TextureDimension dimension;
    uint32_t width, height, depth, layers, mips;
};

constexpr Shape kShapes[] = {
    {"OddWithMips", TextureDimension::Texture2D, 13, 7, 1, 1, 4},
    {"OneByOneMips", TextureDimension::Texture2D, 1, 1, 1, 1, 1},
    {"TinyChain", TextureDimension::Texture2D, 2, 1, 1, 1, 2},
    {"OneDimensional", TextureDimension::Texture1D, 9, 1, 1, 1, 3},
    {"Volume", TextureDimension::Texture3D, 5, 3, 3, 1, 2},
    {"Cube", TextureDimension::TextureCube, 5, 5, 1, 1, 3},
    {"Array", TextureDimension::Texture2D, 6, 3, 1, 3, 2},
    {"CubeArray", TextureDimension::TextureCube, 4, 4, 1, 2, 1},
};

hostimg::UniqueTexture makeShaped(P format, const Shape& shape) {
    hostimg::TextureParams p;
    p.format = format;
    p.dimension = shape.dimension;
    p.width = shape.width;
    p.height = shape.height;
    p.depth = shape.depth;
    p.arraySize = shape.layers;
    p.faces = shape.dimension == TextureDimension::TextureCube ? 6 : 1;
    p.mips = shape.mips;
    p.alignment = 4; // as the viewer's textures: surfaces padded to 4 bytes
    return hostimg::UniqueTexture(p);
}

class DDSWriterRoundTripTest : public testing::TestWithParam<Shape> {};

// Every format the writer takes, in every shape, reads back through the DDS
// reader with the same format, shape and bytes.
TEST_P(DDSWriterRoundTripTest, ReadsBackEveryWritableFormat) {
    const Shape& shape = GetParam();
    int writable = 0;
    for (uint32_t value = 1; value < pixtype::kFormatCount; ++value) {
        const P format = P(value);
        const pixtype::DxgiFormatMapping dxgi = pixtype::toDxgiFormat(format);
        hostimg::UniqueTexture texture = makeShaped(format, shape);
        if (texture.empty()) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "format " << value);
        fillPattern(texture);
        bool written = false;
        const std::string file = writeToString(texture, &written);
        const bool exact = dxgi.exact && *dxgi.exact != 0;
        ASSERT_EQ(written, exact);
        if (!exact) {
            continue;
        }
        ++writable;
        std::istringstream in(file);
        DdsLoader loader;
        ASSERT_TRUE(loader.canLoad(in));
        loader.load(in, 0);
        ASSERT_EQ(loader.error, ImageLoader::Error::None) << loader.message;
        ASSERT_EQ(loader.textures.size(), 1u);
        const hostimg::UniqueTexture& read = loader.textures[0].texture;
        ASSERT_FALSE(read.empty());
        const hostimg::TextureParams& got = read.storage()->params;
        const hostimg::TextureParams& want = texture.storage()->params;
        EXPECT_EQ(got.format, want.format);
        EXPECT_EQ(got.dimension, want.dimension);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.depth, want.depth);
        EXPECT_EQ(got.arraySize, want.arraySize);
        EXPECT_EQ(got.faces, want.faces);
        EXPECT_EQ(got.mips, want.mips);
        EXPECT_TRUE(surfaceBytes(read) == surfaceBytes(texture));
    }
    EXPECT_GT(writable, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DDSWriterRoundTripTest, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

class WriteDdsFileTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("dds-writer-test-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        target_ = folder_ / "out.dds";
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path folder_;
    fs::path target_;
};

TEST_F(WriteDdsFileTest, RefusedFormatLeavesTheTargetUntouched) {
    std::ofstream(target_, std::ios::binary) << "keep me";
    const hostimg::UniqueTexture texture = makeTexture(P::R8G8B8_UNORM, 4, 4);

    EXPECT_FALSE(writeDdsFile(hostimg::TextureView(texture), target_));
    EXPECT_EQ(readFile(target_), "keep me");
    EXPECT_FALSE(writeDdsFile(hostimg::TextureView(), folder_ / "none.dds"));
    EXPECT_FALSE(fs::exists(folder_ / "none.dds"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(WriteDdsFileTest, WritesTheSameBytesAsTheStreamWriter) {
    std::ofstream(target_, std::ios::binary) << "older and longer contents than the new file has";
    hostimg::UniqueTexture texture = makeTexture(P::R8G8B8A8_UNORM, 3, 5, 1, 3);
    fillPattern(texture);

    EXPECT_TRUE(writeDdsFile(hostimg::TextureView(texture), target_));
    EXPECT_EQ(readFile(target_), writeToString(texture));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1); // no temporary file left
}

TEST_F(WriteDdsFileTest, MissingFolderFails) {
    const hostimg::UniqueTexture texture = makeTexture(P::R8G8B8A8_UNORM, 4, 4);
    EXPECT_FALSE(writeDdsFile(hostimg::TextureView(texture), folder_ / "missing" / "out.dds"));
}

} // namespace
