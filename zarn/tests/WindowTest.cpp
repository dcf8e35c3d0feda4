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
        for (const auto& [colour, expected] : {std::pair{std::array{1.0f, 0.0f, 0.0f, 1.0f}, 0xFF0000u},
                                               {std::array{0.0f, 0.0f, 1.0f, 1.0f}, 0x0000FFu}}) {
            context.immediateContext->ClearRenderTargetView(context.backBufferView.get(), colour.data());
            context.present();
            EXPECT_EQ(x11WindowPixel(desc.window->sdlWindow.get(), 4, 4), expected);
            EXPECT_EQ(x11WindowPixel(desc.window->sdlWindow.get(), 90, 60), expected);
        }
    }
    SDL_Quit();
    consoleLogger.reset();
}

} // namespace
