#include "PreviewSceneFixture.h"
#include "SceneTestObjects.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

using recording::RecordingShader;

glm::mat4 widened(const glm::mat4x3& affine) {
    return glm::mat4(glm::vec4(affine[0], 0), glm::vec4(affine[1], 0), glm::vec4(affine[2], 0),
                     glm::vec4(affine[3], 1));
}

// Within a relative tolerance (absolute below 1): the matrices hold
// translations of several units and products of inverses.
void expectMatrixNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance = 1e-3f) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const float scale = std::max(1.0f, std::abs(expected[column][row]));
            EXPECT_NEAR(actual[column][row], expected[column][row], tolerance * scale) << column << "," << row;
        }
    }
}

class PreviewSceneTest : public ::testing::Test, public PreviewSceneFixture {
protected:
    // The values the object's program received in the last frame, by global.
    const ShaderConstant& received(size_t object, SceneGlobal global) {
        auto shader = std::static_pointer_cast<RecordingShader>(workspace->controllers[object]->sceneObject.shader->get());
        return shader->constantValues.at(size_t(global));
    }
};

TEST_F(PreviewSceneTest, EveryGlobalReachesEachObjectWithTheTableRelations) {
    WorkspaceScene scene;
    scene.objects.push_back(objectOver(*this, "Near", allGlobalsDeclarations(), {1.0f, 2.0f, 3.0f}));
    scene.objects.push_back(objectOver(*this, "Far", allGlobalsDeclarations(), {-2.0f, 0.5f, 8.0f}));
    scene.objects[1]->scale = {2.0f, 0.5f, 1.0f};
    scene.objects[1]->rotation = {0.3f, 1.2f, -0.4f};
    show(std::move(scene));
    Application::instance()->window->mouse.position = {123.0f, 45.0f};
    frame();
    ASSERT_EQ(kernel.draws.size(), 2u);

    const auto table = sceneGlobalTable();
    for (size_t object = 0; object < 2; ++object) {
        SCOPED_TRACE(object);
        for (size_t row = 0; row < kSceneGlobalCount; ++row) {
            EXPECT_EQ(received(object, SceneGlobal(row)).type(), table[row].type) << table[row].name.characters();
        }
        const SceneObject& sceneObject = workspace->controllers[object]->sceneObject;
        const glm::mat4 model = glm::translate(glm::mat4(1.0f), sceneObject.position) *
                                glm::mat4_cast(workspace->controllers[object]->rotationQuat) *
                                glm::scale(glm::mat4(1.0f), sceneObject.scale);
        const glm::mat4 objectToWorld = widened(valueOf<glm::mat4x3>(received(object, SceneGlobal::ObjectToWorld)));
        const glm::mat4 objectToView = widened(valueOf<glm::mat4x3>(received(object, SceneGlobal::ObjectToView)));
        const glm::mat4 worldToView = widened(valueOf<glm::mat4x3>(received(object, SceneGlobal::WorldToView)));
        const glm::mat4 viewToClip = valueOf<glm::mat4>(received(object, SceneGlobal::ViewToClip));
        const glm::mat4 objectToClip = valueOf<glm::mat4>(received(object, SceneGlobal::ObjectToClip));
        expectMatrixNear(objectToWorld, model);
        expectMatrixNear(objectToView, worldToView * objectToWorld);
        expectMatrixNear(objectToClip, viewToClip * objectToView);
        expectMatrixNear(valueOf<glm::mat4>(received(object, SceneGlobal::WorldToClip)), viewToClip * worldToView);
        expectMatrixNear(valueOf<glm::mat4>(received(object, SceneGlobal::ClipToObject)) * objectToClip,
                         glm::mat4(1.0f));
        expectMatrixNear(valueOf<glm::mat4>(received(object, SceneGlobal::ClipToView)) * viewToClip, glm::mat4(1.0f));
        expectMatrixNear(valueOf<glm::mat4>(received(object, SceneGlobal::ClipToWorld)) * viewToClip * worldToView,
                         glm::mat4(1.0f));
        expectMatrixNear(widened(valueOf<glm::mat4x3>(received(object, SceneGlobal::ViewToWorld))) * worldToView,
                         glm::mat4(1.0f));
        expectMatrixNear(widened(valueOf<glm::mat4x3>(received(object, SceneGlobal::ViewToObject))) * objectToView,
                         glm::mat4(1.0f));
        expectMatrixNear(widened(valueOf<glm::mat4x3>(received(object, SceneGlobal::WorldToObject))) * objectToWorld,
                         glm::mat4(1.0f));
        expectMatrixNear(glm::mat4(valueOf<glm::mat3>(received(object, SceneGlobal::ObjectToWorldNormalMat))),
                         glm::mat4(glm::inverse(glm::transpose(glm::mat3(model)))));
        expectMatrixNear(glm::mat4(valueOf<glm::mat3>(received(object, SceneGlobal::ObjectToViewNormalMat))),
                         glm::mat4(glm::inverse(glm::transpose(glm::mat3(objectToView)))));
        expectMatrixNear(glm::mat4(valueOf<glm::mat3>(received(object, SceneGlobal::WorldToViewNormalMat))),
                         glm::mat4(glm::inverse(glm::transpose(glm::mat3(worldToView)))));
        EXPECT_EQ(valueOf<glm::vec2>(received(object, SceneGlobal::ScreenSize)), glm::vec2(800.0f, 600.0f));
        EXPECT_EQ(valueOf<glm::vec2>(received(object, SceneGlobal::MousePosition)), glm::vec2(123.0f, 45.0f));
        EXPECT_FLOAT_EQ(valueOf<float>(received(object, SceneGlobal::FrameDelta)), 0.1f);
    }
    // The camera's projection at the window's aspect, for the kernel's API.
    expectMatrixNear(valueOf<glm::mat4>(received(0, SceneGlobal::ViewToClip)),
                     PreviewScene::projectionMatrix(workspace->scene.camera, 800.0f / 600.0f, GraphicsApi::Direct3D11));
    // Per-frame values are the same for both objects of the frame.
    for (SceneGlobal global : {SceneGlobal::WorldToClip, SceneGlobal::Time, SceneGlobal::RandomU, SceneGlobal::RandomI,
                               SceneGlobal::RandomF, SceneGlobal::RandomUnorm, SceneGlobal::RandomSnorm}) {
        const ShaderConstant& first = received(0, global);
        const ShaderConstant& second = received(1, global);
        ASSERT_EQ(first.byteSize(), second.byteSize());
        EXPECT_EQ(std::memcmp(first.data(), second.data(), first.byteSize()), 0) << int(global);
    }
    // ... and differ from the next frame's.
    const glm::uvec4 randomU = valueOf<glm::uvec4>(received(0, SceneGlobal::RandomU));
    const glm::vec4 randomF = valueOf<glm::vec4>(received(0, SceneGlobal::RandomF));
    frame();
    EXPECT_NE(valueOf<glm::uvec4>(received(0, SceneGlobal::RandomU)), randomU);
    EXPECT_NE(valueOf<glm::vec4>(received(0, SceneGlobal::RandomF)), randomF);
}

