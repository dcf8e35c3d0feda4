#pragma once
// Drives the whole program for its end-to-end test. Built only into the test
// build's viewer (fennoth_scripted), never into the shipped program. Inert
// unless the environment variable FENNOTH_TEST_SCRIPT names a script file:
// then, once per frame and between frames, it reads the lines appended to
// that file so far and turns them into SDL events pushed onto SDL's queue,
// which the next frame handles as if they came from the user. It reads
// nothing of the program's state; the test waits on what the program logs
// instead.
//
// Script lines, one step each (a step that needs several frames spreads its
// events over consecutive frames):
//   move X Y          the mouse moves to (X, Y) in window pixels
//   click X Y         move, button down, button up on three frames
//   wheel N           N wheel steps (up is positive)
//   key NAME          key down, then up on the next frame (SDL key names: "Return", "A")
//   text TEXT         text input (the rest of the line, UTF-8)
//   drop PATH         a file dropped on the window (the rest of the line)
//   mark NAME         logs "Test driver: mark NAME" once the steps before it ran
// A line the driver does not know is logged and skipped.
//
// Threads: main thread only.

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class TestDriver {
public:
    static constexpr const char* kScriptVariable = "FENNOTH_TEST_SCRIPT";

    // The driver of the script the environment names, or null.
    static std::unique_ptr<TestDriver> fromEnvironment(SDL_Window* window);

    TestDriver(std::filesystem::path script, uint32_t windowId);

    // Once per frame: takes the script's new complete lines, then pushes the
    // events of the next frame's share of the current step.
    void step();

private:
    void readNewLines();
    void queueLine(const std::string& line);
    void pushMouseMotion(int x, int y);
    void pushButton(bool down);
    void pushKey(SDL_Keycode key, bool down);

    std::filesystem::path script_;
    uint32_t windowId_;
    std::uintmax_t readOffset_ = 0;
    std::string partialLine_;
    // One entry per frame: the events pushed at that frame.
    std::deque<std::function<void()>> frames_;
    int mouseX_ = 0;
    int mouseY_ = 0;
};
