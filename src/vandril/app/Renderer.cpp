#include "vandril/app/Renderer.h"

#include "vandril/app/Application.h"
#include "vandril/core/Logger.h"
#include "vandril/render/GraphicsContext.h"
#include "vandril/render/RenderKernel.h"
#include "vandril/render/ResourceManager.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

std::atomic<int64_t> Renderer::rendererIdCounter{0};

namespace {

SamplerDesc samplerDesc(MinFilter min, MagFilter mag, WrapMode wrap, uint8_t anisotropy) {
    SamplerDesc desc;
    desc.minFilter = min;
    desc.magFilter = mag;
    desc.wrapU = desc.wrapV = desc.wrapW = wrap;
    desc.minLod = -1000.0f;
    desc.maxLod = 1000.0f;
    desc.maxAnisotropy = anisotropy;
    return desc;
}

template <typename Entry> void eraseId(std::vector<Entry>& entries, int64_t id) {
    std::erase_if(entries, [id](const Entry& entry) { return entry.id == id; });
}

} // namespace

const std::array<SamplerDesc, Renderer::kDefaultSamplerCount>& Renderer::defaultSamplerDescs() {
    using M = MinFilter;
    using W = WrapMode;
    static const std::array<SamplerDesc, kDefaultSamplerCount> descs{
        samplerDesc(M::MipNearest, MagFilter::Nearest, W::Wrap, 0),
        samplerDesc(M::MipNearest, MagFilter::Nearest, W::Clamp, 0),
        samplerDesc(M::LinearMipNearest, MagFilter::Linear, W::Wrap, 0),
        samplerDesc(M::LinearMipNearest, MagFilter::Linear, W::Clamp, 0),
        samplerDesc(M::LinearMipLinear, MagFilter::Linear, W::Wrap, 0),
        samplerDesc(M::LinearMipLinear, MagFilter::Linear, W::Clamp, 0),
        samplerDesc(M::LinearMipLinear, MagFilter::Linear, W::Wrap, 1),
        samplerDesc(M::LinearMipLinear, MagFilter::Linear, W::Clamp, 1),
        samplerDesc(M::LinearMipLinear, MagFilter::Linear, W::Wrap, 2),
        samplerDesc(M::LinearMipLinear, MagFilter::Linear, W::Clamp, 2),
        samplerDesc(M::LinearMipLinear, MagFilter::Linear, W::Wrap, 4),
        samplerDesc(M::LinearMipLinear, MagFilter::Linear, W::Clamp, 4),
        samplerDesc(M::LinearMipLinear, MagFilter::Linear, W::Wrap, 8),
        samplerDesc(M::LinearMipLinear, MagFilter::Linear, W::Clamp, 8),
        samplerDesc(M::LinearMipLinear, MagFilter::Linear, W::Wrap, 16),
        samplerDesc(M::LinearMipLinear, MagFilter::Linear, W::Clamp, 16),
    };
    return descs;
}

std::array<float, 16> Renderer::projection2D(float width, float height) {
    // Logical (0, 0), the top-left corner, lands on clip (-1, 1) and
    // (width, height) on (1, -1).
    return {2.0f / width, 0.0f, 0.0f, 0.0f,  //
            0.0f, -2.0f / height, 0.0f, 0.0f, //
            0.0f, 0.0f, -1.0f, 0.0f,          //
            -1.0f, 1.0f, 0.0f, 1.0f};
}

Renderer::Renderer(std::shared_ptr<RenderKernel> kernel, ResourceManager* resources)
    : renderKernel(std::move(kernel)), meshes(renderKernel.get()) {
    const GraphicsContext* context = renderKernel->context;
    const std::array<float, 16> projection =
        projection2D(float(context != nullptr ? context->pixelWidth : 0), float(context != nullptr ? context->pixelHeight : 0));
    ConstantBufferDesc desc;
    desc.name = "Frame2D";
    desc.initialData = std::as_bytes(std::span<const float>(projection));
    desc.size = uint32_t(sizeof projection);
    frameConstants = renderKernel->createConstantBuffer(desc);
    createDefaultStates();
    createDefaultTextures(resources);
    createDefaultSamplers();
}

Renderer::~Renderer() = default;

void Renderer::createDefaultStates() {
    BlendStateDesc blend;
    blend.targets[0].dstFactorColor = BlendFactor::One;
    blend.targets[0].dstFactorAlpha = BlendFactor::One;
    DepthStencilStateDesc depthStencil;
    depthStencil.depthWriteEnabled = false;
    RasterStateDesc raster;
    raster.depthClipEnabled = false;
    defaultStates = renderKernel->createRenderStateSet(blend, depthStencil, raster);
}

hostimg::UniqueTexture Renderer::blackOpaqueTexels() {
    hostimg::TextureParams params;
    params.format = pixtype::Format(39); // R8G8B8A8 unorm
    params.dimension = hostimg::TextureDimension::Texture2D;
    params.width = 4;
    params.height = 4;
    params.depth = 1;
    params.alignment = 4;
    hostimg::UniqueTexture black(params);
    std::ranges::fill(black.surfaceData<uint32_t>(0, 0, 0), 0xFF000000u);
    return black;
}

