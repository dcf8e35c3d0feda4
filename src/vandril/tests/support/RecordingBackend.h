#pragma once
// TEST FIXTURE, not a product back end: a graphics back end that implements
// GraphicsContext and RenderKernel in memory. It creates the recording objects
// of RecordingObjects.h, applies the kernel's tracked bindings at each draw the
// way a device back end must (only what is dirty, keyed bindings consumed per
// draw) into a simulated device state, and records every draw with that state,
// every clear and debug event, so tests see what a real device would have been
// told. Creation and the format queries may be called from any thread, like
// the real back ends'; everything else belongs to the test's thread.

#include "RecordingObjects.h"

#include "vandril/render/GraphicsContext.h"
#include "vandril/render/RenderKernel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace recording {

class RecordingContext final : public GraphicsContext {
public:
    explicit RecordingContext(const GraphicsContextDesc& desc = {}, int32_t width = 0, int32_t height = 0)
        : GraphicsContext(desc.taskManager, desc) {
        pixelWidth = width;
        pixelHeight = height;
        deviceInfo.apiVersionMajor = 11;
        deviceInfo.apiVersionMinor = 0;
        deviceInfo.shadingLanguageVersionMajor = 5;
        deviceInfo.shadingLanguageVersionMinor = 0;
        if (desc.adapters != nullptr && !desc.adapters->empty()) {
            deviceInfo.adapter = desc.adapters->front();
        }
    }

    ~RecordingContext() override {
        if (onDestroyed) {
            onDestroyed();
        }
    }

    void present() override { ++presents; }
    bool isValid() const override { return valid; }
    void onResize(const WindowResizeEvent& event) override { resizes.push_back(event); }

    bool valid = true;
    int presents = 0;
    std::vector<WindowResizeEvent> resizes;
    // Called first in the destructor (a plug-in records its teardown so).
    std::function<void()> onDestroyed;
};

// What the simulated device holds; it changes only when the kernel applies a
// binding, so a binding whose dirty flag was lost shows here as stale state.
struct DeviceState {
    std::shared_ptr<VertexLayout> layout;
    // Occupied slots packed in slot order, with their strides.
    std::vector<std::pair<std::shared_ptr<VertexBuffer>, uint32_t>> vertexBuffers;
    std::shared_ptr<IndexBuffer> indexBuffer;
    uint32_t indexSize = 0;
    // 0: triangle list; otherwise a patch list with this many control points.
    uint32_t patchControlPoints = 0;
    std::shared_ptr<Shader> shader;
    std::vector<TextureBinding> textures;
    std::vector<std::pair<Shader::SamplerKey, std::shared_ptr<Sampler>>> samplers;
    // Keyed buffers, then the name-hash buffers resolved against the shader.
    std::vector<std::pair<Shader::ConstantBufferKey, std::shared_ptr<ConstantBuffer>>> constantBuffers;
    std::shared_ptr<BlendState> blendState;
    std::shared_ptr<DepthStencilState> depthStencilState;
    std::shared_ptr<RasterState> rasterState;
    ViewportExtent viewport{};
    PixelRect scissor{};
};

// How often each kind of binding reached the device.
struct ApplyCounts {
    int layouts = 0;
    int indexBuffers = 0;
    int shaders = 0;
    int textures = 0;
    int samplers = 0;
    int constantBuffers = 0;
    int constantUploads = 0;
    int blendStates = 0;
    int depthStencilStates = 0;
    int rasterStates = 0;
    int viewports = 0;
    int scissors = 0;
};

struct DrawRecord {
    bool indexed = false;
    // Vertex or index count per instance.
    uint32_t count = 0;
    uint32_t instanceCount = 0;
    // First vertex or first index.
    uint32_t first = 0;
    DeviceState state;
};

struct ClearRecord {
    uint32_t flags = 0;
    std::array<float, 4> rgba{};
};

class RecordingKernel final : public RenderKernel {
public:
    explicit RecordingKernel(GraphicsContext* kernelContext, GraphicsApi api = GraphicsApi::Direct3D11)
        : RenderKernel(kernelContext), api_(api) {}
    ~RecordingKernel() override {
        if (onDestroyed) {
            onDestroyed();
        }
    }

