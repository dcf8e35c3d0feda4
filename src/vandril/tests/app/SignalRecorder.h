#pragma once
// TEST FIXTURE: member functions for every framework signal, each appending one
// line to `events`, so tests connect with Lib::ProtoSignal::connect and
// compare the lines.

#include "vandril/app/Keyboard.h"
#include "vandril/app/KeyboardShortcut.h"
#include "vandril/app/Mouse.h"
#include "vandril/app/WindowMoveEvent.h"
#include "vandril/render/WindowResizeEvent.h"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace apptest {

struct SignalRecorder {
    std::vector<std::string> events;

    void keyPressed(const Keyboard&, Keyboard::Key key) { events.push_back(fmt::format("pressed {}", int(key))); }
    void keyReleased(const Keyboard&, Keyboard::Key key) { events.push_back(fmt::format("released {}", int(key))); }
    void keyHeld(const Keyboard&, Keyboard::Key key) { events.push_back(fmt::format("held {}", int(key))); }
    void buttonPressed(Mouse&, MouseButton b) { events.push_back(fmt::format("button down {}", int(b))); }
    void buttonReleased(Mouse&, MouseButton b) { events.push_back(fmt::format("button up {}", int(b))); }
    void mouseMoved(glm::vec2 from, glm::vec2 to) {
        events.push_back(fmt::format("moved {},{} -> {},{}", from.x, from.y, to.x, to.y));
    }
    void wheelMoved(int steps) { events.push_back(fmt::format("wheel {}", steps)); }
    void entered() { events.push_back("entered"); }
    void left() { events.push_back("left"); }
    void resized(const WindowResizeEvent& e) {
        events.push_back(fmt::format("resized {}x{} ({}x{}) -> {}x{} ({}x{})", e.oldWidth, e.oldHeight, e.oldPixelWidth,
                                     e.oldPixelHeight, e.newWidth, e.newHeight, e.newPixelWidth, e.newPixelHeight));
    }
    void windowMoved(const WindowMoveEvent& e) {
        events.push_back(fmt::format("window moved {},{} -> {},{}", e.previousPosition.x, e.previousPosition.y,
                                     e.position.x, e.position.y));
    }
    void maximized() { events.push_back("maximized"); }
    void minimized() { events.push_back("minimized"); }
    void restored() { events.push_back("restored"); }
    void text(std::string_view t) { events.push_back(fmt::format("text {}", t)); }
    void shortcut(const KeyboardShortcut& s) { events.push_back(fmt::format("shortcut {}", int(s.key))); }

    size_t count(std::string_view prefix) const {
        size_t n = 0;
        for (const std::string& e : events) {
            n += e.starts_with(prefix) ? 1 : 0;
        }
        return n;
    }
};

} // namespace apptest