TEST_F(PreviewSceneTest, RandomValuesStayInTheirRanges) {
    show(WorkspaceScene());
    ShaderGlobalStore& globals = workspace->sceneGlobals;
    std::set<uint32_t> seen;
    for (int frameIndex = 0; frameIndex < 10000; ++frameIndex) {
        preview().update(kernel);
        const glm::vec4 f = valueOf<glm::vec4>(*globals.findGlobal(SceneGlobal::RandomF));
        const glm::vec4 unorm = valueOf<glm::vec4>(*globals.findGlobal(SceneGlobal::RandomUnorm));
        const glm::vec4 snorm = valueOf<glm::vec4>(*globals.findGlobal(SceneGlobal::RandomSnorm));
        for (int i = 0; i < 4; ++i) {
            ASSERT_GE(f[i], -1000000.0f);
            ASSERT_LT(f[i], 1000000.0f);
            ASSERT_GE(unorm[i], 0.0f);
            ASSERT_LT(unorm[i], 1.0f);
            ASSERT_GE(snorm[i], -1.0f);
            ASSERT_LT(snorm[i], 1.0f);
        }
        seen.insert(valueOf<glm::uvec4>(*globals.findGlobal(SceneGlobal::RandomU)).x);
    }
    EXPECT_GT(seen.size(), 9990u);
    EXPECT_EQ(globals.findGlobal(SceneGlobal::RandomF)->type(), ShaderConstantType::Float4);
    EXPECT_EQ(globals.findGlobal(SceneGlobal::RandomI)->type(), ShaderConstantType::Int4);
}