void Renderer::createDefaultTextures(ResourceManager* resources) {
    const hostimg::UniqueTexture black = blackOpaqueTexels();
    if (resources == nullptr) {
        consoleLogger->error("Renderer: no resource manager for the \"BlackOpaque\" texture");
        return;
    }
    TextureDesc desc;
    desc.name = HashedString(std::string_view("BlackOpaque"));
    desc.minFilter = MinFilter::LinearMipLinear;
    desc.magFilter = MagFilter::Linear;
    desc.wrapU = desc.wrapV = desc.wrapW = WrapMode::Clamp;
    defaultResources.blackOpaque = resources->createTextureResource(std::move(desc), black);
}

void Renderer::createDefaultSamplers() {
    DefaultResources& d = defaultResources;
    std::array<std::shared_ptr<Sampler>*, kDefaultSamplerCount> slots{
        &d.pointWrap,         &d.pointClamp,         &d.bilinearWrap,      &d.bilinearClamp,
        &d.trilinearWrap,     &d.trilinearClamp,     &d.anisotropic1Wrap,  &d.anisotropic1Clamp,
        &d.anisotropic2Wrap,  &d.anisotropic2Clamp,  &d.anisotropic4Wrap,  &d.anisotropic4Clamp,
        &d.anisotropic8Wrap,  &d.anisotropic8Clamp,  &d.anisotropic16Wrap, &d.anisotropic16Clamp};
    for (size_t i = 0; i < kDefaultSamplerCount; ++i) {
        *slots[i] = renderKernel->createSampler(defaultSamplerDescs()[i]);
    }
}

std::array<std::shared_ptr<Sampler>, Renderer::kDefaultSamplerCount> Renderer::defaultSamplers() const {
    const DefaultResources& d = defaultResources;
    return {d.pointWrap,        d.pointClamp,        d.bilinearWrap,      d.bilinearClamp,
            d.trilinearWrap,    d.trilinearClamp,    d.anisotropic1Wrap,  d.anisotropic1Clamp,
            d.anisotropic2Wrap, d.anisotropic2Clamp, d.anisotropic4Wrap,  d.anisotropic4Clamp,
            d.anisotropic8Wrap, d.anisotropic8Clamp, d.anisotropic16Wrap, d.anisotropic16Clamp};
}

void Renderer::addRenderer(CustomRenderer* customRenderer) {
    if (customRenderer == nullptr) {
        return;
    }
    const int64_t id = ++rendererIdCounter;
    customRenderer->renderer = this;
    customRenderer->id = id;
    tasks.enqueue(Task{Task::AddPointer, customRenderer, {}, id});
}

void Renderer::addRenderer(const std::shared_ptr<CustomRenderer>& customRenderer) {
    if (!customRenderer) {
        return;
    }
    const int64_t id = ++rendererIdCounter;
    customRenderer->renderer = this;
    customRenderer->id = id;
    tasks.enqueue(Task{Task::AddShared, customRenderer.get(), customRenderer, id});
}

void Renderer::removeRenderer(int64_t id) { tasks.enqueue(Task{Task::Remove, nullptr, {}, id}); }

void Renderer::processTasks() {
    if (!renderKernel) {
        return;
    }
    // Everything queued is taken first, so that an addition whose removal is
    // queued too (its renderer was destroyed before it was taken in, and the
    // two may come out of the queue in either order) is dropped untouched.
    std::vector<Task> taken;
    std::array<Task, kTasksPerTake> batch;
    for (size_t count; (count = tasks.try_dequeue_bulk(batch.begin(), batch.size())) != 0;) {
        std::move(batch.begin(), batch.begin() + ptrdiff_t(count), std::back_inserter(taken));
    }
    std::unordered_set<int64_t> removed;
    for (const Task& task : taken) {
        if (task.kind == Task::Remove) {
            removed.insert(task.id);
        }
    }
    for (Task& task : taken) {
        switch (task.kind) {
        case Task::AddPointer:
            if (!removed.contains(task.id)) {
                renderers.push_back({task.id, task.renderer});
                task.renderer->initialize(*renderKernel);
            }
            break;
        case Task::AddShared:
            // Held while it initializes; an expired one is gone for good.
            if (const std::shared_ptr<CustomRenderer> live = task.shared.lock(); live && !removed.contains(task.id)) {
                sharedRenderers.push_back({task.id, task.shared});
                live->initialize(*renderKernel);
            }
            break;
        case Task::Remove:
            eraseId(renderers, task.id);
            eraseId(sharedRenderers, task.id);
            break;
        }
    }
}

void Renderer::writeFrameConstants(float width, float height) {
    if (!frameConstants) {
        return;
    }
    const std::array<float, 16> projection = projection2D(width, height);
    renderKernel->updateConstantBuffer(*frameConstants, std::as_bytes(std::span<const float>(projection)));
}

void Renderer::updatePass() {
    for (const RendererEntry& entry : renderers) {
        if (entry.renderer != nullptr && (entry.renderer->flags & CustomRenderer::UpdateBeforeMainPass) != 0) {
            entry.renderer->update(*renderKernel);
        }
    }
}

void Renderer::renderPass() {
    for (const RendererEntry& entry : renderers) {
        if (entry.renderer != nullptr && (entry.renderer->flags & CustomRenderer::RenderInMainPass) != 0) {
            entry.renderer->render(*renderKernel);
        }
    }
}

std::shared_ptr<CustomRenderer> Renderer::findSharedRenderer(int64_t id) const {
    for (const SharedRendererEntry& entry : sharedRenderers) {
        if (entry.id == id) {
            return entry.renderer.lock();
        }
    }
    return {};
}
