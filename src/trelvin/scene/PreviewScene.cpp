#include "trelvin/scene/PreviewScene.h"

#include "trelvin/scene/CameraController.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/app/Application.h"
#include "vandril/app/Renderer.h"
#include "vandril/render/MeshPrimitives.h"
#include "vandril/render/RenderKernel.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace {

using Key = Keyboard::Key;

constexpr std::mt19937::result_type kDefaultSeed = 5489u;

bool altDown(const Keyboard& keyboard) {
    return keyboard.isDown(Key::LeftAlt) || keyboard.isDown(Key::RightAlt);
}
bool shiftDown(const Keyboard& keyboard) {
    return keyboard.isDown(Key::LeftShift) || keyboard.isDown(Key::RightShift);
}

// ImGui's capture flags of the current frame; none without an ImGui context.
bool imguiWantsMouse() {
    return ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureMouse;
}
bool imguiWantsKeyboard() {
    return ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureKeyboard;
}

bool shortcutHeld() {
    const auto& shortcuts = Application::instance()->shortcuts;
    return std::any_of(shortcuts.begin(), shortcuts.end(), [](const KeyboardShortcut& shortcut) {
        return shortcut.active;
    });
}

Window* applicationWindow() {
    return Application::instance()->window.get();
}

// The normal matrix of an affine transform: its upper 3x3, inverted and transposed.
glm::mat3 normalMatrix(const glm::mat4& transform) {
    return glm::inverse(glm::transpose(glm::mat3(transform)));
}

} // namespace

PreviewScene::PreviewScene(Workspace& owner) : workspace(owner), random(kDefaultSeed) {
    flags = UpdateBeforeMainPass | RenderInMainPass;
    random.seed(std::random_device{}());
    connections.push_back(workspace.focusRequested.connect(this, &PreviewScene::focus));
}

PreviewScene::~PreviewScene() {
    connections.clear();
    renderList.clear();
}

void PreviewScene::initialize(RenderKernel& kernel) {
    BlendStateDesc blend;
    BlendTargetDesc& target = blend.targets[0];
    target.blendEnabled = true;
    target.srcFactorColor = BlendFactor::SrcAlpha;
    target.dstFactorColor = BlendFactor::OneMinusSrcAlpha;
    target.srcFactorAlpha = BlendFactor::SrcAlpha;
    target.dstFactorAlpha = BlendFactor::OneMinusSrcAlpha;
    DepthStencilStateDesc depthStencil;
    depthStencil.depthFunc = CompareFunction::LessEqual;
    RasterStateDesc raster;
    defaultStates = kernel.createRenderStateSet(blend, depthStencil, raster);
    wireframeStates = defaultStates;
    raster.wireframe = true;
    wireframeStates.rasterState = kernel.createRasterState(raster);
    connectInput();
}

void PreviewScene::connectInput() {
    Window* window = applicationWindow();
    if (window == nullptr) {
        return;
    }
    Mouse& mouse = window->mouse;
    Keyboard& keyboard = window->keyboard;
    connections.push_back(mouse.wheelMoved.connect(this, &PreviewScene::onMouseWheel));
    connections.push_back(mouse.moved.connect(this, &PreviewScene::onMouseMoved));
    connections.push_back(mouse.pressed.connect(this, &PreviewScene::onMouseButtonPressed));
    connections.push_back(mouse.released.connect(this, &PreviewScene::onMouseButtonReleased));
    connections.push_back(keyboard.pressed.connect(this, &PreviewScene::onKeyPressed));
    connections.push_back(keyboard.released.connect(this, &PreviewScene::onKeyReleased));
    connections.push_back(keyboard.held.connect(this, &PreviewScene::onKeyHeld));
}

glm::mat4 PreviewScene::viewMatrix(const CameraController& controller) {
    const Camera& camera = *controller.camera;
    return glm::lookAtLH(camera.position, camera.position + camera.nearPlane * controller.forward(),
                         controller.up());
}

