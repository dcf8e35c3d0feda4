#include "fennoth/ui/SplitPanelsWindow.h"

#include <imgui_internal.h>

#include <algorithm>

namespace {

constexpr const char* kWindowName = "feces";

} // namespace

void SplitPanelsWindow::clampPanel(size_t i, float low, float high) {
    // max before min: a window too narrow for all panels keeps them ordered
    // from the left rather than crossing.
    panels[i].position = std::max(low, std::min(panels[i].position, high));
}

void SplitPanelsWindow::layoutPanels(float width) {
    if (panels.empty()) {
        return;
    }
    if (!initialised) {
        panels[0].position = 0.0f;
        for (size_t i = 1; i < panels.size(); ++i) {
            if (panels[i].position < 0.0f) {
                panels[i].position += width;
            }
            clampPanel(i, panels[i - 1].position + kMinPanelWidth, width - kMinPanelWidth);
        }
        initialised = true;
        return;
    }
    const size_t last = panels.size() - 1;
    if (width != lastWidth && last > 0) {
        panels[last].position += width - lastWidth;
        clampPanel(last, panels[last - 1].position + kMinPanelWidth, width - kMinPanelWidth);
    }
    for (size_t i = 1; i + 1 < panels.size(); ++i) {
        clampPanel(i, panels[i - 1].position + kMinPanelWidth, panels[i + 1].position - kMinPanelWidth);
    }
}

void SplitPanelsWindow::drawPanels(ImVec2 position, ImVec2 size) {
    const ImGuiStyle style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar;
    // The size of the last frame, which a change of width is measured from.
    if (const ImGuiWindow* window = ImGui::FindWindowByName(kWindowName)) {
        lastWidth = window->Size.x;
        lastHeight = window->Size.y;
    }
    // Placed and sized before it begins: a size set inside the window applies
    // from the next frame, and ImGui hides a new window that it sizes itself
    // for its first frame, so the first picture waited a frame.
    ImGui::SetNextWindowPos(position);
    ImGui::SetNextWindowSize(size);
    if (ImGui::Begin(kWindowName, nullptr, kFlags)) {
        const bool first = !initialised;
        layoutPanels(size.x);
        if (!first) {
            updateSplitters(position.x, position.y, size.x, size.y);
        }
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, style.WindowPadding);
        for (size_t i = 0; i < panels.size(); ++i) {
            const bool last = i + 1 == panels.size();
            const float width = last ? 0.0f : panels[i + 1].position - panels[i].position;
            ImGui::PushStyleColor(ImGuiCol_FrameBg, panels[i].color);
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, last ? 0.5f : 1.0f);
            if (ImGui::BeginChildFrame(ImGuiID(i + 1), ImVec2(width, ImGui::GetWindowHeight()))) {
                ImGui::PushStyleColor(ImGuiCol_FrameBg, style.Colors[ImGuiCol_FrameBg]);
                ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, style.FrameBorderSize);
                drawPanel(int(i));
                ImGui::PopStyleVar();
                ImGui::PopStyleColor();
            }
            ImGui::EndChildFrame();
            if (!last) {
                ImGui::SameLine(0.0f, 0.0f);
            }
            ImGui::PopStyleVar();
            ImGui::PopStyleColor();
        }
        ImGui::PopStyleVar();
    }
    ImGui::End();
    ImGui::PopStyleVar();
}

void SplitPanelsWindow::updateSplitters(float x, float y, float w, float h) {
    const ImGuiIO& io = ImGui::GetIO();
    if (draggedSplitter != 0) {
        const size_t i = draggedSplitter;
        if (io.MouseDown[0]) {
            const float high = (i + 1 < panels.size() ? panels[i + 1].position : w) - kMinPanelWidth;
            panels[i].position = io.MousePos.x - x;
            clampPanel(i, panels[i - 1].position + kMinPanelWidth, high);
            return;
        }
        draggedSplitter = 0;
        ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow);
        return;
    }
    bool onSplitter = false;
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) {
        const ImVec2 touch = ImGui::GetStyle().TouchExtraPadding;
        const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
        for (size_t i = 1; i < panels.size(); ++i) {
            const float splitter = x + panels[i].position;
            ImRect area(ImVec2(splitter - kSplitterReach - touch.x, y - touch.y),
                        ImVec2(splitter + kSplitterReach + touch.x, y + h + touch.y));
            area.ClipWith(clip);
            if (!area.Contains(io.MousePos)) {
                continue;
            }
            onSplitter = true;
            if (io.MouseClicked[0]) {
                draggedSplitter = unsigned(i);
                break;
            }
        }
    }
    ImGui::SetMouseCursor(onSplitter ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_Arrow);
}
