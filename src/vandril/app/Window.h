#pragma once
// The program's one SDL window with its keyboard and mouse. The main loop hands
// it SDL events (handleEvent) and then calls endEvents once per frame, which
// applies the frame's last resize and move, so listeners see at most one of
// each per frame. Sizes in logical units are pixels divided by dpiScale.
//
// Shared (std::shared_ptr) by the Application and the graphics back end's
// context, which reads the SDL window through sdlWindow and follows resized.
// Main thread only; signals are emitted synchronously from handleEvent and
// endEvents.

#include "vandril/app/Keyboard.h"
#include "vandril/app/Mouse.h"
#include "vandril/app/WindowMoveEvent.h"
#include "vandril/core/Signal.h"
#include "vandril/render/WindowResizeEvent.h"

#include <glm/vec2.hpp>

#include <memory>
#include <string>
#include <string_view>

struct SDL_Window;
union SDL_Event;

class Window {
public:
    struct SdlWindowDeleter {
        void operator()(SDL_Window* window) const;
    };

    // Creates a resizable, high-DPI, OpenGL-capable SDL window centred on the
    // screen; width and height are SDL window units (pixels here). When SDL
    // cannot make one, logs "Failed to create sdl window\n" and the object
    // exists with a null sdlWindow. Needs SDL's video subsystem.
    Window(std::string_view title, int width, int height, bool visible);
    // The same at (x, y) in SDL window units; either may be
    // SDL_WINDOWPOS_CENTERED or SDL_WINDOWPOS_UNDEFINED.
    Window(std::string_view title, int x, int y, int width, int height, bool visible);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();

    // The scale of a display whose diagonal DPI SDL reported (ok) or could not
    // report: dpi / 96, or 1.0 when the query failed or the DPI is not a
    // positive finite number (Xvfb reports none).
    static float dpiScaleFromDisplayDpi(bool ok, float diagonalDpi);
    // The scale of display 0 as a new window gets it.
    static float displayDpiScale();
    // Whether SDL's video driver of that name shows windows on a screen. SDL
    // falls back to a driver without one (offscreen, dummy) when it finds no
    // display, and a window made there is seen by nobody.
    static bool videoDriverHasScreen(std::string_view driver);

    // Turns one SDL event into state and signals; currentEvent points at it
    // for the duration of the call.
    void handleEvent(const SDL_Event& event);
    // Applies this frame's pending mouse position, resize and move, in that
    // order, emitting Mouse::moved, resized and moved.
    void endEvents();
    // The main loop's per-frame reset of the input: dropped file emptied,
    // mouse counts and wheel zeroed, previous mouse position = current.
    void beginFrame();
    // SDL_SetWindowPosition, then reads the position back; no signal. Either
    // coordinate may be SDL_WINDOWPOS_UNDEFINED, which keeps it.
    void setPosition(int x, int y);

    // Null when creation failed.
    std::unique_ptr<SDL_Window, SdlWindowDeleter> sdlWindow;
    Keyboard keyboard;
    Mouse mouse;
    Lib::ProtoSignal<void(const WindowResizeEvent&)> resized;
    Lib::ProtoSignal<void()> maximized;
    Lib::ProtoSignal<void()> minimized;
    Lib::ProtoSignal<void()> restored;
    Lib::ProtoSignal<void(const WindowMoveEvent&)> moved;
    // UTF-8 text of each text-input event.
    Lib::ProtoSignal<void(std::string_view)> textInput;
    // The event being handled inside handleEvent, null otherwise.
    const SDL_Event* currentEvent = nullptr;

    // Logical size: pixelSize / dpiScale, truncated toward zero.
    glm::ivec2 size{0, 0};
    // SDL_GetWindowSize.
    glm::ivec2 pixelSize{0, 0};
    // SDL_GetWindowPosition.
    glm::ivec2 position{0, 0};
    // Fixed at construction (dpiScaleFromDisplayDpi); never 0.
    float dpiScale = 1.0f;
    // Set by the maximized event, cleared by the minimized and restored ones.
    bool isMaximized = false;
    // Path of a file dropped on the window in this frame, empty otherwise.
    std::wstring droppedFile;

private:
    void handleWindowEvent(const SDL_Event& event);
    void applyResize();
    void applyMove();

    bool pendingMouseMove_ = false;
    glm::vec2 pendingMousePosition_{0.0f, 0.0f};
    bool pendingResize_ = false;
    glm::ivec2 pendingSize_{0, 0};
    bool pendingMove_ = false;
    glm::ivec2 pendingPosition_{0, 0};
};
