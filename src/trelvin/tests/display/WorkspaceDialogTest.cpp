#include "ImguiReadBack.h"
#include "WorkspaceFixture.h"
#include "trelvin/app/TrelvinApplication.h"
#include "trelvin/app/WorkspaceDialogs.h"
#include "app/ImguiManagerFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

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
