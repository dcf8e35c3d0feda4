#include "vandril/app/UiFonts.h"

#include "vandril/core/FileCache.h"
#include "vandril/render/ResourceManager.h"

#include "../support/LogCapture.h"
#include "ImguiManagerFixture.h"
#include "embedded/fontFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;

class UiFontsTest : public testing::Test, public ImguiManagerFixture {
protected:
    FileCache& cache() { return Application::instance()->resourceManager->fileCache(); }
    // A UI that draws a text window, to see that frames still work.
    struct TextUI : UI {
        void open() override {}
        void draw() override {
            ImGui::Begin("Text");
            ImGui::TextUnformatted("Hello \xef\x81\xbc");
            ImGui::End();
            ++drawn;
        }
        int drawn = 0;
    };
};

TEST_F(UiFontsTest, FetchedFontsGiveLatinTextIconsAndThreeHeadingSizes) {
    if (fontBinaryFiles.size() != 3) {
        GTEST_SKIP() << "the interface fonts were not fetched when the build was configured (scripts/fetch-fonts)";
    }
    ASSERT_TRUE(loadUiFonts(*manager, cache(), fontBinaryFiles));
    const ImFont* font = ImGui::GetIO().FontDefault;
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->FontSize, 12.0f);
    for (ImWchar c = 0x20; c <= 0xFF; ++c) {
        if (c >= 0x7F && c < 0xA0) {
            continue; // control characters have no glyph
        }
        EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << std::hex << int(c);
    }
    for (ImWchar icon : {0xF35D, 0xF07C, 0xF06E, 0xF1F9}) {
        EXPECT_NE(font->FindGlyphNoFallback(icon), nullptr) << std::hex << int(icon);
    }
    const float sizes[] = {18.0f, 15.0f, 13.02f};
    for (size_t level = 0; level < 3; ++level) {
        const ImFont* heading = manager->markdownConfig->headingFormats[level].font;
        ASSERT_NE(heading, nullptr);
        EXPECT_FLOAT_EQ(heading->FontSize, sizes[level]);
    }
    EXPECT_EQ(manager->markdownConfig->linkIcon, "\xef\x8d\x9d");
    EXPECT_STREQ(manager->pathFieldConfig->browseLabel, "\xef\x81\xbc");
    EXPECT_STREQ(manager->pathFieldConfig->viewLabel, "\xef\x81\xae");
    EXPECT_EQ(cache().getFile("docs/credits_acknowledgements.md", false).error, FileCache::Error::Ok);
}

TEST_F(UiFontsTest, EmptyFontSetLeavesTheBuiltInFontAndTheUiStillDraws) {
    // Where no resources/fonts folder is: the cache would read files from disk.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path);
    LogCapture log;
    EXPECT_FALSE(loadUiFonts(*manager, cache(), {}));
    std::filesystem::current_path(saved);
    EXPECT_THAT(log.text(), HasSubstr("warning: "));
    ASSERT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 13.0f); // ImGui's built-in font
    for (const auto& heading : manager->markdownConfig->headingFormats) {
        EXPECT_EQ(heading.font, nullptr);
    }
    TextUI ui;
    manager->addUI(&ui);
    manager->update();
    manager->update();
    EXPECT_EQ(ui.drawn, 2);
    ui.close();
    manager->update();
}

} // namespace
