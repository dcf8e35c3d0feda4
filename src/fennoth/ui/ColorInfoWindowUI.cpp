#include "fennoth/ui/ColorInfoWindowUI.h"

#include "fennoth/ui/IconTexts.h"
#include "fennoth/document/Document.h"
#include "fennoth/render/DocumentRenderer.h"
#include "fennoth/render/DocumentViewFlags.h"
#include "fennoth/texel/FormatValueRange.h"
#include "vandril/app/ImguiWidgets.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <variant>

namespace {


// The first component of a format bound as a float; a value beyond the float
// range becomes an infinity of its sign.
float boundOf(const pixtype::WideSample& sample) {
    return std::visit(
        [](const auto& values) {
            const double value = double(values[0]);
            if (value > double(std::numeric_limits<float>::max())) {
                return std::numeric_limits<float>::infinity();
            }
            if (value < -double(std::numeric_limits<float>::max())) {
                return -std::numeric_limits<float>::infinity();
            }
            return float(value);
        },
        sample);
}

// What the shown surfaces of one section hold beyond finite values.
struct Unusual {
    bool nan = false;
    bool infinity = false;
};

// One warning icon for NaNs, infinities or both; its tooltip names each.
void valueWarning(Unusual unusual) {
    ImGui::SameLine(0.0f, -1.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.905f, 0.705f, 0.086f, 1.0f));
    ImGui::TextUnformatted(kIconWarning);
    ImGui::PopStyleColor();
    if (unusual.nan && unusual.infinity) {
        ImGui::Tooltip("NaN found in selected surfaces\nInfinity found in selected surfaces");
    } else if (unusual.nan) {
        ImGui::Tooltip("NaN found in selected surfaces");
    } else {
        ImGui::Tooltip("Infinity found in selected surfaces");
    }
}

// One section: the two drags, the fit button with its tooltip and the reset
// buttons. `fitted` is the range of the finite values of the shown surfaces
// (an infinite bound would scale every value to nothing); an empty one (no
// finite value met: an all-NaN or all-infinite channel, or no surface)
// leaves the range as it is. `negative`: a value below 0 was met.
void rangeSection(const char* title, const char* name, Unusual unusual, bool negative, glm::vec2& range,
                  float fittedMin, float fittedMax, float lo, float hi) {
    ImGui::Separator();
    ImGui::TextUnformatted(title);
    if (unusual.nan || unusual.infinity) {
        valueWarning(unusual);
    }
    char label[32];
    std::snprintf(label, sizeof label, "Min %s", name);
    ImGui::DragScalar(label, ImGuiDataType_Float, &range.x, 0.0f, &lo, &hi, "%f");
    std::snprintf(label, sizeof label, "Max %s", name);
    ImGui::DragScalar(label, ImGuiDataType_Float, &range.y, 0.0f, &lo, &hi, "%f");
    std::snprintf(label, sizeof label, "Fit %s", name);
    if (ImGui::Button(label) && fittedMin <= fittedMax) {
        range = {fittedMin, fittedMax};
    }
    ImGui::Tooltip("%f to %f", double(fittedMin), double(fittedMax));
    ImGui::SameLine(0.0f, -1.0f);
    std::snprintf(label, sizeof label, "0 to 1##%s", name);
    if (ImGui::Button(label)) {
        range = {0.0f, 1.0f};
    }
    if (negative) {
        ImGui::SameLine(0.0f, -1.0f);
        std::snprintf(label, sizeof label, "-1 to 1##%s", name);
        if (ImGui::Button(label)) {
            range = {-1.0f, 1.0f};
        }
    }
}

} // namespace

void ColorInfoWindowUI::draw() {
    if (document == nullptr || document->selectedTexture >= document->textures.size()) {
        return;
    }
    DocumentTexture* texture = document->textures[document->selectedTexture].get();
    if (texture == nullptr || !texture->texture) {
        return;
    }
    drawHoveredColor(*texture);
    drawRanges(*texture);
}

void ColorInfoWindowUI::drawHoveredColor(const DocumentTexture& texture) {
    if (!texture.hoveredTexel.valid) {
        // One frame-high line, as the colour row is, so the ranges stay put.
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("No texel under the mouse");
        return;
    }
    // A copy: the picker lets the user look at the colour, not change the texel.
    std::array<float, 4> color = texture.hoveredColor;
    ImGui::PushItemWidth(ImGui::GetWindowWidth() - ImGui::CalcTextSize("Color").x -
                         ImGui::GetStyle().IndentSpacing);
    ImGui::ColorEdit4("Color", color.data(), 0);
    ImGui::PopItemWidth();
}

