#include "trelvin/scene/CameraController.h"
#include "trelvin/scene/PreviewScene.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr float kEpsilon = 1e-5f;

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = kEpsilon) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
    }
}

// Right, up and forward of unit length and at right angles, nothing NaN.
void expectOrthonormal(const CameraController& controller) {
    const glm::vec3 columns[] = {controller.right(), controller.up(), controller.forward()};
    for (const glm::vec3& column : columns) {
        EXPECT_NEAR(glm::length(column), 1.0f, kEpsilon);
    }
    EXPECT_NEAR(glm::dot(columns[0], columns[1]), 0.0f, kEpsilon);
    EXPECT_NEAR(glm::dot(columns[0], columns[2]), 0.0f, kEpsilon);
    EXPECT_NEAR(glm::dot(columns[1], columns[2]), 0.0f, kEpsilon);
}

// The basis the controller's stored rotation builds: it must be the one the
// controller holds, so that a saved camera comes back looking the same way.
void expectRotationMatchesBasis(const CameraController& controller) {
    const glm::vec3 angles = controller.camera->rotation;
    const glm::mat4 rebuilt = glm::eulerAngleYXZ(angles.y, angles.x, angles.z);
    for (int column = 0; column < 3; ++column) {
        expectNear(glm::vec3(rebuilt[column]), glm::vec3(controller.basis[column]), 1e-4f);
    }
}

glm::quat turn(float angle, const glm::vec3& axis) {
    return glm::angleAxis(angle, axis);
}

TEST(CameraControllerTest, CameraDefaults) {
    const Camera camera;
    expectNear(camera.position, {0.0f, 0.0f, -5.0f});
    expectNear(camera.rotation, glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(camera.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(camera.farPlane, 1000.0f);
    EXPECT_FLOAT_EQ(camera.fovY, 1.0471976f);
    Camera copy = camera;
    const CameraController controller(copy);
    expectNear(controller.right(), {1, 0, 0});
    expectNear(controller.up(), {0, 1, 0});
    expectNear(controller.forward(), {0, 0, 1});
}

TEST(CameraControllerTest, ResetKeepsFieldOfViewAndPlanes) {
    Camera camera;
    CameraController controller(camera);
    camera.fovY = 1.2f;
    camera.nearPlane = 0.5f;
    camera.farPlane = 50.0f;
    camera.position = {3, 4, 5};
    controller.setRotation({0.1f, 0.2f, 0.3f});
    controller.reset();
    expectNear(camera.position, {0, 0, -5});
    expectNear(camera.rotation, glm::vec3(0.0f));
    expectNear(controller.forward(), {0, 0, 1});
    EXPECT_FLOAT_EQ(camera.fovY, 1.2f);
    EXPECT_FLOAT_EQ(camera.nearPlane, 0.5f);
    EXPECT_FLOAT_EQ(camera.farPlane, 50.0f);
}

TEST(CameraControllerTest, SetRotationBuildsTheYawPitchRollBasis) {
    Camera camera;
    CameraController controller(camera);
    const glm::vec3 angles{0.3f, -1.1f, 0.25f};
    controller.setRotation(angles);
    expectNear(camera.rotation, angles);
    const glm::mat4 expected = glm::eulerAngleYXZ(angles.y, angles.x, angles.z);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_FLOAT_EQ(controller.basis[column][row], expected[column][row]);
        }
    }
}

TEST(CameraControllerTest, LookAtTurnsWithoutMovingAndItsAnglesRebuildTheBasis) {
    Camera camera;
    CameraController controller(camera);
    const glm::vec3 target{3.0f, 4.0f, 2.0f};
    controller.lookAt(target);
    expectNear(camera.position, {0, 0, -5});
    const glm::vec3 forward = glm::normalize(target - camera.position);
    const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), forward));
    expectNear(controller.forward(), forward);
    expectNear(controller.right(), right);
    expectNear(controller.up(), glm::cross(forward, right));
    expectOrthonormal(controller);
    expectRotationMatchesBasis(controller);
    // The view glm builds for the same eye and target agrees.
    const glm::mat4 view = PreviewScene::viewMatrix(controller);
    const glm::mat4 expectedView = glm::lookAtLH(camera.position, target, glm::vec3(0, 1, 0));
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(view[column][row], expectedView[column][row], kEpsilon);
        }
    }
}

TEST(CameraControllerTest, LookAtItsOwnPositionOrStraightUpOrDownKeepsTheOrientation) {
    Camera camera;
    CameraController controller(camera);
    controller.setRotation({0.2f, 0.4f, 0.0f});
    const glm::mat4 before = controller.basis;
    const glm::vec3 rotation = camera.rotation;
    for (const glm::vec3& offset : {glm::vec3(0.0f), glm::vec3(0, 3, 0), glm::vec3(0, -2, 0)}) {
        controller.lookAt(camera.position + offset);
        EXPECT_EQ(controller.basis, before);
        EXPECT_EQ(camera.rotation, rotation);
    }
}

