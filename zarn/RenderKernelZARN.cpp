#include "zarn/RenderKernelZARN.h"

#include "zarn/BuffersZARN.h"
#include "zarn/GraphicsContextZARN.h"
#include "zarn/RenderTargetsZARN.h"
#include "zarn/SamplerZARN.h"
#include "zarn/ShaderZARN.h"
#include "zarn/StatesZARN.h"
#include "zarn/TextureZARN.h"
#include "zarn/VertexLayoutZARN.h"

#include "vandril/core/Logger.h"
#include "vandril/core/Text.h"

#include "platform/d3d11/CompileControl.h"

#include <algorithm>

namespace {

ShaderZARN& zarnShader(Shader& shader) { return static_cast<ShaderZARN&>(shader); }

// The triangle list, or with a hull stage the patch list of its control
// points (D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST is 33).
D3D11_PRIMITIVE_TOPOLOGY topologyFor(const ShaderZARN* shader) {
    if (shader != nullptr && shader->hullStage() != nullptr) {
        return D3D11_PRIMITIVE_TOPOLOGY(32 + shader->hullControlPoints());
    }
    return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
}

DXGI_FORMAT indexFormat(const IndexBuffer& buffer) {
    switch (buffer.indexSize()) {
    case 2: return DXGI_FORMAT_R16_UINT;
    case 4: return DXGI_FORMAT_R32_UINT;
    default: return DXGI_FORMAT_UNKNOWN;
    }
}

// Viewport extents are cut at 32767, the largest the rasteriser takes.
D3D11_VIEWPORT viewportOf(const PixelRect& rect) {
    D3D11_VIEWPORT viewport{};
    viewport.TopLeftX = float(rect.left);
    viewport.TopLeftY = float(rect.top);
    viewport.Width = float(std::max(0, std::min(rect.right, 32767) - rect.left));
    viewport.Height = float(std::max(0, std::min(rect.bottom, 32767) - rect.top));
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 1.0f;
    return viewport;
}


} // namespace

RenderKernelZARN::RenderKernelZARN(GraphicsContextZARN* kernelContext, TaskManager* taskManager)
    : RenderKernel(kernelContext), zarnContext_(kernelContext), taskManager_(taskManager) {
    formatQuery = [this](TextureType type, DXGI_FORMAT format) {
        return deviceSupportsFormat(zarnContext_->device.get(), type, format);
    };
}

RenderKernelZARN::~RenderKernelZARN() {
    {
        std::lock_guard lock(queueMutex_);
        shaderQueue_.clear();
    }
    // A later kernel (a switch back to this plug-in, another program in the
    // same process) compiles again.
    d3d11gl::allowCompiles();
}

namespace {

class CompileTokenZARN final : public ShaderCompileToken {
public:
    void cancel() override { layerToken->cancel(); }
    const std::shared_ptr<d3d11gl::CompileToken> layerToken = std::make_shared<d3d11gl::CompileToken>();
};

} // namespace

std::shared_ptr<ShaderCompileToken> RenderKernelZARN::createCompileToken() {
    return std::make_shared<CompileTokenZARN>();
}

std::shared_ptr<Shader> RenderKernelZARN::createCancellableShader(const ShaderDesc& desc, ShaderSources sources,
                                                                  const std::shared_ptr<ShaderCompileToken>& token) {
    // Only tokens of this kernel reach here; any other ties nothing.
    const auto* own = dynamic_cast<const CompileTokenZARN*>(token.get());
    d3d11gl::ScopedCompileToken scope(own != nullptr ? own->layerToken : nullptr);
    return createShader(desc, std::move(sources));
}

void RenderKernelZARN::endCompiles() { d3d11gl::endAllCompiles(); }

ID3D11DeviceContext* RenderKernelZARN::deviceContext() const { return zarnContext_->immediateContext.get(); }

std::unique_ptr<IndexBuffer> RenderKernelZARN::createIndexBuffer(const IndexBufferDesc& desc) {
    return std::make_unique<IndexBufferZARN>(desc);
}

