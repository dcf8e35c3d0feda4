// The ImGui manager's clipboard through SDL's X11 driver, on the X server of
// the test run (scripts/test starts one and exports DISPLAY): what ImGui
// copies it reads back, from the manager's own copy of SDL's answer, which
// SDL's is freed after (a leak or a dangling pointer shows under the sanitizers).

#include "vandril/app/ImguiManager.h"

#include "../support/FrameworkFixture.h"
#include "AppTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ImguiClipboardTest, RoundTripThroughTheXServer) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X server (DISPLAY is not set)";
    }
    keepDriversLoaded();
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const bool started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_TRUE(started) << SDL_GetError();
    {
        FrameworkFixture framework;
        ImguiManager manager(*framework.kernel, "Clipboard");
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::SetClipboardText("copied through X \xC3\xA9");
        EXPECT_STREQ(ImGui::GetClipboardText(), "copied through X \xC3\xA9");
        EXPECT_STREQ(ImGui::GetClipboardText(), "copied through X \xC3\xA9");
    }
    SDL_Quit();
}

} // namespace