TEST_F(PreviewSceneTest, DrawsOnlyObjectsSwitchedOnWithAValidProgram) {
    WorkspaceScene scene;
    scene.objects.push_back(objectOver(*this, "Shown", "constant gObjectToWorld float3x4\n"));
    scene.objects.push_back(objectOver(*this, "Hidden", "constant gObjectToWorld float3x4\n"));
    scene.objects.push_back(objectOver(*this, "Broken", "error does not compile\n"));
    scene.objects[1]->renderEnabled = false;
    scene.objects[0]->meshPrimitive = int32_t(MeshPrimitive::Triangle);
    scene.objects[0]->instanceCount = 3;
    show(std::move(scene));
    ASSERT_FALSE(workspace->controllers[2]->sceneObject.shader->get()->isValid());
    frame();
    ASSERT_EQ(kernel.draws.size(), 1u);
    EXPECT_EQ(kernel.draws[0].instanceCount, 3u);
    EXPECT_EQ(kernel.draws[0].count, 3u);
    EXPECT_EQ(kernel.draws[0].state.shader, workspace->controllers[0]->sceneObject.shader->get());
    EXPECT_EQ(kernel.markerLog, (std::vector<std::string>{"begin PreviewScene", "begin Shown", "end Shown",
                                                          "end PreviewScene"}));
    // The object's own states, made when the workspace was built.
    EXPECT_EQ(kernel.draws[0].state.rasterState, workspace->controllers[0]->sceneObject.renderStates.rasterState);
}

TEST_F(PreviewSceneTest, StatesComeFromTheObjectOrTheSceneSetAndWireframeView) {
    WorkspaceScene scene;
    scene.objects.push_back(objectOver(*this, "Plain", "constant gObjectToWorld float3x4\n"));
    scene.objects.push_back(objectOver(*this, "Own", "constant gObjectToWorld float3x4\n"));
    scene.objects[1]->renderStates.depthStencil.depthEnabled = false;
    show(std::move(scene));
    const RenderStates& own = workspace->controllers[1]->sceneObject.renderStates;
    ASSERT_TRUE(own.rasterState && own.wireframeRasterState && own.depthStencilState);
    EXPECT_FALSE(own.depthStencilState->desc.depthEnabled);
    // "Plain" has no state objects of its own: it draws with the scene's set.
    RenderStates& plain = workspace->controllers[0]->sceneObject.renderStates;
    plain.rasterState.reset();
    plain.wireframeRasterState.reset();
    plain.blendState.reset();
    plain.depthStencilState.reset();

    const RasterStateDesc& sceneRaster = preview().defaultStates.rasterState->desc;
    EXPECT_TRUE(sceneRaster.cullEnabled);
    EXPECT_FALSE(sceneRaster.wireframe);
    EXPECT_TRUE(preview().wireframeStates.rasterState->desc.wireframe);
    EXPECT_EQ(preview().wireframeStates.blendState, preview().defaultStates.blendState);
    const BlendTargetDesc& blend = preview().defaultStates.blendState->desc.targets[0];
    EXPECT_TRUE(blend.blendEnabled);
    EXPECT_EQ(blend.srcFactorColor, BlendFactor::SrcAlpha);
    EXPECT_EQ(blend.dstFactorAlpha, BlendFactor::OneMinusSrcAlpha);
    EXPECT_EQ(preview().defaultStates.depthStencilState->desc.depthFunc, CompareFunction::LessEqual);

    frame();
    ASSERT_EQ(kernel.draws.size(), 2u);
    EXPECT_EQ(kernel.draws[0].state.rasterState, preview().defaultStates.rasterState);
    EXPECT_EQ(kernel.draws[0].state.depthStencilState, preview().defaultStates.depthStencilState);
    EXPECT_EQ(kernel.draws[1].state.rasterState, own.rasterState);
    EXPECT_EQ(kernel.draws[1].state.depthStencilState, own.depthStencilState);

    workspace->scene.wireframe = true;
    kernel.draws.clear();
    frame();
    ASSERT_EQ(kernel.draws.size(), 2u);
    EXPECT_EQ(kernel.draws[0].state.rasterState, preview().wireframeStates.rasterState);
    EXPECT_EQ(kernel.draws[1].state.rasterState, own.wireframeRasterState);
}

