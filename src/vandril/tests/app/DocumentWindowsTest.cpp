#include "vandril/app/DocumentWindows.h"
#include "vandril/app/MarkdownDocument.h"

#include "vandril/core/FileCache.h"
#include "vandril/render/ResourceManager.h"

#include "ImguiManagerFixture.h"
#include "embedded/documentFiles.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Calls a window function every frame, as a Help menu does while its flag is set.
class ShowUI : public UI {
public:
    void open() override {}
    void draw() override {
        if (wanted) {
            results.push_back(show());
            wanted = results.back();
        }
    }
    std::function<bool()> show;
    bool wanted = true;
    std::vector<bool> results;
};

class DocumentWindowsTest : public testing::Test, public ImguiManagerFixture {
protected:
    DocumentWindowsTest() {
        // Where no docs folder is: a missing compiled-in document must not come from disk.
        savedDirectory = fs::current_path();
        fs::current_path(scratch.path);
        documents.addFiles(documentTextFiles);
        manager->addUI(&ui);
    }
    ~DocumentWindowsTest() override {
        ui.close();
        manager->update();
        fs::current_path(savedDirectory);
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            manager->update();
        }
    }
    static ImGuiWindow* shown(std::string_view name) {
        ImGuiWindow* window = ImGui::FindWindowByName(std::string(name).c_str());
        return window != nullptr && window->Active ? window : nullptr;
    }
    // A child window is named after its parent, its identifier and its id.
    static ImGuiWindow* shownChild(std::string_view parent, std::string_view child) {
        const std::string prefix = std::string(parent) + "/" + std::string(child) + "_";
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (std::string_view(window->Name).starts_with(prefix) && window->Active) {
                return window;
            }
        }
        return nullptr;
    }
    // Where "Close" is: the mouse is moved up from the popup's bottom until ImGui hovers it.
    std::optional<ImVec2> closeButton(std::string_view popup) {
        ImGuiWindow* window = ImGui::FindWindowByName(std::string(popup).c_str());
        const ImGuiID id = ImHashStr("Close", 0, window->ID);
        const float x = window->Pos.x + window->Size.x * 0.5f;
        for (float y = window->Pos.y + window->Size.y; y > window->Pos.y; y -= 3.0f) {
            this->window().mouse.position = {x, y};
            manager->update();
            if (ImGui::GetHoveredID() == id) {
                return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }

    fs::path savedDirectory;
    FileCache documents;
    ShowUI ui;
};

TEST_F(DocumentWindowsTest, CreditsShowTheDocumentInTheChildFeces) {
    ui.show = [&] { return showCreditsWindow(documents, *manager->markdownConfig); };
    frames(3);
    EXPECT_EQ(ui.results, (std::vector<bool>{true, true, true}));
    ASSERT_NE(shown("Credits"), nullptr);
    ASSERT_NE(shownChild("Credits", "feces"), nullptr);
    EXPECT_GT(shownChild("Credits", "feces")->DrawList->VtxBuffer.Size, 1000);
}

TEST_F(DocumentWindowsTest, MissingCreditsDocumentReturnsFalseAndShowsNothing) {
    FileCache empty;
    ui.show = [&] { return showCreditsWindow(empty, *manager->markdownConfig); };
    frames(2);
    EXPECT_EQ(ui.results, (std::vector<bool>{false}));
    EXPECT_EQ(shown("Credits"), nullptr);
}

TEST_F(DocumentWindowsTest, AboutTextHasHeadingNoticeVersionAndLink) {
    const auto blocks = parseMarkdown(aboutText("trelvin"), "");
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].kind, MarkdownBlock::Kind::Heading);
    EXPECT_EQ(blocks[0].runs[0].text, "trelvin");
    EXPECT_EQ(blocks[1].runs[0].text, "Copyright \xef\x87\xb9 2020 Oskeld");
    EXPECT_EQ(blocks[2].runs[0].text, "Version 2020.05.07");
    ASSERT_EQ(blocks[3].runs.size(), 1u);
    EXPECT_EQ(blocks[3].runs[0].kind, MarkdownRun::Kind::Link);
    EXPECT_EQ(blocks[3].runs[0].text, blocks[3].runs[0].target);
    EXPECT_TRUE(blocks[3].runs[0].target.starts_with("https://"));
}

TEST_F(DocumentWindowsTest, AboutWithoutTheChangesDocumentKeepsHeadingVersionAndLink) {
    ui.show = [&] { return showAboutWindow("trelvin", documents, *manager->markdownConfig); };
    frames(3);
    ASSERT_NE(shownChild("About", "Version"), nullptr);
    const int withChanges = shownChild("About", "Version")->DrawList->VtxBuffer.Size;
    FileCache onlyCredits;
    ui.show = [&] { return showAboutWindow("trelvin", onlyCredits, *manager->markdownConfig); };
    frames(2);
    ASSERT_NE(shownChild("About", "Version"), nullptr);
    const int without = shownChild("About", "Version")->DrawList->VtxBuffer.Size;
    EXPECT_GT(without, 100); // heading, notice, version and link
    EXPECT_LT(without, withChanges);
    EXPECT_EQ(ui.results.back(), true);
}

TEST_F(DocumentWindowsTest, SizeIsRequestedOnceFromTheDisplay) {
    ui.show = [&] { return showAboutWindow("trelvin", documents, *manager->markdownConfig); };
    frames(3);
    ASSERT_NE(shown("About"), nullptr);
    // 0.66667 × 480 high; as wide, which is less than 0.666667 × 640.
    EXPECT_NEAR(shown("About")->Size.y, 320.0f, 1.0f);
    EXPECT_NEAR(shown("About")->Size.x, 320.0f, 1.0f);
    window().size = {1200, 1000};
    ui.wanted = false; // closed and opened again by the menu
    frames(1);
    ui.wanted = true;
    frames(3);
    ASSERT_NE(shown("About"), nullptr);
    EXPECT_NEAR(shown("About")->Size.y, 320.0f, 1.0f);
}

TEST_F(DocumentWindowsTest, CloseReturnsFalseInTheSameFrame) {
    ui.show = [&] { return showCreditsWindow(documents, *manager->markdownConfig); };
    frames(3);
    const auto close = closeButton("Credits");
    ASSERT_TRUE(close.has_value());
    ui.results.clear();
    click(*close);
    // Held, then released over "Close": the release frame answers false.
    EXPECT_EQ(ui.results, (std::vector<bool>{true, true, false}));
    frames(2);
    EXPECT_EQ(shown("Credits"), nullptr);
}

} // namespace