std::unique_ptr<VertexBuffer> RenderKernelZARN::createVertexBuffer(const VertexBufferDesc& desc) {
    return std::make_unique<VertexBufferZARN>(desc);
}

std::shared_ptr<VertexLayout> RenderKernelZARN::createVertexLayout(std::span<const VertexElement> elements) {
    return layouts_.get(elements, [](std::span<const VertexElement> e) { return std::make_shared<VertexLayoutZARN>(e); });
}

void RenderKernelZARN::queueShader(const std::shared_ptr<Shader>& shader, bool once) {
    std::lock_guard lock(queueMutex_);
    if (once && std::find(shaderQueue_.begin(), shaderQueue_.end(), shader) != shaderQueue_.end()) {
        return;
    }
    shaderQueue_.push_back(shader);
}

void RenderKernelZARN::recompileShader(const std::shared_ptr<Shader>& shader, ShaderSources sources) {
    if (!shader) {
        return;
    }
    zarnShader(*shader).compile(std::move(sources));
    queueShader(shader, true);
}

std::shared_ptr<Shader> RenderKernelZARN::createShader(ShaderDesc&& desc, ShaderSources sources) {
    std::shared_ptr<ShaderZARN> shader = makeShaderZARN(std::move(desc));
    shader->compile(std::move(sources));
    queueShader(shader, false);
    return shader;
}

std::shared_ptr<Shader> RenderKernelZARN::createShader(const ShaderDesc& desc, ShaderSources sources) {
    return createShader(ShaderDesc(desc), std::move(sources));
}

bool RenderKernelZARN::updateTexture(Texture& texture, hostimg::TextureView view) {
    return static_cast<TextureZARN&>(texture).upload(view);
}

void RenderKernelZARN::reserveTextureStorage(const hostimg::TextureParams& params) {
    reservedTexture_ = std::make_unique<TextureZARN>(TextureDesc{});
    if (reservedTexture_->reserveResult(params) != S_OK) {
        reservedTexture_.reset();
    }
}

void RenderKernelZARN::dropReservedTextureStorage() { reservedTexture_.reset(); }

std::unique_ptr<Texture> RenderKernelZARN::createTexture(TextureDesc desc, hostimg::TextureView view) {
    // Storage reserved for a view of this shape only needs the texels; only
    // the main thread may take it (and write through the immediate context).
    if (std::this_thread::get_id() == mainThread_ && reservedTexture_ && reservedTexture_->holds(view)) {
        std::unique_ptr<TextureZARN> reserved = std::move(reservedTexture_);
        reserved->desc = std::move(desc);
        setDebugObjectName(reserved->resource.get(), reserved->desc.name.characters());
        reserved->fill(view);
        return reserved;
    }
    auto texture = std::make_unique<TextureZARN>(std::move(desc));
    // A texture without texels would sample black as if it had loaded.
    if (view.empty()) {
        consoleLogger->error("Cannot create texture '{}': the image holds no texels", texture->desc.name);
        return nullptr;
    }
    const HRESULT result = texture->uploadResult(view);
    if (result == S_OK) {
        return texture;
    }
    if (result == DXGI_ERROR_UNSUPPORTED) {
        consoleLogger->error("Cannot create texture '{}': pixel format {} has no Direct3D 11 equivalent",
                             texture->desc.name, uint32_t(view.format()));
    } else {
        const hostimg::Extent3D& top = view.mipExtent(0);
        consoleLogger->error("Cannot create texture '{}' of {} x {} x {} in pixel format {}: the device refused it "
                             "(0x{:08X})",
                             texture->desc.name, top.width, top.height, top.depth, uint32_t(view.format()),
                             uint32_t(result));
    }
    return nullptr;
}

std::unique_ptr<Sampler> RenderKernelZARN::createSampler(const SamplerDesc& desc) {
    return std::make_unique<SamplerZARN>(desc);
}

std::unique_ptr<ConstantBuffer> RenderKernelZARN::createConstantBuffer(const ConstantBufferDesc& desc) {
    return std::make_unique<ConstantBufferZARN>(desc);
}

