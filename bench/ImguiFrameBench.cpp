// The user interface's cost per frame on the recording back end: an ImGui
// frame that draws a 20 000-vertex window (5 000 filled rectangles of four
// vertices each, plus the window's own few), then the ImGui renderer's upload
// and draw steps inside a kernel frame. Buffers come from the renderer's
// pools: after the second frame none may be created, which the benchmark
// checks and reports as buffersCreatedLater.

#include "vandril/app/ImguiRenderer.h"
#include "vandril/tests/support/FrameworkFixture.h"

#include <benchmark/benchmark.h>

#include <imgui.h>

namespace {

constexpr int kRectangles = 5000;

void drawUi() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 720));
    ImGui::Begin("Load", nullptr, ImGuiWindowFlags_NoDecoration);
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (int i = 0; i < kRectangles; ++i) {
        const float x = float(i % 100) * 12.0f;
        const float y = float(i / 100) * 12.0f;
        list->AddRectFilled(ImVec2(x, y), ImVec2(x + 10, y + 10), IM_COL32(i % 256, 128, 255 - i % 256, 255));
    }
    ImGui::End();
    ImGui::Render();
}

void ImguiFrame(benchmark::State& state) {
    FrameworkFixture fixture(1280, 720);
    fixture.kernel->recordDraws = false;
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    {
        ImguiRenderer renderer;
        renderer.initialize(*fixture.kernel);
        auto frame = [&] {
            drawUi();
            renderer.update(*fixture.kernel);
            fixture.kernel->beginFrame();
            renderer.render(*fixture.kernel);
            fixture.kernel->endFrame();
        };
        frame();
        frame();
        const int createdAfterTwoFrames = fixture.kernel->created;
        for (auto _ : state) {
            frame();
        }
        const int later = fixture.kernel->created - createdAfterTwoFrames;
        state.counters["vertices"] = double(ImGui::GetDrawData()->TotalVtxCount);
        state.counters["buffersCreatedLater"] = double(later);
        if (later != 0) {
            state.SkipWithError("the renderer created buffers after the second frame");
        }
    }
    ImGui::DestroyContext(context);
}
BENCHMARK(ImguiFrame)->Unit(benchmark::kMicrosecond);

} // namespace
