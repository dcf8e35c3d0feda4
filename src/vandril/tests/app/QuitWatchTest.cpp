#include "vandril/app/QuitWatch.h"

#include "AppTestSupport.h"

#include <SDL2/SDL.h>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <string>

namespace {

// What asks the program to end while the work blocks the main thread, as
// it reaches SDL: a signal (which SDL turns into its quit event when its
// queue is pumped) or a quit event posted by some code (the window's close
// button comes as one too).
struct QuitSource {
    const char* name;
    void (*ask)();
};

class QuitWatchTest : public testing::TestWithParam<QuitSource> {
protected:
    apptest::OffscreenSdl sdl;
};

// The work blocks until it is stopped, as a dialog waits for its user; the
// quit comes from the work's own thread once it runs. The work returns
// stopped, and the quit stays queued for the main loop.
TEST_P(QuitWatchTest, StopsTheWorkAndKeepsTheQuitQueued) {
    ASSERT_TRUE(sdl.ok);
    struct sigaction current {};
    sigaction(SIGTERM, nullptr, &current);
    ASSERT_NE(current.sa_handler, SIG_DFL) << "SDL handles no SIGTERM here";
    bool stopped = false;
    runQuitAware([&](std::stop_token stop) {
        GetParam().ask();
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        stopped = wake.wait(lock, stop, [] { return false; }) || stop.stop_requested();
    });
    EXPECT_TRUE(stopped);
    SDL_Event event;
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 1);
}

INSTANTIATE_TEST_SUITE_P(Sources, QuitWatchTest,
                         testing::Values(QuitSource{"SIGTERM", [] { std::raise(SIGTERM); }},
                                         QuitSource{"SIGINT", [] { std::raise(SIGINT); }},
                                         QuitSource{"PostedQuitEvent",
                                                    [] {
                                                        SDL_Event quit{};
                                                        quit.type = SDL_QUIT;
                                                        SDL_PushEvent(&quit);
                                                    }}),
                         [](const testing::TestParamInfo<QuitSource>& info) {
                             return std::string(info.param.name);
                         });

// Without a quit the work runs to its end unstopped, and other events stay
// queued for the main loop.
TEST(QuitWatchOnItsOwnTest, WorkWithoutAQuitEndsUnstopped) {
    apptest::OffscreenSdl sdl;
    ASSERT_TRUE(sdl.ok);
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    SDL_PushEvent(&user);
    bool stopped = true;
    runQuitAware([&](std::stop_token stop) { stopped = stop.stop_requested(); });
    EXPECT_FALSE(stopped);
    SDL_Event event;
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_USEREVENT, SDL_USEREVENT), 1);
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 0);
}

} // namespace
