#include "vandril/app/Window.h"

#include "vandril/core/Logger.h"
#include "vandril/core/Text.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <string>

namespace {

glm::ivec2 logicalSize(glm::ivec2 pixels, float scale) {
    return {int(float(pixels.x) / scale), int(float(pixels.y) / scale)};
}

} // namespace

void Window::SdlWindowDeleter::operator()(SDL_Window* window) const {
    SDL_DestroyWindow(window);
}

float Window::dpiScaleFromDisplayDpi(bool ok, float diagonalDpi) {
    if (!ok || !std::isfinite(diagonalDpi) || diagonalDpi <= 0.0f) {
        return 1.0f;
    }
    return float(diagonalDpi / 96.0);
}

float Window::displayDpiScale() {
    float diagonalDpi = 0.0f;
    const bool ok = SDL_GetDisplayDPI(0, &diagonalDpi, nullptr, nullptr) == 0;
    return dpiScaleFromDisplayDpi(ok, diagonalDpi);
}

bool Window::videoDriverHasScreen(std::string_view driver) {
    // SDL 2.26's drivers without a screen; "evdev" is the dummy driver with input.
    return !driver.empty() && driver != "offscreen" && driver != "dummy" && driver != "evdev";
}

Window::Window(std::string_view title, int width, int height, bool visible)
    : Window(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, visible) {}

Window::Window(std::string_view title, int x, int y, int width, int height, bool visible) {
    const uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                           (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    const std::string titleText(title);
    sdlWindow.reset(SDL_CreateWindow(titleText.c_str(), x, y, width, height, flags));
    if (!sdlWindow) {
        consoleLogger->error("Failed to create sdl window\n");
    }
    dpiScale = displayDpiScale();
    if (sdlWindow) {
        SDL_GetWindowSize(sdlWindow.get(), &pixelSize.x, &pixelSize.y);
        SDL_GetWindowPosition(sdlWindow.get(), &position.x, &position.y);
    }
    size = logicalSize(pixelSize, dpiScale);
}

Window::~Window() = default;

void Window::handleEvent(const SDL_Event& event) {
    currentEvent = &event;
    switch (event.type) {
    case SDL_WINDOWEVENT:
        handleWindowEvent(event);
        break;
    case SDL_KEYDOWN: {
        // SDL's modifier state already counts this event's own key.
        keyboard.superDown = (event.key.keysym.mod & KMOD_GUI) != 0;
        const Keyboard::Key key = Keyboard::fromSdlKeycode(event.key.keysym.sym);
        // A key repeat finds the bit set already and emits nothing.
        if (keyboard.setDown(key)) {
            keyboard.pressed.emit(keyboard, key);
        }
        break;
    }
    case SDL_KEYUP: {
        keyboard.superDown = (event.key.keysym.mod & KMOD_GUI) != 0;
        const Keyboard::Key key = Keyboard::fromSdlKeycode(event.key.keysym.sym);
        if (keyboard.setUp(key)) {
            keyboard.released.emit(keyboard, key);
        }
        break;
    }
    case SDL_TEXTINPUT:
        textInput.emit(std::string_view(event.text.text));
        break;
    case SDL_MOUSEMOTION:
        pendingMouseMove_ = true;
        pendingMousePosition_ = {float(event.motion.x), float(event.motion.y)};
        break;
    case SDL_MOUSEBUTTONDOWN:
        mouse.pressButton(Mouse::fromSdlButton(event.button.button));
        break;
    case SDL_MOUSEBUTTONUP:
        mouse.releaseButton(Mouse::fromSdlButton(event.button.button));
        break;
    case SDL_MOUSEWHEEL:
        mouse.setWheel(event.wheel.y);
        break;
    case SDL_DROPFILE:
        // The event owns the text; SDL leaves freeing it to whoever handles it.
        if (event.drop.file != nullptr) {
            droppedFile = utf8ToWide(event.drop.file);
            SDL_free(event.drop.file);
        }
        break;
    default:
        consoleLogger->debug("Unhandled sdl event in the window {}", uint32_t(event.type));
        break;
    }
    currentEvent = nullptr;
}

void Window::handleWindowEvent(const SDL_Event& event) {
    switch (event.window.event) {
    case SDL_WINDOWEVENT_MOVED:
        pendingMove_ = true;
        pendingPosition_ = {event.window.data1, event.window.data2};
        break;
    case SDL_WINDOWEVENT_RESIZED:
        pendingResize_ = true;
        pendingSize_ = {event.window.data1, event.window.data2};
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        isMaximized = false;
        minimized.emit();
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        isMaximized = true;
        maximized.emit();
        break;
    case SDL_WINDOWEVENT_RESTORED:
        isMaximized = false;
        restored.emit();
        break;
    case SDL_WINDOWEVENT_ENTER:
        if (!mouse.isInside) {
            mouse.isInside = true;
            mouse.entered.emit();
        }
        break;
    case SDL_WINDOWEVENT_LEAVE:
        if (mouse.isInside) {
            mouse.isInside = false;
            mouse.left.emit();
        }
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_CLOSE:
    case SDL_WINDOWEVENT_TAKE_FOCUS:
    case SDL_WINDOWEVENT_HIT_TEST:
        break;
    default:
        consoleLogger->debug("Unhandled sdl window event {}", uint32_t(event.window.event));
        break;
    }
}

void Window::beginFrame() {
    droppedFile.clear();
    mouse.beginFrame();
}

void Window::endEvents() {
    if (pendingMouseMove_) {
        pendingMouseMove_ = false;
        mouse.setPosition(pendingMousePosition_ / dpiScale);
    }
    if (pendingResize_) {
        pendingResize_ = false;
        applyResize();
    }
    if (pendingMove_) {
        pendingMove_ = false;
        applyMove();
    }
}

void Window::applyResize() {
    WindowResizeEvent event;
    event.oldWidth = size.x;
    event.oldHeight = size.y;
    event.oldPixelWidth = pixelSize.x;
    event.oldPixelHeight = pixelSize.y;
    if (sdlWindow) {
        SDL_SetWindowSize(sdlWindow.get(), pendingSize_.x, pendingSize_.y);
        SDL_GetWindowSize(sdlWindow.get(), &pixelSize.x, &pixelSize.y);
    } else {
        pixelSize = pendingSize_;
    }
    size = logicalSize(pixelSize, dpiScale);
    event.newWidth = size.x;
    event.newHeight = size.y;
    event.newPixelWidth = pixelSize.x;
    event.newPixelHeight = pixelSize.y;
    resized.emit(event);
}

void Window::applyMove() {
    WindowMoveEvent event;
    event.previousPosition = position;
    if (sdlWindow) {
        SDL_SetWindowPosition(sdlWindow.get(), pendingPosition_.x, pendingPosition_.y);
        SDL_GetWindowPosition(sdlWindow.get(), &position.x, &position.y);
    } else {
        position = pendingPosition_;
    }
    event.position = position;
    moved.emit(event);
}

void Window::setPosition(int x, int y) {
    if (!sdlWindow) {
        return;
    }
    SDL_SetWindowPosition(sdlWindow.get(), x, y);
    SDL_GetWindowPosition(sdlWindow.get(), &position.x, &position.y);
}
