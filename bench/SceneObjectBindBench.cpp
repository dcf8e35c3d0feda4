// The playground's per-frame binding of scene objects: 100 objects, each with
// 16 loose constants (two of them scene globals) and two constant buffers
// that are not dirty, bound through the recording back end, so the time is
// the controller's own cost per frame. Target: under 0.5 ms per frame.

#include "trelvin/tests/SceneTestObjects.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/tests/ResourceTestSupport.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

struct Frame : ResourceFixture {
    Frame() {
        std::string source = "constant gTime float\nconstant gObjectToWorld float3x4\n";
        for (int i = 0; i < 14; ++i) {
            source += "constant value" + std::to_string(i) + " float4\n";
        }
        source += "cbuffer Material 64 albedo:float4 rough:float\ncbuffer Light 32 dir:float3\n";
        embed("bench.vs", source);
        embed("bench.ps", "// pixel\n");
        workspace = std::make_unique<Workspace>(std::filesystem::path(), sceneOfObjects(100, "bench.vs", "bench.ps"),
                                                WorkspaceResources{{}, {}, {}, &manager, &kernel});
        settle();
        for (const auto& controller : workspace->controllers) {
            kernel.setShader(controller->sceneObject.shader->get());
            controller->bind(kernel, *workspace); // uploads the buffers once; they stay clean
        }
    }

    std::unique_ptr<Workspace> workspace;
};

void BM_BindHundredObjects(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        for (const auto& controller : frame.workspace->controllers) {
            frame.kernel.setShader(controller->sceneObject.shader->get());
            controller->bind(frame.kernel, *frame.workspace);
        }
        frame.kernel.endFrame();
    }
    state.counters["constants"] = double(frame.workspace->controllers[0]->sceneObject.constants.size());
}
BENCHMARK(BM_BindHundredObjects)->Unit(benchmark::kMicrosecond);

} // namespace
