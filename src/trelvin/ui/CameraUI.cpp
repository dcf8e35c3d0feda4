#include "trelvin/ui/CameraUI.h"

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
        glm::vec3 position = camera.position;
        if (ImGui::DragFloat3("Position", &position.x, 0.1f, 0.0f, 0.0f, "%f")) {
            camera.position = position;
        }
        glm::vec3 degrees = camera.rotation * kDegreesPerRadian;
        if (ImGui::DragFloat3("Rotation", &degrees.x, 0.5f, 0.0f, 0.0f, "%f")) {
            owner.cameraController.setRotation(degrees * kRadiansPerDegree);
        }
        float fov = camera.fovY * kDegreesPerRadian;
        if (ImGui::DragFloat("FOV", &fov, 0.1f, 10.0f, 180.0f, "%f")) {
            camera.fovY = fov * kRadiansPerDegree;
        }
        float nearPlane = camera.nearPlane;
        if (ImGui::DragFloat("Near", &nearPlane, 0.1f, kMinNear, camera.farPlane - kPlaneGap, "%f")) {
            camera.nearPlane = clampedNear(nearPlane, camera.farPlane);
        }
        float farPlane = camera.farPlane;
        if (ImGui::DragFloat("Far", &farPlane, 0.1f, camera.nearPlane, 3.4028235e38f, "%f")) {
            camera.farPlane = clampedFar(farPlane, camera.nearPlane);
        }
    }
    ImGui::End();
    owner.setCameraWindowOpen(open);
}
