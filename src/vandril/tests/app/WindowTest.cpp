#include "vandril/app/Window.h"

#include "../support/LogCapture.h"
#include "AppTestSupport.h"
#include "SignalRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using apptest::SignalRecorder;

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdl.ok) << SDL_GetError();
        window = std::make_unique<Window>("WindowTest", 640, 480, true);
        ASSERT_TRUE(window->sdlWindow) << SDL_GetError();
        connections.push_back(window->resized.connect(&recorder, &SignalRecorder::resized));
        connections.push_back(window->moved.connect(&recorder, &SignalRecorder::windowMoved));
        connections.push_back(window->maximized.connect(&recorder, &SignalRecorder::maximized));
        connections.push_back(window->minimized.connect(&recorder, &SignalRecorder::minimized));
        connections.push_back(window->restored.connect(&recorder, &SignalRecorder::restored));
        connections.push_back(window->textInput.connect(&recorder, &SignalRecorder::text));
        connections.push_back(window->keyboard.pressed.connect(&recorder, &SignalRecorder::keyPressed));
        connections.push_back(window->keyboard.released.connect(&recorder, &SignalRecorder::keyReleased));
        connections.push_back(window->mouse.pressed.connect(&recorder, &SignalRecorder::buttonPressed));
        connections.push_back(window->mouse.released.connect(&recorder, &SignalRecorder::buttonReleased));
        connections.push_back(window->mouse.entered.connect(&recorder, &SignalRecorder::entered));
        connections.push_back(window->mouse.left.connect(&recorder, &SignalRecorder::left));
        connections.push_back(window->mouse.moved.connect(&recorder, &SignalRecorder::mouseMoved));
    }
    void feed(std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& event : events) {
            window->handleEvent(event);
        }
    }

    apptest::OffscreenSdl sdl;
    std::unique_ptr<Window> window;
    SignalRecorder recorder;
    std::vector<Lib::ConnectionRef> connections;
};

TEST_F(WindowTest, ThreeResizesInAFrameEmitOneResizeWithTheLastSize) {
    feed({apptest::windowEvent(SDL_WINDOWEVENT_RESIZED, 300, 200), apptest::windowEvent(SDL_WINDOWEVENT_RESIZED, 500, 400),
          apptest::windowEvent(SDL_WINDOWEVENT_RESIZED, 800, 600)});
    EXPECT_TRUE(recorder.events.empty());
    window->endEvents();
    EXPECT_EQ(recorder.events, std::vector<std::string>{"resized 640x480 (640x480) -> 800x600 (800x600)"});
    EXPECT_EQ(window->pixelSize, glm::ivec2(800, 600));
    window->endEvents();
    EXPECT_EQ(recorder.count("resized"), 1u);
}

TEST_F(WindowTest, MoveIsAppliedAtTheEndOfTheFrame) {
    feed({apptest::windowEvent(SDL_WINDOWEVENT_MOVED, 10, 20), apptest::windowEvent(SDL_WINDOWEVENT_MOVED, 30, 40)});
    const glm::ivec2 before = window->position;
    window->endEvents();
    EXPECT_EQ(recorder.count("window moved"), 1u);
    EXPECT_EQ(recorder.events.back(), fmt::format("window moved {},{} -> {},{}", before.x, before.y,
                                                  window->position.x, window->position.y));
}

TEST_F(WindowTest, MaximizeMinimizeRestoreFollowTheEvents) {
    feed({apptest::windowEvent(SDL_WINDOWEVENT_MAXIMIZED)});
    EXPECT_TRUE(window->isMaximized);
    feed({apptest::windowEvent(SDL_WINDOWEVENT_MINIMIZED)});
    EXPECT_FALSE(window->isMaximized);
    feed({apptest::windowEvent(SDL_WINDOWEVENT_MAXIMIZED), apptest::windowEvent(SDL_WINDOWEVENT_RESTORED)});
    EXPECT_FALSE(window->isMaximized);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"maximized", "minimized", "maximized", "restored"}));
}

TEST_F(WindowTest, EnterAndLeaveEmitOnlyOnChange) {
    feed({apptest::windowEvent(SDL_WINDOWEVENT_ENTER), apptest::windowEvent(SDL_WINDOWEVENT_ENTER),
          apptest::windowEvent(SDL_WINDOWEVENT_LEAVE), apptest::windowEvent(SDL_WINDOWEVENT_LEAVE)});
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"entered", "left"}));
}

