#pragma once
// A key combination the application checks once per frame: a key plus the
// modifiers that must be held with it. It is active while exactly that
// combination is held (a held modifier that is not listed blocks it, so
// Ctrl+Shift+S does not also count as Ctrl+S), and `triggered` fires once per
// press, in the frame in which the combination became active.
// Main thread only; movable, so the shortcut list may grow (connections move
// with the signal).

#include "vandril/app/Keyboard.h"
#include "vandril/core/Signal.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

class KeyboardShortcut {
public:
    enum class Modifier : uint8_t { Shift = 0, Alt = 1, Ctrl = 2 };

    KeyboardShortcut(Keyboard::Key shortcutKey, std::initializer_list<Modifier> shortcutModifiers)
        : modifiers(shortcutModifiers), key(shortcutKey) {}
    KeyboardShortcut(KeyboardShortcut&&) noexcept = default;
    KeyboardShortcut& operator=(KeyboardShortcut&&) noexcept = default;

    // Sets active from the keyboard and emits triggered when it turned active.
    // A modifier value outside the three above is never held.
    void update(const Keyboard& keyboard);

    // In the order given.
    std::vector<Modifier> modifiers;
    Keyboard::Key key;
    // The combination was held at the last check.
    bool active = false;
    Lib::ProtoSignal<void(const KeyboardShortcut&)> triggered;
};
