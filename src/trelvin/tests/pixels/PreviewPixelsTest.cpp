// The preview scene drawn through the real Direct3D 11 plug-in (loaded as the
// playground loads it) into a window of an X server of the program's own
// (platform/testsupport/OwnDisplay.cpp), read back with XGetImage; skipped
// without a display. Cubes sit on the x axis in front of the default camera,
// 320 x 240 pixels.

#include "embedded/trelvinShaderFiles.h"
#include "support/LogCapture.h"
#include "trelvin/scene/PreviewScene.h"
#include "trelvin/templates/StageTemplates.h"
#include "trelvin/workspace/WorkspaceFile.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/app/Application.h"
#include "vandril/app/Renderer.h"
#include "vandril/render/GraphicsContext.h"
#include "vandril/render/RenderKernel.h"
#include "vandril/render/ResourceManager.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

// zarn/tests/X11WindowPixel.cpp: 0xRRGGBB.
uint32_t x11WindowPixel(SDL_Window* window, int x, int y);

// The window system (SDL 2.26, GLX and Mesa under Xvfb) keeps allocations past
// SDL_Quit that LeakSanitizer reports without a usable stack; this program
// holds only the pixel tests.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr std::array<float, 4> kClear{0.0f, 0.0f, 0.0f, 1.0f};

struct Rgb {
    int r, g, b;
};
Rgb rgb(uint32_t pixel) {
    return {int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF)};
}

// The window column of a point at height 0 and depth z in front of the default camera.
int columnOf(float x, float z) {
    const float ndc = 1.0f / ((float(kWidth) / float(kHeight)) * std::tan(1.0471976f / 2.0f)) * x / (z + 5.0f);
    return int((ndc + 1.0f) * 0.5f * float(kWidth));
}

class PreviewPixelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display (no Xvfb and no DISPLAY)";
        }
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        Application& app = *Application::instance();
        app.window = std::make_shared<Window>("trelvin preview pixels", kWidth, kHeight, true);
        ASSERT_TRUE(app.window->sdlWindow);
        app.window->pixelSize = {kWidth, kHeight};
        ASSERT_TRUE(app.loadGraphicsApi(GraphicsApi::Direct3D11)) << log.text();
        app.resourceManager = std::make_unique<ResourceManager>(&app.taskManager, app.renderKernel.get());
        app.resourceManager->fileCache().addFiles(trelvinShaderTextFiles);
        app.renderer = std::make_unique<Renderer>(app.renderKernel);
        folder = fs::temp_directory_path() / ("trelvin-pixels-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        Application& app = *Application::instance();
        workspace.reset();
        if (app.renderKernel) {
            app.finishTasks();
        }
        app.unloadGraphics();
        app.window.reset();
        SDL_Quit();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // An object over the compiled-in "Default" program.
    std::unique_ptr<SceneObject> defaultObject(glm::vec3 position) {
        auto object = std::make_unique<SceneObject>();
        object->name = "Lit";
        const GraphicsApi api = GraphicsApi::Direct3D11;
        object->stageFiles[0] = shaderApiPath("src/trelvin/shaders/Default.vs", api);
        object->stageFiles[4] = shaderApiPath("src/trelvin/shaders/Default.ps", api);
        object->position = position;
        return object;
    }
    // An object over the stage files generated from the templates for the mask.
    std::unique_ptr<SceneObject> templateObject(glm::vec3 position, const std::string& name, uint8_t mask) {
        auto object = std::make_unique<SceneObject>();
        object->name = name;
        const auto files = generateHlslStageFiles(folder, name, mask);
        for (size_t stage = 0; stage < 5; ++stage) {
            EXPECT_EQ(files[stage].empty(), (mask & stageBit(stage)) == 0) << stage;
            object->stageFiles[stage] = files[stage];
        }
        object->stageMask = mask;
        object->position = position;
        return object;
    }

    // Shows the scene and draws frames until every object's program is in
    // place, compiled without errors.
    void show(WorkspaceScene&& scene) {
        Application& app = *Application::instance();
        WorkspaceResources resources;
        resources.resourceManager = app.resourceManager.get();
        resources.renderKernel = app.renderKernel.get();
        workspace = std::make_unique<Workspace>(fs::path(), std::move(scene), std::move(resources));
        app.renderer->addRenderer(workspace->previewScene.get());
        for (int attempt = 0; attempt < 20 && !allCompiled(); ++attempt) {
            app.finishTasks();
            frame();
        }
        ASSERT_TRUE(allCompiled()) << log.text();
    }
    bool allCompiled() {
        for (const auto& controller : workspace->controllers) {
            const auto& resource = controller->sceneObject.shader;
            if (!resource || !resource->get() || !resource->get()->isValid() || resource->get()->errorCount != 0) {
                return false;
            }
        }
        return true;
    }
    void frame() {
        Application& app = *Application::instance();
        RenderKernel& kernel = *app.renderKernel;
        for (const auto& controller : workspace->controllers) {
            controller->update();
        }
        app.renderer->processTasks();
        app.renderer->updatePass();
        kernel.beginFrame();
        kernel.clear(ClearColor | ClearDepth | ClearStencil, kClear.data());
        app.renderer->renderPass();
        kernel.endFrame();
        app.graphicsContext->present();
    }
    Rgb pixel(int x, int y) {
        return rgb(x11WindowPixel(Application::instance()->window->sdlWindow.get(), x, y));
    }
    // The depth test of an object switched off through its own state objects.
    void withoutDepthTest(SceneObject& object) {
        object.renderStates.depthStencil.depthEnabled = false;
    }

    LogCapture log;
    fs::path folder;
    std::unique_ptr<Workspace> workspace;
};

