#include "vandril/app/ImguiRenderer.h"

#include "vandril/app/Application.h"
#include "vandril/app/Renderer.h"
#include "vandril/core/Hash.h"
#include "vandril/core/Logger.h"
#include "vandril/render/MeshPrimitives.h"
#include "vandril/render/RenderKernel.h"
#include "vandril/render/ResourceManager.h"

#include "hostimg/UniqueTexture.h"

#include <algorithm>
#include <cstring>
#include <span>

static_assert(sizeof(ImDrawVert) == 20, "the vertex layout reads position, uv and colour at 0, 8 and 16");
static_assert(sizeof(ImDrawIdx) == 2, "the index buffers hold 16-bit indices");

namespace {

constexpr std::array<VertexElement, 3> kVertexElements{{
    {VertexSemantic::Position, VertexFormat::Float2, 0, 0},
    {VertexSemantic::TexCoord0, VertexFormat::Float2, 0, 8},
    {VertexSemantic::Color0, VertexFormat::Byte4, 0, 16},
}};

uint32_t roundedUp(uint32_t count, uint32_t chunk) { return uint32_t((uint64_t(count) + chunk - 1) / chunk * chunk); }

// The first free buffer of exactly `size` elements, else a new one.
template <typename Buffer, typename Create>
ImguiRenderer::PoolHandle<Buffer> acquire(std::multimap<uint32_t, ImguiRenderer::PoolEntry<Buffer>>& pool,
                                          uint32_t size, Create create) {
    const auto [first, last] = pool.equal_range(size);
    for (auto it = first; it != last; ++it) {
        if (!it->second.inUse) {
            return ImguiRenderer::PoolHandle<Buffer>(&it->second);
        }
    }
    auto it = pool.emplace(size, ImguiRenderer::PoolEntry<Buffer>{create(size), false});
    return ImguiRenderer::PoolHandle<Buffer>(&it->second);
}

// The renderer id a command carries as its callback's user data.
int64_t rendererIdOf(const ImDrawCmd& command) {
    return int64_t(reinterpret_cast<intptr_t>(command.UserCallbackData));
}

std::shared_ptr<CustomRenderer> sharedRenderer(const Application& application, int64_t id) {
    const Renderer* renderer = application.renderer.get();
    return renderer != nullptr ? renderer->findSharedRenderer(id) : nullptr;
}

} // namespace

const uint64_t ImguiRenderer::kEncodeSrgbHash = hashString("gEncodeSrgb");

namespace {

// Sampling an sRGB texture decodes its texels to linear values, and the
// window's back buffer stores what it is given; an image in a window (a
// preview, a thumbnail) shows the values its file stores, as the viewer's
// document does, so the program encodes such samples back.
ShaderConstant encodeSrgbOf(const Texture* texture) {
    const bool srgb = texture != nullptr && pixtype::pixelFormatInfo(texture->format).isSRGB;
    return ShaderConstant(srgb ? 1.0f : 0.0f);
}

} // namespace

ImguiRenderer::ImguiRenderer(Application& application) : application_(&application) { flags = UpdateBeforeMainPass | RenderInMainPass; }

ImguiRenderer::~ImguiRenderer() = default;

void ImguiRenderer::initialize(RenderKernel& kernel) {
    vertexLayout = kernel.createVertexLayout(kVertexElements);
    pool.kernel = &kernel;
    if (ResourceManager* resources = application_->resourceManager.get()) {
        shader = resources->findShader("Imgui");
    }
    if (!shader) {
        consoleLogger->error("ImGui renderer: the \"Imgui\" shader program was not requested");
    }
    material = Material(shader);
    material.setConstant(kEncodeSrgbHash, encodeSrgbOf(nullptr));
    createFontTexture();

    SamplerDesc samplerDesc;
    samplerDesc.minFilter = MinFilter::LinearMipNearest;
    samplerDesc.magFilter = MagFilter::Linear;
    samplerDesc.wrapU = samplerDesc.wrapV = samplerDesc.wrapW = WrapMode::Clamp;
    samplerDesc.minLod = 0.0f;
    samplerDesc.maxLod = 0.0f;
    samplerDesc.maxAnisotropy = 0;
    fontSampler = kernel.createSampler(samplerDesc);
    material.setSampler(kFontSamplerHash, kFontTextureHash, fontSampler);

    BlendStateDesc blend;
    blend.targets[0] = {true, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::SrcAlpha,
                        BlendFactor::OneMinusSrcAlpha, BlendOp::Add, BlendOp::Add};
    DepthStencilStateDesc depthStencil;
    depthStencil.depthEnabled = false;
    depthStencil.depthWriteEnabled = true;
    depthStencil.depthFunc = CompareFunction::Less;
    RasterStateDesc raster;
    raster.cullEnabled = false;
    raster.depthClipEnabled = false;
    raster.scissorEnabled = true;
    states = kernel.createRenderStateSet(blend, depthStencil, raster);
}

