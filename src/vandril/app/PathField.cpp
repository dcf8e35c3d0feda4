#include "vandril/app/PathField.h"

#include <imgui.h>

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

} // namespace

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
