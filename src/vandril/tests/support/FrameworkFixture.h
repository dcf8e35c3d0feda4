#pragma once
// TEST FIXTURE: the part of the application that the renderer, the ImGui
// renderer and the ImGui manager reach through Application::instance(): a
// recording kernel on a context of a chosen pixel size, and a resource manager
// installed in the application (and removed again before the kernel goes).
// The "Imgui" program is a recording shader that declares the font texture,
// its sampler and the "Frame" buffer, cached by name as start-up caches it.

#include "RecordingBackend.h"
#include "vandril/app/Application.h"
#include "vandril/render/ResourceManager.h"
#include "vandril/render/SamplerHashSelector.h"

#include <memory>
#include <string_view>

class FrameworkFixture {
public:
    static constexpr std::string_view kImguiProgram =
        "texture gFontTexture 2d\nsampler gFontSampler\ncbuffer Frame 64 screenToClip:float4x4\n"
        "constant gEncodeSrgb float\n";

    explicit FrameworkFixture(int32_t width = 800, int32_t height = 600)
        : context(GraphicsContextDesc{}, width, height),
          kernel(std::make_shared<recording::RecordingKernel>(&context)) {
        // An earlier test's plug-in may have left its (now unloaded) selector behind.
        selectSamplerHash = selectSamplerNameHash;
        Application& app = *Application::instance();
        app.resourceManager = std::make_unique<ResourceManager>(&app.taskManager, kernel.get());
        static const std::filesystem::path vertexPath = "imgui.vs";
        const EmbeddedFile row{&vertexPath, reinterpret_cast<const uint8_t*>(kImguiProgram.data()),
                               kImguiProgram.size()};
        app.resourceManager->fileCache().addFiles({&row, 1});
        ShaderDesc desc;
        desc.name = HashedString(std::string_view("Imgui"));
        desc.stageFiles[0] = L"imgui.vs";
        app.resourceManager->getShader(std::move(desc),
                                       ResourceManager::kShareByName | ResourceManager::kLoadSynchronously);
    }
    ~FrameworkFixture() {
        Application& app = *Application::instance();
        // Loads post their results to the main-thread queue; none may outlive the kernel.
        app.finishTasks();
        app.resourceManager.reset();
    }
    FrameworkFixture(const FrameworkFixture&) = delete;
    FrameworkFixture& operator=(const FrameworkFixture&) = delete;

    recording::RecordingContext context;
    std::shared_ptr<recording::RecordingKernel> kernel;
};