TEST_F(PreviewSceneTest, DrawOrderFollowsTheRenderListThroughSwapsAndRemovals) {
    WorkspaceScene scene;
    for (const char* name : {"A", "B", "C"}) {
        scene.objects.push_back(objectOver(*this, name, "constant gObjectToWorld float3x4\n"));
    }
    show(std::move(scene));
    const auto drawnOrder = [this] {
        kernel.draws.clear();
        kernel.markerLog.clear();
        frame();
        std::string order;
        for (const std::string& entry : kernel.markerLog) {
            if (entry.size() == 7 && entry.starts_with("begin ")) {
                order += entry.back();
            }
        }
        return order;
    };
    EXPECT_EQ(drawnOrder(), "ABC");
    preview().swapRenderEntries(0, 2);
    EXPECT_EQ(drawnOrder(), "CBA");
    preview().swapRenderEntries(0, 3);
    EXPECT_EQ(drawnOrder(), "CBA");
    // The entry of the removed object goes, wherever the swaps put it.
    workspace->removeSceneObject(workspace->scene.objects[2]->id);
    EXPECT_EQ(drawnOrder(), "BA");
    workspace->addSceneObject();
    EXPECT_EQ(preview().renderList.size(), 3u);
    EXPECT_EQ(preview().renderList.back(), workspace->controllers.back().get());
}

TEST_F(PreviewSceneTest, FocusFramesTheObjectByItsLargestScale) {
    WorkspaceScene scene;
    scene.objects.push_back(objectOver(*this, "Target", "constant gObjectToWorld float3x4\n", {2.0f, 1.0f, 3.0f}));
    scene.objects[0]->scale = {1.0f, 3.0f, 2.0f};
    show(std::move(scene));
    Camera& camera = workspace->scene.camera;
    const glm::vec3 target{2.0f, 1.0f, 3.0f};
    // 2 * 3 = 6 against 0.5 * 3 / tan(30 degrees) = 2.6.
    workspace->focusRequested.emit(*workspace->controllers[0]);
    EXPECT_NEAR(glm::distance(camera.position, target), 6.0f, 1e-4f);
    EXPECT_NEAR(glm::length(glm::normalize(target - camera.position) - workspace->cameraController.forward()), 0.0f,
                1e-5f);
    // A narrow field of view needs more room: 0.5 * 3 / tan(5 degrees).
    camera.fovY = glm::radians(10.0f);
    preview().focus(*workspace->controllers[0]);
    EXPECT_NEAR(glm::distance(camera.position, target), 1.5f / std::tan(glm::radians(5.0f)), 1e-3f);
    // An object at the camera's position leaves the camera as it is.
    camera.position = target;
    const glm::mat4 basis = workspace->cameraController.basis;
    preview().focus(*workspace->controllers[0]);
    EXPECT_EQ(camera.position, target);
    EXPECT_EQ(workspace->cameraController.basis, basis);
    // A zero scale puts the camera on the object.
    camera.position = {0, 0, -5};
    workspace->scene.objects[0]->scale = glm::vec3(0.0f);
    preview().focus(*workspace->controllers[0]);
    EXPECT_NEAR(glm::distance(camera.position, target), 0.0f, 1e-5f);
}