SurfaceSelection ColorInfoWindowUI::selection(const DocumentTexture& texture) {
    const hostimg::TextureView view(texture.texture);
    const DocumentRenderer* renderer = texture.renderer.get();
    const uint8_t flags = renderer != nullptr ? renderer->viewFlags : 0;
    const uint32_t mip = renderer != nullptr ? renderer->selectedMip : 0;
    SurfaceSelection s;
    s.layerStart = (flags & AllSlices) != 0 ? 0 : (renderer != nullptr ? renderer->selectedSlice : 0);
    s.layerCount = (flags & AllSlices) != 0 ? view.arraySize() : 1;
    s.faceStart = (flags & AllFaces) != 0 ? 0 : (renderer != nullptr ? renderer->selectedFace : 0);
    s.faceCount = (flags & AllFaces) != 0 ? view.faces() : 1;
    s.mipStart = (flags & AllMips) != 0 ? 0 : mip;
    s.mipCount = (flags & AllMips) != 0 ? view.mips() : 1;
    if ((flags & AllDepthSlices) != 0) {
        s.sliceStart = 0;
        s.sliceCount = view.mipExtent(0).depth;
    } else {
        // The layout shows the last slice of a mip shallower than the
        // selected slice; ask for that one, never for an empty window.
        const uint32_t shownMip = (flags & AllMips) != 0 ? 0 : mip;
        const uint32_t depth = std::max(view.mipExtent(shownMip).depth, 1u);
        const uint32_t slice = renderer != nullptr ? renderer->selectedDepthSlice : 0;
        s.sliceStart = std::min(slice, depth - 1);
        s.sliceCount = 1;
    }
    return s;
}

glm::vec2 ColorInfoWindowUI::dragBounds(pixtype::Format format) {
    const FormatValueRange bounds = formatValueRange(format);
    return {boundOf(bounds.min), boundOf(bounds.max)};
}

TextureHistogram::Range ColorInfoWindowUI::shownRange(const DocumentTexture& texture) {
    if (!texture.histogram) {
        return {};
    }
    const TextureHistogram& histogram = *texture.histogram;
    const SurfaceSelection s = selection(texture);
    const DocumentRenderer* renderer = texture.renderer.get();
    const bool oneSliceOfEveryMip = renderer != nullptr && (renderer->viewFlags & AllMips) != 0 &&
                                    (renderer->viewFlags & AllDepthSlices) == 0;
    if (!oneSliceOfEveryMip) {
        return histogram.range(s);
    }
    // Each mip's quad shows the selected slice clipped to that mip's depth.
    TextureHistogram::Range total;
    const hostimg::TextureView view(texture.texture);
    for (uint32_t mip = 0; mip < s.mipCount; ++mip) {
        SurfaceSelection one = s;
        one.mipStart = mip;
        one.mipCount = 1;
        const uint32_t depth = std::max(view.mipExtent(mip).depth, 1u);
        one.sliceStart = std::min(renderer->selectedDepthSlice, depth - 1);
        total.merge(histogram.range(one));
    }
    return total;
}

void ColorInfoWindowUI::drawRanges(DocumentTexture& texture) {
    if (!texture.histogram || !texture.histogram->valid) {
        ImGui::TextUnformatted("Analyzing Texture");
        ImGui::Spinner("TextureHistogramLoading", ImGui::GetFontSize(), 9.0f);
        return;
    }
    const TextureHistogram::Range r = shownRange(texture);
    const hostimg::TextureView view(texture.texture);
    const pixtype::FormatInfo& info = pixtype::pixelFormatInfo(view.format());
    DocumentRenderer* renderer = texture.renderer.get();
    glm::vec2 colorRange = renderer != nullptr ? renderer->colorRange : glm::vec2(0.0f, 1.0f);
    glm::vec2 alphaRange = renderer != nullptr ? renderer->alphaRange : glm::vec2(0.0f, 1.0f);
    const glm::vec2 bounds = dragBounds(view.format());
    const float lo = bounds.x;
    const float hi = bounds.y;

    if ((info.channelMask & (pixtype::kChannelRed | pixtype::kChannelGreen | pixtype::kChannelBlue)) != 0) {
        const float fittedMin = std::min({r.finiteMin[0], r.finiteMin[1], r.finiteMin[2]});
        const float fittedMax = std::max({r.finiteMax[0], r.finiteMax[1], r.finiteMax[2]});
        const Unusual unusual{r.nan[0] || r.nan[1] || r.nan[2],
                              r.infinity[0] || r.infinity[1] || r.infinity[2]};
        const bool negative = std::min({r.min[0], r.min[1], r.min[2]}) < 0.0f;
        rangeSection("Color Range", "Color", unusual, negative, colorRange, fittedMin, fittedMax, lo, hi);
        if (renderer != nullptr) {
            renderer->setColorRange(colorRange);
        }
    }
    if ((info.channelMask & pixtype::kChannelAlpha) != 0) {
        rangeSection("Alpha Range", "Alpha", {r.nan[3], r.infinity[3]}, r.min[3] < 0.0f, alphaRange, r.finiteMin[3],
                     r.finiteMax[3], lo, hi);
        if (renderer != nullptr) {
            renderer->setAlphaRange(alphaRange);
        }
    }
}
