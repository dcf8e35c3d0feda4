#pragma once
// Draws the workspace's scene objects into the frame's main pass, seen through
// the workspace camera, and turns mouse and keyboard input into camera motion.
// Each frame its update step writes the camera matrices and the per-frame
// scene globals (time, frame delta, mouse, screen size, random values) into
// the workspace's global store; its render step writes the per-object globals
// for each object in turn, binds the object and draws its mesh.
//
// Owned by its Workspace, registered with the Renderer by pointer (update and
// render flags) when the workspace is shown. Main thread only, except that
// the constructor may run on the loader's worker: it touches nothing but its
// own workspace.

#include "vandril/app/CustomRenderer.h"
#include "vandril/app/Keyboard.h"
#include "vandril/app/Mouse.h"
#include "vandril/core/Signal.h"
#include "vandril/render/GpuStates.h"
#include "vandril/render/GraphicsApi.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

class CameraController;
class SceneObjectController;
class Workspace;
struct Camera;

class PreviewScene final : public CustomRenderer {
public:
    enum InputMode : int32_t { None = 0, Pan = 1, Orbit = 3, Rotate = 4 };

    // Seeds the random engine from the system's random device and follows the
    // workspace's focus requests.
    explicit PreviewScene(Workspace& owner);
    // Disconnects every slot, then the base queues the removal.
    ~PreviewScene() override;

    // Creates the two state sets and connects the input slots to the
    // application window's mouse and keyboard.
    void initialize(RenderKernel& kernel) override;
    // The camera matrices and the per-frame globals.
    void update(RenderKernel& kernel) override;
    // Every object of the render list that is switched on and has a valid shader.
    void render(RenderKernel& kernel) override;

    // The camera's view: left-handed, from the position along the forward column.
    static glm::mat4 viewMatrix(const CameraController& controller);
    // The perspective projection for the API's clip depth: 0..1 under
    // Direct3D 11, -1..1 otherwise. An aspect that is not a positive finite
    // number (a minimised window) is taken as 1.
    static glm::mat4 projectionMatrix(const Camera& camera, float aspect, GraphicsApi api);

    // Draw-list upkeep for the workspace: appended when it makes a controller,
    // removed with the object; the scene window reorders with swapRenderEntries.
    void addRenderEntry(SceneObjectController* controller);
    void removeRenderEntry(const SceneObjectController* controller);
    // Out-of-range indices do nothing.
    void swapRenderEntries(size_t a, size_t b);

    // Turns the camera to the object and moves it back until the object fits.
    // Nothing when the object sits at the camera's position.
    void focus(SceneObjectController& controller);

    void onMouseButtonPressed(Mouse& mouse, MouseButton button);
    void onMouseButtonReleased(Mouse& mouse, MouseButton button);
    void onMouseMoved(glm::vec2 oldPosition, glm::vec2 newPosition);
    void onMouseWheel(int steps);
    void onKeyPressed(const Keyboard& keyboard, Keyboard::Key key);
    void onKeyReleased(const Keyboard& keyboard, Keyboard::Key key);
    void onKeyHeld(const Keyboard& keyboard, Keyboard::Key key);

    std::vector<ConnectionRef> connections;
    Workspace& workspace;
    InputMode inputMode = None;
    RenderStateSet defaultStates;
    RenderStateSet wireframeStates;
    // Drawing order; not owned (the workspace owns the controllers).
    std::vector<SceneObjectController*> renderList;
    std::mt19937 random;
    std::uniform_int_distribution<uint32_t> randomUint{0u, UINT32_MAX};
    std::uniform_int_distribution<int32_t> randomInt{INT32_MIN, INT32_MAX};
    std::uniform_real_distribution<float> randomFloat{-1000000.0f, 1000000.0f};
    std::uniform_real_distribution<float> randomUnorm{0.0f, 1.0f};
    std::uniform_real_distribution<float> randomSnorm{-1.0f, 1.0f};

private:
    void writeObjectGlobals(const glm::mat4& objectToWorld);
    glm::vec4 drawFloats(std::uniform_real_distribution<float>& distribution);
    void connectInput();

    // The camera values of this frame, which every object's globals build on.
    glm::mat4 view_{1.0f};
    glm::mat4 projection_{1.0f};
};
