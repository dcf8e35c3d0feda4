#pragma once
// The render kernel: the one object through which the engine creates GPU
// objects, binds them and draws. A graphics back end implements the virtual
// operations; this base holds the pipeline's binding state with a dirty flag
// per binding and offers the non-virtual binding operations, so callers only
// record what is to be bound and the back end applies what changed when a
// draw is issued.
//
// Bindings through the base: shader, render states, vertex buffers, index
// buffer and layout stay bound until endFrame, which leaves nothing bound.
// Bindings by shader key (textures, samplers, constant buffers) belong to one
// draw: setShader empties them and every draw consumes them, so bind the
// shader first, then every keyed binding, before each draw. Constant buffers
// bound by name hash last until the frame ends.
//
// Threads: binding, drawing, clearing, debug markers and the frame operations
// run on the main thread only, without a lock. createShader, recompileShader,
// createTexture and the format queries may also be called from workers while
// the main thread draws; a back end guards its shader queue with a mutex.
//
// Ownership: created by the back end's kernel export on a GraphicsContext,
// which must outlive it; every object the kernel creates is released before it.

#include "vandril/render/BindingTable.h"
#include "vandril/render/DirtyValue.h"
#include "vandril/render/DrawDesc.h"
#include "vandril/render/GpuResources.h"
#include "vandril/render/GpuStates.h"
#include "vandril/render/GraphicsApi.h"
#include "vandril/render/PixelRect.h"
#include "vandril/render/RenderTarget.h"
#include "vandril/render/Shader.h"

#include "hostimg/TextureView.h"
#include "pixtype/FormatInfo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

class GraphicsContext;

// Ends a shader compile that another thread waits for (a newer load of the
// same shader, a program that quits): cancel() makes the compile tied to the
// token end at once with an error instead of waiting for it. Any thread.
class ShaderCompileToken {
public:
    virtual ~ShaderCompileToken() = default;
    virtual void cancel() = 0;
};

class RenderKernel {
public:
    static constexpr size_t kVertexBufferSlots = 16;
    // Longer debug-marker names are cut to this many characters.
    static constexpr size_t kMaxDebugMarkerLength = 1023;

    // Every binding and table empty, both rectangles zero, every flag clear.
    explicit RenderKernel(GraphicsContext* kernelContext) : context(kernelContext) {}
    RenderKernel(const RenderKernel&) = delete;
    RenderKernel& operator=(const RenderKernel&) = delete;
    virtual ~RenderKernel() = default;

    // --- Creation. Never null except for createTexture: an object whose
    // native resource could not be made comes back with a null native handle
    // or isValid false, and the back end logs why.

    // The API this kernel drives; it picks the "hlsl" or "glsl" shader folder.
    virtual GraphicsApi graphicsApi() const = 0;
    virtual std::unique_ptr<IndexBuffer> createIndexBuffer(const IndexBufferDesc& desc) = 0;
    virtual std::unique_ptr<VertexBuffer> createVertexBuffer(const VertexBufferDesc& desc) = 0;
    // Layouts are shared: an element array equal byte for byte to one given
    // before returns that layout again. The native layout is made lazily, by
    // the first draw, against that draw's shader.
    virtual std::shared_ptr<VertexLayout> createVertexLayout(std::span<const VertexElement> elements) = 0;
    // Compiles the sources into the existing shader on the calling thread (its
    // messages, counts and reflection are replaced) and queues it, once, for
    // completion at the next frame start.
    virtual void recompileShader(const std::shared_ptr<Shader>& shader, ShaderSources sources) = 0;
    // Makes a shader from the description, compiles the non-empty stage
    // sources on the calling thread and queues it for completion at the next
    // frame start. Always a shader: success shows as isValid and errorCount 0.
    virtual std::shared_ptr<Shader> createShader(ShaderDesc&& desc, ShaderSources sources) = 0;
    virtual std::shared_ptr<Shader> createShader(const ShaderDesc& desc, ShaderSources sources) = 0;
    // A token for createCancellableShader; null when this back end cannot
    // end a compile early.
    virtual std::shared_ptr<ShaderCompileToken> createCompileToken() { return nullptr; }
    // createShader whose compile ends, failing, once `token` is cancelled.
    virtual std::shared_ptr<Shader> createCancellableShader(const ShaderDesc& desc, ShaderSources sources,
                                                            const std::shared_ptr<ShaderCompileToken>& token) {
        (void)token;
        return createShader(desc, std::move(sources));
    }
    // Ends every compile that runs and fails the later ones at once, until
    // the kernel is destroyed: the program quits and waits for its workers.
    virtual void endCompiles() {}
    // Replaces the texture's contents with every surface of the view; false
    // when the native texture cannot be made.
    virtual bool updateTexture(Texture& texture, hostimg::TextureView view) = 0;
    // Uploads every layer, face and mip of the view; null when the texture
    // cannot be made or filled (the back end logs why).
    virtual std::unique_ptr<Texture> createTexture(TextureDesc desc, hostimg::TextureView view) = 0;
    // Main thread. Makes the storage of a texture of `params` before its
    // texels exist, so that the next createTexture on the main thread of a
    // view of exactly that kind, size, mip chain and format only copies the
    // texels into it: the storage of a large texture takes long to make,
    // and can be made while its file is still being read. One at a time; a
    // new one replaces the last. A back end may make nothing.
    virtual void reserveTextureStorage(const hostimg::TextureParams& params) { (void)params; }
    // Main thread. Frees reserved storage that no createTexture took.
    virtual void dropReservedTextureStorage() {}
    virtual std::unique_ptr<Sampler> createSampler(const SamplerDesc& desc) = 0;
    virtual std::unique_ptr<ConstantBuffer> createConstantBuffer(const ConstantBufferDesc& desc) = 0;
    virtual std::shared_ptr<BlendState> createBlendState(const BlendStateDesc& desc) = 0;
    virtual std::shared_ptr<DepthStencilState> createDepthStencilState(const DepthStencilStateDesc& desc) = 0;
    virtual std::shared_ptr<RasterState> createRasterState(const RasterStateDesc& desc) = 0;
    virtual std::shared_ptr<RenderTexture> createRenderTexture(const RenderTextureDesc& desc) = 0;
    virtual std::shared_ptr<DepthStencilTexture> createDepthStencilTexture(const RenderTextureDesc& desc) = 0;
    virtual std::shared_ptr<RenderTarget> createRenderTarget(const RenderTargetDesc& desc) = 0;