TEST_F(PreviewPixelsTest, TemplateCubeIsRedAndTheDefaultCubeIsLit) {
    WorkspaceScene scene;
    scene.objects.push_back(templateObject({-1.2f, 0.0f, 0.0f}, "demo", 17));
    scene.objects.push_back(defaultObject({1.2f, 0.0f, 0.0f}));
    show(std::move(scene));
    frame();
    const Rgb red = pixel(columnOf(-1.2f, -0.5f), kHeight / 2);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);
    EXPECT_EQ(red.b, 0);
    // The face toward the camera has the normal (0, 0, -1): red is
    // dot(n, -light) + 0.2 = 1/sqrt(3) + 0.2, green and blue 0.2.
    const Rgb lit = pixel(columnOf(1.2f, -0.5f), kHeight / 2);
    EXPECT_NEAR(lit.r, int(std::lround((1.0 / std::sqrt(3.0) + 0.2) * 255.0)), 1);
    EXPECT_NEAR(lit.g, 51, 1);
    EXPECT_NEAR(lit.b, 51, 1);
    // Between them: the clear colour.
    const Rgb between = pixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(between.r + between.g + between.b, 0);
}

// The geometry template on the left, all five templates (the hull stage
// reading SV_POSITION from the vertex stage) on the right.
TEST_F(PreviewPixelsTest, GeometryAndAllFiveTemplatesDrawRed) {
    WorkspaceScene scene;
    scene.objects.push_back(templateObject({-1.2f, 0.0f, 0.0f}, "geometry", 1 | 8 | 16));
    scene.objects.push_back(templateObject({1.2f, 0.0f, 0.0f}, "all", 31));
    show(std::move(scene));
    frame();
    for (const float x : {-1.2f, 1.2f}) {
        SCOPED_TRACE(x);
        const Rgb red = pixel(columnOf(x, -0.5f), kHeight / 2);
        EXPECT_EQ(red.r, 255);
        EXPECT_EQ(red.g, 0);
        EXPECT_EQ(red.b, 0);
    }
    const auto shader = workspace->controllers[1]->sceneObject.shader->get();
    EXPECT_EQ(shader->stageMask, 31u);
}

TEST_F(PreviewPixelsTest, WireframeLeavesTheInsideOfATriangleClear) {
    WorkspaceScene scene;
    scene.objects.push_back(defaultObject({0.0f, 0.0f, 0.0f}));
    scene.objects[0]->meshPrimitive = int32_t(MeshPrimitive::Triangle);
    scene.objects[0]->scale = glm::vec3(3.0f);
    scene.objects[0]->renderStates.raster.cullEnabled = false;
    show(std::move(scene));
    workspace->controllers[0]->rasterDirty = true;
    frame();
    // The triangle's centroid, a third of its height above its base.
    const int centreY = kHeight / 2 + 10;
    const Rgb filled = pixel(kWidth / 2, centreY);
    EXPECT_GT(filled.r + filled.g + filled.b, 0);
    workspace->scene.wireframe = true;
    frame();
    const Rgb inside = pixel(kWidth / 2, centreY);
    EXPECT_EQ(inside.r + inside.g + inside.b, 0);
}

