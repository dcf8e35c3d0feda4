#include "fennoth/ui/BasicInfoUI.h"

#include "fennoth/ui/IconTexts.h"
#include "fennoth/document/Document.h"
#include "fennoth/formats/GlFormatNames.h"
#include "fennoth/formats/VkFormatNames.h"
#include "fennoth/render/DocumentRenderer.h"
#include "hostimg/TextureView.h"
#include "vandril/app/ImguiScoped.h"
#include "vandril/app/ImguiWidgets.h"
#include "vandril/image/DxgiFormat.h"
#include "vandril/image/GlFormat.h"
#include "vandril/image/ImageLoader.h"

#include <fmt/format.h>
#include <imgui.h>

#include <array>

namespace {


bool isCompressedGlFormat(uint32_t f) {
    return (f >= 0x83F0 && f <= 0x83F3) || (f >= 0x8C4C && f <= 0x8C4F) || (f >= 0x8DBB && f <= 0x8DBE) ||
           (f >= 0x8E8C && f <= 0x8E8F) || (f >= 0x9270 && f <= 0x9279) || (f >= 0x93B0 && f <= 0x93BD) ||
           (f >= 0x93D0 && f <= 0x93DD);
}

void nameRow(const char* label, std::string_view name) {
    textureProperty(label, std::string(name).c_str(), true);
}

void glRows(const pixtype::GlFormat& gl) {
    nameRow("Internal Format", glInternalFormatName(gl.internalFormat));
    nameRow("Format", glFormatName(gl.format));
    nameRow("Type", glTypeName(gl.type));
    const std::array<uint32_t, 4> identity{pixtype::kGlRed, pixtype::kGlGreen, pixtype::kGlBlue, pixtype::kGlAlpha};
    if (gl.swizzle != identity) {
        const char* labels[] = {"Swizzle R", "Swizzle G", "Swizzle B", "Swizzle A"};
        for (size_t i = 0; i < 4; ++i) {
            textureProperty(labels[i], std::string(glSwizzleName(gl.swizzle[i])).c_str(), false);
        }
    }
}

// The name of a format as the other rows name it: its DXGI name, else its
// Vulkan name.
std::string_view shownFormatName(pixtype::Format format) {
    if (const pixtype::DxgiFormatMapping dxgi = pixtype::toDxgiFormat(format); dxgi.exact) {
        return dxgiFormatName(*dxgi.exact);
    }
    const VkFormatMapping vk = toVkFormat(format);
    return vkFormatName(vk.exact ? *vk.exact : 0);
}

} // namespace

std::string BasicInfoUI::sizeText(uint64_t bytes) {
    if (bytes < 1024) {
        return fmt::format("{} bytes", bytes);
    }
    if (bytes < (uint64_t(1) << 20)) {
        return fmt::format("{:.2f} KB", double(float(bytes) * 0x1p-10f));
    }
    if (bytes < (uint64_t(1) << 30)) {
        return fmt::format("{:.2f} MB", double(float(bytes) * 0x1p-20f));
    }
    return fmt::format("{:.2f} GB", double(float(bytes) * 0x1p-30f));
}

void BasicInfoUI::closestFormatWarning() {
    {
        ImGui::ScopedStyleColor color(ImGuiCol_Text, ImVec4(0.905f, 0.705f, 0.086f, 1.0f));
        ImGui::TextUnformatted(kIconWarning);
    }
    ImGui::Tooltip("This format doesn't exactly match the files format. It is the closest representation available.");
}

