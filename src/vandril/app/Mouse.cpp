#include "vandril/app/Mouse.h"

MouseButton Mouse::fromSdlButton(uint8_t sdlButton) {
    switch (sdlButton) {
    case 1: return MouseButton::Left;
    case 2: return MouseButton::Middle;
    case 3: return MouseButton::Right;
    case 4: return MouseButton::Extra1;
    case 5: return MouseButton::Extra2;
    default: return MouseButton::Other;
    }
}

void Mouse::setPosition(glm::vec2 value) {
    previousPosition = position;
    position = value;
    // != is true for a NaN coordinate, so a NaN counts as a move.
    if (previousPosition.x != position.x || previousPosition.y != position.y) {
        moved.emit(previousPosition, position);
    }
}

void Mouse::setWheel(int32_t steps) {
    wheel = steps;
    if (steps != 0) {
        wheelMoved.emit(steps);
    }
}

void Mouse::pressButton(MouseButton button) {
    const uint32_t bit = 1u << uint32_t(button);
    const bool wasUp = (buttons & bit) == 0;
    buttons |= bit;
    ++pressCounts[size_t(button)];
    if (wasUp) {
        pressed.emit(*this, button);
    }
}

void Mouse::releaseButton(MouseButton button) {
    const uint32_t bit = 1u << uint32_t(button);
    const bool wasDown = (buttons & bit) != 0;
    buttons &= ~bit;
    ++releaseCounts[size_t(button)];
    if (wasDown) {
        released.emit(*this, button);
    }
}

void Mouse::beginFrame() {
    pressCounts = {};
    releaseCounts = {};
    wheel = 0;
    setPosition(position);
}
