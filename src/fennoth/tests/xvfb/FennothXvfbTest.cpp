// The viewer as a whole program on a virtual X server of the test's own, on
// the Direct3D 11 plug-in: the file named on the command line is shown fitted
// into the image area, and a missing file leaves the program running. Pixels
// are read back from the window with XGetImage; a failing run leaves a
// screenshot beside the test log.

#include "vandril/tests/app/AppTestSupport.h"
#include "vandril/tests/app/XvfbSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using apptest::VirtualDisplay;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

class FennothXvfbTest : public testing::Test {
protected:
    void SetUp() override {
        if (system("command -v Xvfb >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        ASSERT_NE(x.display, nullptr) << "Xvfb did not start";
        // A 1280 x 720 window, as the settings of an earlier run would give it.
        const fs::path settings = scratch.path / "config" / "Oskeld" / "fennoth";
        fs::create_directories(settings);
        std::ofstream(settings / "fennoth.config") << R"({"mainWindow": {"width": 1280, "height": 720}})";
    }
    // Saves the screen beside the test log when the test has failed by the
    // time it goes out of scope; made after the program, so it sees its window.
    struct ScreenshotOnFailure {
        VirtualDisplay& x;
        ~ScreenshotOnFailure() {
            if (testing::Test::HasFailure() && x.display != nullptr) {
                x.saveScreenshot(fs::path(FENNOTH_TEST_LOG_DIR) /
                                 (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                  ".failure.ppm"));
            }
        }
    };

    // The program itself checks no leaks here: at exit it unloads the
    // graphics plug-in and with it Mesa, whose remaining allocations are then
    // reported without symbols (beside SDL's D-Bus and OpenSSL's buffers).
    // The viewer's code is leak-checked by its unit tests.
    std::unique_ptr<apptest::Child> start(const std::string& file) {
        const char* current = std::getenv("ASAN_OPTIONS");
        const std::string saved = current != nullptr ? current : "";
        setenv("ASAN_OPTIONS", (saved.empty() ? std::string("detect_leaks=0") : saved + ":detect_leaks=0").c_str(), 1);
        auto child = apptest::startOnDisplay({FENNOTH_PATH, "-g", "zarn", file}, x.name, scratch.path / "config");
        if (saved.empty()) {
            unsetenv("ASAN_OPTIONS");
        } else {
            setenv("ASAN_OPTIONS", saved.c_str(), 1);
        }
        return child;
    }

    // Waits until the program's window is mapped; 0 when it never is.
    ::Window waitForWindow() {
        for (int i = 0; i < 300; ++i) {
            if (const ::Window window = apptest::findMappedWindow(x.display, kWidth, kHeight)) {
                return window;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }

    VirtualDisplay x;
    apptest::ScratchFolder scratch;
};

// Every texel block of the fixture: 16 x 16 texels of one colour, the last
// block transparent (the checkerboard shows through it). The PNG's texels are
// sRGB: sampling decodes them to linear values, which the window shows as
// they are, so (128, 64, 32) reads (55, 13, 4) and (32, 128, 200) (4, 55, 147).
struct Block {
    int column;
    int row;
    uint32_t colour;
};
constexpr std::array<Block, 15> kBlocks{{
    {0, 0, 0xFF0000}, {1, 0, 0x00FF00}, {2, 0, 0x0000FF}, {3, 0, 0xFFFF00},
    {0, 1, 0xFF00FF}, {1, 1, 0x00FFFF}, {2, 1, 0x370D04}, {3, 1, 0x043793},
    {0, 2, 0xFF0000}, {1, 2, 0x00FF00}, {2, 2, 0x0000FF}, {3, 2, 0xFFFF00},
    {0, 3, 0xFF00FF}, {1, 3, 0x00FFFF}, {2, 3, 0x370D04},
}};

TEST_F(FennothXvfbTest, ShowsTheFileFittedIntoTheImageArea) {
    const auto viewer = start(FENNOTH_DATA_DIR "/blocks16.png");
    ScreenshotOnFailure screenshot{x};
    ASSERT_GT(viewer->pid, 0);
    const ::Window window = waitForWindow();
    ASSERT_NE(window, 0u) << viewer->output;

    // The panels are symmetric (250 px each side, a bar above and below), so
    // the fitted image is centred on the window; the image area's height
    // (720 less the two bars) limits the fit.
    const int centreX = kWidth / 2;
    const int centreY = kHeight / 2;
    // The centre of block `index` (0 .. 3) along an axis, from the image's centre.
    const auto blockCentre = [&](int index, int side) { return (index - 2) * side / 4 + side / 8; };
    int side = 0;
    // The image's side: from the centre leftwards to the first image-area grey.
    const auto waitForImage = [&] {
        for (int i = 0; i < 300; ++i) {
            if (apptest::coloursNear(apptest::readPixel(x.display, window, centreX - 4, centreY - 4), 0x00FFFF)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    ASSERT_TRUE(waitForImage()) << viewer->output;
    int left = centreX;
    while (left > 0 && !apptest::coloursNear(apptest::readPixel(x.display, window, left - 1, centreY - 4), 0xB3B3B3)) {
        --left;
    }
    side = 2 * (centreX - left);
    EXPECT_GT(side, 500) << "the image is not fitted";
    EXPECT_LT(side, kHeight);

    for (const Block& block : kBlocks) {
        const int px = centreX + blockCentre(block.column, side);
        const int py = centreY + blockCentre(block.row, side);
        EXPECT_TRUE(apptest::coloursNear(apptest::readPixel(x.display, window, px, py), block.colour))
            << "block " << block.column << ", " << block.row << " at " << px << ", " << py << ": " << std::hex
            << apptest::readPixel(x.display, window, px, py);
    }
    // The transparent block shows the 32-pixel checkerboard (greys 0.9 and 0.6).
    const int tx = centreX + blockCentre(3, side);
    const int ty = centreY + blockCentre(3, side);
    std::array<int, 2> greys{};
    for (int d = -32; d <= 32; d += 8) {
        const uint32_t pixel = apptest::readPixel(x.display, window, tx + d, ty);
        greys[0] += apptest::coloursNear(pixel, 0xE6E6E6);
        greys[1] += apptest::coloursNear(pixel, 0x999999);
    }
    EXPECT_GT(greys[0], 0);
    EXPECT_GT(greys[1], 0);
    // The image area's grey (0.7) beside the image, the bottom bar and the panels (0.2).
    EXPECT_TRUE(apptest::coloursNear(apptest::readPixel(x.display, window, centreX - side / 2 - 8, centreY), 0xB3B3B3));
    EXPECT_TRUE(apptest::coloursNear(apptest::readPixel(x.display, window, 100, kHeight - 3), 0x333333));
    EXPECT_TRUE(apptest::coloursNear(apptest::readPixel(x.display, window, 100, kHeight / 2), 0x333333));

    kill(viewer->pid, SIGTERM);
    EXPECT_EQ(viewer->finish(), 0) << viewer->output;
}

TEST_F(FennothXvfbTest, AMissingFileLeavesTheProgramRunning) {
    const auto viewer = start((scratch.path / "missing.png").string());
    ScreenshotOnFailure screenshot{x};
    ASSERT_GT(viewer->pid, 0);
    ASSERT_NE(waitForWindow(), 0u) << viewer->output;
    // Frames go on with the error dialog shown; the program has not ended.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(waitpid(viewer->pid, nullptr, WNOHANG), 0) << viewer->output;
    kill(viewer->pid, SIGTERM);
    EXPECT_EQ(viewer->finish(), 0) << viewer->output;
}

} // namespace
