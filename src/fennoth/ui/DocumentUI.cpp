#include "fennoth/ui/DocumentUI.h"

#include "fennoth/document/Document.h"
#include "fennoth/render/DocumentRenderer.h"
#include "fennoth/ui/ColorInfoWindowUI.h"
#include "vandril/app/Application.h"
#include "vandril/render/WindowResizeEvent.h"

#include <imgui.h>

DocumentUI::DocumentUI(Document& shownDocument, ImageLoader* reader)
    : document(&shownDocument), loadedImage(reader), infoWindow(&shownDocument, reader) {
    panels.push_back({0.0f, ImVec4(1.0f, 0.0f, 0.0f, 0.0f)});
    panels.push_back({250.0f, ImVec4(0.7f, 0.7f, 0.7f, 1.0f)});
    panels.push_back({-250.0f, ImVec4(0.0f, 0.0f, 1.0f, 0.0f)});
}

void DocumentUI::connectWindow(Window& window) {
    if (connections.empty()) {
        connections.push_back(window.resized.connect(this, &DocumentUI::onWindowResize));
    }
}

DocumentUI::~DocumentUI() = default;

float DocumentUI::frameHeight() { return ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y; }

void DocumentUI::draw() {
    const float bar = frameHeight();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    drawPanels(ImVec2(0.0f, bar), ImVec2(display.x, display.y - 2.0f * bar));
}

void DocumentUI::drawPanel(int panel) {
    switch (panel) {
    case 0: infoWindow.draw(); break;
    case 1: drawImageArea(); break;
    case 2: drawColorPanel(); break;
    default: break;
    }
}

DocumentRenderer* DocumentUI::selectedRenderer() const {
    if (document->selectedTexture >= document->textures.size()) {
        return nullptr;
    }
    return document->textures[document->selectedTexture]->renderer.get();
}

void DocumentUI::drawImageArea() {
    if (ImGui::BeginChild("ImageArea", ImVec2(0.0f, 0.0f), true, 0)) {
        const bool hovered = ImGui::IsWindowHovered();
        imageAreaHovered = imageAreaHovered ? hovered : (!ImGui::GetIO().MouseDown[0] && hovered);
        if (DocumentRenderer* selected = selectedRenderer()) {
            ImDrawList& list = *ImGui::GetWindowDrawList();
            selected->addToDrawList(list);
            // The callback draws clipped to the child's clip rectangle, which
            // lies inside its border and padding: fit and centre use that
            // rectangle, so that a fitted image shows all its texels.
            const ImVec2 low = list.GetClipRectMin();
            const ImVec2 high = list.GetClipRectMax();
            const DocumentRenderer::Area area{low.y, low.x, high.y, high.x};
            // Every texture's renderer, so that another texture of the file
            // (an OpenEXR layer) shows in the same place when selected.
            for (const std::unique_ptr<DocumentTexture>& texture : document->textures) {
                if (texture->renderer) {
                    texture->renderer->imageArea = area;
                }
            }
            // The window and its panels have their sizes from their first
            // frame on, so the fit is made in the frame that first draws it.
            if (selected->fitPending) {
                selected->fitPending = false;
                selected->fit();
            }
        }
    }
    ImGui::EndChild();
}

void DocumentUI::drawColorPanel() {
    if (document->selectedTexture >= document->textures.size()) {
        return;
    }
    DocumentTexture& texture = *document->textures[document->selectedTexture];
    if (texture.texture.empty()) {
        return;
    }
    ColorInfoWindowUI::drawHoveredColor(texture);
    ColorInfoWindowUI::drawRanges(texture);
}

void DocumentUI::onWindowResize(const WindowResizeEvent& event) {
    if (DocumentRenderer* selected = selectedRenderer()) {
        selected->pan(glm::vec2(float(event.newWidth - event.oldWidth) / 2.0f,
                                float(event.newHeight - event.oldHeight) / 2.0f));
    }
}
