// The Parameters window's tree per frame: 500 open object parameters, each an
// array of four float4x4 matrices (a header, the range fields and 16 lines of
// four drag fields per parameter), drawn in a headless ImGui frame at
// 1280 x 720. Reports microseconds per frame and two counters after a warm-up
// frame: "new_per_frame", operator new calls (labels go through the window's
// reused label buffer: expected 0), and "imgui_allocs_per_frame", ImGui's own
// allocations (expected 0 once its buffers have grown).

#include "trelvin/parameters/ParameterTree.h"
#include "trelvin/tests/SceneTestObjects.h"
#include "trelvin/ui/ShaderGlobalsUI.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/tests/ResourceTestSupport.h"
#include "vandril/tests/support/ImguiHarness.h"

#include "CountedImguiFrames.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kParameters = 500;

struct Tree : ResourceFixture {
    Tree() {
        embed("bench.vs", "// vertex\n");
        embed("bench.ps", "// pixel\n");
        workspace = std::make_unique<Workspace>(std::filesystem::path(), sceneOfObjects(1, "bench.vs", "bench.ps"),
                                                WorkspaceResources{{}, {}, {}, &manager, &kernel});
        settle();
        std::vector<ConstantEntry>& constants = workspace->controllers[0]->sceneObject.constants;
        constants.clear();
        for (int i = 0; i < kParameters; ++i) {
            ConstantEntry entry;
            entry.value = ShaderConstant(ShaderConstantType::Float4x4, 4);
            entry.min = 0.0f;
            entry.max = 0.0f;
            entry.key = Shader::ConstantKey(HashedString("gMatrices" + std::to_string(i)), i);
            constants.push_back(std::move(entry));
        }
        window = std::make_unique<ShaderGlobalsUI>(*workspace);
    }

    void draw() {
        SceneObjectController& controller = *workspace->controllers[0];
        const ParameterTreeContext context{window.get(), ParameterRowFlags::ObjectTab};
        drawObjectConstantList(controller, controller.sceneObject.constants,
                               controller.sceneObject.rememberedConstants, context);
        drawObjectConstantBuffers(controller, context);
    }

    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<ShaderGlobalsUI> window;
};

void BM_FiveHundredMatrixArrays(benchmark::State& state) {
    countImguiAllocations();
    Tree tree;
    ImguiHarness imgui(ImVec2(1280.0f, 720.0f));
    runCountedFrames(state, imgui, [&] { tree.draw(); });
}
BENCHMARK(BM_FiveHundredMatrixArrays)->Unit(benchmark::kMicrosecond);

} // namespace
