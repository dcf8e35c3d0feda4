#include "vandril/app/WindowPlacement.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdint>

namespace {

int64_t overlap(const ScreenRect& a, const ScreenRect& b) {
    const int64_t width = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width) - std::max(a.x, b.x);
    const int64_t height = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height) - std::max(a.y, b.y);
    return width > 0 && height > 0 ? width * height : 0;
}

// One axis: the window's start on an area that begins at `areaStart` and is
// `areaLength` long, for a window `length` long (no longer than the area).
int placeOnAxis(std::optional<int> stored, int length, int areaStart, int areaLength) {
    if (!stored) {
        return areaStart + (areaLength - length) / 2;
    }
    return int(std::clamp<int64_t>(*stored, areaStart, int64_t(areaStart) + areaLength - length));
}

} // namespace

WindowPlacement placeWindow(int width, int height, std::optional<int> x, std::optional<int> y,
                            std::span<const ScreenRect> usableAreas) {
    WindowPlacement placement;
    placement.rect = {0, 0, std::max(width, 1), std::max(height, 1)};
    if (usableAreas.empty()) {
        return placement;
    }
    const ScreenRect* area = &usableAreas.front();
    if (x && y) {
        const ScreenRect stored{*x, *y, placement.rect.width, placement.rect.height};
        int64_t best = 0;
        for (const ScreenRect& candidate : usableAreas) {
            if (const int64_t shared = overlap(stored, candidate); shared > best) {
                best = shared;
                area = &candidate;
            }
        }
    }
    placement.rect.width = std::clamp(placement.rect.width, 1, std::max(area->width, 1));
    placement.rect.height = std::clamp(placement.rect.height, 1, std::max(area->height, 1));
    placement.rect.x = placeOnAxis(x, placement.rect.width, area->x, area->width);
    placement.rect.y = placeOnAxis(y, placement.rect.height, area->y, area->height);
    placement.placed = true;
    return placement;
}

std::vector<ScreenRect> usableDisplayAreas() {
    std::vector<ScreenRect> areas;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayUsableBounds(i, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
            areas.push_back({bounds.x, bounds.y, bounds.w, bounds.h});
        }
    }
    return areas;
}
