#include "vandril/app/KeyboardShortcut.h"

#include <algorithm>

namespace {

using Key = Keyboard::Key;
using Modifier = KeyboardShortcut::Modifier;

constexpr Modifier kModifiers[] = {Modifier::Shift, Modifier::Alt, Modifier::Ctrl};

bool modifierHeld(const Keyboard& keyboard, Modifier modifier) {
    switch (modifier) {
    case Modifier::Shift: return keyboard.isDown(Key::LeftShift) || keyboard.isDown(Key::RightShift);
    case Modifier::Alt: return keyboard.isDown(Key::LeftAlt) || keyboard.isDown(Key::RightAlt);
    case Modifier::Ctrl: return keyboard.isDown(Key::LeftCtrl) || keyboard.isDown(Key::RightCtrl);
    }
    return false;
}

} // namespace

void KeyboardShortcut::update(const Keyboard& keyboard) {
    bool held = keyboard.isDown(key);
    for (Modifier modifier : kModifiers) {
        const bool listed = std::find(modifiers.begin(), modifiers.end(), modifier) != modifiers.end();
        held = held && (listed == modifierHeld(keyboard, modifier));
    }
    for (Modifier modifier : modifiers) {
        held = held && modifierHeld(keyboard, modifier);
    }
    const bool pressedNow = held && !active;
    active = held;
    if (pressedNow) {
        triggered.emit(*this);
    }
}
