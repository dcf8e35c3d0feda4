#include "vandril/app/Keyboard.h"
#include "vandril/app/KeyboardShortcut.h"
#include "vandril/app/Mouse.h"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include "SignalRecorder.h"

#include <cmath>
#include <vector>

namespace {

using Key = Keyboard::Key;
using Modifier = KeyboardShortcut::Modifier;

struct KeyCase {
    const char* name;
    SDL_Keycode sdl;
    int key;
};

const KeyCase kKeyCases[] = {
    {"Tab", SDLK_TAB, 9},          {"F1", SDLK_F1, 10},           {"F12", SDLK_F12, 21},
    {"Space", SDLK_SPACE, 32},     {"LeftCtrl", SDLK_LCTRL, 33},  {"RightCtrl", SDLK_RCTRL, 34},
    {"LeftAlt", SDLK_LALT, 35},    {"RightAlt", SDLK_RALT, 36},   {"LeftShift", SDLK_LSHIFT, 37},
    {"RightShift", SDLK_RSHIFT, 38}, {"Plus", SDLK_PLUS, 43},     {"Minus", SDLK_MINUS, 45},
    {"Equals", SDLK_EQUALS, 61},   {"Digit0", SDLK_0, 48},        {"Digit9", SDLK_9, 57},
    {"Right", SDLK_RIGHT, 79},     {"Left", SDLK_LEFT, 80},       {"Down", SDLK_DOWN, 81},
    {"Up", SDLK_UP, 82},           {"A", SDLK_a, 97},             {"Z", SDLK_z, 122},
    {"Return", SDLK_RETURN, 123},  {"Escape", SDLK_ESCAPE, 123},  {"Backspace", SDLK_BACKSPACE, 123},
    {"LeftGui", SDLK_LGUI, 123},   {"Keypad1", SDLK_KP_1, 123},   {"F13", SDLK_F13, 123},
    {"Comma", SDLK_COMMA, 123},
};

class KeyboardMapTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardMapTest, MapsSdlKeycode) {
    EXPECT_EQ(int(Keyboard::fromSdlKeycode(GetParam().sdl)), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(, KeyboardMapTest, testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardTest, EverySdlKeycodeMapsIntoTheKeySet) {
    for (SDL_Keycode code : {SDL_Keycode(SDLK_UNKNOWN), SDL_Keycode(SDLK_DELETE), SDL_Keycode(SDLK_AUDIOFASTFORWARD), SDL_Keycode(0x7fffffff)}) {
        EXPECT_EQ(Keyboard::fromSdlKeycode(code), Key::Unknown) << code;
    }
}

TEST(MouseTest, MapsSdlButtons) {
    const std::pair<uint8_t, MouseButton> cases[] = {{1, MouseButton::Left},   {3, MouseButton::Right},
                                                     {2, MouseButton::Middle}, {4, MouseButton::Extra1},
                                                     {5, MouseButton::Extra2}, {6, MouseButton::Other},
                                                     {0, MouseButton::Other}};
    for (auto [sdl, button] : cases) {
        EXPECT_EQ(Mouse::fromSdlButton(sdl), button) << int(sdl);
    }
}

TEST(MouseTest, PressAndReleaseInOneFrameCountBothAndEmitBoth) {
    Mouse mouse;
    apptest::SignalRecorder recorder;
    auto p = mouse.pressed.connect(&recorder, &apptest::SignalRecorder::buttonPressed);
    auto r = mouse.released.connect(&recorder, &apptest::SignalRecorder::buttonReleased);
    const auto& seen = recorder.events;
    mouse.pressButton(MouseButton::Left);
    mouse.releaseButton(MouseButton::Left);
    EXPECT_EQ(mouse.buttons, 0u);
    EXPECT_EQ(mouse.pressCounts[0], 1);
    EXPECT_EQ(mouse.releaseCounts[0], 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"button down 0", "button up 0"}));
    // A release of a button that is not down counts but emits nothing.
    mouse.releaseButton(MouseButton::Middle);
    EXPECT_EQ(mouse.releaseCounts[2], 1);
    EXPECT_EQ(seen.size(), 2u);
    mouse.beginFrame();
    EXPECT_EQ(mouse.pressCounts[0], 0);
    EXPECT_EQ(mouse.releaseCounts[0], 0);
}

