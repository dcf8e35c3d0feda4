#include "vandril/render/RenderKernel.h"

#include "vandril/render/GraphicsContext.h"

void RenderKernel::setTexture(const Shader::TextureKey& key, const std::shared_ptr<Texture>& texture) {
    textureBindings.bind(key, texture);
}

void RenderKernel::setTextures(std::span<const TextureBinding> bindings) {
    for (const TextureBinding& binding : bindings) {
        setTexture(binding.key, binding.texture);
    }
}

void RenderKernel::setTextures(const std::vector<TextureBinding>& bindings) {
    setTextures(std::span<const TextureBinding>(bindings));
}

void RenderKernel::clearShader() { boundShader.reset(); }

RenderStateSet RenderKernel::createRenderStateSet(const BlendStateDesc& blend,
                                                  const DepthStencilStateDesc& depthStencil,
                                                  const RasterStateDesc& raster) {
    RenderStateSet set;
    set.blendState = createBlendState(blend);
    set.depthStencilState = createDepthStencilState(depthStencil);
    set.rasterState = createRasterState(raster);
    return set;
}

void RenderKernel::setRenderStates(const RenderStateSet& states) {
    boundBlendState.set(states.blendState);
    boundDepthStencilState.set(states.depthStencilState);
    boundRasterState.set(states.rasterState);
    if (states.scissor) {
        scissor.set(*states.scissor);
    }
    if (states.viewport) {
        viewport.set(*states.viewport);
    }
}

void RenderKernel::setShader(std::shared_ptr<Shader> shader) {
    boundShader.set(std::move(shader));
    textureBindings.clear();
    samplerBindings.clear();
    constantBufferBindings.clear();
}

void RenderKernel::beginFrame() {
    boundBlendState.set(defaultRenderStates.blendState);
    boundDepthStencilState.set(defaultRenderStates.depthStencilState);
    boundRasterState.set(defaultRenderStates.rasterState);
    PixelRect window;
    if (context != nullptr) {
        window.bottom = context->pixelHeight;
        window.right = context->pixelWidth;
    }
    viewport.set(window);
    scissor.set(window);
    onBeginFrame();
}

void RenderKernel::endFrame() {
    onEndFrame();
    textureBindings.clear();
    samplerBindings.clear();
    constantBufferBindings.clear();
    texturesDirty = false;
    // Emptied, not freed: the tables keep their capacity for the next frame.
    namedConstantBuffers.clear();

    auto empty = [](auto& slot) {
        slot.value = {};
        slot.clean();
    };
    empty(boundShader);
    for (auto& slot : vertexBufferSlots) {
        empty(slot);
    }
    empty(boundIndexBuffer);
    empty(boundLayout);
    empty(boundRenderTarget);
    empty(boundBlendState);
    empty(boundDepthStencilState);
    empty(boundRasterState);
    empty(viewport);
    empty(scissor);
}

bool RenderKernel::dropDrawWithoutValidShader() {
    if (boundShader.value && boundShader.value->isValid()) {
        return false;
    }
    boundShader.reset();
    consumeKeyedBindings();
    return true;
}

void RenderKernel::bindDrawInputs(const std::shared_ptr<VertexLayout>& layout,
                                  std::span<const std::shared_ptr<VertexBuffer>> vertexBuffers,
                                  const std::shared_ptr<IndexBuffer>* indexBuffer) {
    boundLayout.set(layout);
    if (indexBuffer != nullptr) {
        boundIndexBuffer.set(*indexBuffer);
    }
    const size_t given = std::min(vertexBuffers.size(), kVertexBufferSlots);
    for (size_t slot = 0; slot < kVertexBufferSlots; ++slot) {
        if (slot < given) {
            vertexBufferSlots[slot].set(vertexBuffers[slot]);
        } else {
            vertexBufferSlots[slot].reset();
        }
    }
}

void RenderKernel::consumeKeyedBindings() {
    textureBindings.clear();
    samplerBindings.clear();
    constantBufferBindings.clear();
    texturesDirty = false;
}