    GraphicsApi graphicsApi() const override { return api_; }

    std::unique_ptr<IndexBuffer> createIndexBuffer(const IndexBufferDesc& desc) override {
        ++created;
        // A size that does not fit 32 bits is refused like a device refuses
        // it: the buffer exists without storage.
        const uint64_t size = uint64_t(desc.indexCount) * desc.indexSize;
        if (size > UINT32_MAX) {
            return std::make_unique<RecordingIndexBuffer>(IndexBufferDesc{nullptr, desc.usage, 0, 0}, 0);
        }
        return std::make_unique<RecordingIndexBuffer>(desc, uint32_t(size));
    }
    std::unique_ptr<VertexBuffer> createVertexBuffer(const VertexBufferDesc& desc) override {
        ++created;
        const uint64_t size = uint64_t(desc.vertexCount) * desc.stride;
        if (size > UINT32_MAX) {
            return std::make_unique<RecordingVertexBuffer>(VertexBufferDesc{nullptr, desc.stride, 0, desc.usage}, 0);
        }
        return std::make_unique<RecordingVertexBuffer>(desc, uint32_t(size));
    }
    // Layouts are found by comparing every element's fields, so two arrays
    // never share a layout by a hash collision or differ by padding bytes.
    std::shared_ptr<VertexLayout> createVertexLayout(std::span<const VertexElement> elements) override {
        if (refuseVertexLayouts) {
            return {};
        }
        for (const auto& layout : layouts_) {
            if (std::ranges::equal(layout->elements, elements)) {
                return layout;
            }
        }
        ++created;
        auto layout = std::make_shared<RecordingVertexLayout>(elements);
        layouts_.push_back(layout);
        return layout;
    }
    void recompileShader(const std::shared_ptr<Shader>& shader, ShaderSources sources) override {
        auto* recordingShader = static_cast<RecordingShader*>(shader.get());
        recordingShader->compile(sources);
        std::lock_guard lock(queueMutex_);
        if (std::find(queue_.begin(), queue_.end(), shader) == queue_.end()) {
            queue_.push_back(shader);
        }
    }
    std::shared_ptr<Shader> createShader(ShaderDesc&& desc, ShaderSources sources) override {
        if (beforeCreateShader) {
            beforeCreateShader(desc, sources);
        }
        ++created;
        auto shader = std::make_shared<RecordingShader>(std::move(desc));
        shader->compile(sources);
        std::lock_guard lock(queueMutex_);
        queue_.push_back(shader);
        return shader;
    }
    std::shared_ptr<Shader> createShader(const ShaderDesc& desc, ShaderSources sources) override {
        return createShader(ShaderDesc(desc), std::move(sources));
    }
    // Tokens whose cancellation a test can wait for: the compile of a
    // cancellable shader sees its token through beforeCancellableShader.
    class Token final : public ShaderCompileToken {
    public:
        void cancel() override {
            if (!cancelled_.exchange(true)) {
                signal_.set_value();
            }
        }
        bool cancelled() const { return cancelled_.load(); }
        std::shared_future<void> cancellation() const { return cancellation_; }

