#pragma once
// The OpenGL 4.5 core context under a device: EGL surfaceless when the
// program has no SDL window (tests, headless tools), else an SDL GL context
// on the program's window, which the swap chain then presents to.

#include <memory>
#include <string>

struct SDL_Window;

namespace d3d11gl {

class GlContext {
public:
    virtual ~GlContext() = default;
    // Makes the context current on the calling thread (cheap when it already is).
    virtual bool makeCurrent() = 0;
    // The window presented to, or null for a headless context.
    virtual SDL_Window* window() const = 0;
    virtual void swapBuffers(int interval) = 0;
};

// Prefers the SDL window when `window` is given (or one exists with
// SDL_WINDOW_OPENGL), else EGL surfaceless. Null with `error` set on failure.
std::unique_ptr<GlContext> createGlContext(bool debug, std::string& error);

// The program's one SDL window made for OpenGL, or null.
SDL_Window* findProgramWindow();

} // namespace d3d11gl
