#include "zarn/FormatSupportZARN.h"

#include "vandril/image/DxgiFormat.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

pixtype::Format pixelFormat(DXGI_FORMAT format) {
    auto found = pixtype::fromDxgiFormat(format);
    EXPECT_TRUE(found) << dxgiFormatName(format);
    return found.value_or(pixtype::Format(0));
}

// A device supporting only the listed formats (for every texture kind), and
// recording what it was asked.
struct FakeDevice {
    std::set<DXGI_FORMAT> supported;
    std::vector<DXGI_FORMAT> asked;
    DxgiFormatQuery query() {
        return [this](TextureType, DXGI_FORMAT format) {
            asked.push_back(format);
            return supported.contains(format);
        };
    }
};

TEST(FormatSupportTest, ClosestFormatWalksTheWideningChain) {
    const DXGI_FORMAT chain[] = {DXGI_FORMAT_R8G8_UNORM, DXGI_FORMAT_R16G16_UNORM, DXGI_FORMAT_R32G32_FLOAT,
                                 DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT};
    const pixtype::Format r8g8 = pixelFormat(DXGI_FORMAT_R8G8_UNORM);
    // Each step of the chain answers when it is the first one supported.
    for (size_t i = 1; i < std::size(chain); ++i) {
        FakeDevice device{{chain[i]}, {}};
        EXPECT_EQ(closestSupportedFormat(TextureType::Texture2D, r8g8, device.query()), pixelFormat(chain[i]))
            << dxgiFormatName(chain[i]);
        EXPECT_EQ(device.asked, std::vector(chain, chain + i + 1));
    }
    FakeDevice none;
    EXPECT_EQ(closestSupportedFormat(TextureType::Texture2D, r8g8, none.query()), pixtype::Format(0));
    EXPECT_EQ(none.asked, std::vector(std::begin(chain), std::end(chain)));
    FakeDevice direct{{DXGI_FORMAT_R8G8_UNORM}, {}};
    EXPECT_EQ(closestSupportedFormat(TextureType::Texture2D, r8g8, direct.query()), r8g8);
}

TEST(FormatSupportTest, SupportNeedsTheExactEquivalent) {
    FakeDevice device{{DXGI_FORMAT_R8G8_UNORM}, {}};
    EXPECT_TRUE(isFormatSupported(TextureType::Texture2D, pixelFormat(DXGI_FORMAT_R8G8_UNORM), device.query()));
    EXPECT_FALSE(isFormatSupported(TextureType::Texture2D, pixelFormat(DXGI_FORMAT_R16G16_UNORM), device.query()));
    EXPECT_FALSE(isFormatSupported(TextureType::Texture2D, pixtype::Format(0), device.query()));
}

TEST(FormatSupportTest, NoDeviceOrNoKindSupportsNothing) {
    EXPECT_FALSE(deviceSupportsFormat(nullptr, TextureType::Texture2D, DXGI_FORMAT_R8G8B8A8_UNORM));
}

TEST(FormatSupportTest, SuccessorRows) {
    struct Row {
        DXGI_FORMAT from, to;
    } rows[] = {
        {DXGI_FORMAT_BC6H_UF16, DXGI_FORMAT_R32G32B32_FLOAT},
        {DXGI_FORMAT_BC1_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {DXGI_FORMAT_R1_UNORM, DXGI_FORMAT_R8_UNORM},
        {DXGI_FORMAT_Y410, DXGI_FORMAT_R10G10B10A2_UNORM},
        {DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D32_FLOAT},
        {DXGI_FORMAT_B4G4R4A4_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM},
        {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN},
        {DXGI_FORMAT_NV12, DXGI_FORMAT_UNKNOWN},
        {DXGI_FORMAT(130), DXGI_FORMAT_UNKNOWN},
        {DXGI_FORMAT(0xFFFFFFFF), DXGI_FORMAT_UNKNOWN},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(successorFormat(row.from), row.to) << dxgiFormatName(row.from);
    }
}

} // namespace
