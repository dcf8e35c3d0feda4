// The ImGui renderer on the recording kernel: its GPU objects, buffer pools
// reused across frames, draws from the right index offsets, scissors, the
// font texture and per-frame textures, and the custom renderers that draw
// commands name by id.

#include "vandril/app/ImguiRenderer.h"

#include "support/FrameworkFixture.h"
#include "vandril/app/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Draw data made by hand, with lists of any size and commands of any kind.
class DrawDataBuilder {
public:
    ImDrawList& addList(int vertices, int indices) {
        lists_.push_back(std::make_unique<ImDrawList>(nullptr));
        ImDrawList& list = *lists_.back();
        list.VtxBuffer.resize(vertices);
        list.IdxBuffer.resize(indices);
        for (int i = 0; i < indices; ++i) {
            list.IdxBuffer[i] = ImDrawIdx(i % std::max(vertices, 1));
        }
        return list;
    }
    static ImDrawCmd& addCommand(ImDrawList& list, unsigned elements, ImTextureID texture,
                                 ImVec4 clip = ImVec4(0, 0, 800, 600)) {
        ImDrawCmd command;
        command.ClipRect = clip;
        command.TextureId = texture;
        command.ElemCount = elements;
        // As ImGui fills it: each command's indices follow the previous one's.
        command.IdxOffset = list.CmdBuffer.empty() ? 0 : list.CmdBuffer.back().IdxOffset + list.CmdBuffer.back().ElemCount;
        list.CmdBuffer.push_back(command);
        return list.CmdBuffer.back();
    }
    ImDrawData* data(ImVec2 size = ImVec2(800, 600), ImVec2 scale = ImVec2(1, 1)) {
        pointers_.clear();
        for (auto& list : lists_) {
            pointers_.push_back(list.get());
        }
        data_ = ImDrawData();
        data_.Valid = true;
        data_.CmdLists = pointers_.data();
        data_.CmdListsCount = int(pointers_.size());
        data_.DisplaySize = size;
        data_.FramebufferScale = scale;
        return &data_;
    }

private:
    std::vector<std::unique_ptr<ImDrawList>> lists_;
    std::vector<ImDrawList*> pointers_;
    ImDrawData data_;
};

// Counts update steps and render callbacks, and keeps what each callback got.
class CallbackRenderer : public CustomRenderer {
public:
    void initialize(RenderKernel&) override {}
    void update(RenderKernel&) override { ++updates; }
    void render(RenderKernel&) override {}
    static void callback(const ImDrawList*, const ImDrawCmd* command) {
        auto* context = static_cast<ImguiRenderer::CallbackContext*>(command->UserCallbackData);
        auto* self = static_cast<CallbackRenderer*>(context->renderer.get());
        ++self->callbacks;
        self->kernels.push_back(&context->kernel);
    }
    int updates = 0;
    int callbacks = 0;
    std::vector<RenderKernel*> kernels;
};

class ImguiRendererTest : public testing::Test, public FrameworkFixture {
protected:
    ImguiRendererTest() : imgui(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(imgui);
        Application::instance()->renderer = std::make_unique<Renderer>(kernel);
        renderer.initialize(*kernel);
    }
    ~ImguiRendererTest() override {
        Application::instance()->renderer.reset();
        ImGui::DestroyContext(imgui);
    }

    // One frame over the draw data: update, frame start, render, frame end.
    void frame(ImDrawData* data) {
        renderer.update(*kernel, data);
        kernel->beginFrame();
        renderer.render(*kernel, data);
        kernel->endFrame();
    }
    ImTextureID fontHandle() const { return renderer.fontTexture->nativeHandle(); }

    ImGuiContext* imgui;
    ImguiRenderer renderer;
};

