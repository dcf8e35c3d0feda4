#include "vandril/app/MarkdownRenderer.h"

#include "support/ImguiHarness.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace {

std::vector<std::string> followedLinks;
std::vector<std::string> askedImages;

class MarkdownRendererTest : public testing::Test {
protected:
    MarkdownRendererTest() {
        followedLinks.clear();
        askedImages.clear();
        config.linkCallback = [](const ImGui::MarkdownLinkData& link) {
            followedLinks.emplace_back(link.link, size_t(link.linkLength));
        };
        config.imageCallback = [](const ImGui::MarkdownLinkData& link) {
            askedImages.emplace_back(link.link, size_t(link.linkLength));
            return ImGui::MarkdownImageData{};
        };
        config.linkIcon = "@";
        config.headingFormats = {{{nullptr, true}, {nullptr, true}, {nullptr, false}}};
    }
    // How many vertices `draw` adds in `color`.
    int verticesOf(ImU32 color, const std::function<void()>& draw) {
        ImDrawList* list = ImGui::GetWindowDrawList();
        const int first = list->VtxBuffer.Size;
        draw();
        int count = 0;
        for (int i = first; i < list->VtxBuffer.Size; ++i) {
            count += list->VtxBuffer[i].col == color ? 1 : 0;
        }
        return count;
    }

    ImguiHarness imgui;
    ImGui::MarkdownConfig config;
};

TEST_F(MarkdownRendererTest, HeadingSeparatorsFollowTheConfiguration) {
    imgui.frame([&] {
        const ImU32 separator = ImGui::GetColorU32(ImGuiCol_Separator);
        const int one = verticesOf(separator, [&] { ImGui::Markdown("# A", config); });
        EXPECT_GT(one, 0);
        EXPECT_EQ(verticesOf(separator, [&] { ImGui::Markdown("# A\n## B\n### C\n#### D", config); }), 2 * one);
    });
}

TEST_F(MarkdownRendererTest, NullHeadingFontFallsBackToTheCurrentFont) {
    imgui.frame([&] {
        const float before = ImGui::GetCursorPosY();
        ImGui::Markdown("### Title", config);
        EXPECT_EQ(ImGui::GetCursorPosY() - before, ImGui::GetTextLineHeightWithSpacing());
        EXPECT_EQ(ImGui::GetFont(), ImGui::GetIO().Fonts->Fonts[0]);
    });
}

TEST_F(MarkdownRendererTest, ClickOnALinkOrItsIconCallsTheLinkCallback) {
    // "See " is 28 px; the link text starts at 8 + 28 and its icon follows 35 px later.
    const std::string text = "See [the docs](https://example.test/docs) here.";
    auto draw = [&] { ImGui::Markdown(text, config); };
    imgui.click(ImVec2(8.0f + 28.0f + 10.0f, 14.0f), draw);
    imgui.click(ImVec2(8.0f + 28.0f + 56.0f + 3.0f, 14.0f), draw);
    imgui.click(ImVec2(12.0f, 14.0f), draw); // plain text
    EXPECT_EQ(followedLinks, (std::vector<std::string>{"https://example.test/docs", "https://example.test/docs"}));
}

TEST_F(MarkdownRendererTest, ImageShowsThePlaceholder) {
    imgui.frame([&] {
        const int placeholder = verticesOf(ImGui::GetColorU32(ImGuiCol_TextDisabled),
                                           [&] { ImGui::Markdown("![logo](logo.png)", config); });
        // "logo (image not available)": 23 glyphs of 4 vertices.
        EXPECT_EQ(placeholder, 23 * 4);
    });
    EXPECT_EQ(askedImages, (std::vector<std::string>{"logo.png"}));
}

TEST_F(MarkdownRendererTest, ParagraphWrapsAtTheContentEdge) {
    std::string text;
    for (int i = 0; i < 80; ++i) {
        text += "word ";
    }
    imgui.frame([&] {
        const float before = ImGui::GetCursorPosY();
        ImGui::Markdown(text, config);
        const float lines = (ImGui::GetCursorPosY() - before) / ImGui::GetTextLineHeightWithSpacing();
        // 400 characters at 7 px in 784 px: 112 a line, whole words only.
        EXPECT_EQ(lines, 4.0f);
        EXPECT_LE(ImGui::GetCurrentWindow()->DC.CursorMaxPos.x, 8.0f + 784.0f);
    });
}

} // namespace