// --- Input, through the window's mouse and keyboard signals.

using Key = Keyboard::Key;

struct InputStep {
    enum Kind { KeyDown, KeyUp, Hold, Press, Release, Move, Wheel, ImguiMouse, ImguiKeyboard, Shortcut, Deselect, Super };
    Kind kind;
    int a = 0;
    int b = 0;
};

struct InputCase {
    const char* name;
    std::vector<InputStep> steps;
    PreviewScene::InputMode mode;
    glm::vec3 position;
    // Orbits only keep the distance to the selected object at the origin.
    bool orbitOnly = false;
    // The camera must look elsewhere afterwards.
    bool turned = false;
};

InputStep down(Key key) { return {InputStep::KeyDown, int(key)}; }
InputStep up(Key key) { return {InputStep::KeyUp, int(key)}; }
InputStep hold(Key key) { return {InputStep::Hold, int(key)}; }
InputStep press(MouseButton button) { return {InputStep::Press, int(button)}; }
InputStep release(MouseButton button) { return {InputStep::Release, int(button)}; }
InputStep move(int dx, int dy) { return {InputStep::Move, dx, dy}; }
InputStep wheel(int steps) { return {InputStep::Wheel, steps}; }
InputStep step(InputStep::Kind kind) { return {kind}; }

constexpr glm::vec3 kStart{0.0f, 0.0f, -5.0f};
constexpr auto kMiddle = MouseButton::Middle;
constexpr auto kRight = MouseButton::Right;
using Mode = PreviewScene::InputMode;

