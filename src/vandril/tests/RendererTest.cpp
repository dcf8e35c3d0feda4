// The renderer: registrations from any thread taken in on the main thread,
// the frame's passes chosen by flags, removals, and the per-frame objects it
// builds (Frame2D, default states, "BlackOpaque", the sixteen samplers).

#include "vandril/app/Renderer.h"

#include "support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// Counts its calls and remembers the thread that initialized it.
class CountingRenderer : public CustomRenderer {
public:
    explicit CountingRenderer(uint8_t rendererFlags = 0) { flags = rendererFlags; }
    void initialize(RenderKernel&) override {
        ++initialized;
        initThread = std::this_thread::get_id();
    }
    void update(RenderKernel&) override { ++updated; }
    void render(RenderKernel&) override { ++rendered; }

    int initialized = 0;
    int updated = 0;
    int rendered = 0;
    std::thread::id initThread;
};

class RendererTest : public testing::Test, public FrameworkFixture {
protected:
    std::array<float, 16> frame2D() const {
        std::array<float, 16> values{};
        const auto& bytes = static_cast<recording::RecordingConstantBuffer&>(*renderer.frameConstants).bytes;
        std::memcpy(values.data(), bytes.data(), sizeof values);
        return values;
    }

    Renderer renderer{kernel};
};

TEST_F(RendererTest, IdsStartAtOneAndStayDistinctAcrossThreads) {
    Renderer::rendererIdCounter = 0;
    CountingRenderer first;
    renderer.addRenderer(&first);
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.renderer, &renderer);

    std::vector<std::shared_ptr<CountingRenderer>> a(500), b(500);
    auto registerAll = [this](std::vector<std::shared_ptr<CountingRenderer>>& list) {
        for (auto& r : list) {
            r = std::make_shared<CountingRenderer>();
            renderer.addRenderer(std::shared_ptr<CustomRenderer>(r));
        }
    };
    std::thread worker(registerAll, std::ref(a));
    registerAll(b);
    worker.join();
    std::set<int64_t> ids{first.id};
    for (const auto* list : {&a, &b}) {
        for (const auto& r : *list) {
            ids.insert(r->id);
        }
    }
    EXPECT_EQ(ids.size(), 1001u);

    // The worker's registrations are initialized by the main thread's pass.
    renderer.processTasks();
    for (const auto& r : a) {
        EXPECT_EQ(r->initialized, 1);
        EXPECT_EQ(r->initThread, std::this_thread::get_id());
    }
    EXPECT_EQ(renderer.sharedRenderers.size(), 1000u);
    EXPECT_EQ(renderer.findSharedRenderer(a[7]->id), a[7]);
}

TEST_F(RendererTest, FlagsChooseWhichPassesCallARenderer) {
    CountingRenderer none(0), update(1), render(2), both(3);
    for (CountingRenderer* r : {&none, &update, &render, &both}) {
        renderer.addRenderer(r);
    }
    renderer.processTasks();
    renderer.updatePass();
    renderer.renderPass();
    for (CountingRenderer* r : {&none, &update, &render, &both}) {
        EXPECT_EQ(r->initialized, 1);
        EXPECT_EQ(r->updated, (r->flags & 1) != 0 ? 1 : 0);
        EXPECT_EQ(r->rendered, (r->flags & 2) != 0 ? 1 : 0);
    }
}

TEST_F(RendererTest, DestroyedRendererIsSkippedAtOnceAndLeavesAtTheNextPass) {
    auto doomed = std::make_unique<CountingRenderer>(3);
    CountingRenderer kept(3);
    renderer.addRenderer(doomed.get());
    renderer.addRenderer(&kept);
    renderer.processTasks();
    const int64_t doomedId = doomed->id;
    doomed.reset();
    ASSERT_EQ(renderer.renderers.size(), 2u);
    EXPECT_EQ(renderer.renderers[0].renderer, nullptr);
    // A pass over a dangling pointer would be a use after free here.
    renderer.updatePass();
    renderer.renderPass();
    EXPECT_EQ(kept.updated, 1);
    renderer.processTasks();
    ASSERT_EQ(renderer.renderers.size(), 1u);
    EXPECT_EQ(renderer.renderers[0].id, kept.id);
    EXPECT_NE(renderer.renderers[0].id, doomedId);
}

TEST_F(RendererTest, RendererGoneBeforeItsAdditionIsTakenInIsNeverInitialized) {
    auto byPointer = std::make_unique<CountingRenderer>(3);
    renderer.addRenderer(byPointer.get());
    byPointer.reset();
    auto shared = std::make_shared<CountingRenderer>(3);
    renderer.addRenderer(std::shared_ptr<CustomRenderer>(shared));
    shared.reset();
    renderer.processTasks(); // initializing either would touch freed memory
    EXPECT_TRUE(renderer.renderers.empty());
    EXPECT_TRUE(renderer.sharedRenderers.empty());
}

TEST_F(RendererTest, SharedRendererLeavesTheWeakListWhenItDies) {
    auto shared = std::make_shared<CountingRenderer>();
    renderer.addRenderer(std::shared_ptr<CustomRenderer>(shared));
    renderer.processTasks();
    const int64_t id = shared->id;
    shared.reset();
    EXPECT_FALSE(renderer.findSharedRenderer(id));
    renderer.processTasks();
    EXPECT_TRUE(renderer.sharedRenderers.empty());
}

