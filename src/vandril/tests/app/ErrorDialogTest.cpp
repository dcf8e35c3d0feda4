#include "vandril/app/ErrorDialog.h"

#include "../support/ImguiHarness.h"
#include "ImguiManagerFixture.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <thread>

namespace {

TEST(ErrorDialogTextTest, OkIsMeasuredAtTheFirstDrawNotAtConstruction) {
    ImguiHarness imgui;
    ui::ErrorDialog dialog;
    EXPECT_EQ(dialog.okButtonWidth, 0.0f);
    imgui.bareFrame([&] { dialog.draw(); });
    EXPECT_EQ(dialog.okButtonWidth, 75.0f); // "Ok" is 14 px in the built-in font
}

class ErrorDialogTest : public testing::Test, public ImguiManagerFixture {
protected:
    std::shared_ptr<ui::ErrorDialog> add(std::string message) {
        auto dialog = std::make_shared<ui::ErrorDialog>();
        dialog->message = std::move(message);
        manager->addUI(std::shared_ptr<UI>(dialog));
        return dialog;
    }
    ImGuiWindow* popup() { return ImGui::FindWindowByName("Error"); }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            manager->update();
        }
    }
    // Where the "Ok" of `dialog` is: the mouse is moved down the popup until ImGui hovers it.
    std::optional<ImVec2> okButton(const ui::ErrorDialog& dialog) {
        ImGuiWindow* shown = popup();
        const void* scope = &dialog;
        const ImGuiID id = ImHashStr("Ok", 0, ImHashData(&scope, sizeof(scope), shown->ID));
        const float x = shown->Pos.x + (shown->Size.x - (8.0f + dialog.okButtonWidth)) * 0.5f + 10.0f;
        for (float y = shown->Pos.y; y < shown->Pos.y + shown->Size.y; y += 3.0f) {
            window().mouse.position = {x, y};
            manager->update();
            if (ImGui::GetHoveredID() == id) {
                return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
};

struct WidthCase {
    const char* name;
    std::string message;
    float width; // of the popup, on a display 640 wide with 8 px window padding
};

class ErrorDialogWidthTest : public ErrorDialogTest, public testing::WithParamInterface<WidthCase> {};

TEST_P(ErrorDialogWidthTest, FollowsTheWidthRule) {
    add(GetParam().message);
    frames(3);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->Size.x, GetParam().width);
}

std::string words(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "word ";
    }
    return text;
}

const WidthCase widthCases[] = {
    // 2 × padding + the text's 140 px + 2.
    {"MessageJustWideEnough", "Texture is not found", 158.0f},
    // 16 + 63 + 2 = 81 is narrower than the button with the padding.
    {"ShortMessageIsAtLeastTheButtonWide", "Disk full", 75.0f + 16.0f},
    {"EmptyMessageShowsOnlyTheButton", "", 75.0f + 16.0f},
    // Wrapped at 320 − 16 into lines of 39 characters, which ImGui measures as 274 px.
    {"LongMessageWrapsAtHalfTheDisplay", words(60), 16.0f + 274.0f + 2.0f},
    {"UnbrokenLongMessageIsHalfTheDisplay", std::string(200, 'x'), 320.0f},
};

INSTANTIATE_TEST_SUITE_P(Cases, ErrorDialogWidthTest, testing::ValuesIn(widthCases),
                         [](const testing::TestParamInfo<WidthCase>& info) { return info.param.name; });

TEST_F(ErrorDialogTest, LongMessageWrapsOntoSeveralLines) {
    add("short");
    frames(3);
    const float oneLine = popup()->Size.y;
    manager.reset();
    manager = std::make_unique<ImguiManager>(*kernel, "Probe");
    add(words(60)); // 300 characters in lines of at most 43
    frames(3);
    EXPECT_GE(popup()->Size.y, oneLine + 6.0f * ImGui::GetTextLineHeight());
}

