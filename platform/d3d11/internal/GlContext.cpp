#include "platform/d3d11/internal/GlContext.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace d3d11gl {

namespace {

thread_local const GlContext* currentOnThread = nullptr;

class EglContext final : public GlContext {
public:
    ~EglContext() override
    {
        if (display_ != EGL_NO_DISPLAY) {
            if (currentOnThread == this) {
                eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
                currentOnThread = nullptr;
            }
            if (context_ != EGL_NO_CONTEXT)
                eglDestroyContext(display_, context_);
            // The display stays initialised: Mesa shares it between every
            // device of the process, and terminating it would pull it from
            // under the others.
        }
    }

    bool create(bool debug, std::string& error)
    {
        display_ = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
            error = "EGL surfaceless display not available";
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            error = "EGL cannot bind OpenGL";
            return false;
        }
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_CONTEXT_OPENGL_DEBUG,
            debug ? EGL_TRUE : EGL_FALSE, EGL_NONE};
        context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context_ == EGL_NO_CONTEXT) {
            error = "EGL cannot create an OpenGL 4.5 core context";
            return false;
        }
        return makeCurrent();
    }

    bool makeCurrent() override
    {
        if (currentOnThread == this)
            return true;
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return false;
        currentOnThread = this;
        return true;
    }

    SDL_Window* window() const override { return nullptr; }
    void swapBuffers(int) override {}

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
};

class SdlContext final : public GlContext {
public:
    explicit SdlContext(SDL_Window* window) : window_(window) {}
    ~SdlContext() override
    {
        if (context_) {
            if (currentOnThread == this)
                currentOnThread = nullptr;
            SDL_GL_DeleteContext(context_);
        }
    }

    bool create(bool debug, std::string& error)
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            error = std::string("SDL cannot create an OpenGL 4.5 core context: ") + SDL_GetError();
            return false;
        }
        currentOnThread = this;
        return true;
    }

    bool makeCurrent() override
    {
        if (currentOnThread == this)
            return true;
        if (SDL_GL_MakeCurrent(window_, context_) != 0)
            return false;
        currentOnThread = this;
        return true;
    }

    SDL_Window* window() const override { return window_; }

    void swapBuffers(int interval) override
    {
        makeCurrent();
        SDL_GL_SetSwapInterval(interval > 0 ? 1 : 0);
        SDL_GL_SwapWindow(window_);
    }

private:
    SDL_Window* window_;
    SDL_GLContext context_ = nullptr;
};

} // namespace

SDL_Window* findProgramWindow()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return nullptr;
    // Window ids count up from 1 as windows are made; a program has few.
    for (Uint32 id = 1; id < 1024; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (w && (SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL))
            return w;
    }
    return nullptr;
}

std::unique_ptr<GlContext> createGlContext(bool debug, std::string& error)
{
    if (SDL_Window* window = findProgramWindow()) {
        auto context = std::make_unique<SdlContext>(window);
        if (context->create(debug, error))
            return context;
        return nullptr;
    }
    auto context = std::make_unique<EglContext>();
    if (context->create(debug, error))
        return context;
    return nullptr;
}

} // namespace d3d11gl
