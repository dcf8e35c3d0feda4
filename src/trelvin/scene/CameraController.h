#pragma once
// Moves the preview camera: the orientation is kept as a basis (right, up and
// forward columns) and the camera's Euler angles follow it. The camera window
// and the workspace file edit the same Camera record. Left-handed: with no
// rotation the camera looks down +z with +y up.
//
// Every operation keeps the basis orthonormal and finite: an operation that
// would look straight up or down, or at the camera's own position, leaves the
// orientation as it was. Main thread only.

#include "trelvin/workspace/WorkspaceScene.h"

#include <glm/glm.hpp>

class CameraController {
public:
    // Forward directions closer to the vertical than this (the length of
    // their horizontal part) are refused: the right column would vanish.
    static constexpr float kMinHorizontal = 1e-3f;

    // The basis is built from the camera's rotation.
    explicit CameraController(Camera& controlled);

    // Position (0, 0, -5) and no rotation; the planes and the field of view stay.
    void reset();
    // Radians: x pitch, y yaw, z roll.
    void setRotation(const glm::vec3& angles);
    // Turns the camera towards the target without moving it.
    void lookAt(const glm::vec3& target);
    // Moves the camera around the pivot by (yaw, pitch) radians, keeping its
    // distance, and turns it towards the pivot. Nothing at zero distance.
    void orbit(const glm::vec2& angles, const glm::vec3& pivot);
    // Turns the camera in place by (yaw, pitch) radians.
    void rotate(const glm::vec2& angles);

    glm::vec3 right() const { return glm::vec3(basis[0]); }
    glm::vec3 up() const { return glm::vec3(basis[1]); }
    glm::vec3 forward() const { return glm::vec3(basis[2]); }

    Camera* camera;
    // Columns: right, up, forward (w = 0), then (0, 0, 0, 1).
    glm::mat4 basis{1.0f};

private:
    // Sets the basis from a forward direction with no roll and the
    // rotation from the basis; false, changing nothing, for a vertical one.
    bool setForward(const glm::vec3& direction);
};
