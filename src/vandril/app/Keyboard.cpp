#include "vandril/app/Keyboard.h"

#include <SDL2/SDL_keycode.h>

Keyboard::Key Keyboard::fromSdlKeycode(int32_t keycode) {
    // Letters, digits, Space and the three punctuation keys keep their ASCII
    // codes, which SDL uses as their keycodes.
    if ((keycode >= SDLK_a && keycode <= SDLK_z) || (keycode >= SDLK_0 && keycode <= SDLK_9) ||
        keycode == SDLK_SPACE || keycode == SDLK_PLUS || keycode == SDLK_MINUS || keycode == SDLK_EQUALS ||
        keycode == SDLK_TAB) {
        return Key(keycode);
    }
    if (keycode >= SDLK_F1 && keycode <= SDLK_F12) {
        return Key(int32_t(Key::F1) + (keycode - SDLK_F1));
    }
    switch (keycode) {
    case SDLK_LCTRL: return Key::LeftCtrl;
    case SDLK_RCTRL: return Key::RightCtrl;
    case SDLK_LALT: return Key::LeftAlt;
    case SDLK_RALT: return Key::RightAlt;
    case SDLK_LSHIFT: return Key::LeftShift;
    case SDLK_RSHIFT: return Key::RightShift;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_LEFT: return Key::Left;
    case SDLK_DOWN: return Key::Down;
    case SDLK_UP: return Key::Up;
    default: return Key::Unknown;
    }
}

bool Keyboard::isDown(Key key) const {
    const auto n = uint32_t(key);
    return (keys[n / 64] >> (n % 64)) & 1u;
}

bool Keyboard::setDown(Key key) {
    const auto n = uint32_t(key);
    const uint64_t bit = uint64_t(1) << (n % 64);
    const bool wasUp = (keys[n / 64] & bit) == 0;
    if (wasUp) {
        pressModifiers[n] = modifiers();
    }
    keys[n / 64] |= bit;
    return wasUp;
}

bool Keyboard::setUp(Key key) {
    const auto n = uint32_t(key);
    const uint64_t bit = uint64_t(1) << (n % 64);
    const bool wasDown = (keys[n / 64] & bit) != 0;
    keys[n / 64] &= ~bit;
    return wasDown;
}

void Keyboard::clear() {
    keys = {};
    pressModifiers = {};
    superDown = false;
}

uint8_t Keyboard::modifiers() const {
    uint8_t held = superDown ? kSuper : 0;
    if (isDown(Key::LeftShift) || isDown(Key::RightShift)) {
        held |= kShift;
    }
    if (isDown(Key::LeftAlt) || isDown(Key::RightAlt)) {
        held |= kAlt;
    }
    if (isDown(Key::LeftCtrl) || isDown(Key::RightCtrl)) {
        held |= kCtrl;
    }
    return held;
}

uint8_t Keyboard::chord(Key key) const {
    return pressModifiers[size_t(key)] | modifiers();
}
