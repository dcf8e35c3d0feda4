#pragma once
// The Direct3D 11 render kernel: creates the plug-in's GPU objects, keeps the
// shader queue that completes shaders compiled on workers at the next frame
// start, and before each draw applies what changed of the base's tracked
// bindings to the context's immediate device context, in the order layout,
// vertex buffers, index buffer, topology, shader stages, textures, samplers,
// the shader's constants, constant buffers, blend, depth-stencil and raster
// states, viewport, scissor.
//
// Threads: createShader, recompileShader, createTexture, updateTexture and
// the format queries may run on workers (they use only the device and the
// shader queue under its mutex); everything else belongs to the main thread.
// Ownership: made by zarnCreateRenderKernel on a GraphicsContextZARN that
// outlives it; every object it made is released before it.

#include "zarn/FormatSupportZARN.h"
#include "zarn/ShaderBindingZARN.h"
#include "zarn/TextureZARN.h"
#include "zarn/VertexLayoutCache.h"

#include "vandril/render/RenderKernel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class GraphicsContextZARN;
class TaskManager;
struct ID3D11DeviceContext;

class RenderKernelZARN final : public RenderKernel {
public:
    // At most this many sampler and constant-buffer bindings reach one draw;
    // further ones are dropped with an error.
    static constexpr size_t kMaxDrawBindings = 16;

    RenderKernelZARN(GraphicsContextZARN* kernelContext, TaskManager* taskManager);
    ~RenderKernelZARN() override;

    GraphicsApi graphicsApi() const override { return GraphicsApi::Direct3D11; }
    std::unique_ptr<IndexBuffer> createIndexBuffer(const IndexBufferDesc& desc) override;
    std::unique_ptr<VertexBuffer> createVertexBuffer(const VertexBufferDesc& desc) override;
    std::shared_ptr<VertexLayout> createVertexLayout(std::span<const VertexElement> elements) override;
    void recompileShader(const std::shared_ptr<Shader>& shader, ShaderSources sources) override;
    std::shared_ptr<Shader> createShader(ShaderDesc&& desc, ShaderSources sources) override;
    std::shared_ptr<Shader> createShader(const ShaderDesc& desc, ShaderSources sources) override;
    // Tokens over the graphics layer's compile tokens: a cancelled one kills
    // the compiler helper its compile waits for.
    std::shared_ptr<ShaderCompileToken> createCompileToken() override;
    std::shared_ptr<Shader> createCancellableShader(const ShaderDesc& desc, ShaderSources sources,
                                                    const std::shared_ptr<ShaderCompileToken>& token) override;
    // Ends the layer's running compiles and fails later ones until this
    // kernel is destroyed.
    void endCompiles() override;
    bool updateTexture(Texture& texture, hostimg::TextureView view) override;
    std::unique_ptr<Texture> createTexture(TextureDesc desc, hostimg::TextureView view) override;
    void reserveTextureStorage(const hostimg::TextureParams& params) override;
    void dropReservedTextureStorage() override;
    std::unique_ptr<Sampler> createSampler(const SamplerDesc& desc) override;
    std::unique_ptr<ConstantBuffer> createConstantBuffer(const ConstantBufferDesc& desc) override;
    std::shared_ptr<BlendState> createBlendState(const BlendStateDesc& desc) override;
    std::shared_ptr<DepthStencilState> createDepthStencilState(const DepthStencilStateDesc& desc) override;
    std::shared_ptr<RasterState> createRasterState(const RasterStateDesc& desc) override;
    std::shared_ptr<RenderTexture> createRenderTexture(const RenderTextureDesc& desc) override;
    std::shared_ptr<DepthStencilTexture> createDepthStencilTexture(const RenderTextureDesc& desc) override;
    std::shared_ptr<RenderTarget> createRenderTarget(const RenderTargetDesc& desc) override;

    // Keeps the pending texture bindings in a list of its own, sorted by the
    // key's name hash; sets texturesDirty only when the key gets another texture.
    void setTexture(const Shader::TextureKey& key, const std::shared_ptr<Texture>& texture) override;

    void updateConstantBuffer(ConstantBuffer& buffer, uint32_t offset, std::span<const std::byte> bytes) override;
    void updateConstantBuffer(ConstantBuffer& buffer, std::span<const std::byte> bytes) override;
    void setConstants(std::span<const ConstantBinding> bindings) override;
    void setConstants(const std::vector<ConstantBinding>& bindings) override;
    void setConstant(const Shader::ConstantKey& key, const ShaderConstant& value) override;
    void setConstant(const ConstantBinding& binding) override;
    void setConstant(ConstantBinding&& binding) override;
    void updateBuffer(VertexBuffer& buffer, std::span<const std::byte> bytes, uint32_t offset) override;
    void updateBuffer(IndexBuffer& buffer, std::span<const std::byte> bytes, uint32_t offset) override;

    // Binds the back buffer and the main depth-stencil view directly (the
    // tracked state is not touched) and clears them; does nothing when a view
    // it needs is missing (after a failed resize).
    void clear(uint32_t flags, const float* rgba) override;
    void draw(DrawDesc desc) override;
    void drawIndexed(DrawIndexedDesc desc) override;

    bool isFormatSupported(TextureType type, pixtype::Format format) const override;
    pixtype::Format closestSupportedFormat(TextureType type, pixtype::Format format) const override;

    void beginDebugMarker(std::string_view name) override;
    void endDebugMarker() override;

    // Answers the format queries; the device's CheckFormatSupport unless a
    // test replaced it (before any worker queries).
    DxgiFormatQuery formatQuery;

    // The shaders waiting for the next frame start.
    size_t queuedShaderCount();
    // The pending texture bindings (main thread).
    const std::vector<TextureBinding>& pendingTextures() const { return pendingTextures_; }
    size_t cachedLayoutCount() const { return layouts_.size(); }

protected:
    void onBeginFrame() override;
    void onEndFrame() override;

private:
    ID3D11DeviceContext* deviceContext() const;
    void queueShader(const std::shared_ptr<Shader>& shader, bool once);
    // Shared by both draws: false when the draw must not be issued.
    bool prepareDraw(const std::shared_ptr<VertexLayout>& layout,
                     std::span<const std::shared_ptr<VertexBuffer>> vertexBuffers,
                     const std::shared_ptr<IndexBuffer>* indexBuffer);
    void applyState();
    // Steps of applyState; each returns nothing and reads the base's flags.
    void applyInputs(ID3D11DeviceContext* dc, bool forced);
    bool applyShaderStages(ID3D11DeviceContext* dc, bool forced);
    void applySamplers(bool shaderChanged);
    void applyConstantBuffers(bool shaderChanged);
    void applyStates(ID3D11DeviceContext* dc, bool forced);

    GraphicsContextZARN* zarnContext_;
    // Kept for the plug-in contract; not used.
    TaskManager* taskManager_;
    // Main thread: pending textures, layouts, the stage mask on the pipeline.
    std::vector<TextureBinding> pendingTextures_;
    VertexLayoutCache layouts_;
    uint8_t pipelineStageMask_ = 0;
    // Guards shaderQueue_ only; workers append, the frame start drains.
    std::mutex queueMutex_;
    std::vector<std::shared_ptr<Shader>> shaderQueue_;
    // Main thread: storage made ahead of its texels, and the thread that may
    // take it (the kernel's own, where the immediate context is used).
    std::unique_ptr<TextureZARN> reservedTexture_;
    const std::thread::id mainThread_ = std::this_thread::get_id();
};
