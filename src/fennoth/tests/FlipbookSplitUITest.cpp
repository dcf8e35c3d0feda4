// The Split Flipbook dialog on a headless ImGui context: the initial grid,
// the preview (the texture under the cell grid), the per-cell text and
// warning, the naming choices' labels, Generate Mips only for uncompressed
// sources, and the completion popup after a split or a refusal.

#include "fennoth/tests/DialogFrames.h"
#include "fennoth/tests/TestTextures.h"
#include "fennoth/tests/TgaFiles.h"
#include "fennoth/ui/FlipbookSplitUI.h"
#include "vandril/tests/support/RecordingObjects.h"

#include <gtest/gtest.h>

#include <cmath>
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
    void show(P format, uint32_t width, uint32_t height, std::shared_ptr<Texture> preview = nullptr) {
        texture = viewer_test::makeTexture(format, width, height);
        dialog = std::make_unique<FlipbookSplitUI>(hostimg::TextureView(texture), std::move(preview),
                                                   files.folder / "fire.png");
        frames = std::make_unique<viewer_test::DialogFrames>(*dialog, [this] { return int(dialog->done); });
    }
    std::string settings() { return frames->text(FlipbookSplitUI::kTitle); }
    std::string completed() { return frames->text(dialog->resultTitle()); }

    viewer_test::ScratchFiles files;
    hostimg::UniqueTexture texture;
    std::unique_ptr<FlipbookSplitUI> dialog;
    std::unique_ptr<viewer_test::DialogFrames> frames;
};

// What the preview drew: the rectangle of the image command that carries the
// preview's handle, and the midpoints of the opaque black line quads.
struct DrawnPreview {
    ImRect image;
    int imageCommands = 0;
    std::vector<ImVec2> lines;
};

DrawnPreview drawnPreview(ImTextureID handle) {
    DrawnPreview drawn;
    const ImGuiWindow* window = ImGui::FindWindowByName(FlipbookSplitUI::kTitle);
    if (window == nullptr) {
        return drawn;
    }
    const ImDrawList& list = *window->DrawList;
    for (const ImDrawCmd& command : list.CmdBuffer) {
        if (command.TextureId != handle || command.UserCallback != nullptr) {
            continue;
        }
        ++drawn.imageCommands;
        drawn.image = ImRect(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (unsigned i = 0; i < command.ElemCount; ++i) {
            drawn.image.Add(list.VtxBuffer[int(command.VtxOffset + list.IdxBuffer[int(command.IdxOffset + i)])].pos);
        }
    }
    // Lines without anti-aliasing are quads of four vertices around the line.
    for (int i = 0; i + 3 < list.VtxBuffer.Size; ++i) {
        const ImDrawVert* v = &list.VtxBuffer[i];
        if (v[0].col == IM_COL32_BLACK && v[1].col == IM_COL32_BLACK && v[2].col == IM_COL32_BLACK &&
            v[3].col == IM_COL32_BLACK) {
            drawn.lines.push_back(ImVec2((v[0].pos.x + v[2].pos.x) * 0.5f, (v[0].pos.y + v[2].pos.y) * 0.5f));
            i += 3;
        }
    }
    return drawn;
}

TEST_F(FlipbookSplitUITest, PreviewDrawsTheTextureUnderTheInnerCellLines) {
    auto gpuTexture = std::make_shared<recording::RecordingTexture>(TextureDesc{});
    gpuTexture->valid = true;
    show(P::R8G8B8A8_UNORM, 512, 128, gpuTexture);
    ImGui::GetStyle().AntiAliasedLines = false;
    ImGui::GetStyle().AntiAliasedFill = false;
    dialog->rows = 2;
    frames->frame();
    const DrawnPreview drawn = drawnPreview(gpuTexture->nativeHandle());
    ASSERT_EQ(drawn.imageCommands, 1);
    // The longer side fills the 256-pixel box; the aspect is kept.
    EXPECT_EQ(drawn.image.GetWidth(), 256.0f);
    EXPECT_EQ(drawn.image.GetHeight(), 64.0f);
    const ImVec2 origin = drawn.image.Min;
    // One inner row, then three inner columns, each centred on a half-pixel
    // position so that it covers one pixel; no line on the outer edges.
    std::vector<ImVec2> expected{{origin.x + 128.5f, std::floor(origin.y + 32.0f) + 0.5f}};
    for (float x : {64.0f, 128.0f, 192.0f}) {
        expected.emplace_back(std::floor(origin.x + x) + 0.5f, origin.y + 32.5f);
    }
    ASSERT_EQ(drawn.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(drawn.lines[i].x, expected[i].x) << i;
        EXPECT_EQ(drawn.lines[i].y, expected[i].y) << i;
    }
}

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
    EXPECT_STREQ(dialog->resultTitle(), FlipbookSplitUI::kFailedTitle);
    EXPECT_NE(completed().find("Nothingwaswritten"), std::string::npos) << completed();
    EXPECT_NE(completed().find("fire02.dds"), std::string::npos) << completed();
    EXPECT_EQ(completed().find("Newtexturessaved"), std::string::npos);
    EXPECT_FALSE(fs::exists(files.folder / "fire00.dds"));
}