TEST_F(ErrorDialogTest, MessageIsShownVerbatim) {
    // Four vertices per glyph: "%d %s %% {}" and "ab cd ef gh" both draw eight,
    // unless the first were read as a format.
    std::vector<int> vertices;
    for (const char* message : {"%d %s %% {}", "ab cd ef gh", "ab cd ef g"}) {
        manager.reset();
        manager = std::make_unique<ImguiManager>(*kernel, "Probe");
        add(message);
        frames(3);
        // Only the text's: the dimmed background behind the modal fades in with the frame time.
        const ImDrawList* list = popup()->DrawList;
        const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
        int count = 0;
        for (const ImDrawVert& vertex : list->VtxBuffer) {
            count += vertex.col == text ? 1 : 0;
        }
        vertices.push_back(count);
    }
    EXPECT_EQ(vertices[0], vertices[1]);
    EXPECT_EQ(vertices[2], vertices[1] - 4);
}

TEST_F(ErrorDialogTest, TwoDialogsShareThePopupInOrderAndOkClosesOne) {
    auto first = add("First problem");
    auto second = add("Second problem");
    frames(3);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(manager->uis.size(), 2u);
    const auto firstOk = okButton(*first);
    const auto secondOk = okButton(*second);
    ASSERT_TRUE(firstOk && secondOk);
    EXPECT_LT(firstOk->y, secondOk->y); // in registration order
    click(*firstOk);
    frames(1);
    ASSERT_EQ(manager->uis.size(), 1u);
    EXPECT_EQ(manager->uis[0].ui, second.get());
    EXPECT_EQ(first->id, 0);
    frames(2);
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(popup()->Active); // the second is shown alone
}

// The popup keeps the place ImGui gave it when it first appeared; a wider
// message shown after a narrow one must still stand in the display's centre.
TEST_F(ErrorDialogTest, WiderDialogAfterANarrowOneIsCentred) {
    auto first = add("Disk full");
    frames(3);
    const auto ok = okButton(*first);
    ASSERT_TRUE(ok);
    click(*ok);
    frames(2);
    add(words(60));
    frames(3);
    ASSERT_NE(popup(), nullptr);
    const ImGuiWindow* shown = popup();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    EXPECT_NEAR(shown->Pos.x + shown->Size.x * 0.5f, display.x * 0.5f, 1.0f);
    EXPECT_NEAR(shown->Pos.y + shown->Size.y * 0.5f, display.y * 0.5f, 1.0f);
}

TEST_F(ErrorDialogTest, DialogAddedFromAWorkerIsShownOnTheMainThread) {
    std::weak_ptr<ui::ErrorDialog> watch;
    std::thread worker([&] {
        auto dialog = std::make_shared<ui::ErrorDialog>();
        dialog->message = "Failed to load texture";
        watch = dialog;
        manager->addUI(std::move(dialog));
    });
    worker.join();
    frames(2);
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock()->okButtonWidth, 75.0f);
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(popup()->Active);
}

// Draws a window or a tooltip that first appears in the frame it is registered in.
class AppearingUi : public UI {
public:
    explicit AppearingUi(bool tooltip) : tooltip_(tooltip) {}
    void open() override {}
    void draw() override {
        if (tooltip_) {
            ImGui::SetTooltip("tip");
            return;
        }
        ImGui::Begin("Appearing");
        ImGui::TextUnformatted("content");
        ImGui::End();
    }

private:
    bool tooltip_;
};

// Dialogs and a window or tooltip that appears after them in the same frame:
// the window goes behind the dialogs (ImGui 1.86 failed an assertion looking
// for the modal to put it behind, since the dialog was not active before).
TEST_F(ErrorDialogTest, WindowAppearingAfterNewDialogsInTheSameFrameGoesBehindThem) {
    for (const bool tooltip : {false, true}) {
        auto first = add("First problem");
        auto second = add("Second problem");
        AppearingUi appearing(tooltip);
        manager->addUI(&appearing);
        frames(3);
        ASSERT_NE(popup(), nullptr);
        EXPECT_TRUE(popup()->Active);
        if (!tooltip) {
            const ImVector<ImGuiWindow*>& order = ImGui::GetCurrentContext()->Windows; // back to front
            ImGuiWindow* window = ImGui::FindWindowByName("Appearing");
            ASSERT_NE(window, nullptr);
            EXPECT_LT(order.index_from_ptr(order.find(window)), order.index_from_ptr(order.find(popup())));
        }
        first->close();
        second->close();
        appearing.close();
        frames(2);
    }
}

} // namespace