TEST_F(ImguiRendererTest, InitializeMakesLayoutFontTextureSamplerAndUiStates) {
    EXPECT_EQ(renderer.flags, 3);
    const auto& layout = static_cast<recording::RecordingVertexLayout&>(*renderer.vertexLayout);
    EXPECT_EQ(layout.elements, (std::vector<VertexElement>{{VertexSemantic::Position, VertexFormat::Float2, 0, 0},
                                                           {VertexSemantic::TexCoord0, VertexFormat::Float2, 0, 8},
                                                           {VertexSemantic::Color0, VertexFormat::Byte4, 0, 16}}));
    const auto& font = static_cast<recording::RecordingTexture&>(*renderer.fontTexture);
    EXPECT_EQ(font.desc.name.characters(), "ImGuiFont");
    EXPECT_EQ(font.format, pixtype::Format(39));
    const TextureDesc& d = font.desc;
    EXPECT_EQ((std::array<int, 5>{int(d.minFilter), int(d.magFilter), int(d.wrapU), int(d.wrapV), int(d.wrapW)}),
              (std::array<int, 5>{1, 1, 0, 0, 0}));
    EXPECT_EQ(ImGui::GetIO().Fonts->TexID, fontHandle());

    const SamplerDesc& sampler = renderer.fontSampler->desc;
    EXPECT_EQ(sampler.minFilter, MinFilter::LinearMipNearest);
    EXPECT_EQ(sampler.magFilter, MagFilter::Linear);
    EXPECT_EQ(sampler.wrapU, WrapMode::Clamp);
    EXPECT_EQ(sampler.minLod, 0.0f);
    EXPECT_EQ(sampler.maxLod, 0.0f);

    const BlendTargetDesc& blend = renderer.states.blendState->desc.targets[0];
    EXPECT_EQ(blend, (BlendTargetDesc{true, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::SrcAlpha,
                                      BlendFactor::OneMinusSrcAlpha, BlendOp::Add, BlendOp::Add}));
    const DepthStencilStateDesc& depth = renderer.states.depthStencilState->desc;
    EXPECT_FALSE(depth.depthEnabled);
    EXPECT_TRUE(depth.depthWriteEnabled);
    EXPECT_EQ(depth.depthFunc, CompareFunction::Less);
    const RasterStateDesc& raster = renderer.states.rasterState->desc;
    EXPECT_FALSE(raster.cullEnabled);
    EXPECT_FALSE(raster.depthClipEnabled);
    EXPECT_TRUE(raster.scissorEnabled);
}

TEST_F(ImguiRendererTest, DrawBindsFontTextureSamplerAndUiStates) {
    EXPECT_EQ(HashedString(std::string_view("gFontTexture")).hash(), ImguiRenderer::kFontTextureHash);
    EXPECT_EQ(HashedString(std::string_view("gFontSampler")).hash(), ImguiRenderer::kFontSamplerHash);
    DrawDataBuilder builder;
    DrawDataBuilder::addCommand(builder.addList(4, 6), 6, fontHandle());
    frame(builder.data());
    ASSERT_EQ(kernel->draws.size(), 1u);
    const recording::DeviceState& state = kernel->draws[0].state;
    ASSERT_EQ(state.textures.size(), 1u);
    EXPECT_EQ(state.textures[0].key.name.hash(), ImguiRenderer::kFontTextureHash);
    EXPECT_EQ(state.textures[0].texture, renderer.fontTexture);
    ASSERT_EQ(state.samplers.size(), 1u);
    EXPECT_EQ(state.samplers[0].first.name.hash(), ImguiRenderer::kFontSamplerHash);
    EXPECT_EQ(state.samplers[0].second, renderer.fontSampler);
    EXPECT_EQ(state.blendState, renderer.states.blendState);
    EXPECT_EQ(state.rasterState, renderer.states.rasterState);
    EXPECT_EQ(state.layout, renderer.vertexLayout);
    EXPECT_EQ(state.indexSize, 2u);
}

TEST_F(ImguiRendererTest, BuffersAreRoundedUpToChunksAndReusedNextFrame) {
    DrawDataBuilder builder;
    DrawDataBuilder::addCommand(builder.addList(300, 700), 700, fontHandle());
    frame(builder.data());
    ASSERT_EQ(renderer.pool.vertexPool.size(), 1u);
    ASSERT_EQ(renderer.pool.indexPool.size(), 1u);
    const auto vertices = renderer.pool.vertexPool.begin()->second.buffer;
    const auto indices = renderer.pool.indexPool.begin()->second.buffer;
    EXPECT_EQ(vertices->vertexCount, 512u);
    EXPECT_EQ(indices->indexCount, 768u);
    EXPECT_EQ(static_cast<recording::RecordingVertexBuffer&>(*vertices).usage, 9);
    const int created = kernel->created;
    frame(builder.data());
    EXPECT_EQ(kernel->created, created);
    EXPECT_EQ(kernel->draws.back().state.indexBuffer, indices);
    EXPECT_EQ(kernel->draws.back().state.vertexBuffers.at(0).first, vertices);
}