    private:
        std::atomic<bool> cancelled_{false};
        std::promise<void> signal_;
        std::shared_future<void> cancellation_ = signal_.get_future().share();
    };
    std::shared_ptr<ShaderCompileToken> createCompileToken() override { return std::make_shared<Token>(); }
    std::shared_ptr<Shader> createCancellableShader(const ShaderDesc& desc, ShaderSources sources,
                                                    const std::shared_ptr<ShaderCompileToken>& token) override {
        if (beforeCancellableShader) {
            beforeCancellableShader(sources, std::static_pointer_cast<Token>(token));
        }
        return createShader(desc, std::move(sources));
    }
    bool updateTexture(Texture& texture, hostimg::TextureView view) override {
        return static_cast<RecordingTexture&>(texture).upload(view, failTextureUploads);
    }
    std::unique_ptr<Texture> createTexture(TextureDesc desc, hostimg::TextureView view) override {
        if (beforeCreateTexture) {
            beforeCreateTexture(desc);
        }
        if (refuseTextures || (refuseTexture && refuseTexture(view))) {
            return {};
        }
        ++created;
        auto texture = std::make_unique<RecordingTexture>(std::move(desc));
        texture->upload(view, failTextureUploads);
        return texture;
    }
    void reserveTextureStorage(const hostimg::TextureParams& params) override { reservations.push_back(params); }
    void dropReservedTextureStorage() override { ++reservationDrops; }
    std::unique_ptr<Sampler> createSampler(const SamplerDesc& desc) override {
        ++created;
        return std::make_unique<RecordingSampler>(desc);
    }
    std::unique_ptr<ConstantBuffer> createConstantBuffer(const ConstantBufferDesc& desc) override {
        ++created;
        return std::make_unique<RecordingConstantBuffer>(desc);
    }
    std::shared_ptr<BlendState> createBlendState(const BlendStateDesc& desc) override {
        ++created;
        return std::make_shared<RecordingBlendState>(desc);
    }
    std::shared_ptr<DepthStencilState> createDepthStencilState(const DepthStencilStateDesc& desc) override {
        ++created;
        return std::make_shared<RecordingDepthStencilState>(desc);
    }
    std::shared_ptr<RasterState> createRasterState(const RasterStateDesc& desc) override {
        ++created;
        return std::make_shared<RecordingRasterState>(desc);
    }
    std::shared_ptr<RenderTexture> createRenderTexture(const RenderTextureDesc& desc) override {
        ++created;
        return std::make_shared<RecordingRenderTexture>(desc);
    }
    std::shared_ptr<DepthStencilTexture> createDepthStencilTexture(const RenderTextureDesc& desc) override {
        ++created;
        return std::make_shared<RecordingDepthStencilTexture>(desc);
    }
    std::shared_ptr<RenderTarget> createRenderTarget(const RenderTargetDesc& desc) override {
        ++created;
        return std::make_shared<RecordingRenderTarget>(desc);
    }

    void updateConstantBuffer(ConstantBuffer& buffer, uint32_t offset, std::span<const std::byte> bytes) override {
        auto& recordingBuffer = static_cast<RecordingConstantBuffer&>(buffer);
        ++recordingBuffer.updates;
        copyClipped(recordingBuffer.map(0), offset, bytes);
        recordingBuffer.unmap();
    }
    void updateConstantBuffer(ConstantBuffer& buffer, std::span<const std::byte> bytes) override {
        updateConstantBuffer(buffer, 0, bytes);
    }
    void setConstants(std::span<const ConstantBinding> bindings) override {
        for (const ConstantBinding& binding : bindings) {
            setConstant(binding.key, binding.value);
        }
    }
    void setConstants(const std::vector<ConstantBinding>& bindings) override {
        setConstants(std::span<const ConstantBinding>(bindings));
    }
    // Without a bound shader the value has nowhere to go: it is dropped and
    // counted, so tests can see callers that set constants too early.
    void setConstant(const Shader::ConstantKey& key, const ShaderConstant& value) override {
        if (!boundShader.value) {
            ++constantsWithoutShader;
            return;
        }
        static_cast<RecordingShader&>(*boundShader.value).setConstant(key, value);
    }
    void setConstant(const ConstantBinding& binding) override { setConstant(binding.key, binding.value); }
    void setConstant(ConstantBinding&& binding) override { setConstant(binding.key, binding.value); }
    void updateBuffer(VertexBuffer& buffer, std::span<const std::byte> bytes, uint32_t offset) override {
        buffer.update(bytes, offset);
    }
    void updateBuffer(IndexBuffer& buffer, std::span<const std::byte> bytes, uint32_t offset) override {
        buffer.update(bytes, offset);
    }

    void clear(uint32_t flags, const float* rgba) override {
        ClearRecord record{flags, {}};
        if (rgba != nullptr) {
            std::copy(rgba, rgba + 4, record.rgba.begin());
        }
        clears.push_back(record);
    }

