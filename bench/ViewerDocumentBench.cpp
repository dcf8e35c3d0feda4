// The texture viewer's document costs that land on the main thread:
// - rebuildLayout of a 2048-layer 2D array (256 x 1, all 9 mips: 18 432 quads,
//   beyond 16-bit indices) through the recording back end, beside the pure
//   layout computation it starts with;
// - building a composed 8192 x 8192 RGBA16F texture (512 MiB, allocated and
//   filled with opaque black), the stall of a New File request. The value-range
//   task it starts is waited for outside the timing.
#include "fennoth/document/CompositeDocument.h"
#include "fennoth/document/DocumentTexture.h"
#include "fennoth/render/DocumentLayout.h"
#include "fennoth/render/DocumentRenderer.h"
#include "vandril/app/Application.h"
#include "vandril/tests/support/RecordingBackend.h"

#include "hostimg/UniqueTexture.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

hostimg::UniqueTexture largeArray() {
    hostimg::TextureParams p;
    p.format = pixtype::Format::R8_UNORM;
    p.dimension = hostimg::TextureDimension::Texture2D;
    p.width = 256;
    p.height = 1;
    p.arraySize = 2048;
    p.mips = 9;
    p.alignment = 4;
    return hostimg::UniqueTexture(p);
}

void BM_LayoutDocument2048LayersAllMips(benchmark::State& state) {
    const hostimg::UniqueTexture texture = largeArray();
    const DocumentTextureShape shape = DocumentTextureShape::of(hostimg::TextureView(texture));
    for (auto _ : state) {
        DocumentLayout layout = layoutDocument(shape, {AllMips | AllSlices});
        benchmark::DoNotOptimize(layout.indices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2048 * 9);
}
BENCHMARK(BM_LayoutDocument2048LayersAllMips)->Unit(benchmark::kMillisecond);

void BM_RebuildLayout2048LayersAllMips(benchmark::State& state) {
    recording::RecordingContext context(GraphicsContextDesc{}, 1280, 720);
    recording::RecordingKernel kernel(&context);
    DocumentTexture texture(largeArray(), pixtype::Format::R8_UNORM, "array",
                            Application::instance()->taskManager);
    DocumentRenderer& renderer = *texture.renderer;
    renderer.viewFlags |= AllMips;
    renderer.initialize(kernel);
    for (auto _ : state) {
        renderer.layoutValid = false;
        renderer.rebuildLayout(kernel);
        benchmark::DoNotOptimize(renderer.layoutIndices.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(renderer.quads.size()));
    Application::instance()->taskManager.processCallbacks();
}
BENCHMARK(BM_RebuildLayout2048LayersAllMips)->Unit(benchmark::kMillisecond);

void BM_CompositeDocument8192Rgba16f(benchmark::State& state) {
    NewFileParams params;
    params.dimension = 1;
    params.width = 8192;
    params.height = 8192;
    params.mipCount = 1;
    params.channelMask = 15;
    params.dataType = 8;
    for (auto _ : state) {
        auto document = std::make_unique<CompositeDocument>(params);
        state.PauseTiming();
        document.reset();
        Application::instance()->taskManager.processCallbacks();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 8192 * 8192 * 8);
}
BENCHMARK(BM_CompositeDocument8192Rgba16f)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