const InputCase kInputCases[] = {
    {"MiddleDragPans", {press(kMiddle), move(100, 50)}, Mode::Pan, {1.0f, -0.5f, -5.0f}},
    {"MiddleReleaseEndsThePan", {press(kMiddle), release(kMiddle), move(100, 50)}, Mode::None, kStart},
    {"AltMiddleOrbits", {down(Key::LeftAlt), press(kMiddle), move(40, 30)}, Mode::Orbit, kStart, true, true},
    {"AltDuringAPanOrbits", {press(kMiddle), down(Key::RightAlt), move(40, 0)}, Mode::Orbit, kStart, true, true},
    {"ReleasingAltReturnsToPan", {down(Key::LeftAlt), press(kMiddle), up(Key::LeftAlt), move(100, 0)}, Mode::Pan,
     {1.0f, 0.0f, -5.0f}},
    {"OrbitWithoutSelectionStays", {step(InputStep::Deselect), down(Key::LeftAlt), press(kMiddle), move(40, 30)},
     Mode::Orbit, kStart},
    {"RightDragRotatesInPlace", {press(kRight), move(30, 20)}, Mode::Rotate, kStart, false, true},
    {"RightReleaseEndsTheRotation", {press(kRight), release(kRight)}, Mode::None, kStart},
    {"MiddleReleaseDoesNotEndARotation", {press(kRight), release(kMiddle)}, Mode::Rotate, kStart},
    {"ButtonsOverImguiAreIgnored", {step(InputStep::ImguiMouse), press(kMiddle), press(kRight)}, Mode::None, kStart},
    {"WheelMovesOneStep", {wheel(2)}, Mode::None, {0.0f, 0.0f, -3.0f}},
    {"WheelWithShiftMovesFive", {down(Key::LeftShift), wheel(-1)}, Mode::None, {0.0f, 0.0f, -10.0f}},
    {"WheelOverImguiIsIgnored", {step(InputStep::ImguiMouse), wheel(2)}, Mode::None, kStart},
    {"WheelWhilePanningIsIgnored", {press(kMiddle), wheel(2)}, Mode::Pan, kStart},
    {"WheelWhileRotatingIsIgnored", {press(kRight), wheel(2)}, Mode::Rotate, kStart},
    {"HeldWMovesForward", {hold(Key::W)}, Mode::None, {0.0f, 0.0f, -4.0f}},
    {"HeldSMovesBack", {hold(Key::S)}, Mode::None, {0.0f, 0.0f, -6.0f}},
    {"HeldAMovesLeft", {hold(Key::A)}, Mode::None, {-1.0f, 0.0f, -5.0f}},
    {"HeldDMovesRightWhileRotating", {press(kRight), hold(Key::D)}, Mode::Rotate, {1.0f, 0.0f, -5.0f}},
    {"HeldKeysStopWhilePanning", {press(kMiddle), hold(Key::W)}, Mode::Pan, kStart},
    {"HeldKeysStopWhileOrbiting", {down(Key::LeftAlt), press(kMiddle), hold(Key::W)}, Mode::Orbit, kStart},
    {"HeldKeysStopOverImgui", {step(InputStep::ImguiMouse), hold(Key::W)}, Mode::None, kStart},
    {"HeldKeysStopWhileImguiTypes", {step(InputStep::ImguiKeyboard), hold(Key::W)}, Mode::None, kStart},
    {"HeldKeysStopWhileAShortcutIsHeld", {step(InputStep::Shortcut), hold(Key::W)}, Mode::None, kStart},
    {"FFocusesTheSelection", {down(Key::F), up(Key::F)}, Mode::None, {0.0f, 0.0f, -2.0f}},
    {"FWithShiftDoesNothing", {down(Key::LeftShift), down(Key::F), up(Key::F)}, Mode::None, kStart},
    {"FWithCtrlDoesNothing", {down(Key::RightCtrl), down(Key::F), up(Key::F)}, Mode::None, kStart},
    {"FWithAltDoesNothing", {down(Key::LeftAlt), down(Key::F), up(Key::F)}, Mode::None, kStart},
    {"FWithoutSelectionDoesNothing", {step(InputStep::Deselect), down(Key::F), up(Key::F)}, Mode::None, kStart},
    {"FOverImguiDoesNothing", {step(InputStep::ImguiMouse), down(Key::F), up(Key::F)}, Mode::None, kStart},
    {"FWhileAShortcutIsHeldDoesNothing", {step(InputStep::Shortcut), down(Key::F), up(Key::F)}, Mode::None, kStart},
    {"CtrlRResetsOnRelease", {wheel(3), down(Key::LeftCtrl), down(Key::R), up(Key::R)}, Mode::None, kStart},
    {"CtrlRDoesNothingUntilReleased", {wheel(3), down(Key::LeftCtrl), down(Key::R)}, Mode::None, {0.0f, 0.0f, -2.0f}},
    {"RWithoutCtrlDoesNotReset", {wheel(3), down(Key::R), up(Key::R)}, Mode::None, {0.0f, 0.0f, -2.0f}},
};

class PreviewSceneInputFixture : public PreviewSceneFixture {
protected:
    PreviewSceneInputFixture() {
        WorkspaceScene scene;
        scene.objects.push_back(objectOver(*this, "Origin", "constant gObjectToWorld float3x4\n"));
        show(std::move(scene));
        ImGui::CreateContext();
    }
    ~PreviewSceneInputFixture() {
        ImGui::DestroyContext();
    }

