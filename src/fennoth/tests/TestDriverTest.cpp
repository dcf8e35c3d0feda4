// The end-to-end test driver: script lines, appended while it runs, become
// SDL events spread over frames; half-written lines wait for their end.

#include "fennoth/tests/scripted/TestDriver.h"
#include "fennoth/tests/TgaFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// SDL's event queue alone; no window.
class TestDriverTest : public testing::Test {
protected:
    TestDriverTest() { started = SDL_Init(SDL_INIT_EVENTS) == 0; }
    ~TestDriverTest() override {
        if (started) {
            SDL_Quit();
        }
    }
    void append(const std::string& text) { std::ofstream(script, std::ios::app) << text; }
    // One frame of the driver; the events it pushed, as short texts.
    std::vector<std::string> frame(TestDriver& driver) {
        driver.step();
        std::vector<std::string> events;
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) {
            switch (e.type) {
            case SDL_MOUSEMOTION: events.push_back("move " + std::to_string(e.motion.x) + "," + std::to_string(e.motion.y)); break;
            case SDL_MOUSEBUTTONDOWN: events.push_back("down " + std::to_string(e.button.x) + "," + std::to_string(e.button.y)); break;
            case SDL_MOUSEBUTTONUP: events.push_back("up"); break;
            case SDL_MOUSEWHEEL: events.push_back("wheel " + std::to_string(e.wheel.y)); break;
            case SDL_KEYDOWN: events.push_back(std::string("keydown ") + SDL_GetKeyName(e.key.keysym.sym)); break;
            case SDL_KEYUP: events.push_back("keyup"); break;
            case SDL_TEXTINPUT: events.push_back(std::string("text ") + e.text.text); break;
            case SDL_DROPFILE:
                events.push_back(std::string("drop ") + e.drop.file);
                SDL_free(e.drop.file);
                break;
            default: break;
            }
        }
        return events;
    }

    bool started = false;
    viewer_test::ScratchFiles files;
    std::filesystem::path script = files.folder / "script.txt";
};

TEST_F(TestDriverTest, TurnsLinesIntoEventsOneFrameAtATime) {
    ASSERT_TRUE(started) << SDL_GetError();
    TestDriver driver(script, 1);
    append("click 10 20\nkey Return\nbogus line\ntext 2 and\n");
    // A line without its end waits for the rest.
    append("drop /tmp/a b");
    using Events = std::vector<std::string>;
    EXPECT_EQ(frame(driver), Events{"move 10,20"});
    EXPECT_EQ(frame(driver), Events{"down 10,20"});
    EXPECT_EQ(frame(driver), Events{"up"});
    EXPECT_EQ(frame(driver), Events{"keydown Return"});
    EXPECT_EQ(frame(driver), Events{"keyup"});
    EXPECT_EQ(frame(driver), Events{"text 2 and"});
    EXPECT_EQ(frame(driver), Events{});
    append(".png\nwheel -3\n");
    EXPECT_EQ(frame(driver), Events{"drop /tmp/a b.png"});
    EXPECT_EQ(frame(driver), Events{"wheel -3"});
    EXPECT_EQ(frame(driver), Events{});
}

} // namespace
