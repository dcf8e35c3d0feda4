#pragma once
// The keyboard state of a window: which keys are down, which modifiers were
// held when each went down, and signals when a key goes down or up
// (Window::handleEvent) or is held (once per frame, from the main loop).
// Main thread only.

#include "vandril/core/Signal.h"

#include <array>
#include <cstdint>

class Keyboard {
public:
    // The keys the programs tell apart; every other SDL keycode is Unknown.
    enum class Key : uint8_t {
        Tab = 9,
        F1 = 10, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12 = 21,
        Space = 32,
        LeftCtrl = 33,
        RightCtrl = 34,
        LeftAlt = 35,
        RightAlt = 36,
        LeftShift = 37,
        RightShift = 38,
        Plus = 43,
        Minus = 45,
        Num0 = 48, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9 = 57,
        Equals = 61,
        Right = 79,
        Left = 80,
        Down = 81,
        Up = 82,
        A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z = 122,
        // Shared by every unmapped key, so releasing one unmapped key clears
        // the bit of all of them.
        Unknown = 123,
    };
    static constexpr int kKeyCount = 256;

    // Modifier bits, as modifiers() and chord() report them.
    static constexpr uint8_t kShift = 1;
    static constexpr uint8_t kAlt = 2;
    static constexpr uint8_t kCtrl = 4;
    static constexpr uint8_t kSuper = 8;
    // A key pressed with one of these is part of a shortcut; Shift alone
    // only changes what a key types or how far a motion goes.
    static constexpr uint8_t kShortcutModifiers = kAlt | kCtrl | kSuper;

    Keyboard() = default;
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Maps an SDL keycode (SDL_Keycode) to a key.
    static Key fromSdlKeycode(int32_t keycode);

    bool isDown(Key key) const;
    // Sets the key's bit; true when it was clear (a press, not a repeat).
    // A press records the modifiers held at that moment for chord().
    bool setDown(Key key);
    // Clears the key's bit; true when it was set.
    bool setUp(Key key);
    void clear();

    // The modifier bits held now: either key of a pair, Super from superDown.
    uint8_t modifiers() const;
    // The modifiers held when the key last went down together with those
    // held now. The press's part stays after the key goes up, until its next
    // press, so that a slot of `released` can still read it.
    uint8_t chord(Key key) const;
    // The key went down with Ctrl, Alt or Super held, or one of them is held
    // now: the key belongs to a shortcut, whatever order the keys come up in.
    bool inShortcut(Key key) const { return (chord(key) & kShortcutModifiers) != 0; }

    // Bit n set while the key with value n is down.
    std::array<uint64_t, 4> keys{};
    // Either Super (logo) key is down. Those keys share Unknown with every
    // other unmapped key, whose release would clear their bit, so the window
    // sets this from each key event's own modifier state instead.
    bool superDown = false;
    // modifiers() at each key's last press.
    std::array<uint8_t, kKeyCount> pressModifiers{};
    Lib::ProtoSignal<void(const Keyboard&, Key)> released;
    Lib::ProtoSignal<void(const Keyboard&, Key)> pressed;
    Lib::ProtoSignal<void(const Keyboard&, Key)> held;
};
