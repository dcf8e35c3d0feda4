#include "fennoth/document/CompositeDocument.h"

#include "fennoth/document/CompositeFormat.h"
#include "fennoth/render/DocumentRenderer.h"
#include "fennoth/texel/FillSurface.h"
#include "vandril/app/Application.h"
#include "vandril/app/ErrorDialog.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/app/Renderer.h"
#include "vandril/core/Logger.h"
#include "vandril/render/RenderKernel.h"

#include "hostimg/Converter.h"
#include "hostimg/CopySurfaceRegion.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace {

using hostimg::TextureDimension;

// The destination surface of a drop: the hovered one, else the first mip of
// layer 0, face 0 with the dropped image's extent. False when none matches.
struct Surface {
    uint32_t layer = 0;
    uint32_t face = 0;
    uint32_t mip = 0;
};
bool findDestination(const DocumentTexture& target, const hostimg::Extent3D& extent, Surface& surface) {
    const hostimg::TextureView view(target.texture);
    if (target.hoveredTexel.valid) {
        surface = {target.hoveredTexel.slice, target.hoveredTexel.face, target.hoveredTexel.mip};
        return true;
    }
    for (uint32_t mip = 0; mip < view.mips(); ++mip) {
        if (view.mipExtent(mip) == extent) {
            surface = {0, 0, mip};
            return true;
        }
    }
    return false;
}

// Copies surface (0, 0, 0) of `source` into `destination`, converting it to
// the destination's format first when the formats differ. False, leaving the
// destination unchanged, when there is no conversion or the copy fails.
bool copyDropped(const hostimg::TextureView& source, hostimg::UniqueTexture& destination, const Surface& at) {
    const hostimg::TextureSpan target(destination);
    const pixtype::Format format = target.format();
    const hostimg::Extent3D extent = source.mipExtent(0);
    const hostimg::SurfaceSpan into = target.surface(at.layer, at.face, at.mip);
    if (source.format() == format) {
        return hostimg::copySurfaceRegion(format, source.surface(0, 0, 0), {}, into, {}, extent);
    }
    hostimg::TextureParams p;
    p.format = format;
    p.dimension = extent.depth > 1 ? TextureDimension::Texture3D : TextureDimension::Texture2D;
    p.width = extent.width;
    p.height = extent.height;
    p.depth = extent.depth;
    p.alignment = 4;
    hostimg::UniqueTexture converted(p);
    const int status =
        hostimg::Converter(source.format(), format).convertSurface(source.surface(0, 0, 0), hostimg::TextureSpan(converted).surface(0, 0, 0));
    if (status != hostimg::kConverted) {
        consoleLogger->warn("Dropped image not taken: {}", hostimg::convertStatusMessage(status));
        return false;
    }
    return hostimg::copySurfaceRegion(format, hostimg::TextureView(converted).surface(0, 0, 0), {}, into, {},
                                      extent);
}

} // namespace

CompositeDocument::CompositeDocument(const NewFileParams& params) {
    const hostimg::TextureParams textureParams = compositeTextureParams(params);
    const pixtype::Format format = textureParams.format;
    hostimg::UniqueTexture texture(textureParams);
    const hostimg::TextureSpan span(texture);
    for (uint32_t layer = 0; layer < span.arraySize(); ++layer) {
        for (uint32_t face = 0; face < span.faces(); ++face) {
            for (uint32_t mip = 0; mip < span.mips(); ++mip) {
                fillSurface(format, span.surface(layer, face, mip), {0.0, 0.0, 0.0, 1.0});
            }
        }
    }
    sourcePaths.resize(size_t(span.arraySize()) * span.faces() * span.mips());
    textures.clear();
    path.clear();
    addTexture({std::move(texture), pixtype::Format::UNDEFINED}, pixtype::Format::UNDEFINED);
    createWindow(nullptr);
}

std::unique_ptr<CompositeDocument> CompositeDocument::create(const NewFileParams& params) {
    try {
        return std::make_unique<CompositeDocument>(params);
    } catch (const std::bad_alloc&) {
        auto dialog = std::make_shared<ui::ErrorDialog>();
        dialog->message = "Not enough memory for a texture of this size.";
        consoleLogger->error("{}", dialog->message);
        if (ImguiManager* manager = Application::instance()->imguiManager.get()) {
            manager->addUI(std::move(dialog));
        }
        return nullptr;
    }
}

void CompositeDocument::onFileDropped(const std::filesystem::path& dropped) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(dropped, error) || selectedTexture >= textures.size()) {
        return;
    }
    ImageLoadResult result = ImageLoader::loadFile(dropped, {}, 0);
    if (!result || !*result || (*result)->error != ImageLoader::Error::None || (*result)->textures.empty()) {
        return;
    }
    const hostimg::UniqueTexture image = std::move((*result)->textures.front().texture);
    const hostimg::TextureView source(image);
    DocumentTexture& target = *textures[selectedTexture];
    Surface at;
    if (source.empty() || target.texture.empty() || !findDestination(target, source.mipExtent(0), at)) {
        return;
    }
    const hostimg::TextureView view(target.texture);
    if (view.mipExtent(at.mip) != source.mipExtent(0) || at.layer >= view.arraySize() || at.face >= view.faces()) {
        return;
    }
    // The value-range task reads these texels; it must not run while they change.
    target.waitForValueRanges();
    if (!copyDropped(source, target.texture, at)) {
        return;
    }
    sourcePaths[(size_t(at.layer) * view.faces() + at.face) * view.mips() + at.mip] = dropped;
    // The GPU copy through the kernel of the Renderer the texture's renderer is registered with.
    const DocumentRenderer* renderer = target.renderer.get();
    if (renderer != nullptr && renderer->texture && renderer->renderer != nullptr &&
        renderer->renderer->renderKernel) {
        renderer->renderer->renderKernel->updateTexture(*renderer->texture, view);
    }
    target.restartValueRanges(Application::instance()->taskManager);
}