std::shared_ptr<BlendState> RenderKernelZARN::createBlendState(const BlendStateDesc& desc) {
    return std::make_shared<BlendStateZARN>(desc);
}

std::shared_ptr<DepthStencilState> RenderKernelZARN::createDepthStencilState(const DepthStencilStateDesc& desc) {
    return std::make_shared<DepthStencilStateZARN>(desc);
}

std::shared_ptr<RasterState> RenderKernelZARN::createRasterState(const RasterStateDesc& desc) {
    return std::make_shared<RasterStateZARN>(desc);
}

std::shared_ptr<RenderTexture> RenderKernelZARN::createRenderTexture(const RenderTextureDesc& desc) {
    auto texture = std::make_shared<RenderTextureZARN>(desc);
    texture->create();
    return texture;
}

std::shared_ptr<DepthStencilTexture> RenderKernelZARN::createDepthStencilTexture(const RenderTextureDesc& desc) {
    auto texture = std::make_shared<DepthStencilTextureZARN>(desc);
    texture->create();
    return texture;
}

std::shared_ptr<RenderTarget> RenderKernelZARN::createRenderTarget(const RenderTargetDesc& desc) {
    return std::make_shared<RenderTargetZARN>(desc);
}

void RenderKernelZARN::setTexture(const Shader::TextureKey& key, const std::shared_ptr<Texture>& texture) {
    const uint64_t hash = key.name.hash();
    auto it = std::lower_bound(pendingTextures_.begin(), pendingTextures_.end(), hash,
                               [](const TextureBinding& b, uint64_t h) { return b.key.name.hash() < h; });
    if (it == pendingTextures_.end() || it->key.name.hash() != hash) {
        it = pendingTextures_.insert(it, TextureBinding{key, nullptr});
    }
    if (it->texture != texture) {
        it->texture = texture;
        texturesDirty = true;
    }
}

void RenderKernelZARN::updateConstantBuffer(ConstantBuffer& buffer, uint32_t offset, std::span<const std::byte> bytes) {
    static_cast<ConstantBufferZARN&>(buffer).update(bytes, offset);
}

void RenderKernelZARN::updateConstantBuffer(ConstantBuffer& buffer, std::span<const std::byte> bytes) {
    updateConstantBuffer(buffer, 0, bytes);
}

void RenderKernelZARN::setConstants(std::span<const ConstantBinding> bindings) {
    for (const ConstantBinding& binding : bindings) {
        setConstant(binding.key, binding.value);
    }
}

void RenderKernelZARN::setConstants(const std::vector<ConstantBinding>& bindings) {
    setConstants(std::span<const ConstantBinding>(bindings));
}

void RenderKernelZARN::setConstant(const Shader::ConstantKey& key, const ShaderConstant& value) {
    if (boundShader.value) {
        zarnShader(*boundShader.value).setConstant(key, value);
    }
}

void RenderKernelZARN::setConstant(const ConstantBinding& binding) { setConstant(binding.key, binding.value); }

void RenderKernelZARN::setConstant(ConstantBinding&& binding) { setConstant(binding.key, binding.value); }

void RenderKernelZARN::updateBuffer(VertexBuffer& buffer, std::span<const std::byte> bytes, uint32_t offset) {
    buffer.update(bytes, offset);
}

void RenderKernelZARN::updateBuffer(IndexBuffer& buffer, std::span<const std::byte> bytes, uint32_t offset) {
    buffer.update(bytes, offset);
}

