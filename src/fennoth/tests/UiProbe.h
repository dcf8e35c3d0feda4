#pragma once
// TEST FIXTURE: reads back what a headless ImGui frame drew and where its
// widgets are. drawnText gives the visible characters of one window's draw
// list (glyphs matched by their texture coordinates in the built-in font;
// spaces and glyphs the font lacks are not drawn). hoveredIds moves the mouse
// along a horizontal line, one frame per position, and records which widget
// id each position hovers, so that a test can click a widget by its id.

#include "vandril/tests/support/ImguiHarness.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace viewer_test {

// The visible characters drawn into the window called `name` (and its
// child windows and popups whose names start with it) in the last frame, one
// line per window, each with the screen position of its glyph's top-left
// corner.
struct DrawnText {
    std::string text;
    std::vector<ImVec2> positions;

    bool contains(const std::string& part) const { return text.find(part) != std::string::npos; }
    // The middle of glyph `glyph` of `part`; (-1, -1) when not drawn.
    ImVec2 at(const std::string& part, size_t glyph = 0) const {
        const size_t found = text.find(part);
        if (found == std::string::npos || glyph >= part.size()) {
            return ImVec2(-1.0f, -1.0f);
        }
        return ImVec2(positions[found + glyph].x + 3.0f, positions[found + glyph].y + 6.0f);
    }
};

inline DrawnText drawnGlyphs(const char* name) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    std::map<std::pair<float, float>, char> glyphs;
    for (const ImFontGlyph& glyph : font->Glyphs) {
        if (glyph.Visible && glyph.Codepoint < 128) {
            glyphs[{glyph.U0, glyph.V0}] = char(glyph.Codepoint);
        }
    }
    DrawnText drawn;
    for (ImGuiWindow* window : g.Windows) {
        if (!window->Active || std::string(window->Name).rfind(name, 0) != 0) {
            continue;
        }
        const ImDrawList& list = *window->DrawList;
        for (int i = 0; i + 3 < list.VtxBuffer.Size; ++i) {
            const ImDrawVert& v = list.VtxBuffer[i];
            const auto found = glyphs.find({v.uv.x, v.uv.y});
            // A glyph is a quad whose third corner holds the far texture corner.
            if (found != glyphs.end() && list.VtxBuffer[i + 2].uv.x > v.uv.x) {
                drawn.text += found->second;
                drawn.positions.push_back(v.pos);
                i += 3;
            }
        }
        drawn.text += '\n';
        drawn.positions.push_back(ImVec2(-1.0f, -1.0f));
    }
    return drawn;
}

inline std::string drawnText(const char* name) { return drawnGlyphs(name).text; }

// The widget id hovered at each x from 0 to the display's width (step 2) at
// height y, from the first x where it is hovered.
inline std::map<ImGuiID, float> hoveredIds(ImguiHarness& imgui, float y, const std::function<void()>& frame) {
    std::map<ImGuiID, float> ids;
    for (float x = 1.0f; x < ImGui::GetIO().DisplaySize.x; x += 2.0f) {
        imgui.mouse(ImVec2(x, y));
        imgui.bareFrame(frame);
        const ImGuiID id = ImGui::GetCurrentContext()->HoveredId;
        if (id != 0) {
            ids.emplace(id, x);
        }
    }
    imgui.mouse(ImVec2(-100.0f, -100.0f));
    return ids;
}

// The id of `label` inside the window called `window`, drawn inside the id
// scopes `scopes` (a menu bar's items lie in the scope "##menubar").
inline ImGuiID idIn(const char* window, const char* label, std::initializer_list<const char*> scopes = {}) {
    ImGuiWindow* found = ImGui::FindWindowByName(window);
    if (found == nullptr) {
        return 0;
    }
    ImGuiID seed = found->ID;
    for (const char* scope : scopes) {
        seed = ImHashStr(scope, 0, seed);
    }
    return ImHashStr(label, 0, seed);
}

} // namespace viewer_test