glm::mat4 PreviewScene::projectionMatrix(const Camera& camera, float aspect, GraphicsApi api) {
    if (!(aspect > 0.0f) || !std::isfinite(aspect)) {
        aspect = 1.0f;
    }
    // Direct3D clips depth at 0..w; a -1..1 projection there would put the
    // near plane near twice its distance and waste half the depth range.
    if (api == GraphicsApi::Direct3D11) {
        return glm::perspectiveLH_ZO(camera.fovY, aspect, camera.nearPlane, camera.farPlane);
    }
    return glm::perspectiveLH_NO(camera.fovY, aspect, camera.nearPlane, camera.farPlane);
}

glm::vec4 PreviewScene::drawFloats(std::uniform_real_distribution<float>& distribution) {
    // libstdc++'s float distributions can round up to their upper bound, which
    // the ranges exclude; such a draw is repeated.
    const auto draw = [&] {
        float value = distribution(random);
        while (value >= distribution.b()) {
            value = distribution(random);
        }
        return value;
    };
    const float x = draw();
    const float y = draw();
    const float z = draw();
    const float w = draw();
    return {x, y, z, w};
}

void PreviewScene::update(RenderKernel& kernel) {
    ShaderGlobalStore& globals = workspace.sceneGlobals;
    const Application& app = *Application::instance();
    const Window* window = app.window.get();
    const glm::ivec2 pixelSize = window != nullptr ? window->pixelSize : glm::ivec2(0);
    const float aspect = pixelSize.y != 0 ? float(pixelSize.x) / float(pixelSize.y) : 1.0f;

    view_ = viewMatrix(workspace.cameraController);
    projection_ = projectionMatrix(workspace.scene.camera, aspect, kernel.graphicsApi());
    const glm::mat4 worldToClip = projection_ * view_;
    *globals.findGlobal(SceneGlobal::WorldToView) = glm::mat4x3(view_);
    *globals.findGlobal(SceneGlobal::ViewToClip) = projection_;
    *globals.findGlobal(SceneGlobal::WorldToClip) = worldToClip;
    *globals.findGlobal(SceneGlobal::ClipToView) = glm::inverse(projection_);
    *globals.findGlobal(SceneGlobal::ClipToWorld) = glm::inverse(worldToClip);
    *globals.findGlobal(SceneGlobal::ViewToWorld) = glm::mat4x3(glm::inverse(view_));
    *globals.findGlobal(SceneGlobal::WorldToViewNormalMat) = normalMatrix(view_);

    const int64_t now = app.clock ? app.clock() : app.frameStartTime;
    *globals.findGlobal(SceneGlobal::Time) = float(double(now - app.startTime) / 1e9);
    *globals.findGlobal(SceneGlobal::FrameDelta) =
        float(double(app.frameStartTime - app.previousFrameStartTime) / 1e9);
    *globals.findGlobal(SceneGlobal::MousePosition) = window != nullptr ? window->mouse.position : glm::vec2(0.0f);
    *globals.findGlobal(SceneGlobal::ScreenSize) = glm::vec2(pixelSize);

    const uint32_t u0 = randomUint(random);
    const uint32_t u1 = randomUint(random);
    const uint32_t u2 = randomUint(random);
    const uint32_t u3 = randomUint(random);
    *globals.findGlobal(SceneGlobal::RandomU) = glm::uvec4(u0, u1, u2, u3);
    const int32_t i0 = randomInt(random);
    const int32_t i1 = randomInt(random);
    const int32_t i2 = randomInt(random);
    const int32_t i3 = randomInt(random);
    *globals.findGlobal(SceneGlobal::RandomI) = glm::ivec4(i0, i1, i2, i3);
    *globals.findGlobal(SceneGlobal::RandomF) = drawFloats(randomFloat);
    *globals.findGlobal(SceneGlobal::RandomUnorm) = drawFloats(randomUnorm);
    *globals.findGlobal(SceneGlobal::RandomSnorm) = drawFloats(randomSnorm);
}