    void draw(DrawDesc desc) override {
        if (dropDrawWithoutValidShader()) {
            ++skippedDraws;
            return;
        }
        prepareLayout(desc.layout);
        bindDrawInputs(desc.layout, desc.vertexBuffers, nullptr);
        apply();
        consumeKeyedBindings();
        record(false, drawVertexCount(desc), desc.instanceCount, desc.firstVertex);
    }
    void drawIndexed(DrawIndexedDesc desc) override {
        if (dropDrawWithoutValidShader()) {
            ++skippedDraws;
            return;
        }
        prepareLayout(desc.layout);
        bindDrawInputs(desc.layout, desc.vertexBuffers, &desc.indexBuffer);
        apply();
        consumeKeyedBindings();
        record(true, drawIndexCount(desc), desc.instanceCount, desc.firstIndex);
    }

    bool isFormatSupported(TextureType type, pixtype::Format format) const override {
        return supportsFormat ? supportsFormat(type, format)
                              : type != TextureType::None && format != pixtype::Format::UNDEFINED;
    }
    pixtype::Format closestSupportedFormat(TextureType type, pixtype::Format format) const override {
        return isFormatSupported(type, format) ? format : pixtype::Format::UNDEFINED;
    }

    void beginDebugMarker(std::string_view name) override {
        openMarkers.emplace_back(name.substr(0, kMaxDebugMarkerLength));
        markerLog.push_back("begin " + openMarkers.back());
    }
    void endDebugMarker() override {
        if (openMarkers.empty()) {
            ++unbalancedMarkerEnds;
            return;
        }
        markerLog.push_back("end " + openMarkers.back());
        openMarkers.pop_back();
    }

    // The shaders waiting for the next frame start.
    size_t queuedShaders() {
        std::lock_guard lock(queueMutex_);
        return queue_.size();
    }

    // Knobs.
    // Makes every texture upload fail (the texture comes back invalid).
    bool failTextureUploads = false;
    // When set, answers isFormatSupported; otherwise every format but
    // UNDEFINED is supported for every kind but None.
    std::function<bool(TextureType, pixtype::Format)> supportsFormat;
    // Creation refused the way a failing device refuses it: no object.
    bool refuseTextures = false;
    // Storage reserved ahead of texels, and how often reserved storage was dropped.
    std::vector<hostimg::TextureParams> reservations;
    int reservationDrops = 0;
    // When set, refuses the textures of the views it answers true for.
    std::function<bool(const hostimg::TextureView&)> refuseTexture;
    bool refuseVertexLayouts = false;
    // Called on the creating thread (often a worker) before a shader or a
    // texture is made, so that tests can look at a loader mid-load or hold it
    // there. Set them before the loads start.
    std::function<void(const ShaderDesc&, const ShaderSources&)> beforeCreateShader;
    std::function<void(const ShaderSources&, const std::shared_ptr<Token>&)> beforeCancellableShader;
    std::function<void(const TextureDesc&)> beforeCreateTexture;
    // Called first in the destructor (a plug-in records its teardown so).
    std::function<void()> onDestroyed;
    // Keep a DrawRecord per draw (off in benchmarks: only drawCount counts).
    bool recordDraws = true;

    // What happened.
    std::atomic<int> created{0};
    DeviceState device;
    ApplyCounts applied;
    std::vector<DrawRecord> draws;
    int drawCount = 0;
    int skippedDraws = 0;
    // Draws of a shader not yet completed by a frame start.
    int drawsOfIncompleteShaders = 0;
    int constantsWithoutShader = 0;
    std::vector<ClearRecord> clears;
    std::vector<std::string> openMarkers;
    std::vector<std::string> markerLog;
    int unbalancedMarkerEnds = 0;
    int beginFrames = 0;
    int endFrames = 0;

protected:
    void onBeginFrame() override {
        ++beginFrames;
        {
            std::lock_guard lock(queueMutex_);
            for (const auto& shader : queue_) {
                static_cast<RecordingShader&>(*shader).completed = true;
            }
            queue_.clear();
        }
        apply();
    }
    void onEndFrame() override {
        ++endFrames;
        namedConstantBuffers.clear();
    }

private:
    void prepareLayout(const std::shared_ptr<VertexLayout>& layout) {
        if (layout) {
            static_cast<RecordingVertexLayout&>(*layout).created = true;
        }
    }