void RenderKernelZARN::clear(uint32_t flags, const float* rgba) {
    const bool colour = (flags & ClearColor) != 0;
    const bool depth = (flags & ClearDepth) != 0;
    const bool stencil = (flags & ClearStencil) != 0;
    ID3D11RenderTargetView* colourView = zarnContext_->backBufferView.get();
    ID3D11DepthStencilView* depthView = zarnContext_->depthStencilView.get();
    // After a failed resize the context has no views until the next one
    // succeeds: clearing a null view is not defined, so nothing is done.
    if ((colour && colourView == nullptr) || ((depth || stencil) && depthView == nullptr)) {
        return;
    }
    ID3D11DeviceContext* dc = deviceContext();
    ID3D11RenderTargetView* targets[1] = {colour ? colourView : nullptr};
    dc->OMSetRenderTargets(colour ? 1 : 0, colour ? targets : nullptr, depth || stencil ? depthView : nullptr);
    if (colour) {
        const float black[4] = {0, 0, 0, 0};
        dc->ClearRenderTargetView(colourView, rgba != nullptr ? rgba : black);
    }
    const UINT depthFlags = (depth ? D3D11_CLEAR_DEPTH : 0) | (stencil ? D3D11_CLEAR_STENCIL : 0);
    if (depthFlags != 0) {
        dc->ClearDepthStencilView(depthView, depthFlags, 1.0f, 0);
    }
}

bool RenderKernelZARN::prepareDraw(const std::shared_ptr<VertexLayout>& layout,
                                   std::span<const std::shared_ptr<VertexBuffer>> vertexBuffers,
                                   const std::shared_ptr<IndexBuffer>* indexBuffer) {
    if (dropDrawWithoutValidShader()) {
        pendingTextures_.clear();
        return false;
    }
    if (layout) {
        static_cast<VertexLayoutZARN&>(*layout).createInputLayout(zarnShader(*boundShader.value).vertexCode());
    }
    bindDrawInputs(layout, vertexBuffers, indexBuffer);
    applyState();
    return true;
}

void RenderKernelZARN::draw(DrawDesc desc) {
    if (!prepareDraw(desc.layout, desc.vertexBuffers, nullptr)) {
        return;
    }
    // Without a count and without buffers there is nothing to draw.
    const uint32_t count = drawVertexCount(desc);
    if (count != 0) {
        deviceContext()->DrawInstanced(count, desc.instanceCount, desc.firstVertex, 0);
    }
}

void RenderKernelZARN::drawIndexed(DrawIndexedDesc desc) {
    if (!prepareDraw(desc.layout, desc.vertexBuffers, &desc.indexBuffer)) {
        return;
    }
    const uint32_t count = drawIndexCount(desc);
    if (count != 0) {
        deviceContext()->DrawIndexedInstanced(count, desc.instanceCount, desc.firstIndex, 0, 0);
    }
}

void RenderKernelZARN::applyState() {
    ID3D11DeviceContext* dc = deviceContext();
    // A new render target changes every state the output merger holds.
    const bool forced = boundRenderTarget.dirty;
    applyInputs(dc, forced);
    const bool shaderChanged = applyShaderStages(dc, forced);
    ShaderZARN* shader = boundShader.value ? &zarnShader(*boundShader.value) : nullptr;
    if (shader != nullptr && (texturesDirty || shaderChanged)) {
        shader->bindTextures(pendingTextures_);
    }
    pendingTextures_.clear();
    textureBindings.clear();
    texturesDirty = false;
    applySamplers(shaderChanged);
    if (shader != nullptr) {
        shader->uploadGlobalBuffers();
    }
    applyConstantBuffers(shaderChanged);
    applyStates(dc, forced);
}

