#include "ImguiReadBack.h"
#include "WorkspaceFixture.h"
#include "trelvin/app/TrelvinApplication.h"
#include "trelvin/app/WorkspaceDialogs.h"
#include "app/ImguiManagerFixture.h"
#include "support/LogCapture.h"
#include "trelvin/ui/SceneUI.h"
#include "vandril/app/ErrorDialog.h"

#include "embedded/trelvinShaderFiles.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

class WorkspaceDialogTest : public ::testing::Test, public ImguiManagerFixture {
protected:
    WorkspaceFixture files;
};

TEST_F(WorkspaceDialogTest, FailedSaveShowsItsMessageInAnErrorDialog) {
    files.writeStage("blocker", "");
    WorkspaceResources resources = files.resources();
    resources.imguiManager = manager.get();
    auto workspace = Workspace::createNew(std::move(resources));
    LogCapture log;

    const auto result = workspace->save(files.directory / "blocker" / "w", GraphicsApi::Direct3D11);
    ASSERT_FALSE(result);
    manager->update();
    manager->update();

    ImGuiWindow* popup = ImGui::FindWindowByName("Error");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->Active || popup->WasActive);
}

// Generate takes a ticked stage's existing file as it is and writes the
// others; a file it could not write (a folder has its name) is named in an
// error dialog, and that stage keeps the file it had.
TEST_F(WorkspaceDialogTest, GenerateUsesExistingStageFilesAndNamesThoseItCannotWrite) {
    namespace fs = std::filesystem;
    Application::instance()->resourceManager->fileCache().addFiles(trelvinShaderTextFiles);
    WorkspaceResources resources = files.resources();
    resources.imguiManager = manager.get();
    auto workspace = std::make_unique<Workspace>(fs::path(), sceneWithIds({1}), std::move(resources));
    SceneObjectController& controller = *workspace->controllers[0];
    workspace->selectedController = &controller;
    const fs::path folder = files.directory / "generated";
    fs::create_directories(folder / "g.pixel.hlsl");
    std::ofstream(folder / "g.vertex.hlsl") << "mine";
    const fs::path pixelBefore = controller.sceneObject.stageFiles[4];
    SceneObjectsPanel& panel = workspace->sceneUI.objectsPanel;
    panel.generateName = "g";
    panel.generateFolder = folder.string();
    panel.generateStages = 0b10011;
    panel.showFolder = [](const fs::path&) {};
    LogCapture log;

    EXPECT_EQ(panel.generate(), 2);
    EXPECT_EQ(controller.sceneObject.stageFiles[0], folder / "g.vertex.hlsl");
    EXPECT_EQ(WorkspaceFixture::readFile(folder / "g.vertex.hlsl"), "mine");
    EXPECT_EQ(controller.sceneObject.stageFiles[1], folder / "g.hull.hlsl");
    EXPECT_TRUE(fs::is_regular_file(folder / "g.hull.hlsl"));
    EXPECT_EQ(controller.sceneObject.stageFiles[4], pixelBefore);
    std::vector<std::shared_ptr<ui::ErrorDialog>> dialogs;
    for (ImguiManager::Task task; manager->tasks.try_dequeue(task);) {
        if (auto dialog = std::dynamic_pointer_cast<ui::ErrorDialog>(task.sharedUi)) {
            dialogs.push_back(std::move(dialog));
        }
    }
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0]->message.find((folder / "g.pixel.hlsl").string()), std::string::npos) << dialogs[0]->message;
    EXPECT_EQ(dialogs[0]->message.find("g.vertex.hlsl"), std::string::npos) << dialogs[0]->message;
}

// "Exit" posts a quit event; with unsaved changes the application's answer to
// it (what the main loop asks on that event) is no, and the save-on-quit
// dialog is shown.
TEST_F(WorkspaceDialogTest, ExitWithUnsavedChangesShowsTheSaveOnQuitDialog) {
    Application& app = *Application::instance();
    // The application's own manager is the one dialogs are added to.
    struct ManagerSwap {
        std::unique_ptr<ImguiManager>& a;
        std::unique_ptr<ImguiManager>& b;
        ~ManagerSwap() { std::swap(a, b); }
    } swapBack{app.imguiManager, manager};
    std::swap(app.imguiManager, manager);
    ImguiManager& shown = *app.imguiManager;
    TrelvinApplication trelvin({});
    trelvin.application = &app;
    WorkspaceResources resources = files.resources();
    resources.imguiManager = &shown;
    trelvin.workspace = Workspace::createNew(std::move(resources));
    trelvin.workspace->objectsChanged = true;
    MenuBarUI menu(&trelvin, GraphicsApi::Direct3D11);
    menu.workspace = trelvin.workspace.get();
    shown.addUI(&menu);
    SDL_FlushEvent(SDL_QUIT);

    Mouse& mouse = window().mouse;
    const auto clickAt = [&](ImVec2 at) {
        mouse.position = {at.x, at.y};
        mouse.buttons = 0;
        shown.update();
        mouse.buttons = 1;
        shown.update();
        mouse.buttons = 0;
        shown.update();
    };
    shown.update();
    const ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    const std::vector<ImVec2> titles = drawn::words(drawn::window("##MainMenuBar"), text);
    ASSERT_EQ(titles.size(), 5u);
    clickAt(titles[0]);
    shown.update();
    // "Exit" is the File menu's last row.
    const std::vector<ImVec2> glyphs = drawn::glyphs(drawn::window("##Menu_00"), text);
    ASSERT_FALSE(glyphs.empty());
    clickAt(glyphs.back());
    SDL_PumpEvents();
    SDL_Event quit{};
    ASSERT_EQ(SDL_PeepEvents(&quit, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 1);
    EXPECT_FALSE(app.forceQuit);

    EXPECT_FALSE(trelvin.canQuit());
    shown.update();
    shown.update();
    ImGuiWindow* dialog = ImGui::FindWindowByName(SaveOnQuitUI::kPopupId);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->Active);
    shown.removeUI(menu.id);
    trelvin.workspace.reset();
}

} // namespace
