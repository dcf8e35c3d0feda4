// The Export DDS dialog on a headless ImGui context with the stand-in
// converter: the help run off the main thread, the defaults and what they put
// on the command line, Force Power of 2 and the mip slider's range, the
// bounded output folder, and a finished or failed export shown as such.

#include "fennoth/tests/DialogFrames.h"
#include "fennoth/tests/DocumentFixture.h"
#include "fennoth/tests/TestTextures.h"
#include "fennoth/tests/TgaFiles.h"
#include "fennoth/ui/DDSExportDialog.h"
#include "vandril/core/TaskManager.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using P = pixtype::Format;
namespace fs = std::filesystem;

class DDSExportDialogTest : public testing::Test {
protected:
    std::unique_ptr<ui::DDSExportDialog> make(P format, uint32_t width, uint32_t height, const fs::path& path,
                                              std::span<const fs::path> folders) {
        texture = viewer_test::makeTexture(format, width, height);
        auto dialog = std::make_unique<ui::DDSExportDialog>(hostimg::TextureView(texture), path, tasks, folders);
        return dialog;
    }
    static bool has(const std::vector<std::string>& arguments, const char* argument) {
        return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
    }

    viewer_test::ScratchFiles files;
    TaskManager tasks{2};
    hostimg::UniqueTexture texture;
    const std::vector<fs::path> standIn{fs::path(STAND_IN_CONVERTER_PATH).parent_path()};
};

TEST_F(DDSExportDialogTest, DefaultsAndTheirCommandLine) {
    auto dialog = make(P::R8G8B8A8_SRGB, 300, 200, files.folder / "tex.png", standIn);
    EXPECT_EQ(ui::DDSExportDialog::formatRows().size(), 75u);
    EXPECT_EQ(dialog->params.format, 2u); // DXGI_FORMAT_R32G32B32A32_FLOAT
    EXPECT_EQ(dialog->params.filter, 18); // "Default"
    EXPECT_EQ(dialog->params.featureLevel, 6); // "11.1"
    EXPECT_EQ(dialog->params.srgbMode, 1);
    EXPECT_EQ(dialog->params.outputFolder, files.folder);
    EXPECT_EQ(std::string(dialog->outputPath.data()), files.folder.string());
    const auto arguments = directxtex::convertArguments(dialog->params, files.folder / "tex.png");
    ASSERT_TRUE(arguments.has_value());
    EXPECT_TRUE(has(*arguments, "-srgbi"));
    EXPECT_TRUE(has(*arguments, "R32G32B32A32_FLOAT"));
    EXPECT_TRUE(has(*arguments, "11.1"));

    auto unsaved = make(P::R8G8B8A8_UNORM, 4, 4, {}, standIn);
    EXPECT_EQ(unsaved->params.srgbMode, 0);
    EXPECT_EQ(unsaved->params.outputFolder, fs::current_path());
}

TEST_F(DDSExportDialogTest, ForcePowerOfTwoAndMipLevels) {
    auto dialog = make(P::R8G8B8A8_UNORM, 300, 200, files.folder / "tex.png", standIn);
    dialog->helpFuture.wait();
    viewer_test::DialogFrames frames(*dialog);
    ASSERT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "ForcePowerof2"));
    EXPECT_TRUE(dialog->params.forcePow2);
    EXPECT_EQ(dialog->params.width, 512u);
    EXPECT_EQ(dialog->params.height, 256u);
    EXPECT_EQ(dialog->maxMipLevels(), 9u);
    dialog->applySize(512, 0); // 0 keeps the input's size; the slider never takes log2(0)
    EXPECT_EQ(dialog->maxMipLevels(), 1u);
    dialog->params.forcePow2 = false;
    dialog->applySize(300, 200);
    EXPECT_EQ(dialog->params.width, 300u);
    EXPECT_EQ(dialog->maxMipLevels(), 8u);
}

TEST_F(DDSExportDialogTest, LooksForTheConverterWithoutBlocking) {
    // Every worker held: the help run cannot start, and the frames still go on.
    viewer_test::PoolGate gate(tasks);
    auto dialog = make(P::R8G8B8A8_UNORM, 8, 8, files.folder / "tex.png", standIn);
    viewer_test::DialogFrames frames(*dialog);
    frames.frame();
    EXPECT_NE(frames.text(ui::DDSExportDialog::kTitle).find("Lookingfortheconverter..."), std::string::npos)
        << frames.text(ui::DDSExportDialog::kTitle);
    EXPECT_EQ(frames.text(ui::DDSExportDialog::kTitle).find("Format"), std::string::npos);
    gate.open();
    dialog->helpFuture.wait();
    frames.frame();
    EXPECT_NE(frames.text(ui::DDSExportDialog::kTitle).find("Format"), std::string::npos)
        << frames.text(ui::DDSExportDialog::kTitle);
    EXPECT_EQ(dialog->converter.adapters.size(), 2u);
}

TEST_F(DDSExportDialogTest, ALongOutputFolderIsRefusedNotOverrun) {
    const fs::path deep = fs::path("/") / std::string(1100, 'd') / "tex.png";
    auto dialog = make(P::R8G8B8A8_UNORM, 8, 8, deep, standIn);
    EXPECT_EQ(dialog->outputPath[0], '\0');
    EXPECT_FALSE(dialog->folderMessage.empty());
}

TEST_F(DDSExportDialogTest, ExportShowsCompletedOrFailed) {
    struct Case {
        bool toolPresent;
        const char* shown;
    };
    for (const Case c : {Case{true, "Convertcompleted"}, Case{false, "Convertfailed"}}) {
        const std::vector<fs::path> noTool{files.folder};
        auto dialog = make(P::R8G8B8A8_UNORM, 8, 8, {}, c.toolPresent ? std::span<const fs::path>(standIn)
                                                                       : std::span<const fs::path>(noTool));
        dialog->helpFuture.wait();
        std::snprintf(dialog->outputPath.data(), dialog->outputPath.size(), "%s", (files.folder / "out").c_str());
        dialog->params.format = 28;
        viewer_test::DialogFrames frames(*dialog);
        ASSERT_TRUE(frames.click(ui::DDSExportDialog::kTitle, "ExportCancel"));
        ASSERT_TRUE(dialog->started);
        dialog->future.wait();
        frames.frame();
        const std::string text = frames.text(ui::DDSExportDialog::kTitle);
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        EXPECT_NE(text.find("Close"), std::string::npos) << text;
    }
}

} // namespace