    // The pending state reaches the device in a back end's order: layout,
    // vertex buffers, index buffer, topology, shader, textures, samplers, the
    // shader's constants, constant buffers, states, viewport, scissor.
    void apply() {
        if (boundLayout.dirty) {
            device.layout = boundLayout.value;
            ++applied.layouts;
            boundLayout.clean();
        }
        device.vertexBuffers.clear();
        for (auto& slot : vertexBufferSlots) {
            if (slot.value) {
                device.vertexBuffers.emplace_back(slot.value, slot.value->stride);
            }
            slot.clean();
        }
        if (boundIndexBuffer.dirty) {
            device.indexBuffer = boundIndexBuffer.value;
            device.indexSize = boundIndexBuffer.value ? boundIndexBuffer.value->indexSize() : 0;
            ++applied.indexBuffers;
            boundIndexBuffer.clean();
        }
        auto* shader = static_cast<RecordingShader*>(boundShader.value.get());
        device.patchControlPoints = shader != nullptr && shader->hullStage() != nullptr ? shader->controlPoints : 0;
        const bool shaderApplied = shader != nullptr && (boundShader.dirty || boundRenderTarget.dirty);
        if (shaderApplied) {
            device.shader = boundShader.value;
            ++applied.shaders;
            boundShader.clean();
        }
        if (shader != nullptr) {
            applyKeyed(shaderApplied, *shader);
        }
        applyStates();
    }

    void applyKeyed(bool shaderApplied, RecordingShader& shader) {
        if (texturesDirty || textureBindings.anyDirty() || shaderApplied) {
            device.textures.clear();
            for (auto& entry : textureBindings) {
                device.textures.push_back({entry.key, entry.binding.value});
                entry.binding.clean();
            }
            ++applied.textures;
        }
        if (samplerBindings.anyDirty() || shaderApplied) {
            device.samplers.clear();
            for (auto& entry : samplerBindings) {
                device.samplers.emplace_back(entry.key, entry.binding.value);
                entry.binding.clean();
            }
            ++applied.samplers;
        }
        if (shader.constantsDirty) {
            ++shader.constantUploads;
            ++applied.constantUploads;
            shader.constantsDirty = false;
        }
        if (constantBufferBindings.anyDirty() || shaderApplied) {
            device.constantBuffers.clear();
            for (auto& entry : constantBufferBindings) {
                device.constantBuffers.emplace_back(entry.key, entry.binding.value);
                entry.binding.clean();
            }
            for (auto& entry : namedConstantBuffers) {
                device.constantBuffers.emplace_back(shader.findConstantBuffer(entry.key), entry.binding.value);
            }
            ++applied.constantBuffers;
        }
    }

    // States, viewport and scissor stay dirty until the frame ends, so they
    // are applied again at every later draw of the frame.
    void applyStates() {
        const bool forced = boundRenderTarget.dirty;
        if (boundBlendState.dirty || forced) {
            device.blendState = boundBlendState.value;
            ++applied.blendStates;
        }
        if (boundDepthStencilState.dirty || forced) {
            device.depthStencilState = boundDepthStencilState.value;
            ++applied.depthStencilStates;
        }
        if (boundRasterState.dirty || forced) {
            device.rasterState = boundRasterState.value;
            ++applied.rasterStates;
        }
        if (viewport.dirty || forced) {
            device.viewport = viewportExtent(viewport.value);
            ++applied.viewports;
        }
        if (scissor.dirty || forced) {
            device.scissor = scissor.value;
            ++applied.scissors;
        }
    }

    void record(bool indexed, uint32_t count, uint32_t instances, uint32_t first) {
        ++drawCount;
        if (!static_cast<RecordingShader&>(*boundShader.value).completed) {
            ++drawsOfIncompleteShaders;
        }
        if (recordDraws) {
            draws.push_back({indexed, count, instances, first, device});
        }
    }

    GraphicsApi api_;
    // Main thread only, like a device back end's layout cache.
    std::vector<std::shared_ptr<RecordingVertexLayout>> layouts_;
    std::mutex queueMutex_;
    std::vector<std::shared_ptr<Shader>> queue_;
};

} // namespace recording