void PreviewScene::writeObjectGlobals(const glm::mat4& objectToWorld) {
    ShaderGlobalStore& globals = workspace.sceneGlobals;
    const glm::mat4 objectToView = view_ * objectToWorld;
    const glm::mat4 objectToClip = projection_ * objectToView;
    *globals.findGlobal(SceneGlobal::ObjectToWorld) = glm::mat4x3(objectToWorld);
    *globals.findGlobal(SceneGlobal::ObjectToView) = glm::mat4x3(objectToView);
    *globals.findGlobal(SceneGlobal::ObjectToClip) = objectToClip;
    *globals.findGlobal(SceneGlobal::ClipToObject) = glm::inverse(objectToClip);
    *globals.findGlobal(SceneGlobal::ViewToObject) = glm::mat4x3(glm::inverse(objectToView));
    *globals.findGlobal(SceneGlobal::WorldToObject) = glm::mat4x3(glm::inverse(objectToWorld));
    *globals.findGlobal(SceneGlobal::ObjectToWorldNormalMat) = normalMatrix(objectToWorld);
    *globals.findGlobal(SceneGlobal::ObjectToViewNormalMat) = normalMatrix(objectToView);
}

void PreviewScene::render(RenderKernel& kernel) {
    ScopedDebugMarker sceneMarker(kernel, "PreviewScene");
    const bool wireframe = workspace.scene.wireframe;
    const RenderStateSet& sceneStates = wireframe ? wireframeStates : defaultStates;
    kernel.setRenderStates(sceneStates);

    for (SceneObjectController* controller : renderList) {
        SceneObject& object = controller->sceneObject;
        if (!object.renderEnabled || !object.shader) {
            continue;
        }
        const std::shared_ptr<Shader>& shader = object.shader->get();
        if (!shader || !shader->isValid()) {
            continue;
        }
        ScopedDebugMarker objectMarker(kernel, object.name);
        const RenderStates& states = object.renderStates;
        const std::shared_ptr<RasterState>& objectRaster =
            wireframe ? states.wireframeRasterState : states.rasterState;
        RenderStateSet objectStates;
        objectStates.rasterState = objectRaster ? objectRaster : sceneStates.rasterState;
        objectStates.blendState = states.blendState ? states.blendState : defaultStates.blendState;
        objectStates.depthStencilState =
            states.depthStencilState ? states.depthStencilState : defaultStates.depthStencilState;
        objectStates.viewport = defaultStates.viewport;
        objectStates.scissor = defaultStates.scissor;
        kernel.setRenderStates(objectStates);

        const glm::mat4 objectToWorld = glm::translate(glm::mat4(1.0f), object.position) *
                                        glm::mat4_cast(controller->rotationQuat) *
                                        glm::scale(glm::mat4(1.0f), object.scale);
        writeObjectGlobals(objectToWorld);

        kernel.setShader(shader);
        controller->bind(kernel, workspace);
        for (const TextureEntry& entry : object.textures) {
            kernel.setTexture(entry.key, entry.texture ? entry.texture->get() : nullptr);
        }
        for (const SamplerEntry& entry : object.samplers) {
            kernel.setSampler(entry.key, entry.sampler);
        }
        if (renderer != nullptr) {
            renderer->meshes.mesh(MeshPrimitive(object.meshPrimitive)).draw(kernel, object.instanceCount);
        }
    }
}

void PreviewScene::addRenderEntry(SceneObjectController* controller) {
    renderList.push_back(controller);
}

void PreviewScene::removeRenderEntry(const SceneObjectController* controller) {
    const auto found = std::find(renderList.begin(), renderList.end(), controller);
    if (found != renderList.end()) {
        renderList.erase(found);
    }
}

void PreviewScene::swapRenderEntries(size_t a, size_t b) {
    if (a < renderList.size() && b < renderList.size()) {
        std::swap(renderList[a], renderList[b]);
    }
}

void PreviewScene::focus(SceneObjectController& controller) {
    const SceneObject& object = controller.sceneObject;
    CameraController& cameraController = workspace.cameraController;
    Camera& camera = workspace.scene.camera;
    if (object.position == camera.position) {
        return;
    }
    cameraController.lookAt(object.position);
    const float size = std::max({object.scale.x, object.scale.y, object.scale.z});
    const float distance = std::max(2.0f * size, 0.5f * size / std::tan(camera.fovY * 0.5f));
    camera.position = object.position - cameraController.forward() * distance;
}

