#pragma once
// What a window's resize signal carries: the sizes before and after, each in
// logical units (pixels divided by the window's DPI scale) and in pixels.

#include <cstdint>

struct WindowResizeEvent {
    int32_t oldWidth = 0;
    int32_t oldHeight = 0;
    int32_t oldPixelWidth = 0;
    int32_t oldPixelHeight = 0;
    int32_t newWidth = 0;
    int32_t newHeight = 0;
    int32_t newPixelWidth = 0;
    int32_t newPixelHeight = 0;
};
