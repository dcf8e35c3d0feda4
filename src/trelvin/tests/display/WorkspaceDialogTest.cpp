#include "WorkspaceFixture.h"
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

} // namespace