TEST_F(ImguiRendererTest, TwoListsOfOneSizeUseTwoBuffersAndALaterFrameReusesTheFirst) {
    DrawDataBuilder two;
    DrawDataBuilder::addCommand(two.addList(100, 6), 6, fontHandle());
    DrawDataBuilder::addCommand(two.addList(100, 6), 6, fontHandle());
    frame(two.data());
    ASSERT_EQ(renderer.pool.vertexPool.count(256), 2u);
    ASSERT_EQ(kernel->draws.size(), 2u);
    const auto first = kernel->draws[0].state.vertexBuffers.at(0).first;
    EXPECT_NE(first, kernel->draws[1].state.vertexBuffers.at(0).first);

    DrawDataBuilder one;
    DrawDataBuilder::addCommand(one.addList(100, 6), 6, fontHandle());
    frame(one.data());
    EXPECT_EQ(renderer.pool.vertexPool.count(256), 2u);
    EXPECT_EQ(kernel->draws.back().state.vertexBuffers.at(0).first, first);
}

TEST_F(ImguiRendererTest, ListOfMoreThan65535IndicesDrawsFromEachCommandsOffset) {
    DrawDataBuilder builder;
    ImDrawList& list = builder.addList(1000, 70000);
    for (unsigned count : {30000u, 30000u, 10000u}) {
        DrawDataBuilder::addCommand(list, count, fontHandle());
    }
    frame(builder.data());
    ASSERT_EQ(kernel->draws.size(), 3u);
    EXPECT_EQ(kernel->draws[0].first, 0u);
    EXPECT_EQ(kernel->draws[1].first, 30000u);
    EXPECT_EQ(kernel->draws[2].first, 60000u);
    EXPECT_EQ(kernel->draws[2].count, 10000u);
    const auto& uploaded = static_cast<recording::RecordingIndexBuffer&>(*kernel->draws[2].state.indexBuffer).bytes;
    ImDrawIdx last;
    std::memcpy(&last, uploaded.data() + 69999 * sizeof(ImDrawIdx), sizeof last);
    EXPECT_EQ(last, ImDrawIdx(69999 % 1000));
}

// ImGui draws a modal's dimmed background by moving its last command, whose
// indices lie at the end of the list, to the front of the command list: each
// command draws from its own index offset, not from the sum of those before it.
TEST_F(ImguiRendererTest, CommandMovedToTheFrontDrawsItsOwnIndices) {
    DrawDataBuilder builder;
    ImDrawList& list = builder.addList(100, 36);
    DrawDataBuilder::addCommand(list, 18, fontHandle(), ImVec4(0, 0, 100, 100));
    DrawDataBuilder::addCommand(list, 12, fontHandle(), ImVec4(0, 0, 200, 200));
    DrawDataBuilder::addCommand(list, 6, fontHandle(), ImVec4(0, 0, 800, 600));
    const ImDrawCmd dim = list.CmdBuffer.back();
    list.CmdBuffer.pop_back();
    list.CmdBuffer.push_front(dim);
    frame(builder.data());
    ASSERT_EQ(kernel->draws.size(), 3u);
    const unsigned expected[][2] = {{30, 6}, {0, 18}, {18, 12}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(kernel->draws[i].first, expected[i][0]) << i;
        EXPECT_EQ(kernel->draws[i].count, expected[i][1]) << i;
    }
    EXPECT_EQ(kernel->draws[0].state.scissor, (PixelRect{0, 0, 600, 800}));
}

TEST_F(ImguiRendererTest, ScissorIsTheClipRectangleScaledToPixels) {
    DrawDataBuilder builder;
    DrawDataBuilder::addCommand(builder.addList(4, 6), 6, fontHandle(), ImVec4(10.5f, 20, 110, 220));
    frame(builder.data(ImVec2(400, 300), ImVec2(2, 2)));
    ASSERT_EQ(kernel->draws.size(), 1u);
    EXPECT_EQ(kernel->draws[0].state.scissor, (PixelRect{40, 21, 440, 220}));
}

TEST_F(ImguiRendererTest, MinimizedWindowDrawsNothingButOpensAndClosesTheScope) {
    DrawDataBuilder builder;
    DrawDataBuilder::addCommand(builder.addList(4, 6), 6, fontHandle());
    frame(builder.data(ImVec2(0, 0)));
    EXPECT_TRUE(kernel->draws.empty());
    EXPECT_NE(std::ranges::find(kernel->markerLog, "begin ImGui.Render"), kernel->markerLog.end());
    EXPECT_NE(std::ranges::find(kernel->markerLog, "end ImGui.Render"), kernel->markerLog.end());
    EXPECT_TRUE(kernel->openMarkers.empty());
}

