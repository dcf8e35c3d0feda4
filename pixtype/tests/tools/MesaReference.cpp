// Decodes block-compressed data with Mesa's software decoders through OpenGL
// (EGL surfaceless, llvmpipe): uploads the blocks as one compressed texture
// and reads it back as RGBA floats. Used only to make test reference data.
//
//   MesaReference <gl-internal-format-hex> <blocks-wide> <blocks-high> <in.blocks> <out.f32>
//
// The output holds (4*blocks-wide) x (4*blocks-high) texels of 4 floats, row-major.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: MesaReference format blocksWide blocksHigh in out\n");
        return 2;
    }
    const GLenum format = static_cast<GLenum>(std::strtoul(argv[1], nullptr, 16));
    const int bw = std::atoi(argv[2]);
    const int bh = std::atoi(argv[3]);
    std::ifstream in(argv[4], std::ios::binary);
    std::vector<unsigned char> blocks((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        std::fprintf(stderr, "no EGL display\n");
        return 1;
    }
    eglBindAPI(EGL_OPENGL_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        std::fprintf(stderr, "no GL context\n");
        return 1;
    }
    std::fprintf(stderr, "renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, 4 * bw, 4 * bh, 0, static_cast<GLsizei>(blocks.size()),
                           blocks.data());
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
        std::fprintf(stderr, "upload failed: 0x%x\n", error);
        return 1;
    }
    std::vector<float> texels(static_cast<size_t>(16) * bw * bh * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
        std::fprintf(stderr, "read-back failed: 0x%x\n", error);
        return 1;
    }
    std::ofstream out(argv[5], std::ios::binary);
    out.write(reinterpret_cast<const char*>(texels.data()), static_cast<std::streamsize>(texels.size() * 4));
    return out ? 0 : 1;
}
