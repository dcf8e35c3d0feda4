#include "platform/d3d11/compiler/GlslCheck.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace d3d11gl {

namespace {

// An OpenGL 4.5 core context on the surfaceless EGL platform, made once and
// kept current on the helper's one thread for its whole life.
bool haveContext()
{
    static const bool made = [] {
        EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
            return false;
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        return context != EGL_NO_CONTEXT && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }();
    return made;
}

} // namespace

std::optional<std::string> glslRejection(const std::string& glsl, Stage stage)
{
    static const GLenum types[] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
        GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER};
    if (uint32_t(stage) >= stageCount || !haveContext())
        return std::nullopt;
    GLuint shader = glCreateShader(types[uint32_t(stage)]);
    const char* text = glsl.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    std::optional<std::string> rejection;
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::string log(size_t(length > 0 ? length : 1), '\0');
        glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
        log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
        rejection = "the OpenGL driver rejects the generated GLSL: " + (log.empty() ? std::string("no reason given") : log);
    }
    glDeleteShader(shader);
    return rejection;
}

} // namespace d3d11gl
