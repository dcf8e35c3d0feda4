#include "fennoth/ui/BottomBarUI.h"

#include "fennoth/document/Document.h"
#include "fennoth/render/DocumentRenderer.h"
#include "fennoth/ui/DocumentUI.h"
#include "hostimg/TextureView.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <variant>

namespace {

// The item width that shows `text` whole: LabelText draws it one frame
// padding in from the item's left edge and clips it at the right edge. The
// width measured for typical values keeps the bar from shifting as the mouse
// moves; a wider value (large floats, 32-bit integers) widens the item.
float labelWidth(float measured, const std::string& text) {
    const float padding = ImGui::GetStyle().FramePadding.x;
    return std::max(measured, ImGui::CalcTextSize(text.c_str()).x) + 2.0f * padding;
}

DocumentTexture* selectedTexture(Document* document) {
    if (document == nullptr || document->selectedTexture >= document->textures.size()) {
        return nullptr;
    }
    return document->textures[document->selectedTexture].get();
}

} // namespace

std::string BottomBarUI::texelText(const DocumentTexture& texture) {
    const HoveredTexel& h = texture.hoveredTexel;
    if (!h.valid) {
        return {};
    }
    const hostimg::TextureView view(texture.texture);
    if (view.dimension() == hostimg::TextureDimension::Texture3D) {
        const bool volume = view.mipExtent(h.mip).depth >= 2;
        return fmt::format("{}, {}, {} ({:.6f}, {:.6f}, {:.6f})", h.x, h.y, volume ? h.z : 0u, h.u, h.v,
                           volume ? h.w : 0.0f);
    }
    return fmt::format("{}, {} ({:.6f}, {:.6f})", h.x, h.y, h.u, h.v);
}

std::string BottomBarUI::valueText(const DocumentTexture& texture) {
    if (!texture.hoveredTexel.valid) {
        return {};
    }
    const hostimg::TextureView view(texture.texture);
    if (pixtype::pixelFormatInfo(view.format()).isInteger) {
        // From the exact value read: a float holds integers only up to 2^24.
        return std::visit(
            [](const auto& c) { return fmt::format("R: {} G: {} B: {} A: {}", c[0], c[1], c[2], c[3]); },
            texture.hoveredValue);
    }
    const std::array<float, 4>& c = texture.hoveredColor;
    return fmt::format("R: {:.6f} G: {:.6f} B: {:.6f} A: {:.6f}", c[0], c[1], c[2], c[3]);
}

int BottomBarUI::zoomSliderValue(const DocumentRenderer* renderer) {
    const int steps = renderer != nullptr ? int(DocumentRenderer::zoomSteps.size()) : 1;
    const float position = renderer != nullptr ? renderer->zoomPosition : 0.5f;
    return int(float(steps - 1) * position);
}

void BottomBarUI::draw() {
    const float bar = DocumentUI::frameHeight();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0.0f, display.y - bar), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(display.x, bar), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(0.0f, 0.0f));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_MenuBar;
    const bool open = ImGui::Begin("##BottomMenuBar", nullptr, kFlags);
    ImGui::PopStyleVar(2);
    if (open && ImGui::BeginMenuBar()) {
        ImGui::Spacing();
        DocumentTexture* texture = selectedTexture(document);
        if (texture != nullptr && !texture->texture.empty()) {
            drawTexelReadout(*texture);
            drawZoomControls(texture->renderer.get());
        }
        ImGui::EndMenuBar();
    }
    ImGui::End();
}

void BottomBarUI::drawTexelReadout(DocumentTexture& texture) {
    if (texelTextWidth == 0.0f || colorTextWidth == 0.0f) {
        texelTextWidth =
            ImGui::CalcTextSize(fmt::format("{}, {}, {} ({:.6f}, {:.6f}, {:.6f})", 88888, 88888, 88888, 0.0, 0.0, 0.0).c_str())
                .x;
        constexpr float kEights = 8.888889f;
        colorTextWidth = ImGui::CalcTextSize(fmt::format("R: {:.6f} G: {:.6f} B: {:.6f} A: {:.6f}", kEights, kEights,
                                                         kEights, kEights)
                                                 .c_str())
                             .x;
    }
    const std::string texel = texelText(texture);
    ImGui::PushItemWidth(labelWidth(texelTextWidth, texel));
    ImGui::LabelText("##Texel", "%s", texel.c_str());
    ImGui::PopItemWidth();
    ImGui::SameLine();
    if (texture.hoveredTexel.valid) {
        const std::array<float, 4>& c = texture.hoveredColor;
        ImGui::ColorButton("PixelColor", ImVec4(c[0], c[1], c[2], 1.0f),
                           ImGuiColorEditFlags_NoPicker | ImGuiColorEditFlags_DisplayRGB);
    } else {
        // The swatch's place stays, empty, so that the zoom controls keep theirs.
        const float side = ImGui::GetFrameHeight();
        ImGui::Dummy(ImVec2(side, side));
    }
    ImGui::SameLine();
    const std::string value = valueText(texture);
    ImGui::PushItemWidth(labelWidth(colorTextWidth, value));
    ImGui::LabelText("##Color", "%s", value.c_str());
    ImGui::PopItemWidth();
}

void BottomBarUI::drawZoomControls(DocumentRenderer* renderer) {
    ImGui::SameLine(0.0f, 50.0f);
    if (ImGui::Button("Fit") && renderer != nullptr) {
        renderer->fit();
    }
    ImGui::SameLine();
    ImGui::PushItemWidth(80.0f);
    const int steps = renderer != nullptr ? int(DocumentRenderer::zoomSteps.size()) : 1;
    int value = zoomSliderValue(renderer);
    const int lowest = 0;
    const int highest = 22;
    if (ImGui::SliderScalar("##ZoomSlider", ImGuiDataType_S32, &value, &lowest, &highest, "") && document != nullptr) {
        document->setZoomPosition(steps < 2 ? 1.0f : float(value) / float(steps - 1));
    }
    ImGui::PopItemWidth();
    ImGui::SameLine();
    ImGui::PushItemWidth(40.0f);
    float percent = renderer != nullptr ? renderer->zoomPercent() : 100.0f;
    const float minimum = 3.0f;
    const float maximum = 3200.0f;
    if (ImGui::DragScalar("##ZoomInput", ImGuiDataType_Float, &percent, 1.0f, &minimum, &maximum, "%.0f%%") &&
        renderer != nullptr) {
        renderer->setZoomPercent(percent);
    }
    ImGui::PopItemWidth();
}
