#include "vandril/app/PathField.h"

#include "support/ImguiHarness.h"

#include <gtest/gtest.h>

namespace {

// The built-in font draws every character 7 px wide, so widths below are 7 × characters
// (ImGui's rounding adds a pixel to texts of 256 px and more).
const char* const kPath = "/home/user/projects/textures/stone.png"; // 38 characters

struct FitCase {
    const char* name;
    const char* path;
    const char* cache; // the display cache before the call
    float width;
    const char* expected;
};

class FitPathToWidthTest : public testing::TestWithParam<FitCase> {
protected:
    ImguiHarness imgui;
};

TEST_P(FitPathToWidthTest, ShortensToTheWidth) {
    const FitCase& c = GetParam();
    std::string cache = c.cache;
    imgui.frame([&] { ImGui::FitPathToWidth(c.width, c.path, cache); });
    EXPECT_EQ(cache, c.expected);
}

const FitCase fitCases[] = {
    {"FitsWhole", kPath, "", 300.0f, kPath},
    {"FitsExactly", "/home/user/textures/stone.png", "", 203.0f, "/home/user/textures/stone.png"},
    {"OnePixelShortShortens", "/home/user/textures/stone.png", "", 202.0f, "/home/us...extures/stone.png"},
    // 21 characters (147 px) fit 150 px: head and middle end grow in turn, 4 each.
    {"NarrowShowsHeadEllipsisSeparatorAndFileName", kPath, "", 150.0f, "/hom...ures/stone.png"},
    {"FractionalWidthIsTruncated", kPath, "", 140.9f, "/hom...res/stone.png"},
    {"BackslashesSeparateToo", "C:\\Users\\someone\\textures\\stone.png", "", 150.0f, "C:\\U...ures\\stone.png"},
    {"LastSeparatorOfEitherKindWins", "C:\\data/tex\\x.png", "", 50.0f, "...\\x.png"},
    {"LastForwardSlashWins", "C:\\data\\tex/x.png", "", 50.0f, ".../x.png"},
    {"NoSeparatorKeepsBeginningAndEnd", "abcdefghijklmnopqrstuvwxyz", "", 100.0f, "abcdef...vwxyz"},
    {"EllipsisAndTailTooWide", kPath, "", 50.0f, ".../stone.png"},
    {"WideCharactersAreNeverSplit", "/\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4/x.png", "",
     80.0f, "/...\xc3\xa4/x.png"},
    // The cache "/hom...ures/stone.png" is 147 px wide.
    {"WideningByMoreThanFiveShowsMore", kPath, "/hom...ures/stone.png", 155.0f, "/home...ures/stone.png"},
    {"WideningByFiveKeepsTheCache", kPath, "/hom...ures/stone.png", 152.0f, "/hom...ures/stone.png"},
    {"NarrowingShortensAgain", kPath, "/hom...ures/stone.png", 140.0f, "/hom...res/stone.png"},
    {"CacheWiderThanThePathBecomesThePath", "/a/b.png", "/something/else.png", 200.0f, "/a/b.png"},
    {"EmptyPathLeavesTheCache", "", "kept", 10.0f, "kept"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FitPathToWidthTest, testing::ValuesIn(fitCases),
                         [](const testing::TestParamInfo<FitCase>& info) { return info.param.name; });

} // namespace