    void run(const InputStep& s) {
        Window& window = *Application::instance()->window;
        Keyboard& keyboard = window.keyboard;
        Mouse& mouse = window.mouse;
        switch (s.kind) {
        case InputStep::KeyDown:
            if (keyboard.setDown(Key(s.a))) {
                keyboard.pressed.emit(keyboard, Key(s.a));
            }
            break;
        case InputStep::KeyUp:
            if (keyboard.setUp(Key(s.a))) {
                keyboard.released.emit(keyboard, Key(s.a));
            }
            break;
        case InputStep::Hold:
            keyboard.held.emit(keyboard, Key(s.a));
            break;
        case InputStep::Press:
            mouse.pressButton(MouseButton(s.a));
            break;
        case InputStep::Release:
            mouse.releaseButton(MouseButton(s.a));
            break;
        case InputStep::Move:
            mouse.setPosition(mouse.position + glm::vec2(float(s.a), float(s.b)));
            break;
        case InputStep::Wheel:
            mouse.setWheel(s.a);
            break;
        case InputStep::ImguiMouse:
            ImGui::GetIO().WantCaptureMouse = true;
            break;
        case InputStep::ImguiKeyboard:
            ImGui::GetIO().WantCaptureKeyboard = true;
            break;
        case InputStep::Shortcut:
            Application::instance()->addKeyboardShortcut(Key::S, {KeyboardShortcut::Modifier::Ctrl});
            Application::instance()->shortcuts.back().active = true;
            break;
        case InputStep::Deselect:
            workspace->scene.selectedObject = nullptr;
            workspace->selectedController = nullptr;
            break;
        case InputStep::Super:
            // The window takes Super from each key event's modifier state.
            keyboard.superDown = s.a != 0;
            break;
        }
    }
};

class PreviewSceneInputTest : public ::testing::TestWithParam<InputCase>, public PreviewSceneInputFixture {};

