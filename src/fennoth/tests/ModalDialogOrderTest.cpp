// The viewer's modal dialogs on a headless ImGui context: a window or a
// tooltip that first appears later in the frame in which a dialog first opens
// goes behind the dialog (ImGui 1.86 failed an assertion looking for the
// modal to put it behind when the dialog had not been active before).

#include "fennoth/tests/TestTextures.h"
#include "fennoth/tests/TgaFiles.h"
#include "fennoth/ui/DDSExportDialog.h"
#include "fennoth/ui/FlipbookSplitUI.h"
#include "fennoth/ui/LoadingDialog.h"
#include "fennoth/ui/NewFileUI.h"
#include "vandril/core/TaskManager.h"
#include "vandril/tests/support/ImguiHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(ModalDialogOrder, WindowAppearingInTheFrameADialogOpensGoesBehindIt) {
    viewer_test::ScratchFiles files;
    TaskManager tasks{1};
    const hostimg::UniqueTexture texture = viewer_test::makeTexture(pixtype::Format::R8G8B8A8_UNORM, 64, 64);
    const std::filesystem::path source = files.folder / "fire.png";
    struct Case {
        const char* name;
        std::function<std::unique_ptr<UI>()> make;
    };
    const Case cases[] = {
        {"loading", [] { return std::make_unique<ui::LoadingDialog>("fire.png"); }},
        {"new file", [] { return std::make_unique<NewFileUI>(); }},
        {"split settings",
         [&] { return std::make_unique<FlipbookSplitUI>(hostimg::TextureView(texture), nullptr, source); }},
        {"split completed",
         [&] {
             auto dialog = std::make_unique<FlipbookSplitUI>(hostimg::TextureView(texture), nullptr, source);
             dialog->done = true;
             return dialog;
         }},
        // No converter in the search folders: the dialog looks for it, then shows its settings.
        {"export",
         [&] {
             return std::make_unique<ui::DDSExportDialog>(hostimg::TextureView(texture), source, tasks,
                                                          std::span<const std::filesystem::path>());
         }},
    };
    for (const Case& c : cases) {
        for (const bool tooltip : {false, true}) {
            const std::unique_ptr<UI> dialog = c.make();
            ImguiHarness imgui;
            EXPECT_TRUE(imgui.appearingGoesBehindModal([&] { dialog->draw(); }, tooltip))
                << c.name << (tooltip ? ", tooltip" : ", window");
        }
    }
}

} // namespace