void RenderKernelZARN::applyInputs(ID3D11DeviceContext* dc, bool forced) {
    if (forced) {
        if (boundRenderTarget.value) {
            const auto& target = static_cast<const RenderTargetZARN&>(*boundRenderTarget.value);
            dc->OMSetRenderTargets(target.colourViewCount, target.colourViews.data(), target.depthView);
        } else {
            ID3D11RenderTargetView* back[1] = {zarnContext_->backBufferView.get()};
            dc->OMSetRenderTargets(1, back, zarnContext_->depthStencilView.get());
        }
    }
    if (boundLayout.dirty) {
        auto* layout = static_cast<VertexLayoutZARN*>(boundLayout.value.get());
        dc->IASetInputLayout(layout != nullptr ? layout->inputLayout.get() : nullptr);
        boundLayout.clean();
    }
    std::array<ID3D11Buffer*, kVertexBufferSlots> buffers{};
    std::array<UINT, kVertexBufferSlots> strides{};
    std::array<UINT, kVertexBufferSlots> offsets{};
    UINT used = 0;
    for (auto& slot : vertexBufferSlots) {
        slot.clean();
        if (slot.value) {
            buffers[used] = static_cast<ID3D11Buffer*>(slot.value->nativeHandle());
            strides[used] = slot.value->stride;
            ++used;
        }
    }
    dc->IASetVertexBuffers(0, used, buffers.data(), strides.data(), offsets.data());
    if (boundIndexBuffer.dirty) {
        const IndexBuffer* index = boundIndexBuffer.value.get();
        dc->IASetIndexBuffer(index != nullptr ? static_cast<ID3D11Buffer*>(index->nativeHandle()) : nullptr,
                             index != nullptr ? indexFormat(*index) : DXGI_FORMAT_UNKNOWN, 0);
        boundIndexBuffer.clean();
    }
    dc->IASetPrimitiveTopology(topologyFor(boundShader.value ? &zarnShader(*boundShader.value) : nullptr));
}

bool RenderKernelZARN::applyShaderStages(ID3D11DeviceContext* dc, bool forced) {
    if (!boundShader.value || !(boundShader.dirty || forced)) {
        return false;
    }
    const Shader& shader = *boundShader.value;
    const uint8_t mask = shader.stageMask;
    // A stage the shader lacks is cleared only when the previous shader set it.
    auto wanted = [&](ShaderStage stage, void* object) {
        return object != nullptr || (pipelineStageMask_ & Shader::stageBit(stage)) != 0;
    };
    if (void* s = shader.vertexStage(); wanted(ShaderStage::Vertex, s)) {
        dc->VSSetShader(static_cast<ID3D11VertexShader*>(s), nullptr, 0);
    }
    if (void* s = shader.hullStage(); wanted(ShaderStage::Hull, s)) {
        dc->HSSetShader(static_cast<ID3D11HullShader*>(s), nullptr, 0);
    }
    if (void* s = shader.domainStage(); wanted(ShaderStage::Domain, s)) {
        dc->DSSetShader(static_cast<ID3D11DomainShader*>(s), nullptr, 0);
    }
    if (void* s = shader.geometryStage(); wanted(ShaderStage::Geometry, s)) {
        dc->GSSetShader(static_cast<ID3D11GeometryShader*>(s), nullptr, 0);
    }
    if (void* s = shader.pixelStage(); wanted(ShaderStage::Pixel, s)) {
        dc->PSSetShader(static_cast<ID3D11PixelShader*>(s), nullptr, 0);
    }
    pipelineStageMask_ = mask;
    boundShader.clean();
    return true;
}

void RenderKernelZARN::applySamplers(bool shaderChanged) {
    if (boundShader.value && (shaderChanged || samplerBindings.anyDirty())) {
        // Fixed storage: applying state allocates nothing.
        std::array<SamplerBindingZARN, kMaxDrawBindings> bindings;
        size_t count = 0;
        for (auto& entry : samplerBindings) {
            entry.binding.clean();
            if (count < kMaxDrawBindings) {
                bindings[count++] = {entry.key, entry.binding.value};
            }
        }
        if (samplerBindings.size() > kMaxDrawBindings) {
            consoleLogger->error("ZARN: {} sampler bindings for one draw; only the first {} are bound",
                                 samplerBindings.size(), kMaxDrawBindings);
        }
        zarnShader(*boundShader.value).bindSamplers(std::span(bindings.data(), count));
    }
    samplerBindings.clear();
}