TEST_P(PreviewSceneInputTest, MovesTheCameraAsTheTableSays) {
    const InputCase& c = GetParam();
    Camera& camera = workspace->scene.camera;
    for (const InputStep& s : c.steps) {
        run(s);
    }
    EXPECT_EQ(preview().inputMode, c.mode);
    if (c.orbitOnly) {
        EXPECT_NEAR(glm::length(camera.position), 5.0f, 1e-4f);
        EXPECT_GT(glm::distance(camera.position, kStart), 0.1f);
        EXPECT_NEAR(glm::length(workspace->cameraController.forward() + glm::normalize(camera.position)), 0.0f, 1e-4f);
    } else {
        EXPECT_NEAR(glm::distance(camera.position, c.position), 0.0f, 1e-4f)
            << camera.position.x << " " << camera.position.y << " " << camera.position.z;
    }
    const float facing = glm::dot(workspace->cameraController.forward(), glm::vec3(0, 0, 1));
    if (c.turned) {
        EXPECT_LT(facing, 0.9999f);
    } else {
        EXPECT_NEAR(facing, 1.0f, 1e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P(, PreviewSceneInputTest, ::testing::ValuesIn(kInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every camera key under every modifier combination, in the three orders in
// which a modifier and a key can overlap. A key that goes down with Ctrl, Alt
// or Super is a shortcut's key until it comes up: it moves nothing, focuses
// nothing, even when the modifier comes up first (Ctrl+S saves). Shift alone
// is no shortcut and leaves the movement keys as they are; F wants no
// modifier at all and R exactly Ctrl.
struct ModifierSet {
    const char* name;
    std::vector<Key> keys;
    bool super = false;
    uint8_t bits = 0;
};

const ModifierSet kModifierSets[] = {
    {"None", {}, false, 0},
    {"LeftShift", {Key::LeftShift}, false, Keyboard::kShift},
    {"RightShift", {Key::RightShift}, false, Keyboard::kShift},
    {"LeftCtrl", {Key::LeftCtrl}, false, Keyboard::kCtrl},
    {"RightCtrl", {Key::RightCtrl}, false, Keyboard::kCtrl},
    {"LeftAlt", {Key::LeftAlt}, false, Keyboard::kAlt},
    {"RightAlt", {Key::RightAlt}, false, Keyboard::kAlt},
    {"Super", {}, true, Keyboard::kSuper},
    {"CtrlShift", {Key::LeftCtrl, Key::LeftShift}, false, Keyboard::kCtrl | Keyboard::kShift},
    {"AltShift", {Key::RightAlt, Key::RightShift}, false, Keyboard::kAlt | Keyboard::kShift},
    {"CtrlAlt", {Key::LeftCtrl, Key::LeftAlt}, false, Keyboard::kCtrl | Keyboard::kAlt},
    {"SuperShift", {Key::LeftShift}, true, Keyboard::kSuper | Keyboard::kShift},
};

enum class Overlap { ModifierFirst, ModifierUpFirst, ModifierDuringTheKey };

struct CameraKeyCase {
    const char* keyName;
    Key key;
    // From (0, 0, -4), the camera one wheel step in from its start.
    glm::vec3 alone;
};

// W/S/A/D by one frame of 0.1 s at 10 units a second; F frames the unit cube
// at the origin from 2 units; R resets to (0, 0, -5).
const CameraKeyCase kCameraKeys[] = {
    {"W", Key::W, {0.0f, 0.0f, -3.0f}}, {"S", Key::S, {0.0f, 0.0f, -5.0f}}, {"A", Key::A, {-1.0f, 0.0f, -4.0f}},
    {"D", Key::D, {1.0f, 0.0f, -4.0f}}, {"F", Key::F, {0.0f, 0.0f, -2.0f}}, {"R", Key::R, {0.0f, 0.0f, -4.0f}},
};

using CameraKeyParam = std::tuple<CameraKeyCase, ModifierSet>;

class PreviewSceneCameraKeyTest : public ::testing::TestWithParam<CameraKeyParam>,
                                  public PreviewSceneInputFixture {
protected:
    void modifiersDown(const ModifierSet& modifiers) {
        for (Key key : modifiers.keys) {
            run(down(key));
        }
        if (modifiers.super) {
            run({InputStep::Super, 1});
        }
    }
    void modifiersUp(const ModifierSet& modifiers) {
        for (Key key : modifiers.keys) {
            run(up(key));
        }
        if (modifiers.super) {
            run({InputStep::Super, 0});
        }
    }
};

// Where the camera ends from (0, 0, -4): the key's own effect, or none.
glm::vec3 expectedPosition(const CameraKeyCase& key, const ModifierSet& modifiers) {
    constexpr glm::vec3 kStepIn{0.0f, 0.0f, -4.0f};
    switch (key.key) {
    case Key::F:
        return modifiers.bits == 0 ? key.alone : kStepIn;
    case Key::R:
        return modifiers.bits == Keyboard::kCtrl ? kStart : kStepIn;
    default:
        return (modifiers.bits & Keyboard::kShortcutModifiers) == 0 ? key.alone : kStepIn;
    }
}

TEST_P(PreviewSceneCameraKeyTest, ActsOnlyWithoutAShortcutModifierInAnyOrder) {
    const auto& [key, modifiers] = GetParam();
    Camera& camera = workspace->scene.camera;
    const glm::vec3 expected = expectedPosition(key, modifiers);
    for (Overlap overlap : {Overlap::ModifierFirst, Overlap::ModifierUpFirst, Overlap::ModifierDuringTheKey}) {
        camera.position = {0.0f, 0.0f, -4.0f};
        workspace->cameraController.setRotation(glm::vec3(0.0f));
        if (overlap != Overlap::ModifierDuringTheKey) {
            modifiersDown(modifiers);
        }
        run(down(key.key));
        if (overlap == Overlap::ModifierUpFirst) {
            modifiersUp(modifiers);
        } else if (overlap == Overlap::ModifierDuringTheKey) {
            modifiersDown(modifiers);
        }
        run(hold(key.key));
        run(up(key.key));
        if (overlap != Overlap::ModifierUpFirst) {
            modifiersUp(modifiers);
        }
        EXPECT_NEAR(glm::distance(camera.position, expected), 0.0f, 1e-4f)
            << "overlap " << int(overlap) << ": " << camera.position.x << " " << camera.position.y << " "
            << camera.position.z;
        EXPECT_EQ(preview().inputMode, Mode::None);
    }
}

INSTANTIATE_TEST_SUITE_P(, PreviewSceneCameraKeyTest,
                         ::testing::Combine(::testing::ValuesIn(kCameraKeys), ::testing::ValuesIn(kModifierSets)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).keyName) + "With" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
