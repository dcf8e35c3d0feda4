#include "trelvin/scene/CameraController.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>

#include <cmath>

namespace {

// The turn by `angle` about `axis`; vectors are turned as v * q, which is the
// inverse of q applied to v.
glm::quat axisRotation(float angle, const glm::vec3& axis) {
    return glm::quat(std::cos(angle * 0.5f), std::sin(angle * 0.5f) * axis);
}

} // namespace

CameraController::CameraController(Camera& controlled) : camera(&controlled) {
    setRotation(controlled.rotation);
}

void CameraController::reset() {
    camera->position = glm::vec3(0.0f, 0.0f, -5.0f);
    setRotation(glm::vec3(0.0f));
}

void CameraController::setRotation(const glm::vec3& angles) {
    camera->rotation = angles;
    basis = glm::eulerAngleYXZ(angles.y, angles.x, angles.z);
}

bool CameraController::setForward(const glm::vec3& direction) {
    // right = (0, 1, 0) x forward. Its length is that of the horizontal part
    // of forward; it is normalised, with up, so that the basis stays
    // orthonormal: the Euler angles read back from it then describe the
    // view exactly, and turns about its columns are true rotations.
    const glm::vec3 forwardColumn = glm::normalize(direction);
    const glm::vec3 horizontal(forwardColumn.z, 0.0f, -forwardColumn.x);
    const float length = glm::length(horizontal);
    if (!(length >= kMinHorizontal)) {
        return false;
    }
    const glm::vec3 rightColumn = horizontal / length;
    const glm::vec3 upColumn = glm::normalize(glm::cross(forwardColumn, rightColumn));
    basis = glm::mat4(glm::vec4(rightColumn, 0.0f), glm::vec4(upColumn, 0.0f), glm::vec4(forwardColumn, 0.0f),
                      glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    glm::extractEulerAngleYXZ(basis, yaw, pitch, roll);
    camera->rotation = glm::vec3(pitch, yaw, roll);
    return true;
}

void CameraController::lookAt(const glm::vec3& target) {
    const glm::vec3 offset = target - camera->position;
    const float distance = glm::length(offset);
    if (!(distance > 0.0f) || !std::isfinite(distance)) {
        return;
    }
    setForward(offset / distance);
}

void CameraController::orbit(const glm::vec2& angles, const glm::vec3& pivot) {
    const float distance = glm::distance(camera->position, pivot);
    if (!(distance > 0.0f) || !std::isfinite(distance)) {
        return;
    }
    const float yaw = angles.x;
    const float pitch = angles.y;
    glm::vec3 direction = glm::normalize(camera->position - pivot);
    // A pitch that would carry the camera over the pivot's vertical is left
    // out, so that the camera can still look at the pivot.
    const glm::vec3 pitched = glm::normalize(direction * axisRotation(pitch, right()));
    if (glm::length(glm::vec2(pitched.x, pitched.z)) >= kMinHorizontal) {
        direction = pitched;
    }
    direction = glm::normalize(direction * axisRotation(yaw, up()));
    camera->position = pivot + distance * direction;
    lookAt(pivot);
    camera->position = pivot + distance * glm::normalize(camera->position - pivot);
}

void CameraController::rotate(const glm::vec2& angles) {
    const glm::quat turn = axisRotation(angles.y, right()) * axisRotation(angles.x, up());
    const glm::vec3 turned = forward() * turn;
    if (!std::isfinite(turned.x) || !std::isfinite(turned.y) || !std::isfinite(turned.z) ||
        glm::length(turned) == 0.0f) {
        return;
    }
    setForward(turned);
}
