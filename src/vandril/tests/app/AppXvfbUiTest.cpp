// The user interface drawn through the real graphics plug-in on a real X
// server: the UI probe's ImGui window, read back from the X server, shows the
// clear colour around it and its own colours inside; a click through XTest
// changes its button; a resized window keeps it at its logical place. A
// failing run leaves a screenshot beside the test log.

#include "ProbeOnDisplay.h"

#include <X11/extensions/XTest.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kClear = 0xCFCFCF;  // 0.8117 of 255 is 207
constexpr uint32_t kWindow = 0x339933; // (0.2, 0.6, 0.2)
constexpr uint32_t kRed = 0xCC1A1A;    // (0.8, 0.1, 0.1)
constexpr uint32_t kBlue = 0x1A1ACC;   // (0.1, 0.1, 0.8)

// Samples the window until every point shows its colour or the deadline
// passes (the probe presents a new frame every 15 ms); the colours last seen.
struct Point {
    int x, y;
    uint32_t colour;
};
std::vector<uint32_t> waitForColours(::Display* display, ::Window window, const std::vector<Point>& points) {
    std::vector<uint32_t> seen(points.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        bool all = true;
        for (size_t i = 0; i < points.size(); ++i) {
            seen[i] = apptest::readPixel(display, window, points[i].x, points[i].y);
            all = all && apptest::coloursNear(seen[i], points[i].colour);
        }
        if (all || std::chrono::steady_clock::now() > deadline) {
            return seen;
        }
        // Polling another process's output: nothing here to wait on.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<uint32_t> expected(const std::vector<Point>& points) {
    std::vector<uint32_t> colours;
    for (const Point& p : points) {
        colours.push_back(p.colour);
    }
    return colours;
}

MATCHER_P(ColoursNear, wanted, "") {
    if (arg.size() != wanted.size()) {
        return false;
    }
    for (size_t i = 0; i < arg.size(); ++i) {
        if (!apptest::coloursNear(arg[i], wanted[i])) {
            return false;
        }
    }
    return true;
}

TEST(AppXvfbUiTest, ImguiWindowIsDrawnAtItsPlaceAndAnswersAClick) {
    if (!apptest::xvfbInstalled()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    apptest::ProbeOnDisplay run;
    ASSERT_NO_FATAL_FAILURE(run.start(UI_PROBE_PATH));
    apptest::VirtualDisplay& x = run.x;
    const ::Window window = run.window;
    const auto& probe = run.probe;

    const std::vector<Point> before{{50, 50, kClear},  {1000, 700, kClear}, {110, 110, kWindow},
                                    {390, 290, kWindow}, {160, 160, kRed},   {260, 200, kRed}};
    EXPECT_THAT(waitForColours(x.display, window, before), ColoursNear(expected(before)));

    apptest::clickAt(x.display, window, 200, 180);
    EXPECT_TRUE(probe->waitFor("probe: clicked\n")) << probe->output;
    const std::vector<Point> clicked{{160, 160, kBlue}, {260, 200, kBlue}, {110, 110, kWindow}};
    EXPECT_THAT(waitForColours(x.display, window, clicked), ColoursNear(expected(clicked)));

    // A smaller window keeps the ImGui window at its logical place.
    XResizeWindow(x.display, window, 800, 600);
    XFlush(x.display);
    const std::vector<Point> resized{{50, 50, kClear},     {790, 590, kClear}, {110, 110, kWindow},
                                     {390, 290, kWindow},   {160, 160, kBlue}, {420, 320, kClear}};
    EXPECT_THAT(waitForColours(x.display, window, resized), ColoursNear(expected(resized)));

    kill(probe->pid, SIGTERM);
    EXPECT_EQ(probe->finish(), 0) << probe->output;
    if (HasFailure()) {
        x.saveScreenshot(fs::path(APP_SCRATCH_DIR).parent_path() / "AppXvfbUiTest.failure.ppm");
    }
}

} // namespace
