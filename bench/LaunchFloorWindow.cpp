// The least a program of this suite does before its first picture: SDL's
// video start, a 1280 x 720 OpenGL window with the graphics plug-in's 4.5
// core context, and one clear to the colour given on its command line (six
// hexadecimal digits, RRGGBB), the colour the launch benchmarks wait for.
// Started by those benchmarks beside the real programs, its launch-to-colour
// time is the floor that this machine's window system and OpenGL driver set
// for any start. It runs until it is ended (or its window is closed).
#include <SDL.h>

#include <cstdint>
#include <cstdlib>

namespace {

using ClearColourFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned int);
constexpr unsigned int kColourBufferBit = 0x00004000;

} // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const uint32_t colour = argc == 2 ? uint32_t(std::strtoul(argv[1], &end, 16)) : 0;
    if (argc != 2 || end == argv[1] || *end != '\0') {
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("launch floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        SDL_Quit();
        return 1;
    }
    const auto clearColour = reinterpret_cast<ClearColourFn>(SDL_GL_GetProcAddress("glClearColor"));
    const auto clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
    if (clearColour == nullptr || clear == nullptr) {
        SDL_Quit();
        return 1;
    }
    clearColour(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                float(colour & 0xFF) / 255.0f, 1.0f);
    bool running = true;
    while (running) {
        clear(kColourBufferBit);
        SDL_GL_SwapWindow(window);
        SDL_Event event;
        // Drawn again after every event, so an exposure repaints it.
        if (SDL_WaitEvent(&event) != 0 && event.type == SDL_QUIT) {
            running = false;
        }
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