TEST_F(ImguiRendererTest, HandleKeptTwiceInAFrameDrawsTheFirstTextureAndUnknownHandlesBindNone) {
    const hostimg::UniqueTexture texels = Renderer::blackOpaqueTexels();
    std::shared_ptr<Texture> first = kernel->createTexture({}, texels);
    std::shared_ptr<Texture> second = kernel->createTexture({}, texels);
    ImTextureID handle = first->nativeHandle();
    renderer.keepTextureForFrame(handle, first);
    renderer.keepTextureForFrame(handle, second);
    DrawDataBuilder builder;
    ImDrawList& list = builder.addList(4, 12);
    DrawDataBuilder::addCommand(list, 6, handle);
    DrawDataBuilder::addCommand(list, 6, ImTextureID(&builder)); // never registered
    frame(builder.data());
    ASSERT_EQ(kernel->draws.size(), 2u);
    ASSERT_EQ(kernel->draws[0].state.textures.size(), 1u);
    EXPECT_EQ(kernel->draws[0].state.textures[0].texture, first);
    ASSERT_EQ(kernel->draws[1].state.textures.size(), 1u);
    EXPECT_FALSE(kernel->draws[1].state.textures[0].texture);
    // The frame's textures are released after the render step.
    EXPECT_TRUE(renderer.frameTextures.empty());
}

// An image in an sRGB format is drawn at the values it stores: the program
// encodes its decoded samples back while it is bound, and only then.
TEST_F(ImguiRendererTest, SrgbImagesAreEncodedBackAndOthersAreNot) {
    const auto encodeSrgb = [this] {
        float value = -1.0f;
        const auto* entry = renderer.material.constants().find(ImguiRenderer::kEncodeSrgbHash);
        if (entry != nullptr && !entry->object.empty()) {
            std::memcpy(&value, entry->object.data(), sizeof value);
        }
        return value;
    };
    EXPECT_EQ(encodeSrgb(), 0.0f);
    hostimg::TextureParams params;
    params.format = pixtype::Format::R8G8B8A8_SRGB;
    params.width = params.height = 4;
    params.alignment = 4;
    const hostimg::UniqueTexture texels(params);
    std::shared_ptr<Texture> srgb = kernel->createTexture({}, texels);
    params.format = pixtype::Format::R8G8B8A8_UNORM;
    const hostimg::UniqueTexture linearTexels(params);
    std::shared_ptr<Texture> linear = kernel->createTexture({}, linearTexels);
    const struct {
        std::shared_ptr<Texture> texture;
        float encode;
    } cases[] = {{srgb, 1.0f}, {linear, 0.0f}, {srgb, 1.0f}, {nullptr, 0.0f}};
    for (const auto& c : cases) {
        DrawDataBuilder builder;
        ImTextureID handle = c.texture ? c.texture->nativeHandle() : fontHandle();
        if (c.texture) {
            renderer.keepTextureForFrame(handle, c.texture);
        }
        DrawDataBuilder::addCommand(builder.addList(4, 6), 6, handle);
        frame(builder.data());
        EXPECT_EQ(encodeSrgb(), c.encode) << (c.texture ? int(c.texture->format) : -1);
    }
}

TEST_F(ImguiRendererTest, CallbackRenderersRunOncePerCommandAndExpiredOnesAreSkipped) {
    Renderer& frameRenderer = *Application::instance()->renderer;
    auto live = std::make_shared<CallbackRenderer>();
    auto expired = std::make_shared<CallbackRenderer>();
    frameRenderer.addRenderer(std::shared_ptr<CustomRenderer>(live));
    frameRenderer.addRenderer(std::shared_ptr<CustomRenderer>(expired));
    frameRenderer.processTasks();
    const int64_t expiredId = expired->id;
    expired.reset();

    DrawDataBuilder builder;
    ImDrawList& list = builder.addList(4, 18);
    for (int64_t id : {live->id, expiredId, live->id}) {
        ImDrawCmd& command = DrawDataBuilder::addCommand(list, 6, fontHandle());
        command.UserCallback = CallbackRenderer::callback;
        command.UserCallbackData = reinterpret_cast<void*>(intptr_t(id));
    }
    frame(builder.data());
    EXPECT_EQ(live->updates, 2);
    EXPECT_EQ(live->callbacks, 2);
    EXPECT_EQ(live->kernels, (std::vector<RenderKernel*>{kernel.get(), kernel.get()}));
    EXPECT_TRUE(kernel->draws.empty());
}

TEST_F(ImguiRendererTest, WithoutValidDrawDataNothingIsUploadedOrDrawn) {
    const int created = kernel->created;
    frame(nullptr);
    ImDrawData invalid;
    frame(&invalid);
    EXPECT_EQ(kernel->created, created);
    EXPECT_TRUE(kernel->draws.empty());
}

} // namespace