    // --- Binding for the next draw.

    // Base: finds or inserts the key in textureBindings and binds the texture
    // (dirty). A back end may keep its own list instead (and set texturesDirty).
    virtual void setTexture(const Shader::TextureKey& key, const std::shared_ptr<Texture>& texture);
    // setTexture for each element in order.
    virtual void setTextures(std::span<const TextureBinding> bindings);
    virtual void setTextures(const std::vector<TextureBinding>& bindings);
    // Unbinds the shader (dirty when one was bound).
    virtual void clearShader();

    // Discards the buffer's contents and copies the bytes at the offset, never
    // past the buffer's end.
    virtual void updateConstantBuffer(ConstantBuffer& buffer, uint32_t offset, std::span<const std::byte> bytes) = 0;
    virtual void updateConstantBuffer(ConstantBuffer& buffer, std::span<const std::byte> bytes) = 0;
    // setConstant for each pair in order.
    virtual void setConstants(std::span<const ConstantBinding> bindings) = 0;
    virtual void setConstants(const std::vector<ConstantBinding>& bindings) = 0;
    // Stores the value in the bound shader's constant store at the key's
    // position. The not-found key, an out-of-range position and a call without
    // a bound shader are ignored.
    virtual void setConstant(const Shader::ConstantKey& key, const ShaderConstant& value) = 0;
    virtual void setConstant(const ConstantBinding& binding) = 0;
    virtual void setConstant(ConstantBinding&& binding) = 0;
    // Forward to VertexBuffer::update and IndexBuffer::update.
    virtual void updateBuffer(VertexBuffer& buffer, std::span<const std::byte> bytes, uint32_t offset) = 0;
    virtual void updateBuffer(IndexBuffer& buffer, std::span<const std::byte> bytes, uint32_t offset) = 0;

    // --- Drawing.

    // ClearFlags bits: makes the window's back buffer (colour) and its depth-
    // stencil buffer (depth or stencil) the render targets and clears colour
    // to `rgba` (four floats), depth to 1 and stencil to 0.
    virtual void clear(uint32_t flags, const float* rgba) = 0;
    // Applies the bindings and draws, consuming the keyed bindings. A draw
    // without a valid shader draws nothing and drops the bindings made for it.
    virtual void draw(DrawDesc desc) = 0;
    virtual void drawIndexed(DrawIndexedDesc desc) = 0;

    // --- Format queries (any thread).

    // Whether the device can sample a texture of that kind in that format.
    virtual bool isFormatSupported(TextureType type, pixtype::Format format) const = 0;
    // The format itself when supported for that kind, else the nearest
    // supported substitute, else pixtype::Format(0).
    virtual pixtype::Format closestSupportedFormat(TextureType type, pixtype::Format format) const = 0;

    // --- Debug events for GPU debugging tools; each begin is closed by one end
    // within the frame. Names are cut to kMaxDebugMarkerLength characters.
    virtual void beginDebugMarker(std::string_view name) = 0;
    virtual void endDebugMarker() = 0;