void PreviewScene::onMouseButtonPressed(Mouse&, MouseButton button) {
    if (imguiWantsMouse()) {
        return;
    }
    if (button == MouseButton::Middle) {
        const Window* window = applicationWindow();
        inputMode = window != nullptr && altDown(window->keyboard) ? Orbit : Pan;
    } else if (button == MouseButton::Right) {
        inputMode = Rotate;
    }
}

void PreviewScene::onMouseButtonReleased(Mouse&, MouseButton button) {
    if (button == MouseButton::Middle && (inputMode == Pan || inputMode == Orbit)) {
        inputMode = None;
    } else if (button == MouseButton::Right && inputMode == Rotate) {
        inputMode = None;
    }
}

void PreviewScene::onMouseMoved(glm::vec2 oldPosition, glm::vec2 newPosition) {
    const glm::vec2 delta = newPosition - oldPosition;
    CameraController& cameraController = workspace.cameraController;
    switch (inputMode) {
    case Pan:
        workspace.scene.camera.position +=
            cameraController.right() * (delta.x / 100.0f) + cameraController.up() * (-delta.y / 100.0f);
        break;
    case Orbit:
        // Orbiting pivots on the selected object; without one the camera stays.
        if (workspace.scene.selectedObject != nullptr) {
            cameraController.orbit(-delta / 100.0f, workspace.scene.selectedObject->position);
        }
        break;
    case Rotate:
        cameraController.rotate(-delta / 300.0f);
        break;
    case None:
        break;
    }
}

void PreviewScene::onMouseWheel(int steps) {
    if (inputMode != None || imguiWantsMouse()) {
        return;
    }
    const Window* window = applicationWindow();
    const float speed = window != nullptr && shiftDown(window->keyboard) ? 5.0f : 1.0f;
    workspace.scene.camera.position += workspace.cameraController.forward() * (float(steps) * speed);
}

void PreviewScene::onKeyPressed(const Keyboard& keyboard, Keyboard::Key) {
    if (inputMode == Pan && altDown(keyboard)) {
        inputMode = Orbit;
    }
}

void PreviewScene::onKeyReleased(const Keyboard& keyboard, Keyboard::Key key) {
    if (inputMode == Orbit && !altDown(keyboard)) {
        inputMode = Pan;
        return;
    }
    // The modifiers count whether they were held when the key went down or
    // are held now, so the order in which the keys come up changes nothing.
    const uint8_t chord = keyboard.chord(key);
    if (key == Key::R && chord == Keyboard::kCtrl) {
        workspace.cameraController.reset();
    } else if (key == Key::F && chord == 0 && !imguiWantsMouse() && !shortcutHeld() &&
               workspace.selectedController != nullptr) {
        focus(*workspace.selectedController);
    }
}

void PreviewScene::onKeyHeld(const Keyboard& keyboard, Keyboard::Key key) {
    // A key that went down with Ctrl, Alt or Super is part of a shortcut
    // (Ctrl+S saves) until it comes up, even after the modifier has.
    if ((inputMode != None && inputMode != Rotate) || imguiWantsMouse() || imguiWantsKeyboard() ||
        shortcutHeld() || keyboard.inShortcut(key)) {
        return;
    }
    const Application& app = *Application::instance();
    const float step = float(double(app.frameStartTime - app.previousFrameStartTime) / 1e9) * 10.0f;
    CameraController& cameraController = workspace.cameraController;
    glm::vec3& position = workspace.scene.camera.position;
    switch (key) {
    case Key::W:
        position += cameraController.forward() * step;
        break;
    case Key::S:
        position -= cameraController.forward() * step;
        break;
    case Key::A:
        position -= cameraController.right() * step;
        break;
    case Key::D:
        position += cameraController.right() * step;
        break;
    default:
        break;
    }
}
