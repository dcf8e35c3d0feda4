// The Split Flipbook dialog on a headless ImGui context: the initial grid,
// the per-cell text and warning, the naming choices' labels, Generate Mips
// only for uncompressed sources, and the completion popup after a split or a
// refusal.

#include "fennoth/tests/DialogFrames.h"
#include "fennoth/tests/TestTextures.h"
#include "fennoth/tests/TgaFiles.h"
#include "fennoth/ui/FlipbookSplitUI.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using P = pixtype::Format;
namespace fs = std::filesystem;

TEST(FlipbookSplitUIGrid, InitialGridFromTheShape) {
    struct Case {
        uint32_t width, height, columns, rows;
    };
    for (const Case c : {Case{512, 128, 4, 1}, Case{64, 256, 1, 4}, Case{256, 256, 2, 2}, Case{300, 200, 1, 1}}) {
        hostimg::UniqueTexture texture = viewer_test::makeTexture(P::R8G8B8A8_UNORM, c.width, c.height);
        FlipbookSplitUI dialog(hostimg::TextureView(texture), nullptr, "/tmp/fire.png");
        EXPECT_EQ(dialog.columns, c.columns) << c.width << "x" << c.height;
        EXPECT_EQ(dialog.rows, c.rows) << c.width << "x" << c.height;
    }
}

class FlipbookSplitUITest : public testing::Test {
protected:
    void show(P format, uint32_t width, uint32_t height) {
        texture = viewer_test::makeTexture(format, width, height);
        dialog = std::make_unique<FlipbookSplitUI>(hostimg::TextureView(texture), nullptr, files.folder / "fire.png");
        frames = std::make_unique<viewer_test::DialogFrames>(*dialog, [this] { return int(dialog->done); });
    }
    std::string settings() { return frames->text(FlipbookSplitUI::kTitle); }
    std::string completed() { return frames->text(FlipbookSplitUI::kCompletedTitle); }

    viewer_test::ScratchFiles files;
    hostimg::UniqueTexture texture;
    std::unique_ptr<FlipbookSplitUI> dialog;
    std::unique_ptr<viewer_test::DialogFrames> frames;
};

TEST_F(FlipbookSplitUITest, CellSizeAndTheWarningWhenCellsDoNotDivide) {
    struct Case {
        uint32_t width, height, columns, rows;
        const char* perCell;
        bool warning;
    };
    const Case cases[] = {
        {100, 100, 3, 3, "33x33pxpercell", true},
        {10, 10, 4, 1, "2x10pxpercell", true},
        {256, 256, 2, 2, "128x128pxpercell", false},
        // Clamped to the texture: every cell keeps at least one texel.
        {8, 4, 100, 0, "1x4pxpercell", false},
    };
    for (const Case& c : cases) {
        show(P::R8G8B8A8_UNORM, c.width, c.height);
        dialog->columns = c.columns;
        dialog->rows = c.rows;
        frames->frame();
        EXPECT_NE(settings().find(c.perCell), std::string::npos) << settings();
        EXPECT_EQ(settings().find("WARNING:Cellsdonotdivideevenly") != std::string::npos, c.warning) << c.perCell;
    }
}

TEST_F(FlipbookSplitUITest, NamingChoicesShowTheFirstCellsName) {
    struct Case {
        uint32_t columns, rows;
        const char* names[3];
    };
    const Case cases[] = {
        {4, 4, {"fire_00.dds", "fire_0.dds", "fire_a.dds"}},
        {10, 10, {"fire_000.dds", "fire_0.dds", "fire_aa.dds"}},
    };
    show(P::R8G8B8A8_UNORM, 100, 100);
    std::snprintf(dialog->prefix.data(), dialog->prefix.size(), "_");
    for (const Case& c : cases) {
        dialog->columns = c.columns;
        dialog->rows = c.rows;
        frames->frame();
        for (int scheme = 0; scheme < 3; ++scheme) {
            EXPECT_EQ(dialog->firstCellName(FlipbookNaming(scheme)), c.names[scheme]);
            EXPECT_NE(settings().find(c.names[scheme]), std::string::npos) << settings();
        }
    }
    ASSERT_TRUE(frames->click(FlipbookSplitUI::kTitle, "fire_aa.dds"));
    EXPECT_EQ(dialog->naming, 2);
}

TEST_F(FlipbookSplitUITest, GenerateMipsOnlyForUncompressedSources) {
    show(P::BC1_RGBA_UNORM_BLOCK, 64, 16);
    frames->frame();
    EXPECT_EQ(settings().find("GenerateMips"), std::string::npos);
    show(P::R8G8B8A8_UNORM, 64, 16);
    frames->frame();
    EXPECT_NE(settings().find("GenerateMips"), std::string::npos);
}

TEST_F(FlipbookSplitUITest, SplitWritesTheCellsAndNamesTheFolder) {
    show(P::R8G8B8A8_UNORM, 64, 16);
    ASSERT_TRUE(frames->click(FlipbookSplitUI::kTitle, "SplitCancel") /* the button, not the title */);
    EXPECT_TRUE(dialog->done);
    EXPECT_FALSE(frames->closed());
    for (const char* name : {"fire00.dds", "fire01.dds", "fire02.dds", "fire03.dds"}) {
        EXPECT_TRUE(fs::exists(files.folder / name)) << name;
    }
    frames->frame();
    EXPECT_NE(completed().find("Newtexturessavedinfolder"), std::string::npos) << completed();
    EXPECT_EQ(dialog->cellFolder(), files.folder);
    ASSERT_TRUE(frames->click(FlipbookSplitUI::kCompletedTitle, "Ok"));
    EXPECT_TRUE(frames->closed());
}

TEST_F(FlipbookSplitUITest, ARefusedSplitSaysNothingWasWritten) {
    show(P::R8G8B8A8_UNORM, 64, 16);
    std::ofstream(files.folder / "fire02.dds") << "mine";
    ASSERT_TRUE(frames->click(FlipbookSplitUI::kTitle, "SplitCancel") /* the button, not the title */);
    frames->frame();
    EXPECT_NE(completed().find("Nothingwaswritten"), std::string::npos) << completed();
    EXPECT_NE(completed().find("fire02.dds"), std::string::npos) << completed();
    EXPECT_EQ(completed().find("Newtexturessaved"), std::string::npos);
    EXPECT_FALSE(fs::exists(files.folder / "fire00.dds"));
}

TEST_F(FlipbookSplitUITest, CancelWritesNothing) {
    show(P::R8G8B8A8_UNORM, 64, 16);
    ASSERT_TRUE(frames->click(FlipbookSplitUI::kTitle, "Cancel"));
    EXPECT_TRUE(frames->closed());
    EXPECT_FALSE(dialog->done);
    EXPECT_TRUE(fs::is_empty(files.folder));
}

} // namespace