TEST_F(WindowTest, SecondDropOfAFrameWinsAndTheNextFrameEmptiesIt) {
    feed({apptest::dropEvent("/tmp/first.png"), apptest::dropEvent("/tmp/zweite-\xc3\xa4.png")});
    EXPECT_EQ(window->droppedFile, L"/tmp/zweite-\u00e4.png");
    window->beginFrame();
    EXPECT_TRUE(window->droppedFile.empty());
}

TEST_F(WindowTest, UnknownWindowEventIsLoggedAndIgnoredOnesAreSilent) {
    LogCapture log;
    feed({apptest::windowEvent(0), apptest::windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1, 1),
          apptest::windowEvent(SDL_WINDOWEVENT_EXPOSED), apptest::windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)});
    EXPECT_EQ(log.text(), "debug: Unhandled sdl window event 0\n");
    EXPECT_TRUE(recorder.events.empty());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    feed({quit});
    EXPECT_NE(log.text().find("debug: Unhandled sdl event in the window 256"), std::string::npos);
}

TEST_F(WindowTest, KeyRepeatEmitsOnePressAndSharedUnknownKeyClearsOnFirstRelease) {
    feed({apptest::keyEvent(SDL_KEYDOWN, SDLK_a), apptest::keyEvent(SDL_KEYDOWN, SDLK_a, true),
          apptest::keyEvent(SDL_KEYDOWN, SDLK_a, true), apptest::keyEvent(SDL_KEYUP, SDLK_a)});
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"pressed 97", "released 97"}));
    recorder.events.clear();
    feed({apptest::keyEvent(SDL_KEYDOWN, SDLK_RETURN), apptest::keyEvent(SDL_KEYDOWN, SDLK_ESCAPE),
          apptest::keyEvent(SDL_KEYUP, SDLK_RETURN)});
    EXPECT_FALSE(window->keyboard.isDown(Keyboard::Key::Unknown));
    feed({apptest::keyEvent(SDL_KEYUP, SDLK_ESCAPE)});
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"pressed 123", "released 123"}));
}

// Each key remembers the modifiers held when it went down, Super included,
// which SDL reports only in the events' modifier state (its keys have no Key
// of their own); the release of the modifier does not undo it.
TEST_F(WindowTest, KeyKeepsTheModifiersOfItsPressUntilItsNextPress) {
    const auto withMod = [](uint32_t type, SDL_Keycode sym, uint16_t mod) {
        SDL_Event event = apptest::keyEvent(type, sym);
        event.key.keysym.mod = mod;
        return event;
    };
    using Key = Keyboard::Key;
    Keyboard& keyboard = window->keyboard;
    feed({withMod(SDL_KEYDOWN, SDLK_LGUI, KMOD_LGUI), withMod(SDL_KEYDOWN, SDLK_s, KMOD_LGUI)});
    EXPECT_EQ(keyboard.modifiers(), Keyboard::kSuper);
    feed({withMod(SDL_KEYUP, SDLK_LGUI, KMOD_NONE)});
    EXPECT_EQ(keyboard.modifiers(), 0);
    EXPECT_EQ(keyboard.chord(Key::S), Keyboard::kSuper);
    EXPECT_TRUE(keyboard.inShortcut(Key::S));
    feed({withMod(SDL_KEYUP, SDLK_s, KMOD_NONE)});
    EXPECT_EQ(keyboard.chord(Key::S), Keyboard::kSuper);
    feed({withMod(SDL_KEYDOWN, SDLK_s, KMOD_NONE)});
    EXPECT_EQ(keyboard.chord(Key::S), 0);
    EXPECT_FALSE(keyboard.inShortcut(Key::S));
    feed({withMod(SDL_KEYDOWN, SDLK_RCTRL, KMOD_RCTRL), withMod(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_RCTRL | KMOD_LSHIFT)});
    EXPECT_EQ(keyboard.chord(Key::S), Keyboard::kCtrl | Keyboard::kShift);
    EXPECT_EQ(keyboard.pressModifiers[size_t(Key::LeftShift)], Keyboard::kCtrl);
    feed({withMod(SDL_KEYUP, SDLK_RCTRL, KMOD_LSHIFT), withMod(SDL_KEYUP, SDLK_LSHIFT, KMOD_NONE),
          withMod(SDL_KEYDOWN, SDLK_LALT, KMOD_LALT), withMod(SDL_KEYDOWN, SDLK_w, KMOD_LALT)});
    EXPECT_EQ(keyboard.chord(Key::W), Keyboard::kAlt);
    // S, pressed alone and still down, joins the Alt held now.
    EXPECT_EQ(keyboard.chord(Key::S), Keyboard::kAlt);
    keyboard.clear();
    EXPECT_EQ(keyboard.chord(Key::W), 0);
}

