#include "vandril/image/ImageLimits.h"

#include "hostimg/UniqueTexture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using F = pixtype::Format;
using D = hostimg::TextureDimension;
using Error = ImageLoader::Error;

hostimg::TextureParams params(D dimension, F format, uint32_t width, uint32_t height, uint32_t depth,
                              uint32_t arraySize, uint32_t mips) {
    hostimg::TextureParams p;
    p.format = format;
    p.dimension = dimension;
    p.width = width;
    p.height = height;
    p.depth = depth;
    p.arraySize = arraySize;
    p.faces = dimension == D::TextureCube ? 6 : 1;
    p.mips = mips;
    p.alignment = 4;
    return p;
}

hostimg::TextureParams aligned(hostimg::TextureParams p, uint32_t alignment) {
    p.alignment = alignment;
    return p;
}

// The largest texture of a kind that the readers accept, and a neighbour one
// step beyond a limit.
struct LimitCase {
    const char* name;
    hostimg::TextureParams largest;
    hostimg::TextureParams beyond;
};

class ImageLimitsTest : public testing::TestWithParam<LimitCase> {};

// The size the readers check is the size hostimg allocates, for the largest
// texture of every kind; one step beyond, the readers refuse with code 8
// instead of asking hostimg for a texture it would not create.
TEST_P(ImageLimitsTest, LargestAcceptedTextureHasTheBytesHostimgAllocates) {
    const LimitCase& c = GetParam();
    uint64_t checked = 0;
    ASSERT_FALSE(checkImageParams(c.largest));
    const auto failure = checkImageSize(c.largest, checked);
    ASSERT_FALSE(failure) << failure->message;
    const hostimg::UniqueTexture texture(c.largest);
    ASSERT_FALSE(texture.empty());
    const hostimg::TextureStorage& storage = *texture.storage();
    EXPECT_EQ(storage.dataSize, checked);
    const hostimg::TextureParams& p = storage.params;
    const auto last = texture.surfaceData<uint8_t>(p.arraySize - 1, p.faces - 1, p.mips - 1);
    const auto first = texture.surfaceData<uint8_t>(0, 0, 0);
    EXPECT_EQ(uint64_t(last.data() + last.size() - first.data()), checked);

    uint64_t untouched = 7;
    auto refusal = checkImageParams(c.beyond);
    if (!refusal) {
        refusal = checkImageSize(c.beyond, untouched);
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->error, Error::DimensionsExceedLimits) << refusal->message;
    EXPECT_EQ(untouched, 7u);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ImageLimitsTest,
    testing::Values(
        LimitCase{"Texture1DArray", params(D::Texture1D, F::R32G32B32A32_SFLOAT, 16384, 1, 1, 2048, 15),
                  params(D::Texture1D, F::R32G32B32A32_SFLOAT, 16384, 1, 1, 2049, 15)},
        // 16384^2 texels of 16 bytes are exactly 4 GiB; a second level is too many.
        LimitCase{"Texture2DOneLevel", params(D::Texture2D, F::R32G32B32A32_SFLOAT, 16384, 16384, 1, 1, 1),
                  params(D::Texture2D, F::R32G32B32A32_SFLOAT, 16384, 16384, 1, 1, 2)},
        // Three full chains take 4 GiB less 4 bytes; padding each 1x1 level
        // to 8 bytes takes 8 bytes more than the limit.
        LimitCase{"Texture2DArrayChains", params(D::Texture2D, F::R8G8B8A8_UNORM, 16384, 16384, 1, 3, 15),
                  aligned(params(D::Texture2D, F::R8G8B8A8_UNORM, 16384, 16384, 1, 3, 15), 8)},
        // One-byte texels padded to the 4-byte alignment in every layer.
        LimitCase{"Texture2DArrayOfSingleTexels", params(D::Texture2D, F::R8_UNORM, 1, 1, 1, 2048, 1),
                  params(D::Texture2D, F::R8_UNORM, 1, 1, 1, 2049, 1)},
        LimitCase{"Texture3D", params(D::Texture3D, F::R8G8B8A8_UNORM, 2048, 2048, 256, 1, 1),
                  params(D::Texture3D, F::R8G8B8A8_UNORM, 2048, 2048, 257, 1, 1)},
        // 2 GiB of BC1 blocks hold 2^32 texels, the most hostimg creates.
        LimitCase{"Texture3DBlockCompressed",
                  params(D::Texture3D, F::BC1_RGB_UNORM_BLOCK, 16384, 16384, 16, 1, 1),
                  params(D::Texture3D, F::BC1_RGB_UNORM_BLOCK, 16384, 16384, 17, 1, 1)},
        LimitCase{"TextureCube", params(D::TextureCube, F::R8G8_UNORM, 16384, 16384, 1, 1, 1),
                  params(D::TextureCube, F::R8G8_UNORM, 16384, 16384, 1, 2, 1)},
        LimitCase{"TextureCubeArray", params(D::TextureCube, F::R8G8B8A8_UNORM, 256, 256, 1, 2048, 9),
                  params(D::TextureCube, F::R8G8B8A8_UNORM, 256, 256, 1, 2049, 9)},
        // Odd extents: every level's rows of 3-byte texels padded to 4 bytes.
        LimitCase{"Texture2DOddChain", params(D::Texture2D, F::R8G8B8_UNORM, 16383, 16383, 1, 1, 15),
                  params(D::Texture2D, F::R8G8B8_UNORM, 16385, 16383, 1, 1, 15)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
