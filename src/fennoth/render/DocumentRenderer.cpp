#include "fennoth/render/DocumentRenderer.h"

#include "fennoth/document/DocumentTexture.h"
#include "fennoth/render/TextureProgramName.h"
#include "pixtype/FormatInfo.h"
#include "vandril/app/Application.h"
#include "vandril/app/ErrorDialog.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/app/ImguiRenderer.h"
#include "vandril/core/Hash.h"
#include "vandril/core/Logger.h"
#include "vandril/core/PrintableText.h"
#include "vandril/core/Text.h"
#include "vandril/render/BlockDecoding.h"
#include "vandril/render/RenderKernel.h"
#include "vandril/render/ResourceManager.h"

#include "hostimg/UniqueTexture.h"

#include <fmt/format.h>
#include <glm/matrix.hpp>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

const uint64_t kTextureHash = hashString("sTex");
const uint64_t kSamplerHash = hashString("sTexSampler");
const uint64_t kColorToggleHash = hashString("gColorToggle");
const uint64_t kColorMinMaxHash = hashString("gColorMinMax");
const uint64_t kAlphaMinMaxHash = hashString("gAlphaMinMax");
const uint64_t kEncodeSrgbHash = hashString("gEncodeSrgb");
const uint64_t kDocumentSizeHash = hashString("gDocumentSize");
const uint64_t kObjectToScreenHash = hashString("gObjectToScreen");

// The document background's unit quad: two triangles.
constexpr std::array<float, 18> kQuadPositions{-0.5f, -0.5f, 0.0f, 0.5f,  0.5f, 0.0f, -0.5f, 0.5f, 0.0f,
                                               -0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f,  0.5f, 0.0f};
constexpr std::array<float, 12> kQuadTexcoords{0, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1};

constexpr std::array<VertexElement, 3> kLayoutElements{{
    {VertexSemantic::Position, VertexFormat::Float3, 0, 0},
    {VertexSemantic::TexCoord0, VertexFormat::Float3, 1, 0},
    {VertexSemantic::TexCoord1, VertexFormat::Float3, 2, 0},
}};
constexpr std::array<VertexElement, 2> kQuadElements{{
    {VertexSemantic::Position, VertexFormat::Float3, 0, 0},
    {VertexSemantic::TexCoord0, VertexFormat::Float2, 1, 0},
}};

// Indices up to 65,535 fit 16 bits.
constexpr size_t kMaxShortIndexVertices = 65536;

std::shared_ptr<VertexBuffer> immutableBuffer(RenderKernel& kernel, const void* data, uint32_t stride,
                                              size_t count) {
    return kernel.createVertexBuffer({data, stride, uint32_t(count), BufferUsageUnused});
}

std::shared_ptr<IndexBuffer> indexBuffer(RenderKernel& kernel, const std::vector<uint32_t>& indices,
                                         size_t vertexCount) {
    if (vertexCount > kMaxShortIndexVertices) {
        return kernel.createIndexBuffer({indices.data(), BufferUsageUnused, uint32_t(indices.size()), 4});
    }
    const std::vector<uint16_t> shortIndices(indices.begin(), indices.end());
    return kernel.createIndexBuffer({shortIndices.data(), BufferUsageUnused, uint32_t(shortIndices.size()), 2});
}

std::shared_ptr<ShaderResource> cachedProgram(std::string_view name) {
    const ResourceManager* resources = Application::instance()->resourceManager.get();
    return resources != nullptr ? resources->findShader(name) : std::shared_ptr<ShaderResource>();
}

// Whether the program of `material` is still on its way: nothing installed
// yet, and a loader whose load has not failed. Programs load on task workers
// in any order.
bool programPending(const Material& material) {
    const std::shared_ptr<ShaderResource>& resource = material.shader();
    if (!resource || resource->get()) {
        return false;
    }
    const std::shared_ptr<ShaderLoader>& loader = resource->loader();
    return loader && loader->state() != LoaderState::Failed;
}

} // namespace

DocumentRenderer::DocumentRenderer(DocumentTexture& textureOwner, uint8_t documentViewFlags)
    : owner(&textureOwner), viewFlags(documentViewFlags) {
    flags = UpdateBeforeMainPass | RenderInMainPass;
}

DocumentRenderer::~DocumentRenderer() = default;

