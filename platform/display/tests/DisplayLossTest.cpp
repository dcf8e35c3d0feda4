// A broken X connection ends the process at once, with the handler's code and
// after the handler ran; a window whose teardown would wait on the dead
// connection is never torn down. Each case runs in a child process that
// connects to a server of the test's own and then ends that server.

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "platform/display/DisplayLoss.h"
#include "platform/testsupport/OwnXServer.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void reportLoss(const char* displayName) { std::fprintf(stderr, "lost display %s\n", displayName); }

// The teardowns that used to wait without end in exit's handlers: a window
// destroyed and the connection closed at exit.
Display* atExitDisplay = nullptr;
::Window atExitWindow = 0;
void destroyWindowAtExit() {
    XDestroyWindow(atExitDisplay, atExitWindow);
    XCloseDisplay(atExitDisplay);
}

// Connects, maps a window, ends the server and waits for an event that never comes.
[[noreturn]] void loseDisplayWhileWaiting(testsupport::OwnXServer& server) {
    atExitDisplay = XOpenDisplay(server.name().c_str());
    if (atExitDisplay == nullptr) {
        std::fprintf(stderr, "no connection\n");
        std::_Exit(99);
    }
    atExitWindow = XCreateSimpleWindow(atExitDisplay, DefaultRootWindow(atExitDisplay), 0, 0, 64, 64, 0, 0, 0);
    XMapWindow(atExitDisplay, atExitWindow);
    XSync(atExitDisplay, False);
    std::atexit(destroyWindowAtExit);
    server.stop();
    for (;;) {
        XEvent event;
        XNextEvent(atExitDisplay, &event);
    }
}

// Connects, ends the server and only writes: requests are flushed without
// waiting for a reply, so the broken connection is met by a write (to a
// socket whose peer is gone) rather than by a read.
[[noreturn]] void loseDisplayWhileWriting(testsupport::OwnXServer& server) {
    Display* display = XOpenDisplay(server.name().c_str());
    if (display == nullptr) {
        std::fprintf(stderr, "no connection\n");
        std::_Exit(99);
    }
    XSync(display, False);
    server.stop();
    for (int i = 0; i < 100000; ++i) {
        XNoOp(display);
        XFlush(display);
    }
    std::fprintf(stderr, "still connected\n");
    std::_Exit(98);
}

class DisplayLossTest : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::xvfbInstalled()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    }
    testsupport::OwnXServer server;
};

TEST_F(DisplayLossTest, LostConnectionRunsTheHandlerAndEndsWithItsCode) {
    EXPECT_EXIT(
        {
            platform::endProcessOnDisplayLoss(reportLoss, 3);
            loseDisplayWhileWaiting(server);
        },
        testing::ExitedWithCode(3), "lost display " + server.name());
}

TEST_F(DisplayLossTest, LaterCallReplacesHandlerAndCode) {
    EXPECT_EXIT(
        {
            platform::endProcessOnDisplayLoss([](const char*) { std::fprintf(stderr, "first\n"); }, 4);
            platform::endProcessOnDisplayLoss([](const char*) { std::fprintf(stderr, "second\n"); }, 5);
            loseDisplayWhileWaiting(server);
        },
        testing::ExitedWithCode(5), "^second\n$");
}

// A write to the dead connection must not end the process with SIGPIPE
// before Xlib can report the broken connection.
TEST_F(DisplayLossTest, LostConnectionMetByAWriteRunsTheHandlerToo) {
    EXPECT_EXIT(
        {
            platform::endProcessOnDisplayLoss(reportLoss, 3);
            loseDisplayWhileWriting(server);
        },
        testing::ExitedWithCode(3), "lost display " + server.name());
}

} // namespace
