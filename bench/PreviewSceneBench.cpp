// The playground preview's main-thread cost per frame: the update step (camera
// matrices and per-frame globals) and the render step (per-object globals,
// states, binding and draw) over 100 objects whose program declares all 24
// scene globals, through the recording back end with draw records off, so the
// time is the preview's own plus the kernel's binding bookkeeping. Target:
// under 1 ms per frame in Release. The counter "update_allocations" counts
// heap allocations made by the update step (globals are written in place:
// expected 0); "frame_allocations" those of a whole frame, the recording
// kernel's debug-marker log included.

#include "trelvin/scene/PreviewScene.h"
#include "trelvin/tests/SceneTestObjects.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/app/Application.h"
#include "vandril/app/Renderer.h"
#include "vandril/tests/ResourceTestSupport.h"

#include "CountingNew.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

struct Scene : ResourceFixture {
    Scene() : sharedKernel(&kernel, [](RenderKernel*) {}) {
        Application& app = *Application::instance();
        app.resourceManager = std::make_unique<ResourceManager>(&tasks, &kernel);
        renderer = std::make_unique<Renderer>(sharedKernel);
        embed("bench.vs", allGlobalsDeclarations());
        embed("bench.ps", "// pixel\n");
        workspace = std::make_unique<Workspace>(std::filesystem::path(), sceneOfObjects(100, "bench.vs", "bench.ps"),
                                                WorkspaceResources{{}, {}, {}, &manager, &kernel});
        settle();
        kernel.recordDraws = false;
        renderer->addRenderer(workspace->previewScene.get());
        renderer->processTasks();
    }
    ~Scene() {
        workspace.reset();
        renderer.reset();
        tasks.waitUntilIdle();
        Application::instance()->resourceManager.reset();
    }

    std::shared_ptr<RenderKernel> sharedKernel;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Workspace> workspace;
};

void BM_PreviewHundredObjects(benchmark::State& state) {
    Scene scene;
    PreviewScene& preview = *scene.workspace->previewScene;
    long updateAllocations = 0;
    long frameAllocations = 0;
    for (auto _ : state) {
        const long before = heapAllocations.load(std::memory_order_relaxed);
        preview.update(scene.kernel);
        const long afterUpdate = heapAllocations.load(std::memory_order_relaxed);
        preview.render(scene.kernel);
        scene.kernel.endFrame();
        scene.kernel.markerLog.clear();
        updateAllocations += afterUpdate - before;
        frameAllocations += heapAllocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["draws_per_frame"] = double(scene.kernel.drawCount) / double(state.iterations());
    state.counters["update_allocations"] = double(updateAllocations) / double(state.iterations());
    state.counters["frame_allocations"] = double(frameAllocations) / double(state.iterations());
}
BENCHMARK(BM_PreviewHundredObjects)->Unit(benchmark::kMicrosecond);

} // namespace
