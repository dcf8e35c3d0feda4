#pragma once
// Where the main window opens: inside the usable area of a display (the screen
// less the desktop's panels), so that its menu bar is never above the top of a
// screen smaller than the window, and a position stored on a display that is
// gone or smaller now lands on one that is there.

#include <optional>
#include <span>
#include <vector>

// A rectangle in the desktop's coordinates (SDL window units).
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRect&) const = default;
};

// The window of `width` x `height` (at least 1 x 1), at the stored `x` and
// `y` where they are given, brought inside one of `usableAreas`: the area the
// window overlaps most, or the first one when it overlaps none or has no
// stored position. It is made no larger than that area; a coordinate that is
// not given centres it on that axis, and a given one is moved just far enough
// for the window to lie inside. Without areas the window keeps its size and
// gets no position (the caller lets the system place it).
struct WindowPlacement {
    ScreenRect rect;
    // False when `usableAreas` was empty; rect.x and rect.y are then 0.
    bool placed = false;
};
WindowPlacement placeWindow(int width, int height, std::optional<int> x, std::optional<int> y,
                            std::span<const ScreenRect> usableAreas);

// The usable areas of the displays SDL's video subsystem knows, in display
// order; empty when it reports none. Needs SDL's video subsystem.
std::vector<ScreenRect> usableDisplayAreas();
