#include "platform/d3d11/compiler/GlslCheck.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <future>
#include <set>
#include <sstream>
#include <vector>

namespace d3d11gl {

namespace {

struct CheckContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

// An OpenGL 4.5 core context on the surfaceless EGL platform with the
// driver's shader compiler warmed by one small compile; left current on no
// thread. Loading the driver and its first compile take longer than most
// whole compiles that follow.
CheckContext makeContext()
{
    CheckContext made;
    // Without an EGL vendor (no driver installed, or none found) the client
    // extensions are empty and the platform display call would abort the
    // process inside the GL loader: nothing is checked then.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")
        || !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        std::fprintf(stderr, "d3d11-hlsl-compiler: warning: no OpenGL driver through EGL; "
                             "the generated GLSL is not checked before the first draw\n");
        return made;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
        return made;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return made;
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    const char* text = "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n";
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    glDeleteShader(shader);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    made.display = display;
    made.context = context;
    return made;
}

std::future<CheckContext>& pendingContext()
{
    static std::future<CheckContext> pending;
    return pending;
}

// The context, made current on the calling thread on the first call and kept
// current there for the helper's whole life.
bool haveContext()
{
    static const bool made = [] {
        std::future<CheckContext>& pending = pendingContext();
        const CheckContext context = pending.valid() ? pending.get() : makeContext();
        return context.context != EGL_NO_CONTEXT
            && eglMakeCurrent(context.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context.context);
    }();
    return made;
}

// The driver's error lines ("0:7(12): error: ..."), each as a complaint of
// its own; its warnings ("'_165' used uninitialized") are left out, as they
// did not make it refuse the code. A log without an error line is kept whole.
std::string rejectionLines(const std::string& log)
{
    static const std::string prefix = "the OpenGL driver rejects the generated GLSL: ";
    std::string errors, all;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            continue;
        all += prefix + line + "\n";
        if (line.find(": error") != std::string::npos || line.rfind("error", 0) == 0 || line.find("ERROR:") != std::string::npos)
            errors += prefix + line + "\n";
    }
    if (!errors.empty())
        return errors;
    return all.empty() ? prefix + "no reason given\n" : all;
}

// Every sampler of `program` on a texture unit of its own: samplers of two
// kinds on one unit make a draw fail before the driver builds any code.
void samplersOnUnitsOfTheirOwn(GLuint program)
{
    GLint uniforms = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    GLint unit = 0, units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    for (GLint i = 0; i < uniforms; ++i) {
        char name[512] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
        static const std::set<GLenum> samplers{GL_SAMPLER_1D, GL_SAMPLER_2D, GL_SAMPLER_3D, GL_SAMPLER_CUBE,
            GL_SAMPLER_1D_SHADOW, GL_SAMPLER_2D_SHADOW, GL_SAMPLER_1D_ARRAY, GL_SAMPLER_2D_ARRAY,
            GL_SAMPLER_1D_ARRAY_SHADOW, GL_SAMPLER_2D_ARRAY_SHADOW, GL_SAMPLER_CUBE_SHADOW, GL_SAMPLER_BUFFER,
            GL_SAMPLER_CUBE_MAP_ARRAY, GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW, GL_SAMPLER_2D_MULTISAMPLE,
            GL_SAMPLER_2D_MULTISAMPLE_ARRAY, GL_INT_SAMPLER_1D, GL_INT_SAMPLER_2D, GL_INT_SAMPLER_3D,
            GL_INT_SAMPLER_CUBE, GL_INT_SAMPLER_1D_ARRAY, GL_INT_SAMPLER_2D_ARRAY, GL_INT_SAMPLER_BUFFER,
            GL_INT_SAMPLER_CUBE_MAP_ARRAY, GL_INT_SAMPLER_2D_MULTISAMPLE, GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY,
            GL_UNSIGNED_INT_SAMPLER_1D, GL_UNSIGNED_INT_SAMPLER_2D, GL_UNSIGNED_INT_SAMPLER_3D,
            GL_UNSIGNED_INT_SAMPLER_CUBE, GL_UNSIGNED_INT_SAMPLER_1D_ARRAY, GL_UNSIGNED_INT_SAMPLER_2D_ARRAY,
            GL_UNSIGNED_INT_SAMPLER_BUFFER, GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY,
            GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY};
        if (!samplers.count(type))
            continue;
        std::vector<GLint> given;
        for (GLint e = 0; e < size && unit < units; ++e)
            given.push_back(unit++);
        glProgramUniform1iv(program, glGetUniformLocation(program, name), GLsizei(given.size()), given.data());
    }
}

// Draws a triangle of no area with the pixel stage `shader` (compiled) in a
// pipeline of its own, so that the driver builds the machine code it builds
// at the first draw. Some drivers do that only then, and a crash of theirs
// on a valid shader is better had in this process, as a failed compile, than
// in the program at its draw. No fragment is shaded: a loop that only ends
// for the program's constants cannot hold the compile up.
void buildCodeWithADraw(GLuint shader)
{
    static GLuint framebuffer = 0, vertexArray = 0, plainVertex = 0;
    if (!framebuffer) {
        GLuint texture = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, 1, 1);
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
        glCreateVertexArrays(1, &vertexArray);
        const char* text = "#version 450\nout gl_PerVertex { vec4 gl_Position; };\n"
                           "void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
        plainVertex = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &text);
    }
    GLuint program = glCreateProgram();
    glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDetachShader(program, shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) {
        samplersOnUnitsOfTheirOwn(program);
        GLuint pipeline = 0;
        glCreateProgramPipelines(1, &pipeline);
        glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, plainVertex);
        glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, program);
        glUseProgram(0);
        glBindProgramPipeline(pipeline);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glBindVertexArray(vertexArray);
        glViewport(0, 0, 1, 1);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glFinish();
        glBindProgramPipeline(0);
        glDeleteProgramPipelines(1, &pipeline);
    }
    glDeleteProgram(program);
    while (glGetError() != GL_NO_ERROR) {
    }
}

} // namespace

void startGlslCheckContext()
{
    std::future<CheckContext>& pending = pendingContext();
    if (!pending.valid())
        pending = std::async(std::launch::async, makeContext);
}

uint32_t samplerLimit(Stage stage)
{
    static const GLenum limits[] = {GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, GL_MAX_TESS_CONTROL_TEXTURE_IMAGE_UNITS,
        GL_MAX_TESS_EVALUATION_TEXTURE_IMAGE_UNITS, GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS, GL_MAX_TEXTURE_IMAGE_UNITS};
    constexpr uint32_t leastOfOpenGL45 = 16;
    if (uint32_t(stage) >= stageCount || !haveContext())
        return leastOfOpenGL45;
    GLint units = 0;
    glGetIntegerv(limits[uint32_t(stage)], &units);
    return units > 0 ? uint32_t(units) : leastOfOpenGL45;
}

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
        rejection = rejectionLines(log);
    } else if (stage == Stage::Pixel) {
        buildCodeWithADraw(shader);
    }
    glDeleteShader(shader);
    return rejection;
}

} // namespace d3d11gl
