// The graphics context presenting into a window of an X server of this test
// program's own (Xvfb, started by OwnDisplay.cpp before the first test), read
// back with XGetImage; skipped without a display.

#include "zarn/GraphicsContextZARN.h"

#include "vandril/app/Window.h"
#include "vandril/core/Logger.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <spdlog/sinks/null_sink.h>

#include <array>
#include <chrono>
#include <cstdlib>

// X11WindowPixel.cpp
uint32_t x11WindowPixel(SDL_Window* window, int x, int y);

// The window system (SDL 2.26, GLX and Mesa 22.3 under Xvfb) keeps
// allocations past SDL_Quit, partly from its own threads, which
// LeakSanitizer reports without a usable stack; this program holds only the
// window test.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace {

TEST(WindowTest, PresentsTheClearedBackBufferIntoTheWindow) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display";
    }
    consoleLogger = std::make_shared<spdlog::logger>("console", std::make_shared<spdlog::sinks::null_sink_mt>());
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        GraphicsContextDesc desc;
        desc.window = std::make_shared<Window>("zarn window test", 96, 64, true);
        ASSERT_TRUE(desc.window->sdlWindow);
        GraphicsContextZARN context(nullptr, desc, nullptr);
        ASSERT_TRUE(context.isValid()) << context.status;
        SDL_Window* const window = desc.window->sdlWindow.get();
        for (const auto& [colour, expected] : {std::pair{std::array{1.0f, 0.0f, 0.0f, 1.0f}, 0xFF0000u},
                                               {std::array{0.0f, 0.0f, 1.0f, 1.0f}, 0x0000FFu}}) {
            // On a loaded machine the server may show a new window's first
            // frames late: the cleared buffer is presented again until the
            // window shows it, for five seconds at most.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            do {
                context.immediateContext->ClearRenderTargetView(context.backBufferView.get(), colour.data());
                context.present();
            } while (x11WindowPixel(window, 4, 4) != expected && std::chrono::steady_clock::now() < deadline);
            EXPECT_EQ(x11WindowPixel(window, 4, 4), expected);
            EXPECT_EQ(x11WindowPixel(window, 90, 60), expected);
        }
    }
    SDL_Quit();
    consoleLogger.reset();
}

} // namespace
