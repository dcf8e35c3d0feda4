#pragma once
// The mouse state of a window in logical units (pixels divided by the window's
// DPI scale): position, buttons, this frame's press and release counts and
// wheel steps, and signals for each change. Main thread only.

#include "vandril/core/Signal.h"

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>

enum class MouseButton : uint8_t {
    Left = 0,
    Right = 1,
    Middle = 2,
    Extra1 = 3,
    Extra2 = 4,
    Other = 5,
};

class Mouse {
public:
    static constexpr int kButtonCount = 6;

    Mouse() = default;
    Mouse(const Mouse&) = delete;
    Mouse& operator=(const Mouse&) = delete;

    // Maps an SDL button number (1 left, 2 middle, 3 right, 4, 5) to a button.
    static MouseButton fromSdlButton(uint8_t sdlButton);

    // previousPosition := position, position := value; emits moved when a
    // coordinate differs (a NaN counts as different).
    void setPosition(glm::vec2 value);
    // Stores the steps; emits wheelMoved when they are not 0.
    void setWheel(int32_t steps);
    // A button went down or up (SDL_MOUSEBUTTONDOWN/UP): bit, count, signal
    // when the bit changed.
    void pressButton(MouseButton button);
    void releaseButton(MouseButton button);
    bool isDown(MouseButton button) const { return (buttons >> uint32_t(button)) & 1u; }
    // The main loop's per-frame reset: counts and wheel zeroed, previous
    // position made equal to the current one, nothing emitted.
    void beginFrame();

    glm::vec2 position{0.0f, 0.0f};
    glm::vec2 previousPosition{0.0f, 0.0f};
    int32_t wheel = 0;
    bool isInside = false;
    uint32_t buttons = 0;
    std::array<uint8_t, kButtonCount> pressCounts{};
    std::array<uint8_t, kButtonCount> releaseCounts{};

    Lib::ProtoSignal<void(glm::vec2, glm::vec2)> moved;
    Lib::ProtoSignal<void(Mouse&, MouseButton)> pressed;
    Lib::ProtoSignal<void(Mouse&, MouseButton)> released;
    Lib::ProtoSignal<void()> entered;
    Lib::ProtoSignal<void()> left;
    Lib::ProtoSignal<void(int)> wheelMoved;
};