void DocumentRenderer::initialize(RenderKernel& kernel) {
    quadPositions = immutableBuffer(kernel, kQuadPositions.data(), 12, 6);
    quadTexcoords = immutableBuffer(kernel, kQuadTexcoords.data(), 8, 6);
    layoutVertexLayout = kernel.createVertexLayout(kLayoutElements);
    quadVertexLayout = kernel.createVertexLayout(kQuadElements);

    const hostimg::TextureView view(owner->texture);
    shape = DocumentTextureShape::of(view);
    if (!view.empty()) {
        textureMaterial = Material(cachedProgram(textureProgramName(shape.type, view.format())));
    }
    documentBackground = Material(cachedProgram("DocumentBackground"));
    imageBackground = Material(cachedProgram("ImageBackground"));

    if (!view.empty()) {
        TextureDesc desc;
        desc.file = utf8ToWide(owner->name);
        desc.minFilter = view.mips() > 1 ? MinFilter::MipNearest : MinFilter::Nearest;
        desc.magFilter = MagFilter::Nearest;
        std::shared_ptr<Texture> created = createDeviceTexture(kernel, std::move(desc), view);
        if (created && created->isValid()) {
            texture = std::move(created);
        } else {
            reportTextureFailure(view);
        }
    }
    if (texture) {
        SamplerDesc desc;
        desc.minFilter = MinFilter::MipNearest;
        desc.magFilter = MagFilter::Nearest;
        desc.minLod = 0.0f;
        desc.maxLod = float(view.mips());
        desc.maxAnisotropy = 0;
        sampler = kernel.createSampler(desc);
        textureMaterial.setTexture(kTextureHash, texture);
        textureMaterial.setSampler(kSamplerHash, kTextureHash, sampler);
        setColorRange({0.0f, 1.0f});
        setAlphaRange({0.0f, 1.0f});
        setColorToggle(15);
        // Samples of an sRGB texture arrive linear; the program encodes them
        // back so that the window shows the values stored, as the readout does.
        const bool srgb = pixtype::pixelFormatInfo(texture->format).isSRGB;
        textureMaterial.setConstant(kEncodeSrgbHash, ShaderConstant(srgb ? 1.0f : 0.0f));
    }
    createRenderStates(kernel);
    if (!layoutValid) {
        rebuildLayout(kernel);
    }
    initialized = true;
}

std::shared_ptr<Texture> DocumentRenderer::createDeviceTexture(RenderKernel& kernel, TextureDesc desc,
                                                               const hostimg::TextureView& view) const {
    // The texture's format then tells the info window which format is shown.
    return createTextureDecodingBlocks(kernel, shape.type, desc, view, owner->name);
}

void DocumentRenderer::reportTextureFailure(const hostimg::TextureView& view) const {
    const hostimg::Extent3D extent = view.mipExtent(0);
    // The name may come from the file (an OpenEXR layer).
    const std::string what =
        owner->name.empty() ? std::string("the new texture") : fmt::format("'{}'", printableText(owner->name));
    std::string message = fmt::format(
        "The graphics device could not create the texture of {} ({} x {} x {}, {} layers, {} faces, {} mips), "
        "so it cannot be shown.",
        what, extent.width, extent.height, extent.depth, view.arraySize(), view.faces(), view.mips());
    if (consoleLogger) {
        consoleLogger->error("{}", message);
    }
    if (ImguiManager* manager = Application::instance()->imguiManager.get()) {
        auto dialog = std::make_shared<ui::ErrorDialog>();
        dialog->message = std::move(message);
        manager->addUI(std::move(dialog));
    }
}

void DocumentRenderer::update(RenderKernel& kernel) {
    if (texture && !layoutValid) {
        rebuildLayout(kernel);
    }
}

void DocumentRenderer::render(RenderKernel& kernel) {
    // The texture shows only over its checkerboard: drawn without it, its
    // transparent texels would show whatever lies beneath, and the
    // checkerboard alone would show an image with nothing in it. Until both
    // programs are there the image area stays empty.
    if (texture && layoutValid && (programPending(imageBackground) || programPending(textureMaterial))) {
        return;
    }
    kernel.beginDebugMarker("TextureView");
    kernel.setRenderStates(opaqueStates);
    drawBackground(kernel);
    drawTexture(kernel);
    kernel.endDebugMarker();
}

void DocumentRenderer::drawCallback(const ImDrawList*, const ImDrawCmd* command) {
    const auto* context = static_cast<const ImguiRenderer::CallbackContext*>(command->UserCallbackData);
    if (context != nullptr && context->renderer) {
        context->renderer->render(context->kernel);
    }
}

void DocumentRenderer::addToDrawList(ImDrawList& list) const {
    list.AddCallback(&DocumentRenderer::drawCallback, reinterpret_cast<void*>(intptr_t(id)));
}