// A split whose cells could not be written is a failure with the system's
// reason (cells in a "folder" that is a regular file: tests may run as the
// superuser, whom a read-only mode does not stop); one that wrote some of
// them says how many, and why the others are missing (a cell name that is a
// link into a folder that does not exist).
TEST_F(FlipbookSplitUITest, AFailedOrPartialSplitSaysSoWithTheReason) {
    texture = viewer_test::makeTexture(P::R8G8B8A8_UNORM, 64, 16);
    std::ofstream(files.folder / "plain file") << "not a folder";
    dialog = std::make_unique<FlipbookSplitUI>(hostimg::TextureView(texture), nullptr,
                                               files.folder / "plain file" / "fire.png");
    frames = std::make_unique<viewer_test::DialogFrames>(*dialog, [this] { return int(dialog->done); });
    ASSERT_TRUE(frames->click(FlipbookSplitUI::kTitle, "SplitCancel") /* the button, not the title */);
    frames->frame();
    EXPECT_STREQ(dialog->resultTitle(), FlipbookSplitUI::kFailedTitle);
    const std::string failed = completed();
    EXPECT_NE(failed.find("Nothingwaswritten:Notadirectory"), std::string::npos) << failed;
    EXPECT_NE(failed.find("4of4cellscouldnotbewritten"), std::string::npos) << failed;
    EXPECT_EQ(failed.find("Newtexturessaved"), std::string::npos) << failed;
    EXPECT_EQ(frames->text(FlipbookSplitUI::kCompletedTitle).find("Newtextures"), std::string::npos);

    show(P::R8G8B8A8_UNORM, 64, 16);
    fs::create_symlink(files.folder / "missing" / "cell.dds", files.folder / "fire02.dds");
    ASSERT_TRUE(frames->click(FlipbookSplitUI::kTitle, "SplitCancel") /* the button, not the title */);
    frames->frame();
    EXPECT_STREQ(dialog->resultTitle(), FlipbookSplitUI::kIncompleteTitle);
    const std::string partial = completed();
    EXPECT_NE(partial.find("3of4newtexturessavedinfolder"), std::string::npos) << partial;
    EXPECT_NE(partial.find("1of4cellscouldnotbewritten:fire02.dds:Nosuchfileordirectory"), std::string::npos)
        << partial;
    EXPECT_TRUE(fs::exists(files.folder / "fire03.dds"));
}

TEST_F(FlipbookSplitUITest, CancelWritesNothing) {
    show(P::R8G8B8A8_UNORM, 64, 16);
    ASSERT_TRUE(frames->click(FlipbookSplitUI::kTitle, "Cancel"));
    EXPECT_TRUE(frames->closed());
    EXPECT_FALSE(dialog->done);
    EXPECT_TRUE(fs::is_empty(files.folder));
}

} // namespace
