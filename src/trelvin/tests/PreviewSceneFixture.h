#pragma once
// A workspace shown through its preview scene: the workspace fixture's
// recording back end, a Renderer over that kernel with the scene registered
// (so initialize connected the input), and an application window whose mouse
// and keyboard the tests drive. Frames run the renderer's passes between the
// kernel's frame operations, as the main loop does.

#include "WorkspaceFixture.h"
#include "support/KeepDriversLoaded.h"
#include "support/LogCapture.h"
#include "trelvin/scene/PreviewScene.h"
#include "vandril/app/Application.h"
#include "vandril/app/Renderer.h"

#include <cstdlib>
#include <memory>

class PreviewSceneFixture : public WorkspaceFixture {
public:
    static constexpr glm::ivec2 kPixelSize{800, 600};
    // Frame starts 0.1 s apart: held keys move the camera by 1 per frame.
    static constexpr int64_t kFrameNs = 100000000;

    PreviewSceneFixture() : sharedKernel(&kernel, [](RenderKernel*) {}) {
        // No display needed: SDL's offscreen driver makes the window.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        keepDriversLoaded();
        Application& app = *Application::instance();
        // The renderer makes its "BlackOpaque" texture through the application's manager.
        app.resourceManager = std::make_unique<ResourceManager>(&tasks, &kernel);
        renderer = std::make_unique<Renderer>(sharedKernel);
        app.window = std::make_shared<Window>("PreviewSceneTest", kPixelSize.x, kPixelSize.y, false);
        app.window->pixelSize = kPixelSize;
        app.previousFrameStartTime = app.startTime;
        app.frameStartTime = app.startTime + kFrameNs;
    }
    ~PreviewSceneFixture() {
        workspace.reset();
        renderer.reset();
        Application& app = *Application::instance();
        app.window.reset();
        app.shortcuts.clear();
        tasks.waitUntilIdle();
        app.resourceManager.reset();
    }

    // Makes the workspace over the scene and registers its preview scene.
    void show(WorkspaceScene&& scene) {
        workspace = workspaceOf(std::move(scene));
        settle();
        renderer->addRenderer(workspace->previewScene.get());
        renderer->processTasks();
    }
    PreviewScene& preview() { return *workspace->previewScene; }

    void frame() {
        Application& app = *Application::instance();
        app.previousFrameStartTime = app.frameStartTime;
        app.frameStartTime += kFrameNs;
        kernel.beginFrame();
        renderer->updatePass();
        renderer->renderPass();
        kernel.endFrame();
    }

    LogCapture log;
    std::shared_ptr<RenderKernel> sharedKernel;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Workspace> workspace;
};

// An object named `name` over its own stage files (recording declarations).
inline std::unique_ptr<SceneObject> objectOver(WorkspaceFixture& fixture, const std::string& name,
                                               std::string_view vertex, glm::vec3 position = glm::vec3(0.0f)) {
    auto object = std::make_unique<SceneObject>();
    object->name = name;
    object->stageFiles[0] = fixture.writeStage(name + ".vs", vertex);
    object->stageFiles[4] = fixture.writeStage(name + ".ps", "// pixel\n");
    object->position = position;
    return object;
}
