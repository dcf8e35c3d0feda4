#pragma once
// TEST FIXTURE: where the items of a window drawn on a headless ImGui context
// are and what they say, read back from ImGui after a frame: windows by name,
// glyphs by colour from the draw lists, widget ids from their labels, and the
// text of a frame from ImGui's log.

#include "support/ImguiHarness.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Where items of a drawn window are, read back from ImGui after a frame.
namespace drawn {


// The active window (child windows too) whose name holds `part`.
inline ImGuiWindow* window(std::string_view part) {
    for (ImGuiWindow* candidate : ImGui::GetCurrentContext()->Windows) {
        if (candidate->Active && std::string_view(candidate->Name).find(part) != std::string_view::npos) {
            return candidate;
        }
    }
    return nullptr;
}

// The centres of the glyphs `window` drew in `colour` in the last frame, in
// drawing order: text quads are four vertices of one colour.
inline std::vector<ImVec2> glyphs(const ImGuiWindow* window, const ImVec4& colour) {
    std::vector<ImVec2> centres;
    if (window == nullptr) {
        return centres;
    }
    const ImU32 packed = ImGui::ColorConvertFloat4ToU32(colour);
    const ImVector<ImDrawVert>& vertices = window->DrawList->VtxBuffer;
    for (int i = 0; i + 3 < vertices.Size;) {
        if (vertices[i].col == packed && vertices[i + 1].col == packed && vertices[i + 2].col == packed &&
            vertices[i + 3].col == packed) {
            centres.emplace_back((vertices[i].pos.x + vertices[i + 2].pos.x) * 0.5f,
                                 (vertices[i].pos.y + vertices[i + 2].pos.y) * 0.5f);
            i += 4;
        } else {
            ++i;
        }
    }
    return centres;
}

// The id ImGui gives the widget `label` under the id scopes `scopes`, starting from `seed`.
inline ImGuiID id(ImGuiID seed, std::initializer_list<const char*> scopes) {
    for (const char* scope : scopes) {
        seed = ImHashStr(scope, 0, seed);
    }
    return seed;
}


// The centres of groups of glyphs on one row of `window` in `colour`, left to
// right, where glyphs more than `gap` apart start a new group: the words of a
// menu bar.
inline std::vector<ImVec2> words(const ImGuiWindow* window, const ImVec4& colour, float gap = 9.0f) {
    std::vector<ImVec2> centres;
    ImVec2 first;
    ImVec2 last;
    for (const ImVec2& glyph : glyphs(window, colour)) {
        if (!centres.empty() && glyph.x - last.x <= gap) {
            last = glyph;
            centres.back() = ImVec2((first.x + last.x) * 0.5f, first.y);
            continue;
        }
        first = last = glyph;
        centres.push_back(glyph);
    }
    return centres;
}

// The text one frame of `draw` shows, as ImGui's log records it. ImGui stops
// logging at the end of any top-level window (a tooltip's or a popup's too)
// and then empties its own buffer, so the log goes to a memory stream, which
// keeps what was written. Headers keep their state (none is opened for the log).
inline std::string loggedFrame(ImguiHarness& imgui, const std::function<void()>& draw) {
    char* data = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    imgui.bareFrame([&] {
        ImGui::LogBegin(ImGuiLogType_File, 0);
        ImGui::GetCurrentContext()->LogFile = stream;
        draw();
        if (ImGui::GetCurrentContext()->LogEnabled) {
            ImGui::LogFinish(); // closes the stream
        }
    });
    std::string text(data != nullptr ? data : "", size);
    std::free(data);
    return text;
}

} // namespace drawn