void RenderKernelZARN::applyConstantBuffers(bool shaderChanged) {
    if (boundShader.value && (shaderChanged || constantBufferBindings.anyDirty())) {
        ShaderZARN& shader = zarnShader(*boundShader.value);
        std::array<ConstantBufferBindingZARN, kMaxDrawBindings> bindings;
        size_t count = 0;
        for (auto& entry : constantBufferBindings) {
            entry.binding.clean();
            if (count < kMaxDrawBindings) {
                bindings[count++] = {entry.key, entry.binding.value};
            }
        }
        size_t total = constantBufferBindings.size();
        // Stages that declare one name with members of their own have separate
        // buffers of that name: a buffer bound by name reaches each of them.
        for (const auto& entry : namedConstantBuffers) {
            for (size_t i = 0; i < shader.constantBuffers.size(); ++i) {
                const MergedBinding& named = shader.constantBuffers[i];
                if (named.name.hash() != entry.key) {
                    continue;
                }
                ++total;
                if (count < kMaxDrawBindings) {
                    bindings[count++] = {Shader::ConstantBufferKey(named.name, int32_t(i)), entry.binding.value};
                }
            }
        }
        if (total > kMaxDrawBindings) {
            consoleLogger->error("ZARN: {} constant-buffer bindings for one draw; only the first {} are bound", total,
                                 kMaxDrawBindings);
        }
        shader.bindConstantBuffers(std::span(bindings.data(), count));
    }
    constantBufferBindings.clear();
}

void RenderKernelZARN::applyStates(ID3D11DeviceContext* dc, bool forced) {
    // These flags stay set until the frame ends, so a state changed within a
    // frame is set again at every later draw of that frame.
    if (boundBlendState.dirty || forced) {
        auto* state = static_cast<BlendStateZARN*>(boundBlendState.value.get());
        dc->OMSetBlendState(state != nullptr ? state->state.get() : nullptr, nullptr, 0xffffffffu);
    }
    if (boundDepthStencilState.dirty || forced) {
        auto* state = static_cast<DepthStencilStateZARN*>(boundDepthStencilState.value.get());
        dc->OMSetDepthStencilState(state != nullptr ? state->state.get() : nullptr, 0);
    }
    if (boundRasterState.dirty || forced) {
        auto* state = static_cast<RasterStateZARN*>(boundRasterState.value.get());
        dc->RSSetState(state != nullptr ? state->state.get() : nullptr);
    }
    if (viewport.dirty || forced) {
        const D3D11_VIEWPORT native = viewportOf(viewport.value);
        dc->RSSetViewports(1, &native);
    }
    if (scissor.dirty || forced) {
        const D3D11_RECT rect{scissor.value.left, scissor.value.top, scissor.value.right, scissor.value.bottom};
        dc->RSSetScissorRects(1, &rect);
    }
}

bool RenderKernelZARN::isFormatSupported(TextureType type, pixtype::Format format) const {
    return ::isFormatSupported(type, format, formatQuery);
}

pixtype::Format RenderKernelZARN::closestSupportedFormat(TextureType type, pixtype::Format format) const {
    return ::closestSupportedFormat(type, format, formatQuery);
}

void RenderKernelZARN::beginDebugMarker(std::string_view name) {
    ID3DUserDefinedAnnotation* annotation = zarnContext_->annotation.get();
    if (annotation == nullptr) {
        return;
    }
    std::wstring wide = utf8ToWide(name);
    if (wide.size() > kMaxDebugMarkerLength) {
        wide.resize(kMaxDebugMarkerLength);
    }
    annotation->BeginEvent(wide.c_str());
}

void RenderKernelZARN::endDebugMarker() {
    if (ID3DUserDefinedAnnotation* annotation = zarnContext_->annotation.get()) {
        annotation->EndEvent();
    }
}

size_t RenderKernelZARN::queuedShaderCount() {
    std::lock_guard lock(queueMutex_);
    return shaderQueue_.size();
}

void RenderKernelZARN::onBeginFrame() {
    {
        std::lock_guard lock(queueMutex_);
        for (const auto& shader : shaderQueue_) {
            ShaderZARN& queued = zarnShader(*shader);
            if (!queued.createStageConstantBuffers()) {
                queued.reset();
            }
        }
        shaderQueue_.clear();
    }
    applyState();
}

void RenderKernelZARN::onEndFrame() {
    pendingTextures_.clear();
    namedConstantBuffers.clear();
}
