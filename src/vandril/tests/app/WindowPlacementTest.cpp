// Where the main window opens: inside a display's usable area, whatever size
// and position the settings hold.

#include "vandril/app/WindowPlacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct PlacementCase {
    std::string name;
    int width;
    int height;
    std::optional<int> x;
    std::optional<int> y;
    std::vector<ScreenRect> areas;
    ScreenRect expected;
};

// A 1280 x 720 screen, a 1920 x 1080 one with a 32-pixel panel at its top,
// and the second of two side by side.
const ScreenRect kSmall{0, 0, 1280, 720};
const ScreenRect kPanelled{0, 32, 1920, 1048};
const ScreenRect kRightOfSmall{1280, 0, 1920, 1080};

class WindowPlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(WindowPlacementTest, PlacesTheWindowInsideAUsableArea) {
    const PlacementCase& c = GetParam();
    const WindowPlacement placement = placeWindow(c.width, c.height, c.x, c.y, c.areas);
    EXPECT_TRUE(placement.placed);
    EXPECT_EQ(placement.rect, c.expected) << placement.rect.x << ", " << placement.rect.y << ", "
                                          << placement.rect.width << " x " << placement.rect.height;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPlacementTest,
    testing::Values(
        // The first start's 1024 x 768 on a 1280 x 720 screen: as high as the
        // screen and at its top, not centred 24 pixels above it.
        PlacementCase{"DefaultSizeOnSmallScreen", 1024, 768, {}, {}, {kSmall}, {128, 0, 1024, 720}},
        PlacementCase{"FitsAndIsCentred", 1024, 768, {}, {}, {kPanelled}, {448, 172, 1024, 768}},
        PlacementCase{"CentredBelowThePanel", 1920, 1080, {}, {}, {kPanelled}, {0, 32, 1920, 1048}},
        PlacementCase{"StoredPlaceThatFitsIsKept", 800, 600, 100, 50, {kSmall}, {100, 50, 800, 600}},
        PlacementCase{"StoredPlaceUnderThePanelMovesDown", 800, 600, 10, 0, {kPanelled}, {10, 32, 800, 600}},
        PlacementCase{"StoredPlacePastTheRightEdgeMovesBack", 800, 600, 1000, 100, {kSmall}, {480, 100, 800, 600}},
        PlacementCase{"StoredPlaceAboveTheScreenMovesDown", 800, 600, 100, -300, {kSmall}, {100, 0, 800, 600}},
        PlacementCase{"StoredSizeTooLargeShrinks", 1500, 900, 0, 0, {kSmall}, {0, 0, 1280, 720}},
        // A second display that is gone: the window comes back to the first.
        PlacementCase{"StoredOnAGoneDisplayComesBack", 800, 600, 2000, 100, {kSmall}, {480, 100, 800, 600}},
        PlacementCase{"StoredOnTheSecondDisplayStaysThere", 800, 600, 2000, 100, {kSmall, kRightOfSmall},
                      {2000, 100, 800, 600}},
        PlacementCase{"MostlyOnTheSecondDisplayMovesOntoIt", 800, 600, 1000, 100, {kSmall, kRightOfSmall},
                      {1280, 100, 800, 600}},
        // Each stored coordinate counts on its own; the other one centres.
        PlacementCase{"OnlyXStored", 800, 600, 50, {}, {kSmall}, {50, 60, 800, 600}},
        PlacementCase{"OnlyYStored", 800, 600, {}, 700, {kSmall}, {240, 120, 800, 600}},
        PlacementCase{"EmptySizeBecomesOnePixel", 0, -5, {}, {}, {kSmall}, {639, 359, 1, 1}}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(WindowPlacementWithoutDisplaysTest, KeepsTheSizeAndLeavesThePlaceToTheSystem) {
    const WindowPlacement placement = placeWindow(1024, 768, 5, 6, {});
    EXPECT_FALSE(placement.placed);
    EXPECT_EQ(placement.rect, (ScreenRect{0, 0, 1024, 768}));
}

} // namespace