void ImguiRenderer::createFontTexture() {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height, &bytesPerPixel);
    hostimg::TextureParams params;
    params.format = pixtype::Format(39); // R8G8B8A8 unorm
    params.dimension = hostimg::TextureDimension::Texture2D;
    params.width = uint32_t(std::max(width, 0));
    params.height = uint32_t(std::max(height, 0));
    params.depth = 1;
    params.alignment = 4;
    hostimg::UniqueTexture texels(params);
    const std::span<uint8_t> surface = texels ? texels.surfaceData<uint8_t>(0, 0, 0) : std::span<uint8_t>();
    const size_t bytes = size_t(params.width) * params.height * size_t(std::max(bytesPerPixel, 0));
    if (pixels != nullptr && !surface.empty()) {
        std::memcpy(surface.data(), pixels, std::min(bytes, surface.size()));
    }
    ResourceManager* resources = application_->resourceManager.get();
    if (resources == nullptr || !texels) {
        consoleLogger->error("ImGui renderer: cannot make the font texture ({} x {})", width, height);
        return;
    }
    TextureDesc desc;
    desc.name = HashedString(std::string_view("ImGuiFont"));
    desc.minFilter = MinFilter::Linear;
    desc.magFilter = MagFilter::Linear;
    desc.wrapU = desc.wrapV = desc.wrapW = WrapMode::Clamp;
    fontTexture = resources->createTexture(std::move(desc), texels);
    io.Fonts->SetTexID(fontTexture ? fontTexture->nativeHandle() : nullptr);
    material.setTexture(kFontTextureHash, fontTexture);
}

ImguiRenderer::VertexHandle ImguiRenderer::acquireVertexBuffer(uint32_t count) {
    return acquire(pool.vertexPool, roundedUp(count, BufferPool::kVertexChunk), [this](uint32_t size) {
        VertexBufferDesc desc = pool.vertexTemplate;
        desc.vertexCount = size;
        return std::shared_ptr<VertexBuffer>(pool.kernel->createVertexBuffer(desc));
    });
}

ImguiRenderer::IndexHandle ImguiRenderer::acquireIndexBuffer(uint32_t count) {
    return acquire(pool.indexPool, roundedUp(count, BufferPool::kIndexChunk), [this](uint32_t size) {
        IndexBufferDesc desc = pool.indexTemplate;
        desc.indexCount = size;
        return std::shared_ptr<IndexBuffer>(pool.kernel->createIndexBuffer(desc));
    });
}

void ImguiRenderer::keepTextureForFrame(ImTextureID handle, std::shared_ptr<Texture> texture) {
    const auto it = std::ranges::lower_bound(frameTextures, handle, {}, [](const auto& entry) { return entry.first; });
    if (it == frameTextures.end() || it->first != handle) {
        frameTextures.emplace(it, handle, std::move(texture));
    }
}

std::shared_ptr<Texture> ImguiRenderer::textureFor(ImTextureID handle) const {
    if (fontTexture && fontTexture->nativeHandle() == handle) {
        return fontTexture;
    }
    const auto it = std::ranges::lower_bound(frameTextures, handle, {}, [](const auto& entry) { return entry.first; });
    return it != frameTextures.end() && it->first == handle ? it->second : nullptr;
}

void ImguiRenderer::update(RenderKernel& kernel) { update(kernel, ImGui::GetDrawData()); }

void ImguiRenderer::render(RenderKernel& kernel) { render(kernel, ImGui::GetDrawData()); }

