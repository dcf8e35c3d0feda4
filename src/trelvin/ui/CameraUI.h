#pragma once
// The workspace's "Camera" window: number fields for the preview camera's
// position, rotation (degrees), vertical field of view and clip planes.
// Built with the workspace's other windows and registered when the workspace
// is shown; drawn only while the workspace's camera-window flag is set.

#include "vandril/app/UI.h"

class Workspace;

class CameraUI final : public UI {
public:
    static constexpr float kWidth = 300.0f;

    explicit CameraUI(Workspace& owner) : workspace(&owner) {}

    void open() override {}
    void draw() override;

    // The edits of the fields, as the window applies them; the near plane
    // stays at least 0.1 and 0.1 below the far plane, the far plane at least
    // 0.1 beyond the near plane.
    static float clampedNear(float value, float farPlane);
    static float clampedFar(float value, float nearPlane);

    Workspace* workspace;
};
