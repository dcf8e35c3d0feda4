#include "trelvin/ui/CameraUI.h"

#include "trelvin/ui/FiniteInput.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/app/Application.h"

#include <imgui.h>

#include <algorithm>

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kPlaneGap = 0.1f;
constexpr float kMinNear = 0.1f;

// The main window's logical height; the ImGui display's without a window.
float mainWindowHeight() {
    const Window* window = Application::instance()->window.get();
    return window != nullptr ? float(window->size.y) : ImGui::GetIO().DisplaySize.y;
}

} // namespace

float CameraUI::clampedNear(float value, float farPlane) {
    return std::min(std::max(value, kMinNear), farPlane - kPlaneGap);
}

float CameraUI::clampedFar(float value, float nearPlane) {
    return std::max(value, nearPlane + kPlaneGap);
}

void CameraUI::draw() {
    Workspace& owner = *workspace;
    if (!owner.cameraWindowOpen) {
        return;
    }
    // A quarter of the height below the main menu bar, at the bottom left.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = mainWindowHeight();
    const float quarter = (height - (ImGui::GetFontSize() + 2.0f * style.FramePadding.y)) / 4.0f;
    const ImGuiCond condition = owner.resetLayout ? ImGuiCond_Always : ImGuiCond_FirstUseEver;
    ImGui::SetNextWindowPos(ImVec2(0.0f, height - quarter), condition, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(kWidth, quarter), condition);

    bool open = owner.cameraWindowOpen;
    if (ImGui::Begin("Camera", &open)) {
        Camera& camera = owner.scene.camera;
        // Where the camera is and where it looks is view state: moving it is
        // no unsaved change. Its lens is a setting the file keeps.
        glm::vec3 position = camera.position;
        if (ImGui::DragFloat3("Position", &position.x, 0.1f, 0.0f, 0.0f, "%f")) {
            keepFinite(&position.x, &camera.position.x, 3);
            camera.position = position;
        }
        const glm::vec3 shownDegrees = camera.rotation * kDegreesPerRadian;
        glm::vec3 degrees = shownDegrees;
        if (ImGui::DragFloat3("Rotation", &degrees.x, 0.5f, 0.0f, 0.0f, "%f")) {
            keepFinite(&degrees.x, &shownDegrees.x, 3);
            owner.cameraController.setRotation(degrees * kRadiansPerDegree);
        }
        const Camera lens = camera;
        const float shownFov = camera.fovY * kDegreesPerRadian;
        float fov = shownFov;
        if (ImGui::DragFloat("FOV", &fov, 0.1f, 10.0f, 180.0f, "%f")) {
            camera.fovY = finiteEdit(fov, shownFov) * kRadiansPerDegree;
        }
        float nearPlane = camera.nearPlane;
        if (ImGui::DragFloat("Near", &nearPlane, 0.1f, kMinNear, camera.farPlane - kPlaneGap, "%f")) {
            camera.nearPlane = clampedNear(finiteEdit(nearPlane, camera.nearPlane), camera.farPlane);
        }
        float farPlane = camera.farPlane;
        if (ImGui::DragFloat("Far", &farPlane, 0.1f, camera.nearPlane, 3.4028235e38f, "%f")) {
            camera.farPlane = clampedFar(finiteEdit(farPlane, camera.farPlane), camera.nearPlane);
        }
        if (camera.fovY != lens.fovY || camera.nearPlane != lens.nearPlane || camera.farPlane != lens.farPlane) {
            owner.sceneSettingsChanged = true;
        }
    }
    ImGui::End();
    owner.setCameraWindowOpen(open);
}