TEST_F(PreviewPixelsTest, WithoutDepthTestTheLaterObjectCoversAndSwappingReversesIt) {
    WorkspaceScene scene;
    scene.objects.push_back(templateObject({0.0f, 0.0f, 0.0f}, "front", 17));
    scene.objects.push_back(defaultObject({0.0f, 0.0f, 1.0f}));
    for (const auto& object : scene.objects) {
        withoutDepthTest(*object);
    }
    show(std::move(scene));
    for (const auto& controller : workspace->controllers) {
        controller->depthStencilDirty = true;
    }
    frame();
    // The lit cube behind is drawn last and covers the red one.
    Rgb centre = pixel(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(centre.g, 51, 1);
    workspace->previewScene->swapRenderEntries(0, 1);
    frame();
    centre = pixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.g, 0);
}

TEST_F(PreviewPixelsTest, ObjectJustPastTheNearPlaneIsDrawn) {
    WorkspaceScene scene;
    // A cube of 0.1 whose front face is 0.15 in front of the camera: inside
    // the 0.1 near plane, which a -1..1 depth range would move to about 0.2.
    scene.objects.push_back(templateObject({0.0f, 0.0f, -5.0f + 0.15f + 0.05f}, "close", 17));
    scene.objects[0]->scale = glm::vec3(0.1f);
    show(std::move(scene));
    frame();
    const Rgb centre = pixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.g, 0);
}

// A workspace file whose objects carry saved states, opened and drawn at
// once (no state edited since): each object draws with its own states.
// Left to right: a lit cube drawn as wireframe; a red cube in front of a lit
// one, blended One + One; a red cube behind a lit one whose depth test always
// passes; a triangle turned away from the camera with culling off.
TEST_F(PreviewPixelsTest, StatesSavedInTheWorkspaceFileDrawAtTheFirstFrame) {
    WorkspaceScene saved;
    saved.objects.push_back(defaultObject({-2.7f, 0.0f, 0.0f}));
    saved.objects.back()->renderStates.raster.wireframe = true;
    saved.objects.push_back(defaultObject({-0.9f, 0.0f, 0.0f}));
    saved.objects.push_back(templateObject({-0.9f, 0.0f, -0.6f}, "added", 17));
    BlendTargetDesc& blend = saved.objects.back()->renderStates.blend.targets[0];
    blend.blendEnabled = true;
    blend.srcFactorColor = BlendFactor::One;
    blend.dstFactorColor = BlendFactor::One;
    saved.objects.push_back(defaultObject({0.9f, 0.0f, 0.0f}));
    saved.objects.push_back(templateObject({0.9f, 0.0f, 0.6f}, "behind", 17));
    saved.objects.back()->renderStates.depthStencil.depthFunc = CompareFunction::Always;
    saved.objects.push_back(defaultObject({2.7f, 0.0f, 0.0f}));
    saved.objects.back()->meshPrimitive = int32_t(MeshPrimitive::Triangle);
    saved.objects.back()->rotation = glm::vec3(0.0f, 3.14159265f, 0.0f);
    saved.objects.back()->renderStates.raster.cullEnabled = false;
    for (int32_t id = 1; const auto& object : saved.objects) {
        object->id = id++;
    }
    const fs::path file = folder / "states.qkzarn";
    {
        std::ofstream out(file, std::ios::binary);
        writeWorkspaceJson(saved, GraphicsApi::Direct3D11, out, folder);
    }
    std::ifstream in(file, std::ios::binary);
    WorkspaceReadStatus status = WorkspaceReadStatus::Read;
    std::optional<WorkspaceScene> read = readWorkspaceJson(status, GraphicsApi::Direct3D11, in, folder);
    ASSERT_TRUE(read) << int(status);
    // The compiled-in program is found under its own name, not under the workspace folder.
    for (const auto& object : read->objects) {
        if (object->name == "Lit") {
            object->stageFiles = defaultObject({})->stageFiles;
        }
    }
    show(std::move(*read));
    frame();

    // The wireframe cube's front face, off both of its diagonals: the clear colour.
    const Rgb wireframe = pixel(columnOf(-2.4f, -0.5f), kHeight / 2);
    EXPECT_EQ(wireframe.r + wireframe.g + wireframe.b, 0);
    // Red added to the lit face behind it.
    const Rgb added = pixel(columnOf(-0.9f, -0.5f), kHeight / 2);
    EXPECT_EQ(added.r, 255);
    EXPECT_NEAR(added.g, 51, 1);
    EXPECT_NEAR(added.b, 51, 1);
    // The red cube behind covers the lit one in front.
    const Rgb behind = pixel(columnOf(0.9f, -0.5f), kHeight / 2);
    EXPECT_EQ(behind.r, 255);
    EXPECT_EQ(behind.g, 0);
    // The triangle's back is drawn (its middle row is half its base wide).
    const Rgb back = pixel(columnOf(2.7f, 0.0f), kHeight / 2);
    EXPECT_GT(back.r + back.g + back.b, 0);
}

} // namespace