TEST(CameraControllerTest, OrbitKeepsTheDistanceAndLooksAtThePivot) {
    Camera camera;
    CameraController controller(camera);
    const glm::vec3 pivot{1.0f, 0.5f, 2.0f};
    controller.lookAt(pivot);
    const float distance = glm::distance(camera.position, pivot);
    const glm::vec2 angles{0.3f, 0.2f};
    // What the orbit does, step by step: pitch about the right column, then
    // yaw about the up column, both turning the offset from the pivot.
    glm::vec3 direction = glm::normalize(camera.position - pivot);
    direction = glm::normalize(direction * turn(angles.y, controller.right()));
    direction = glm::normalize(direction * turn(angles.x, controller.up()));
    const glm::vec3 expected = pivot + distance * direction;

    controller.orbit(angles, pivot);
    expectNear(camera.position, expected, 1e-4f);
    EXPECT_NEAR(glm::distance(camera.position, pivot), distance, kEpsilon);
    expectNear(controller.forward(), glm::normalize(pivot - camera.position));
    expectOrthonormal(controller);
    expectRotationMatchesBasis(controller);
    for (int i = 0; i < 200; ++i) {
        controller.orbit({0.05f, 0.04f}, pivot);
        ASSERT_NEAR(glm::distance(camera.position, pivot), distance, kEpsilon) << i;
        expectOrthonormal(controller);
    }
}

TEST(CameraControllerTest, OrbitAroundItsOwnPositionLeavesTheCamera) {
    Camera camera;
    CameraController controller(camera);
    controller.setRotation({0.1f, 0.2f, 0.0f});
    const glm::mat4 before = controller.basis;
    controller.orbit({0.5f, 0.5f}, camera.position);
    expectNear(camera.position, {0, 0, -5});
    EXPECT_EQ(controller.basis, before);
}

TEST(CameraControllerTest, RotateTurnsInPlace) {
    Camera camera;
    CameraController controller(camera);
    controller.setRotation({0.2f, 0.7f, 0.0f});
    const glm::vec2 angles{0.05f, -0.03f};
    const glm::vec3 expected =
        glm::normalize(controller.forward() * (turn(angles.y, controller.right()) * turn(angles.x, controller.up())));
    controller.rotate(angles);
    expectNear(camera.position, {0, 0, -5});
    expectNear(controller.forward(), expected);
    expectOrthonormal(controller);
    expectRotationMatchesBasis(controller);
}

TEST(CameraControllerTest, RotatingTowardsThePoleNeverLosesTheBasis) {
    Camera camera;
    CameraController controller(camera);
    // A quarter turn would look straight down: refused.
    const glm::mat4 level = controller.basis;
    controller.rotate({0.0f, std::numbers::pi_v<float> / 2});
    controller.rotate({0.0f, -std::numbers::pi_v<float> / 2});
    EXPECT_EQ(controller.basis, level);
    // Many small steps towards the pole stop short of it, and the camera can
    // still pitch back as fast as it came.
    for (int i = 0; i < 400; ++i) {
        controller.rotate({0.0f, 0.01f});
        expectOrthonormal(controller);
    }
    const float pitchAtPole = camera.rotation.x;
    controller.rotate({0.0f, -0.5f});
    EXPECT_NEAR(std::abs(camera.rotation.x - pitchAtPole), 0.5f, 1e-3f);
    expectRotationMatchesBasis(controller);
}

TEST(CameraControllerTest, ProjectionMatchesTheClipDepthOfTheApi) {
    const Camera camera;
    const float aspect = 4.0f / 3.0f;
    const float near = 0.1f;
    const float far = 1000.0f;
    struct Case {
        GraphicsApi api;
        float m22;
        float m32;
        // Clip depth of the near and the far plane.
        float nearDepth;
    };
    const Case cases[] = {
        {GraphicsApi::Direct3D11, far / (far - near), -far * near / (far - near), 0.0f},
        {GraphicsApi::OpenGL, (far + near) / (far - near), -2.0f * far * near / (far - near), -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.api));
        const glm::mat4 p = PreviewScene::projectionMatrix(camera, aspect, c.api);
        const float tanHalf = std::tan(1.0471976f / 2.0f);
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 4; ++row) {
                float expected = 0.0f;
                if (column == 0 && row == 0) {
                    expected = 1.0f / (aspect * tanHalf);
                } else if (column == 1 && row == 1) {
                    expected = 1.0f / tanHalf;
                } else if (column == 2 && row == 2) {
                    expected = c.m22;
                } else if (column == 2 && row == 3) {
                    expected = 1.0f;
                } else if (column == 3 && row == 2) {
                    expected = c.m32;
                }
                EXPECT_NEAR(p[column][row], expected, 1e-5f) << column << "," << row;
            }
        }
        const glm::vec4 atNear = p * glm::vec4(0, 0, near, 1);
        const glm::vec4 atFar = p * glm::vec4(0, 0, far, 1);
        EXPECT_NEAR(atNear.z / atNear.w, c.nearDepth, 1e-5f);
        EXPECT_NEAR(atFar.z / atFar.w, 1.0f, 1e-5f);
    }
    EXPECT_NEAR(PreviewScene::projectionMatrix(camera, aspect, GraphicsApi::Direct3D11)[0][0], 1.2990381f, 1e-5f);
    // Under Direct3D a point 0.15 in front of the camera lies inside 0..1.
    const glm::vec4 close = PreviewScene::projectionMatrix(camera, aspect, GraphicsApi::Direct3D11) *
                            glm::vec4(0, 0, 0.15f, 1);
    EXPECT_GT(close.z / close.w, 0.0f);
    // A minimised window has no aspect; the matrix stays finite.
    const glm::mat4 flat = PreviewScene::projectionMatrix(camera, 0.0f / 0.0f, GraphicsApi::Direct3D11);
    EXPECT_TRUE(std::isfinite(flat[0][0]));
}

} // namespace