void BasicInfoUI::draw() {
    if (document == nullptr || document->textures.empty() || document->selectedTexture >= document->textures.size()) {
        return;
    }
    if (documentPath.empty()) {
        documentPath = document->path.string();
    }
    const DocumentTexture& texture = *document->textures[document->selectedTexture];
    const hostimg::TextureView view(texture.texture);
    const hostimg::TextureStorage* storage = view.storage();
    const uint32_t dimension = storage != nullptr ? uint32_t(storage->params.dimension) : 0;
    // 0 one-dimensional (and no storage), 1 flat and cube, 2 volume, 3 other.
    int dimensionClass = 3;
    switch (dimension) {
    case uint32_t(hostimg::TextureDimension::Texture1D): dimensionClass = 0; break;
    case uint32_t(hostimg::TextureDimension::Texture2D):
    case uint32_t(hostimg::TextureDimension::TextureCube): dimensionClass = 1; break;
    case uint32_t(hostimg::TextureDimension::Texture3D): dimensionClass = 2; break;
    default: break;
    }

    if (ImGui::CollapsingHeader("Basic Info", ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::Columns(2, "BasicInfoColumns");
        textureProperty("File", documentPath.c_str(), true);
        const auto groups = ImageLoader::supportedExtensions();
        const char* container =
            containerType >= 0 && size_t(containerType) < groups.size() && !groups[size_t(containerType)].empty()
                ? groups[size_t(containerType)][0].c_str()
                : "";
        textureProperty("Container", container, false);
        const hostimg::Extent3D extent = view.mipExtent(0);
        property("Width", extent.width);
        if (dimensionClass >= 1) {
            property("Height", extent.height);
        }
        if (dimensionClass >= 2) {
            property("Depth", extent.depth);
        }
        if (view.arraySize() != 0) {
            property("Array", view.arraySize());
        }
        property("Mips", view.mips());
        const char* types[] = {"1D", "2D", "3D", "Cubemap"};
        textureProperty("Type", dimension < 4 ? types[dimension] : "Unknown", false);
        textureProperty("Size", sizeText(storage != nullptr ? storage->dataSize : 0).c_str(), false);
        ImGui::Columns(1);
    }
    if (ImGui::CollapsingHeader("Formats", ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::Columns(2, "BasicInfoColumns");
        uint32_t format = uint32_t(texture.format);
        if (format == 0) {
            format = storage != nullptr ? uint32_t(storage->params.format) : 0;
        }
        drawFormats(format);
        const Texture* shown = texture.renderer != nullptr ? texture.renderer->texture.get() : nullptr;
        if (shown != nullptr && storage != nullptr && shown->format != storage->params.format) {
            shownFormatRow(shown->format);
        }
        ImGui::Columns(1);
    }
}

void BasicInfoUI::shownFormatRow(pixtype::Format shown) {
    {
        ImGui::ScopedStyleColor color(ImGuiCol_Text, ImVec4(0.905f, 0.705f, 0.086f, 1.0f));
        ImGui::TextUnformatted(kIconWarning);
    }
    ImGui::Tooltip("The graphics device does not take this texture in its own format at this size; the view shows "
                   "its texels decoded to this format.");
    ImGui::SameLine(0.0f, -1.0f);
    nameRow("Shown As", shownFormatName(shown));
}

void BasicInfoUI::drawFormats(uint32_t value) {
    const auto format = pixtype::Format(value);
    const pixtype::DxgiFormatMapping dxgi = pixtype::toDxgiFormat(format);
    if (dxgi.exact) {
        nameRow("DXGI Format", dxgiFormatName(*dxgi.exact));
    } else if (dxgi.fallback) {
        closestFormatWarning();
        ImGui::SameLine(0.0f, -1.0f);
        nameRow("DXGI Format", dxgiFormatName(*dxgi.fallback));
    }

    const pixtype::GlFormatMapping gl = pixtype::toGlFormat(format);
    if (gl.exact || gl.fallback) {
        const pixtype::GlFormat& shown = gl.exact ? *gl.exact : *gl.fallback;
        if (isCompressedGlFormat(shown.internalFormat)) {
            if (gl.exact) {
                nameRow("OpenGL Format", glInternalFormatName(shown.internalFormat));
            } else {
                closestFormatWarning();
                ImGui::SameLine(0.0f, -1.0f);
                nameRow("Format", glInternalFormatName(shown.internalFormat));
            }
        } else if (expandableTextureProperty("OpenGL Format", {}, false)) {
            ImGui::Separator();
            if (!gl.exact) {
                ImGui::SameLine(0.0f, -1.0f);
                closestFormatWarning();
            }
            glRows(shown);
            ImGui::Separator();
            ImGui::TreePop();
        }
    }

    const VkFormatMapping vk = toVkFormat(format);
    if (vk.exact) {
        nameRow("Vulkan Format", vkFormatName(*vk.exact));
    } else if (vk.closest) {
        closestFormatWarning();
        ImGui::SameLine(0.0f, -1.0f);
        nameRow("Vulkan Format", vkFormatName(*vk.closest));
    }
}