void ImguiRenderer::update(RenderKernel& kernel, ImDrawData* drawData) {
    ScopedDebugMarker marker(kernel, "ImGui.Update");
    // Handles of a frame whose render step did not run go back to the pools.
    frameVertexBuffers.clear();
    frameIndexBuffers.clear();
    if (drawData == nullptr || !drawData->Valid) {
        return;
    }
    for (int j = 0; j < drawData->CmdListsCount; ++j) {
        const ImDrawList& list = *drawData->CmdLists[j];
        VertexHandle vertices = acquireVertexBuffer(uint32_t(list.VtxBuffer.Size));
        kernel.updateBuffer(*vertices.buffer(),
                            std::as_bytes(std::span<const ImDrawVert>(list.VtxBuffer.Data, size_t(list.VtxBuffer.Size))),
                            0);
        IndexHandle indices = acquireIndexBuffer(uint32_t(list.IdxBuffer.Size));
        kernel.updateBuffer(*indices.buffer(),
                            std::as_bytes(std::span<const ImDrawIdx>(list.IdxBuffer.Data, size_t(list.IdxBuffer.Size))),
                            0);
        frameVertexBuffers.push_back(std::move(vertices));
        frameIndexBuffers.push_back(std::move(indices));
        for (const ImDrawCmd& command : list.CmdBuffer) {
            if (command.UserCallback != nullptr && command.UserCallbackData != nullptr) {
                if (const std::shared_ptr<CustomRenderer> renderer = sharedRenderer(*application_, rendererIdOf(command))) {
                    renderer->update(kernel);
                }
            }
        }
    }
}

void ImguiRenderer::bindStates(RenderKernel& kernel) const {
    kernel.setBlendState(states.blendState);
    kernel.setDepthStencilState(states.depthStencilState);
    kernel.setRasterState(states.rasterState);
}

void ImguiRenderer::render(RenderKernel& kernel, ImDrawData* drawData) {
    ScopedDebugMarker marker(kernel, "ImGui.Render");
    const bool drawable = drawData != nullptr && drawData->Valid &&
                          int(drawData->DisplaySize.x * drawData->FramebufferScale.x) != 0 &&
                          int(drawData->DisplaySize.y * drawData->FramebufferScale.y) != 0;
    if (drawable) {
        bindStates(kernel);
        const ImVec2 scale = drawData->FramebufferScale;
        std::shared_ptr<Texture> current;
        const size_t lists = std::min(size_t(std::max(drawData->CmdListsCount, 0)), frameVertexBuffers.size());
        for (size_t j = 0; j < lists; ++j) {
            ImDrawList& list = *drawData->CmdLists[j];
            const std::shared_ptr<VertexBuffer> vertexBuffers[1] = {frameVertexBuffers[j].buffer()};
            for (ImDrawCmd& command : list.CmdBuffer) {
                ImVec4& clip = command.ClipRect;
                clip = ImVec4(clip.x * scale.x, clip.y * scale.y, clip.z * scale.x, clip.w * scale.y);
                kernel.setScissor(PixelRect{int32_t(clip.y), int32_t(clip.x), int32_t(clip.w), int32_t(clip.z)});
                if (!current || current->nativeHandle() != command.TextureId) {
                    current = textureFor(command.TextureId);
                    material.setTexture(kFontTextureHash, current);
                    material.setConstant(kEncodeSrgbHash, encodeSrgbOf(current.get()));
                }
                if (command.UserCallback != nullptr) {
                    if (std::shared_ptr<CustomRenderer> renderer = sharedRenderer(*application_, rendererIdOf(command))) {
                        CallbackContext context{kernel, std::move(renderer)};
                        void* const userData = command.UserCallbackData;
                        command.UserCallbackData = &context;
                        command.UserCallback(&list, &command);
                        command.UserCallbackData = userData;
                        material.bind(kernel);
                        bindStates(kernel);
                    }
                } else {
                    material.bind(kernel);
                    DrawIndexedDesc draw;
                    draw.layout = vertexLayout;
                    draw.indexBuffer = frameIndexBuffers[j].buffer();
                    draw.vertexBuffers = vertexBuffers;
                    // Each command names where its indices start: ImGui moves a
                    // modal's dimmed background, whose indices come last, to
                    // the front of the list so that it is drawn first.
                    draw.firstIndex = command.IdxOffset;
                    draw.indexCount = command.ElemCount;
                    kernel.drawIndexed(std::move(draw));
                }
            }
        }
    }
    frameTextures.clear();
    frameIndexBuffers.clear();
    frameVertexBuffers.clear();
}