    // --- Non-virtual binding and frame operations (main thread).

    // The three state objects, created in the order blend, depth-stencil,
    // raster; viewport and scissor absent.
    RenderStateSet createRenderStateSet(const BlendStateDesc& blend, const DepthStencilStateDesc& depthStencil,
                                        const RasterStateDesc& raster);
    // Binds the set's three states (each dirty); stores its viewport and
    // scissor when present (dirty when they differ).
    void setRenderStates(const RenderStateSet& states);
    void setBlendState(std::shared_ptr<BlendState> state) { boundBlendState.set(std::move(state)); }
    void setDepthStencilState(std::shared_ptr<DepthStencilState> state) {
        boundDepthStencilState.set(std::move(state));
    }
    void setRasterState(std::shared_ptr<RasterState> state) { boundRasterState.set(std::move(state)); }
    // Dirty only when the rectangle differs from the stored one.
    void setScissor(const PixelRect& rect) { scissor.set(rect); }
    // Binds the shader (dirty) and empties the keyed tables: their keys carry
    // positions in this shader's reflection lists.
    void setShader(std::shared_ptr<Shader> shader);
    void setSampler(const Shader::SamplerKey& key, std::shared_ptr<Sampler> sampler) {
        samplerBindings.bind(key, std::move(sampler));
    }
    void setConstantBuffer(const Shader::ConstantBufferKey& key, std::shared_ptr<ConstantBuffer> buffer) {
        constantBufferBindings.bind(key, std::move(buffer));
    }
    // Binds a buffer under the hash of its shader-side name ("Frame") until the
    // frame ends; draws match it against each shader's reflected buffers.
    void setConstantBuffer(uint64_t nameHash, std::shared_ptr<ConstantBuffer> buffer) {
        namedConstantBuffers.bind(nameHash, std::move(buffer));
    }

    // Binds the default states, sets viewport and scissor to the context's
    // pixel size (dirty when they differ), then calls onBeginFrame.
    void beginFrame();
    // Calls onEndFrame, then empties every binding and clears every flag;
    // defaultRenderStates stays.
    void endFrame();

    // --- Binding state (read and cleared by the back end when it applies it).

    GraphicsContext* context = nullptr;
    DirtyValue<std::shared_ptr<Shader>> boundShader;
    BindingTable<Shader::TextureKey, Texture> textureBindings;
    BindingTable<Shader::SamplerKey, Sampler> samplerBindings;
    BindingTable<Shader::ConstantBufferKey, ConstantBuffer> constantBufferBindings;
    // Set by a back end whose setTexture keeps a list of its own.
    bool texturesDirty = false;
    BindingTable<uint64_t, ConstantBuffer> namedConstantBuffers;
    // Slot i feeds the layout elements whose slot is i.
    std::array<DirtyValue<std::shared_ptr<VertexBuffer>>, kVertexBufferSlots> vertexBufferSlots{};
    DirtyValue<std::shared_ptr<IndexBuffer>> boundIndexBuffer;
    DirtyValue<std::shared_ptr<VertexLayout>> boundLayout;
    // An off-screen target; no operation of the base binds one, so it stays
    // empty and every draw renders into the window's back buffer.
    DirtyValue<std::shared_ptr<RenderTarget>> boundRenderTarget;
    // The states every frame starts with; filled by the shell once.
    RenderStateSet defaultRenderStates;
    DirtyValue<std::shared_ptr<BlendState>> boundBlendState;
    DirtyValue<std::shared_ptr<DepthStencilState>> boundDepthStencilState;
    DirtyValue<std::shared_ptr<RasterState>> boundRasterState;
    DirtyValue<PixelRect> viewport;
    DirtyValue<PixelRect> scissor;

protected:
    // Called last by beginFrame: completes the shaders queued since the last
    // frame start, then applies the pending state.
    virtual void onBeginFrame() = 0;
    // Called first by endFrame: drops the back end's per-frame bindings,
    // including namedConstantBuffers.
    virtual void onEndFrame() = 0;

    // Draw-time steps every back end shares.

    // True when the bound shader is empty or invalid; the shader binding and
    // the keyed tables are then dropped, and the draw must not be issued. A
    // back end with its own texture list empties that too.
    bool dropDrawWithoutValidShader();
    // Binds the draw's layout and buffers: layout (dirty), buffer i to slot i
    // (dirty), the slots behind them reset (dirty where they held a buffer),
    // and the index buffer when given (dirty).
    void bindDrawInputs(const std::shared_ptr<VertexLayout>& layout,
                        std::span<const std::shared_ptr<VertexBuffer>> vertexBuffers,
                        const std::shared_ptr<IndexBuffer>* indexBuffer);
    // After applying: empties the keyed tables, which belong to this draw.
    void consumeKeyedBindings();
};