void DocumentRenderer::createRenderStates(RenderKernel& kernel) {
    BlendStateDesc opaque;
    opaque.targets[0] = {false, BlendFactor::One, BlendFactor::One, BlendFactor::One, BlendFactor::One,
                         BlendOp::Add, BlendOp::Add};
    DepthStencilStateDesc depth;
    depth.depthEnabled = false;
    depth.depthWriteEnabled = true;
    depth.depthFunc = CompareFunction::Never;
    depth.stencilEnabled = false;
    depth.stencilReadMask = 0;
    depth.stencilWriteMask = 0;
    depth.stencilFrontFace = {StencilOp::Keep, StencilOp::Keep, StencilOp::Keep, CompareFunction::Always};
    depth.stencilBackFace = depth.stencilFrontFace;
    RasterStateDesc raster;
    raster.cullEnabled = false;
    raster.cullFace = CullFace::Back;
    raster.frontFace = FrontFace::CounterClockwise;
    raster.depthClipEnabled = true;
    raster.scissorEnabled = true;
    raster.multisampleEnabled = false;
    raster.wireframe = false;
    opaqueStates = kernel.createRenderStateSet(opaque, depth, raster);

    BlendStateDesc blend;
    blend.targets[0] = {true, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::SrcAlpha,
                        BlendFactor::OneMinusSrcAlpha, BlendOp::Add, BlendOp::Add};
    blendStates = opaqueStates;
    blendStates.blendState = kernel.createBlendState(blend);
}

void DocumentRenderer::rebuildLayout(RenderKernel& kernel) {
    quads.clear();
    if (!texture) {
        documentSize = kPlaceholderSize;
        const Window* window = Application::instance()->window.get();
        panCentre = window != nullptr ? glm::vec2(window->pixelSize) / 2.0f : glm::vec2(0.0f);
        updateTransform();
        return;
    }
    const DocumentLayout layout =
        layoutDocument(shape, {viewFlags, selectedMip, selectedSlice, selectedDepthSlice, selectedFace});
    const size_t vertices = layout.positions.size();
    layoutPositions = immutableBuffer(kernel, layout.positions.data(), 12, vertices);
    layoutTexcoords0 = immutableBuffer(kernel, layout.texcoords0.data(), 12, vertices);
    layoutTexcoords1 = immutableBuffer(kernel, layout.texcoords1.data(), 12, vertices);
    layoutIndices = indexBuffer(kernel, layout.indices, vertices);
    quads = layout.quads;
    documentSize = layout.documentSize;
    layoutValid = true;
    updateTransform();
}

void DocumentRenderer::drawBackground(RenderKernel& kernel) {
    const float scale = zoomPercent() / 100.0f;
    if (texture && layoutValid) {
        const hostimg::Extent3D mip0 = shape.mips.empty() ? hostimg::Extent3D{} : shape.mips[0];
        imageBackground.setConstant(kDocumentSizeHash, ShaderConstant(glm::vec2(std::max(128.0f, float(mip0.width) * scale),
                                                                                std::max(128.0f, float(mip0.height) * scale))));
        imageBackground.bind(kernel);
        const std::array<std::shared_ptr<VertexBuffer>, 3> buffers{layoutPositions, layoutTexcoords0, layoutTexcoords1};
        kernel.drawIndexed({layoutVertexLayout, layoutIndices, buffers, 1, 0, std::nullopt});
        return;
    }
    documentBackground.setConstant(kDocumentSizeHash, ShaderConstant(documentSize * scale));
    documentBackground.bind(kernel);
    const std::array<std::shared_ptr<VertexBuffer>, 2> buffers{quadPositions, quadTexcoords};
    kernel.draw({quadVertexLayout, buffers, 1, 0, 6u});
}

void DocumentRenderer::drawTexture(RenderKernel& kernel) {
    if (!texture || !layoutValid) {
        return;
    }
    textureMaterial.bind(kernel);
    kernel.setRenderStates(blendStates);
    const std::array<std::shared_ptr<VertexBuffer>, 3> buffers{layoutPositions, layoutTexcoords0, layoutTexcoords1};
    kernel.drawIndexed({layoutVertexLayout, layoutIndices, buffers, 1, 0, std::nullopt});
}

float DocumentRenderer::zoomPercent() const {
    const float a = std::clamp(zoomPosition, 0.0f, 1.0f) * kZoomStepCount;
    const auto i = size_t(std::floor(a));
    if (i >= zoomSteps.size() - 1) {
        return zoomSteps.back();
    }
    const float t = a - float(i);
    return zoomSteps[i] * (1.0f - t) + zoomSteps[i + 1] * t;
}

