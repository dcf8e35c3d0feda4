#pragma once
// What a window's move signal carries: the position before and after, in SDL
// window coordinates (pixels).

#include <glm/vec2.hpp>

struct WindowMoveEvent {
    glm::ivec2 previousPosition{0, 0};
    glm::ivec2 position{0, 0};
};
