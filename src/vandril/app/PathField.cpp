#include "vandril/app/PathField.h"

#include "vandril/app/ImguiScoped.h"
#include "vandril/app/ImguiWidgets.h"
#include "vandril/core/Text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace ImGui {

namespace {

constexpr std::string_view kEllipsis = "...";
// A cache that fits is only rebuilt once the field has grown by more than this.
constexpr float kRefitSlack = 5.0f;

float widthOf(std::string_view text) {
    return CalcTextSize(text.data(), text.data() + text.size()).x;
}

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The longest head + "..." + middle end + tail that is not wider than `limit`,
// growing head and middle end by one UTF-8 character in turn.
std::string shorten(float width, std::string_view path) {
    const size_t separator = path.find_last_of("/\\");
    const std::string_view tail = separator == std::string_view::npos ? std::string_view() : path.substr(separator);
    const float limit = std::floor(width);
    if (widthOf(path) <= limit) {
        return std::string(path);
    }
    const size_t middleEnd = path.size() - tail.size();
    size_t head = 0;        // bytes taken from the start
    size_t middleStart = middleEnd; // the bytes from here to middleEnd are shown before the tail
    auto compose = [&] {
        std::string text(path.substr(0, head));
        text += kEllipsis;
        text += path.substr(middleStart, middleEnd - middleStart);
        text += tail;
        return text;
    };
    std::string text = compose();
    std::string previous = text;
    bool inserted = false;
    bool fromHead = true;
    while (widthOf(text) < limit && head < middleStart) {
        previous = text;
        if (fromHead) {
            do {
                ++head;
            } while (head < middleStart && isContinuationByte(path[head]));
        } else {
            do {
                --middleStart;
            } while (middleStart > head && isContinuationByte(path[middleStart]));
        }
        fromHead = !fromHead;
        inserted = true;
        text = compose();
    }
    if (inserted && widthOf(text) > limit && text.size() > kEllipsis.size() + 1) {
        return previous;
    }
    return text;
}

// The label's visible text as an item of its own size, its top a frame padding
// below the cursor, like the label of ImGui's own fields.
void drawLabel(const char* label) {
    const ImVec2 size = CalcTextSize(label, nullptr, true);
    if (size.x <= 0.0f) {
        return;
    }
    const ImGuiStyle& style = GetStyle();
    SameLine(0.0f, style.ItemInnerSpacing.x);
    ImGuiWindow* window = GetCurrentWindow();
    const ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + style.FramePadding.y);
    const ImRect bounds(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ItemSize(size, style.FramePadding.y);
    if (ItemAdd(bounds, window->GetID(label))) {
        RenderText(pos, label);
    }
}

} // namespace

bool PathField(const char* label, std::wstring& path, std::string_view utf8Path, std::string& cache,
               void* userPointer, const PathFieldConfig& config) {
    if (cache.empty() && !path.empty()) {
        cache = utf8Path;
    }
    const ImGuiStyle& style = GetStyle();
    const float textWidth = cache.empty() ? 0.0f : CalcItemWidth() - 2.0f * style.FramePadding.x;
    {
        ScopedID scope(label);
        // While the box is active it shows the whole path, for selecting and copying.
        const bool active = GetActiveID() == GetID("");
        if (!cache.empty() && !active) {
            FitPathToWidth(textWidth, utf8Path, cache);
        }
        std::string shown(cache.empty() || active ? utf8Path : std::string_view(cache));
        InputTextEx("", nullptr, shown.data(), int(shown.size() + 1), ImVec2(0.0f, 0.0f),
                    ImGuiInputTextFlags_ReadOnly);
    }
    SameLine(0.0f, 0.0f);

    bool changed = false;
    if (config.browse) {
        {
            ScopedID scope(label);
            // Before the fonts are loaded the icon texts are not set yet.
            if (Button(config.browseLabel ? config.browseLabel : "...")) {
                const PathFieldContext context{&path, userPointer, config.userData};
                if (std::optional<std::wstring> chosen = config.browse(context)) {
                    path = std::move(*chosen);
                    changed = true;
                }
            }
        }
        Tooltip("Browse");
    }
    if (config.showView && config.view) {
        SameLine(0.0f, style.FramePadding.x);
        {
            ScopedID scope(label);
            if (Button(config.viewLabel ? config.viewLabel : "View")) {
                config.view(PathFieldContext{&path, userPointer, config.userData});
            }
        }
        Tooltip("View");
    }
    drawLabel(label);
    if (changed) {
        cache = wideToUtf8(path);
        const std::string newPath = cache;
        FitPathToWidth(textWidth, newPath, cache);
    }
    return changed;
}

bool PathField(const char* label, std::wstring& path, std::string& cache, void* userPointer,
               const PathFieldConfig& config) {
    const std::string utf8Path = wideToUtf8(path);
    return PathField(label, path, utf8Path, cache, userPointer, config);
}

void FitPathToWidth(float width, std::string_view path, std::string& cache) {
    if (path.empty()) {
        return;
    }
    const float w = std::max(width, 0.0f);
    const float cacheWidth = widthOf(cache);
    if (cacheWidth > w) {
        cache = shorten(w, path);
        return;
    }
    const float fullWidth = widthOf(path);
    if (fullWidth <= cacheWidth) {
        cache = path;
    } else if (w - cacheWidth > kRefitSlack) {
        cache = shorten(w, path);
    }
}

} // namespace ImGui