TEST(MouseTest, SetPositionEmitsOnlyForAChangeAndAlwaysUpdatesPrevious) {
    Mouse mouse;
    apptest::SignalRecorder recorder;
    auto c = mouse.moved.connect(&recorder, &apptest::SignalRecorder::mouseMoved);
    mouse.setPosition({3.0f, 4.0f});
    EXPECT_EQ(recorder.count("moved"), 1u);
    mouse.setPosition({3.0f, 4.0f});
    EXPECT_EQ(recorder.count("moved"), 1u);
    EXPECT_EQ(mouse.previousPosition, glm::vec2(3.0f, 4.0f));
    mouse.setPosition({NAN, 4.0f});
    mouse.setPosition({NAN, 4.0f});
    EXPECT_EQ(recorder.count("moved"), 3u);
}

TEST(MouseTest, WheelOfZeroStoresZeroAndEmitsNothing) {
    Mouse mouse;
    apptest::SignalRecorder recorder;
    auto c = mouse.wheelMoved.connect(&recorder, &apptest::SignalRecorder::wheelMoved);
    mouse.setWheel(-2);
    mouse.setWheel(0);
    EXPECT_EQ(mouse.wheel, 0);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"wheel -2"});
}

// Shortcuts over a keyboard whose keys the test sets; update() is the
// per-frame check.
class KeyboardShortcutTest : public testing::Test {
protected:
    int fired(KeyboardShortcut& shortcut) {
        apptest::SignalRecorder recorder;
        auto c = shortcut.triggered.connect(&recorder, &apptest::SignalRecorder::shortcut);
        shortcut.update(keyboard);
        return int(recorder.events.size());
    }
    void hold(std::initializer_list<Key> keys) {
        keyboard.clear();
        for (Key key : keys) {
            keyboard.setDown(key);
        }
    }
    Keyboard keyboard;
};

TEST_F(KeyboardShortcutTest, FiresOncePerPressWithEitherCtrlWhileActiveStaysSet) {
    KeyboardShortcut open(Key::O, {Modifier::Ctrl});
    for (Key ctrl : {Key::LeftCtrl, Key::RightCtrl}) {
        hold({ctrl, Key::O});
        EXPECT_EQ(fired(open), 1);
        EXPECT_EQ(fired(open), 0); // still held next frame
        EXPECT_TRUE(open.active);
        hold({ctrl});
        EXPECT_EQ(fired(open), 0);
        EXPECT_FALSE(open.active);
    }
}

TEST_F(KeyboardShortcutTest, HeldModifierNotListedBlocksTheShortcut) {
    KeyboardShortcut save(Key::S, {Modifier::Ctrl});
    KeyboardShortcut saveAs(Key::S, {Modifier::Ctrl, Modifier::Shift});
    hold({Key::LeftCtrl, Key::LeftShift, Key::S});
    EXPECT_EQ(fired(save), 0);
    EXPECT_EQ(fired(saveAs), 1);
    EXPECT_FALSE(save.active);
    EXPECT_TRUE(saveAs.active);
    hold({Key::RightCtrl, Key::S, Key::RightAlt});
    EXPECT_EQ(fired(save), 0);
}

TEST_F(KeyboardShortcutTest, ModifierOutsideTheThreeNeverFires) {
    KeyboardShortcut odd(Key::A, {Modifier(3)});
    hold({Key::A, Key::LeftCtrl, Key::LeftAlt, Key::LeftShift});
    EXPECT_EQ(fired(odd), 0);
    hold({Key::A});
    EXPECT_EQ(fired(odd), 0);
    EXPECT_FALSE(odd.active);
}

TEST_F(KeyboardShortcutTest, MovedShortcutKeepsItsConnections) {
    std::vector<KeyboardShortcut> list;
    apptest::SignalRecorder recorder;
    auto c = list.emplace_back(Key::L, std::initializer_list<Modifier>{Modifier::Ctrl})
                 .triggered.connect(&recorder, &apptest::SignalRecorder::shortcut);
    for (int i = 0; i < 20; ++i) {
        list.emplace_back(Key::A, std::initializer_list<Modifier>{});
    }
    hold({Key::LeftCtrl, Key::L});
    list.front().update(keyboard);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"shortcut 108"});
}

} // namespace
