// The probe program on a real X server: a virtual one (Xvfb) of the test's
// own, with input sent through the XTest extension. A failing run leaves a
// screenshot of the screen beside the test log.

#include "AppTestSupport.h"
#include "XvfbSupport.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using apptest::VirtualDisplay;
using apptest::findMappedWindow;

TEST(AppXvfbTest, ProbeMapsItsWindowTakesInputAndQuitsOnTermination) {
    if (!apptest::xvfbInstalled()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    keepDriversLoaded();
    VirtualDisplay x;
    ASSERT_NE(x.display, nullptr) << "Xvfb did not start";
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(x.display, &eventBase, &errorBase, &major, &minor));

    apptest::ScratchFolder scratch;
    const fs::path bin = scratch.path / "bin";
    fs::create_directories(bin);
    fs::create_hard_link(APP_PROBE_PATH, bin / "vandril_app_probe");
    apptest::installPlugin("zarn", bin, "libzarn.so");

    const auto probe = apptest::startOnDisplay({(bin / "vandril_app_probe").string(), "--deny-quits", "1"}, x.name,
                                               scratch.path / "config");
    ASSERT_GT(probe->pid, 0);
    // Under Xvfb the display reports no DPI: the scale falls back to 1.
    ASSERT_TRUE(probe->waitFor("probe: window 1024x768 scale 1.000000\n")) << probe->output;

    const ::Window window = findMappedWindow(x.display, 1024, 768);
    ASSERT_NE(window, 0u) << probe->output;
    XWindowAttributes attributes;
    XGetWindowAttributes(x.display, window, &attributes);
    // The pointer over the window gives it the keyboard (no window manager).
    XTestFakeMotionEvent(x.display, 0, attributes.x + 100, attributes.y + 100, CurrentTime);
    const KeyCode a = XKeysymToKeycode(x.display, XK_a);
    XTestFakeKeyEvent(x.display, a, True, CurrentTime);
    XFlush(x.display);
    EXPECT_TRUE(probe->waitFor("probe: key pressed 97\n")) << probe->output;
    XTestFakeKeyEvent(x.display, a, False, CurrentTime);
    XTestFakeButtonEvent(x.display, 3, True, CurrentTime);
    XTestFakeButtonEvent(x.display, 3, False, CurrentTime);
    XFlush(x.display);
    EXPECT_TRUE(probe->waitFor("probe: button pressed 1\n")) << probe->output;

    // A move by the X server is stored in the settings.
    XMoveWindow(x.display, window, 40, 30);
    XFlush(x.display);

    kill(probe->pid, SIGTERM);
    EXPECT_TRUE(probe->waitFor("probe: canQuit false\n")) << probe->output;
    kill(probe->pid, SIGTERM);
    EXPECT_TRUE(probe->waitFor("probe: canQuit true\n")) << probe->output;
    EXPECT_EQ(probe->finish(), 0) << probe->output;

    const std::string settings =
        apptest::readText(scratch.path / "config" / "VandrilTests" / "AppProbe" / "AppProbe.config");
    EXPECT_NE(settings.find("\"mainWindow\""), std::string::npos) << settings;

    if (HasFailure()) {
        x.saveScreenshot(fs::path(APP_SCRATCH_DIR).parent_path() / "AppXvfbTest.failure.ppm");
    }
}

// The main window on a 1280 x 720 screen opens inside it, with its menu bar
// (its top rows) on the screen: at the first start (the default 1024 x 768 is
// taller than the screen) and with a stored place and size that no longer fit.
struct SmallScreenCase {
    const char* name;
    // The "mainWindow" section of the settings, or empty for a first start.
    const char* mainWindow;
};

class AppSmallScreenTest : public testing::TestWithParam<SmallScreenCase> {};

TEST_P(AppSmallScreenTest, MainWindowLiesInsideTheScreen) {
    if (!apptest::xvfbInstalled()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    keepDriversLoaded();
    VirtualDisplay x(1280, 720);
    ASSERT_NE(x.display, nullptr) << "Xvfb did not start";
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });

    apptest::ScratchFolder scratch;
    const fs::path bin = scratch.path / "bin";
    fs::create_directories(bin);
    fs::create_hard_link(APP_PROBE_PATH, bin / "vandril_app_probe");
    apptest::installPlugin("zarn", bin, "libzarn.so");
    if (const std::string mainWindow = GetParam().mainWindow; !mainWindow.empty()) {
        const fs::path settings = scratch.path / "config" / "VandrilTests" / "AppProbe";
        fs::create_directories(settings);
        std::ofstream(settings / "AppProbe.config") << "{\"mainWindow\": " << mainWindow << "}";
    }

    const auto probe = apptest::startOnDisplay({(bin / "vandril_app_probe").string()}, x.name, scratch.path / "config");
    ASSERT_GT(probe->pid, 0);
    ASSERT_TRUE(probe->waitFor("probe: init\n")) << probe->output;
    ::Window window = 0;
    ASSERT_TRUE(apptest::waitUntil([&] {
        window = apptest::findMappedWindowWhere(x.display, [](::Window, const XWindowAttributes&) { return true; });
        return window != 0;
    })) << probe->output;
    XWindowAttributes attributes;
    ASSERT_NE(XGetWindowAttributes(x.display, window, &attributes), 0);
    EXPECT_GE(attributes.x, 0);
    EXPECT_GE(attributes.y, 0);
    EXPECT_LE(attributes.x + attributes.width, 1280);
    EXPECT_LE(attributes.y + attributes.height, 720);
    kill(probe->pid, SIGTERM);
    EXPECT_EQ(probe->finish(), 0) << probe->output;
    if (HasFailure()) {
        x.saveScreenshot(fs::path(APP_SCRATCH_DIR).parent_path() /
                         (std::string("AppSmallScreenTest.") + GetParam().name + ".failure.ppm"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppSmallScreenTest,
    testing::Values(SmallScreenCase{"FirstStart", ""},
                    SmallScreenCase{"StoredBelowTheScreen", R"({"width": 1024, "height": 768, "posx": 100, "posy": 600})"},
                    SmallScreenCase{"StoredOnAGoneSecondScreen",
                                    R"({"width": 1600, "height": 900, "posx": 1500, "posy": 40})"}),
    [](const testing::TestParamInfo<SmallScreenCase>& info) { return std::string(info.param.name); });

} // namespace
