#include "WorkspaceFixture.h"
#include "support/ImguiHarness.h"
#include "support/LogCapture.h"
#include "trelvin/ui/CameraUI.h"
#include "trelvin/workspace/WorkspaceFile.h"
#include "vandril/core/Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

namespace {

// The camera window of a new workspace, drawn on a headless ImGui context of
// 800 x 600 (no application window: the display's height stands in for it).
class CameraUITest : public ::testing::Test, public WorkspaceFixture {
protected:
    static constexpr int kEnterKey = 1;

    CameraUITest() : settings(directory / "settings" / "app.config"), workspace(Workspace::createNew(resources())) {
        workspace->loadWindowSettings(settings);
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = kEnterKey;
    }

    void frame() {
        imgui.bareFrame([this] { workspace->cameraUI.draw(); });
    }
    ImGuiWindow* window() { return ImGui::FindWindowByName("Camera"); }

    // The middle of the first component of the field in that row.
    ImVec2 field(int row) {
        const ImGuiWindow* camera = window();
        const float rowHeight = ImGui::GetFrameHeightWithSpacing();
        return ImVec2(camera->DC.CursorStartPos.x + 10.0f,
                      camera->DC.CursorStartPos.y + float(row) * rowHeight + ImGui::GetFrameHeight() * 0.5f);
    }

    // Ctrl+click on the field opens its text input; the text replaces the
    // value and Enter applies it.
    void type(int row, const std::string& text) {
        ImGuiIO& io = ImGui::GetIO();
        const ImVec2 at = field(row);
        imgui.mouse(at, false);
        frame();
        io.KeyCtrl = true;
        imgui.mouse(at, true);
        frame();
        io.KeyCtrl = false;
        imgui.mouse(at, false);
        frame();
        ImguiHarness::typeOver(text.c_str(), [this] { frame(); });
    }

    ImguiHarness imgui;
    Settings settings;
    std::unique_ptr<Workspace> workspace;
};

TEST_F(CameraUITest, ResetLayoutPlacesItAtTheBottomLeft) {
    workspace->resetLayout = true;
    frame();
    frame();
    const float quarter = (600.0f - (ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y)) / 4.0f;
    ASSERT_NE(window(), nullptr);
    EXPECT_FLOAT_EQ(window()->Pos.x, 0.0f);
    // ImGui keeps whole pixels.
    EXPECT_EQ(window()->Pos.y, std::floor(600.0f - quarter));
    EXPECT_FLOAT_EQ(window()->Size.x, 300.0f);
    EXPECT_EQ(window()->Size.y, std::floor(quarter));
}

TEST_F(CameraUITest, TypedValuesAreStoredAsTheCameraKeepsThem) {
    frame();
    Camera& camera = workspace->scene.camera;
    // Rows: Position, Rotation, FOV, Near, Far. Rotation's first field is the pitch.
    type(1, "90");
    EXPECT_FLOAT_EQ(camera.rotation.x, 1.5707964f);
    const glm::vec3 forward = workspace->cameraController.forward();
    EXPECT_NEAR(forward.y, -1.0f, 1e-6f);
    type(2, "90");
    EXPECT_FLOAT_EQ(camera.fovY, 1.5707964f);
    type(3, "5000");
    EXPECT_FLOAT_EQ(camera.nearPlane, 999.9f);
    type(3, "5");
    EXPECT_FLOAT_EQ(camera.nearPlane, 5.0f);
    type(4, "2");
    EXPECT_FLOAT_EQ(camera.farPlane, 5.1f);
    type(0, "7");
    EXPECT_FLOAT_EQ(camera.position.x, 7.0f);
}

// Moving the camera is no unsaved change; its lens is stored, so a typed far
// plane is. "1e39" reads as infinity and is kept as the largest float, which
// a save stores and reads back.
TEST_F(CameraUITest, TypedLensIsAnUnsavedChangeAndStaysFinite) {
    LogCapture log; // a refused file is logged
    frame();
    Camera& camera = workspace->scene.camera;
    type(0, "7");
    type(1, "30");
    EXPECT_FALSE(workspace->hasUnsavedChanges());
    type(4, "1e39");
    EXPECT_EQ(camera.farPlane, std::numeric_limits<float>::max());
    EXPECT_TRUE(workspace->hasUnsavedChanges());

    ASSERT_TRUE(workspace->save(directory / "lens", GraphicsApi::Direct3D11));
    EXPECT_FALSE(workspace->hasUnsavedChanges());
    std::ifstream file(directory / "lens.qkzarn");
    WorkspaceReadStatus status = WorkspaceReadStatus::Read;
    const std::optional<WorkspaceScene> read = readWorkspaceJson(status, GraphicsApi::Direct3D11, file, directory);
    ASSERT_TRUE(read) << int(status);
    EXPECT_EQ(read->camera.farPlane, std::numeric_limits<float>::max());
}

TEST_F(CameraUITest, PlaneLimits) {
    EXPECT_FLOAT_EQ(CameraUI::clampedNear(5000.0f, 1000.0f), 999.9f);
    EXPECT_FLOAT_EQ(CameraUI::clampedNear(0.0f, 1000.0f), 0.1f);
    EXPECT_FLOAT_EQ(CameraUI::clampedFar(2.0f, 5.0f), 5.1f);
    EXPECT_FLOAT_EQ(CameraUI::clampedFar(20.0f, 5.0f), 20.0f);
}

TEST_F(CameraUITest, CloseButtonHidesItAndStoresTheFlag) {
    workspace->resetLayout = true;
    frame();
    frame();
    const ImGuiWindow* camera = window();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 closeButton(camera->Pos.x + camera->Size.x - style.FramePadding.x - ImGui::GetFontSize() * 0.5f,
                             camera->Pos.y + camera->TitleBarHeight() * 0.5f);
    imgui.mouse(closeButton, false);
    frame();
    imgui.mouse(closeButton, true);
    frame();
    imgui.mouse(closeButton, false);
    frame();
    EXPECT_FALSE(workspace->cameraWindowOpen);
    {
        std::lock_guard lock(settings.mutex());
        const auto stored = settings.find("localWorkspace", "cameraWindowOpen");
        ASSERT_TRUE(stored);
        EXPECT_EQ(**stored, false);
    }
    frame();
    EXPECT_FALSE(window()->Active);
    // "Window > Camera" shows it again.
    workspace->setCameraWindowOpen(true);
    frame();
    EXPECT_TRUE(window()->Active);
}

} // namespace
