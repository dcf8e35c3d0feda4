#pragma once
// The rectangle of the kernel's viewport and scissor, in render-target pixels,
// and the viewport a back end derives from it.

#include <algorithm>
#include <cstdint>

// Right and bottom are exclusive.
struct PixelRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A viewport as graphics APIs take it. The depth range is always 0 to 1.
struct ViewportExtent {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;

    friend bool operator==(const ViewportExtent&, const ViewportExtent&) = default;
};

// Right and bottom are clamped to 32767 (the largest viewport coordinate the
// Direct3D 11 and OpenGL limits we meet allow); a negative width or height
// becomes 0. The sizes are computed in 64 bits, so no rectangle overflows.
constexpr ViewportExtent viewportExtent(const PixelRect& rect) {
    constexpr int64_t kLimit = 32767;
    const int64_t width = std::max<int64_t>(0, std::min<int64_t>(rect.right, kLimit) - rect.left);
    const int64_t height = std::max<int64_t>(0, std::min<int64_t>(rect.bottom, kLimit) - rect.top);
    return {float(rect.left), float(rect.top), float(width), float(height), 0.0f, 1.0f};
}