TEST_F(RendererTest, RemovingAnUnknownIdChangesNothing) {
    CountingRenderer a;
    auto b = std::make_shared<CountingRenderer>();
    renderer.addRenderer(&a);
    renderer.addRenderer(std::shared_ptr<CustomRenderer>(b));
    renderer.processTasks();
    renderer.removeRenderer(987654321);
    renderer.processTasks();
    ASSERT_EQ(renderer.renderers.size(), 1u);
    EXPECT_EQ(renderer.renderers[0].renderer, &a);
    EXPECT_EQ(renderer.sharedRenderers.size(), 1u);
}

TEST_F(RendererTest, Frame2DMapsTheTopLeftCornerToClipMinusOneOne) {
    // Built from the context's pixel size, 800 x 600.
    const std::array<float, 16> built = frame2D();
    EXPECT_EQ(built, (std::array<float, 16>{2.0f / 800, 0, 0, 0, 0, -2.0f / 600, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1}));
    renderer.writeFrameConstants(400, 300);
    EXPECT_EQ(frame2D(), (std::array<float, 16>{2.0f / 400, 0, 0, 0, 0, -2.0f / 300, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1}));
    EXPECT_EQ(static_cast<recording::RecordingConstantBuffer&>(*renderer.frameConstants).name, "Frame2D");
    EXPECT_EQ(std::bit_cast<uint32_t>(renderer.clearColor[0]), 0x3F4FCB92u);
    EXPECT_EQ(renderer.clearColor[3], 1.0f);
}

TEST_F(RendererTest, DefaultStatesBlendAddingWithoutDepthWrites) {
    const auto& blend = static_cast<BlendState&>(*renderer.defaultStates.blendState).desc;
    EXPECT_FALSE(blend.targets[0].blendEnabled);
    EXPECT_EQ(blend.targets[0].dstFactorColor, BlendFactor::One);
    EXPECT_EQ(blend.targets[0].dstFactorAlpha, BlendFactor::One);
    EXPECT_EQ(blend.targets[1], BlendTargetDesc{});
    const auto& depth = static_cast<DepthStencilState&>(*renderer.defaultStates.depthStencilState).desc;
    EXPECT_TRUE(depth.depthEnabled);
    EXPECT_FALSE(depth.depthWriteEnabled);
    EXPECT_EQ(depth.depthFunc, CompareFunction::LessEqual);
    const auto& raster = static_cast<RasterState&>(*renderer.defaultStates.rasterState).desc;
    EXPECT_TRUE(raster.cullEnabled);
    EXPECT_FALSE(raster.depthClipEnabled);
    EXPECT_FALSE(raster.scissorEnabled);
}

TEST_F(RendererTest, BlackOpaqueIsAFourByFourOpaqueBlackTexture) {
    const hostimg::UniqueTexture texels = Renderer::blackOpaqueTexels();
    const auto data = texels.surfaceData<uint32_t>(0, 0, 0);
    ASSERT_EQ(data.size(), 16u);
    for (uint32_t texel : data) {
        EXPECT_EQ(texel, 0xFF000000u);
    }
    ASSERT_TRUE(renderer.defaultResources.blackOpaque);
    const auto& texture = static_cast<recording::RecordingTexture&>(*renderer.defaultResources.blackOpaque->get());
    EXPECT_EQ(texture.desc.name.characters(), "BlackOpaque");
    EXPECT_EQ(texture.format, pixtype::Format(39));
    EXPECT_EQ(texture.extent.width, 4u);
    EXPECT_EQ(texture.extent.height, 4u);
    const TextureDesc& desc = texture.desc;
    EXPECT_EQ((std::array<int, 5>{int(desc.minFilter), int(desc.magFilter), int(desc.wrapU), int(desc.wrapV),
                                  int(desc.wrapW)}),
              (std::array<int, 5>{5, 1, 0, 0, 0}));
}

TEST_F(RendererTest, SixteenSamplersWrapBeforeClamp) {
    struct Row {
        int minFilter, magFilter, wrap, anisotropy;
    };
    const Row rows[16] = {{2, 0, 1, 0}, {2, 0, 0, 0}, {3, 1, 1, 0},  {3, 1, 0, 0},  {5, 1, 1, 0}, {5, 1, 0, 0},
                          {5, 1, 1, 1}, {5, 1, 0, 1}, {5, 1, 1, 2},  {5, 1, 0, 2},  {5, 1, 1, 4}, {5, 1, 0, 4},
                          {5, 1, 1, 8}, {5, 1, 0, 8}, {5, 1, 1, 16}, {5, 1, 0, 16}};
    const auto samplers = renderer.defaultSamplers();
    for (size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(samplers[i]);
        const SamplerDesc& d = samplers[i]->desc;
        EXPECT_EQ(int(d.minFilter), rows[i].minFilter);
        EXPECT_EQ(int(d.magFilter), rows[i].magFilter);
        EXPECT_EQ(int(d.wrapU), rows[i].wrap);
        EXPECT_EQ(int(d.wrapV), rows[i].wrap);
        EXPECT_EQ(int(d.wrapW), rows[i].wrap);
        EXPECT_EQ(d.maxAnisotropy, rows[i].anisotropy);
        EXPECT_EQ(d.minLod, -1000.0f);
        EXPECT_EQ(d.maxLod, 1000.0f);
    }
}

} // namespace
