#include "vandril/app/PathField.h"

#include "support/ImguiHarness.h"

#include <gtest/gtest.h>

#include <any>
#include <optional>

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

namespace {

struct BrowseRecord {
    int calls = 0;
    std::wstring* path = nullptr;
    void* userPointer = nullptr;
    std::any userData;
};
BrowseRecord browseRecord;
std::optional<std::wstring> browseAnswer;
int viewCalls = 0;

class PathFieldTest : public testing::Test {
protected:
    PathFieldTest() {
        browseRecord = {};
        browseAnswer.reset();
        viewCalls = 0;
        config.browseLabel = "B";
        config.viewLabel = "V";
        config.userData = std::string("shared");
        config.browse = [](const ImGui::PathFieldContext& context) {
            ++browseRecord.calls;
            browseRecord.path = context.path;
            browseRecord.userPointer = context.userPointer;
            browseRecord.userData = context.userData;
            return browseAnswer;
        };
        config.view = [](const ImGui::PathFieldContext&) { ++viewCalls; };
    }

    // One frame of the field; records its result and the box and buttons' places.
    void draw() {
        changed = ImGui::PathField("Texture##t", path, cache, &userObject, config);
        reports += changed ? 1 : 0;
    }
    // The browse button starts right after the box, whose width is the item width (800 × 0.65 = 520).
    ImVec2 browseButton() const { return ImVec2(8.0f + 520.0f + 4.0f, 14.0f); }

    ImguiHarness imgui;
    ImGui::PathFieldConfig config;
    std::wstring path = L"/home/user/projects/textures/old/stone_albedo_v2.png";
    std::string cache;
    int userObject = 0;
    bool changed = false;
    int reports = 0;
};

TEST_F(PathFieldTest, ShowsTheShortenedPath) {
    imgui.frame([&] { draw(); });
    EXPECT_EQ(cache, "/home/user/projects/textures/old/stone_albedo_v2.png"); // 512 px fit it whole
    path = L"/home/user/projects/textures/old/and/a/much/longer/folder/chain/for/this/stone_albedo_v2.png";
    cache.clear();
    imgui.frame([&] { draw(); });
    EXPECT_TRUE(cache.find("...") != std::string::npos) << cache;
    EXPECT_TRUE(cache.ends_with("/stone_albedo_v2.png"));
    EXPECT_LE(ImGui::CalcTextSize(cache.c_str()).x, 520.0f - 8.0f);
}

TEST_F(PathFieldTest, CancelledBrowseChangesNothing) {
    imgui.frame([&] { draw(); });
    const std::wstring before = path;
    const std::string cacheBefore = cache;
    imgui.click(browseButton(), [&] { draw(); });
    EXPECT_EQ(browseRecord.calls, 1);
    EXPECT_EQ(path, before);
    EXPECT_EQ(cache, cacheBefore);
    EXPECT_EQ(reports, 0);
}

TEST_F(PathFieldTest, ChosenPathIsReportedOnceAndRefitted) {
    browseAnswer = L"/data/new/brick.png";
    imgui.frame([&] { draw(); });
    imgui.click(browseButton(), [&] { draw(); });
    imgui.frame([&] { draw(); });
    EXPECT_EQ(browseRecord.calls, 1);
    EXPECT_EQ(browseRecord.path, &path);
    EXPECT_EQ(browseRecord.userPointer, &userObject);
    EXPECT_EQ(std::any_cast<std::string>(browseRecord.userData), "shared");
    EXPECT_EQ(path, L"/data/new/brick.png");
    EXPECT_EQ(cache, "/data/new/brick.png");
    EXPECT_EQ(reports, 1);
}

TEST_F(PathFieldTest, ViewButtonCallsTheViewCallbackUnlessHidden) {
    // The view button follows the browse button ("B" is 7 px plus 2 × 4 px padding) after 4 px.
    const ImVec2 view(8.0f + 520.0f + 15.0f + 4.0f + 4.0f, 14.0f);
    imgui.click(view, [&] { draw(); });
    EXPECT_EQ(viewCalls, 1);
    config.showView = false;
    imgui.click(view, [&] { draw(); });
    EXPECT_EQ(viewCalls, 1);
}

TEST_F(PathFieldTest, BoxTakesNoTyping) {
    const std::wstring before = path;
    imgui.click(ImVec2(100.0f, 14.0f), [&] { draw(); }); // activates the box
    ImGuiID box = 0;
    imgui.frame([&] {
        ImGui::PushID("Texture##t");
        box = ImGui::GetID("");
        ImGui::PopID();
        draw();
    });
    EXPECT_EQ(ImGui::GetActiveID(), box);
    ImGui::GetIO().AddInputCharactersUTF8("typed");
    imgui.frame([&] { draw(); });
    imgui.frame([&] { draw(); });
    EXPECT_EQ(path, before);
    EXPECT_EQ(reports, 0);
}

} // namespace