glm::vec2 DocumentRenderer::axisScale() const {
    // A quad thinner than a pixel may cover no pixel centre and draw nothing:
    // a one-texel strip at a zoom under 100 % would vanish. One pixel along
    // an axis always covers exactly one pixel centre.
    const float s = zoomPercent() / 100.0f;
    glm::vec2 scale{s, s};
    for (int axis = 0; axis < 2; ++axis) {
        if (documentSize[axis] > 0.0f && documentSize[axis] * s < 1.0f) {
            scale[axis] = 1.0f / documentSize[axis];
        }
    }
    return scale;
}

void DocumentRenderer::setZoomPercent(float percent) {
    const float x = std::clamp(percent, zoomSteps.front(), zoomSteps.back());
    size_t i = 0;
    while (i + 2 < zoomSteps.size() && !(zoomSteps[i] <= x && x <= zoomSteps[i + 1])) {
        ++i;
    }
    const float t = (x - zoomSteps[i]) / (zoomSteps[i + 1] - zoomSteps[i]);
    const float p = float(i) / kZoomStepCount * (1.0f - t) + float(i + 1) / kZoomStepCount * t;
    setZoomPosition(p);
}

bool DocumentRenderer::setZoomPosition(float position) {
    const float p = std::clamp(position, 0.0f, 1.0f);
    if (p == zoomPosition) {
        return false;
    }
    zoomPosition = p;
    updateTransform();
    return true;
}

void DocumentRenderer::zoomAbout(glm::vec2 anchor, float position) {
    const glm::vec3 documentPoint = screenToDocument * glm::vec3(anchor, 1.0f);
    if (setZoomPosition(position)) {
        const glm::vec3 moved = documentToScreen * documentPoint;
        pan(anchor - glm::vec2(moved));
    }
}

void DocumentRenderer::fit() {
    const float areaWidth = imageArea.right - imageArea.left;
    const float areaHeight = imageArea.bottom - imageArea.top;
    // Before initialize lays the texture out its size is unknown (0), and a
    // fit would divide by it.
    if (areaWidth * areaHeight == 0.0f || documentSize.x <= 0.0f || documentSize.y <= 0.0f) {
        fitPending = true;
        return;
    }
    setZoomPercent(std::min(areaWidth / documentSize.x, areaHeight / documentSize.y) * 100.0f);
    panCentre = {imageArea.right - areaWidth / 2, imageArea.bottom - areaHeight / 2};
    updateTransform();
}

void DocumentRenderer::pan(glm::vec2 delta) {
    if (delta == glm::vec2(0.0f)) {
        return;
    }
    panCentre += delta;
    const glm::vec2 shown = documentSize * axisScale();
    const glm::vec2 area{imageArea.right - imageArea.left, imageArea.bottom - imageArea.top};
    const glm::vec2 origin{imageArea.left, imageArea.top};
    for (int axis = 0; axis < 2; ++axis) {
        const float low = origin[axis] + std::min(0.0f, (area[axis] - shown[axis]) / 2);
        const float high = origin[axis] + std::max(area[axis] + (shown[axis] - area[axis]) / 2, area[axis]);
        panCentre[axis] = std::max(low, std::min(panCentre[axis], high));
    }
    updateTransform();
}

void DocumentRenderer::updateTransform() {
    const glm::vec2 s = axisScale();
    documentToScreen = glm::mat3(s.x, 0.0f, 0.0f, 0.0f, s.y, 0.0f, panCentre.x, panCentre.y, 1.0f);
    screenToDocument = glm::inverse(documentToScreen);
    const ShaderConstant value(documentToScreen);
    textureMaterial.setConstant(kObjectToScreenHash, value);
    documentBackground.setConstant(kObjectToScreenHash, value);
    imageBackground.setConstant(kObjectToScreenHash, value);
}

void DocumentRenderer::setColorToggle(uint8_t mask) {
    colorMask = mask;
    const glm::vec4 toggle{(mask & 1) != 0 ? 1.0f : 0.0f, (mask & 2) != 0 ? 1.0f : 0.0f,
                           (mask & 4) != 0 ? 1.0f : 0.0f, (mask & 8) != 0 ? 1.0f : 0.0f};
    textureMaterial.setConstant(kColorToggleHash, ShaderConstant(toggle));
}

glm::vec2 DocumentRenderer::displayScale(glm::vec2 range) {
    // fmax also takes the smallest normal float for a NaN width.
    return {range.x, 1.0f / std::fmax(range.y - range.x, FLT_MIN)};
}

void DocumentRenderer::setColorRange(glm::vec2 range) {
    colorRange = range;
    textureMaterial.setConstant(kColorMinMaxHash, ShaderConstant(displayScale(range)));
}

void DocumentRenderer::setAlphaRange(glm::vec2 range) {
    alphaRange = range;
    textureMaterial.setConstant(kAlphaMinMaxHash, ShaderConstant(displayScale(range)));
}
