#include "fennoth/tools/FlipbookSplit.h"

#include "TestTextures.h"

#include "vandril/image/DdsLoader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using P = pixtype::Format;

TEST(FlipbookSplitTest, InitialGridFollowsTheShape) {
    const struct {
        uint32_t w, h, columns, rows;
    } cases[] = {{512, 128, 4, 1}, {64, 256, 1, 4}, {256, 256, 2, 2}, {300, 200, 1, 1}, {0, 4, 1, 1}};
    for (const auto& c : cases) {
        const FlipbookGrid grid = initialFlipbookGrid(c.w, c.h);
        EXPECT_EQ(grid.columns, c.columns) << c.w << "x" << c.h;
        EXPECT_EQ(grid.rows, c.rows) << c.w << "x" << c.h;
    }
}

TEST(FlipbookSplitTest, CellNamesByScheme) {
    const fs::path source = "/fx/fire.png";
    const struct {
        FlipbookNaming naming;
        uint64_t index, count;
        const char* prefix;
        const char* expected;
    } cases[] = {
        {FlipbookNaming::ZeroPadded, 0, 16, "_", "/fx/fire_00.dds"},
        {FlipbookNaming::Plain, 0, 16, "_", "/fx/fire_0.dds"},
        {FlipbookNaming::Letters, 0, 16, "_", "/fx/fire_a.dds"},
        {FlipbookNaming::ZeroPadded, 0, 100, "_", "/fx/fire_000.dds"},
        {FlipbookNaming::Letters, 0, 100, "_", "/fx/fire_aa.dds"},
        {FlipbookNaming::ZeroPadded, 8, 9, "_", "/fx/fire_08.dds"},
        {FlipbookNaming::ZeroPadded, 999, 1000, "_", "/fx/fire_0999.dds"},
        {FlipbookNaming::Letters, 0, 27, "_", "/fx/fire_aa.dds"},
        {FlipbookNaming::Letters, 26, 27, "_", "/fx/fire_ba.dds"},
        {FlipbookNaming::Plain, 3, 4, "", "/fx/fire3.dds"},
        {FlipbookNaming::Plain, 1, 4, "/../x", "/fx/fire____x1.dds"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeCellPath(source, c.prefix, c.naming, c.index, c.count), fs::path(c.expected));
    }
}

class FlipbookSplitFilesTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("flipbook-test-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        source_ = folder_ / "fire.png";
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
    fs::path source_;
};

TEST_F(FlipbookSplitFilesTest, WritesRowsTimesColumnsCellsWithTheirTexels) {
    hostimg::UniqueTexture texture = viewer_test::makeTexture(P::R8_UNORM, 10, 5);
    auto bytes = texture.surfaceData<uint8_t>(0, 0, 0);
    for (size_t i = 0; i < 50; ++i) {
        bytes[i] = uint8_t(i);
    }
    // 10 / 4 = 2 texels wide: four columns, not the five that would fit.
    const auto result = splitFlipbook(hostimg::TextureView(texture), source_, "_", FlipbookNaming::Plain, {4, 2});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->failures.empty());
    ASSERT_EQ(result->written.size(), 8u);

    std::ifstream in(folder_ / "fire_5.dds", std::ios::binary); // row 1, column 1
    DdsLoader loader;
    ASSERT_TRUE(loader.canLoad(in));
    loader.load(in, 0);
    ASSERT_EQ(loader.textures.size(), 1u);
    const auto cell = loader.textures[0].texture.surfaceData<uint8_t>(0, 0, 0);
    EXPECT_EQ(loader.textures[0].texture.storage()->params.width, 2u);
    EXPECT_EQ(loader.textures[0].texture.storage()->params.height, 2u);
    EXPECT_EQ((std::vector<uint8_t>(cell.begin(), cell.begin() + 4)), (std::vector<uint8_t>{22, 23, 32, 33}));
}

TEST_F(FlipbookSplitFilesTest, GenerateMipsFillsEverySmallerMipByABoxFilter) {
    hostimg::UniqueTexture texture = viewer_test::makeTexture(P::R8G8B8A8_UINT, 8, 4);
    auto bytes = texture.surfaceData<uint8_t>(0, 0, 0);
    for (size_t i = 0; i < 8 * 4 * 4; ++i) {
        bytes[i] = uint8_t(i);
    }
    // Two cells of 4 × 4: mips 4, 2, 1.
    const auto result =
        splitFlipbook(hostimg::TextureView(texture), source_, "_", FlipbookNaming::Plain, {2, 1}, true);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->written.size(), 2u);
    std::ifstream in(folder_ / "fire_0.dds", std::ios::binary);
    DdsLoader loader;
    ASSERT_TRUE(loader.canLoad(in));
    loader.load(in, 0);
    ASSERT_EQ(loader.textures.size(), 1u);
    const hostimg::UniqueTexture& cell = loader.textures[0].texture;
    ASSERT_EQ(cell.storage()->params.mips, 3u);
    ASSERT_EQ(cell.storage()->params.format, P::R8G8B8A8_UINT);
    // Texel (0, 0) of mip 1 is the mean of source texels (0,0), (1,0), (0,1), (1,1):
    // red bytes 0, 4, 32, 36.
    EXPECT_EQ(cell.surfaceData<uint8_t>(0, 0, 1)[0], 18);
    // Mip 2 is the mean of mip 1's four texels, whose red bytes are 18, 26, 82, 90.
    EXPECT_EQ(cell.surfaceData<uint8_t>(0, 0, 2)[0], 54);
}

TEST_F(FlipbookSplitFilesTest, RefusesToOverwriteAndNamesTheFirstExistingCell) {
    const hostimg::UniqueTexture texture = viewer_test::makeTexture(P::R8G8B8A8_UNORM, 4, 4);
    std::ofstream(folder_ / "fire_02.dds") << "mine";
    const auto result =
        splitFlipbook(hostimg::TextureView(texture), source_, "_", FlipbookNaming::ZeroPadded, {2, 2});
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find("fire_02.dds"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder_ / "fire_00.dds"));
}

TEST_F(FlipbookSplitFilesTest, BlockCompressedCellsOnBlockEdgesOnly) {
    const hostimg::UniqueTexture texture = viewer_test::makeTexture(P::BC1_RGBA_UNORM_BLOCK, 16, 8);
    const auto even = splitFlipbook(hostimg::TextureView(texture), source_, "a", FlipbookNaming::Plain, {2, 2});
    ASSERT_TRUE(even.has_value());
    EXPECT_EQ(even->written.size(), 4u);
    EXPECT_TRUE(even->failures.empty());

    const auto uneven = splitFlipbook(hostimg::TextureView(texture), source_, "b", FlipbookNaming::Plain, {8, 1});
    ASSERT_TRUE(uneven.has_value());
    EXPECT_EQ(uneven->failures.size(), 8u);
}

} // namespace