TEST_F(WindowTest, ButtonsWheelAndText) {
    feed({apptest::buttonEvent(SDL_MOUSEBUTTONDOWN, 3), apptest::buttonEvent(SDL_MOUSEBUTTONDOWN, 2),
          apptest::buttonEvent(SDL_MOUSEBUTTONUP, 2), apptest::wheelEvent(0)});
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "\xc3\xa9t", sizeof text.text.text);
    feed({text});
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"button down 1", "button down 2", "button up 2", "text \xc3\xa9t"}));
    EXPECT_EQ(window->mouse.buttons, 2u);
    EXPECT_EQ(window->mouse.wheel, 0);
}

// The scale is fixed at construction; setting it here stands for a display
// of 144 DPI.
TEST_F(WindowTest, LogicalUnitsAtScaleOneAndAHalf) {
    window->dpiScale = 1.5f;
    feed({apptest::motionEvent(300, 150), apptest::windowEvent(SDL_WINDOWEVENT_RESIZED, 1024, 768)});
    window->endEvents();
    EXPECT_EQ(window->mouse.position, glm::vec2(200.0f, 100.0f));
    EXPECT_EQ(window->size, glm::ivec2(682, 512));
    EXPECT_EQ(recorder.events.back(), "resized 640x480 (640x480) -> 682x512 (1024x768)");
}

TEST_F(WindowTest, BeginFrameResetsCountsAndPreviousPositionSilently) {
    feed({apptest::motionEvent(10, 20), apptest::buttonEvent(SDL_MOUSEBUTTONDOWN, 1), apptest::wheelEvent(2)});
    window->endEvents();
    const size_t before = recorder.events.size();
    window->beginFrame();
    EXPECT_EQ(window->mouse.pressCounts[0], 0);
    EXPECT_EQ(window->mouse.wheel, 0);
    EXPECT_EQ(window->mouse.previousPosition, window->mouse.position);
    EXPECT_EQ(recorder.events.size(), before);
}

TEST_F(WindowTest, SetPositionWithUndefinedKeepsTheOtherCoordinate) {
    window->setPosition(120, 80);
    const glm::ivec2 placed = window->position;
    window->setPosition(300, SDL_WINDOWPOS_UNDEFINED);
    EXPECT_EQ(window->position.y, placed.y);
    EXPECT_EQ(window->position.x, 300);
    EXPECT_TRUE(recorder.events.empty());
}

TEST(WindowDpiTest, FailedOrMeaninglessDpiGivesScaleOne) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        bool ok;
        float dpi;
        float scale;
    } cases[] = {{true, 96.0f, 1.0f},  {true, 144.0f, 1.5f}, {false, 144.0f, 1.0f}, {false, 0.0f, 1.0f},
                 {true, 0.0f, 1.0f},   {true, -96.0f, 1.0f}, {true, inf, 1.0f},      {true, nan, 1.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(Window::dpiScaleFromDisplayDpi(c.ok, c.dpi), c.scale) << c.ok << " " << c.dpi;
    }
}

// SDL falls back to the offscreen driver when it finds no display.
TEST(WindowDriverTest, OnlyDriversWithAScreenShowWindows) {
    for (const char* driver : {"x11", "wayland", "KMSDRM"}) {
        EXPECT_TRUE(Window::videoDriverHasScreen(driver)) << driver;
    }
    for (const char* driver : {"offscreen", "dummy", "evdev", ""}) {
        EXPECT_FALSE(Window::videoDriverHasScreen(driver)) << driver;
    }
}

TEST(WindowCreationTest, HiddenWindowGetsTheHiddenFlagSet) {
    apptest::OffscreenSdl sdl;
    ASSERT_TRUE(sdl.ok);
    Window hidden("hidden", 200, 100, false);
    ASSERT_TRUE(hidden.sdlWindow);
    const uint32_t flags = SDL_GetWindowFlags(hidden.sdlWindow.get());
    EXPECT_EQ(flags & 0x202Au, 0x202Au);
    EXPECT_EQ(flags & SDL_WINDOW_SHOWN, 0u);
    EXPECT_GT(hidden.dpiScale, 0.0f);
}

} // namespace
