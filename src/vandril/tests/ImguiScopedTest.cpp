#include "vandril/app/ImguiScoped.h"

#include "support/ImguiHarness.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace {

// The sizes of ImGui's stacks that the wrappers push onto and pop from.
struct Stacks {
    Stacks() {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        const ImGuiWindow* window = g.CurrentWindow;
        colors = g.ColorStack.Size;
        styleVars = g.StyleVarStack.Size;
        windows = g.CurrentWindowStack.Size;
        popups = g.BeginPopupStack.Size;
        ids = window->IDStack.Size;
        itemWidths = window->DC.ItemWidthStack.Size;
        indent = window->DC.Indent.x;
        tabBar = g.CurrentTabBar != nullptr;
    }
    bool operator==(const Stacks&) const = default;
    int colors, styleVars, windows, popups, ids, itemWidths;
    float indent;
    bool tabBar;
};

class ImguiScopedTest : public testing::Test {
protected:
    ImguiHarness imgui;
};

TEST_F(ImguiScopedTest, PushesArePoppedAtTheEndOfTheScope) {
    imgui.frame([] {
        const Stacks before;
        {
            ImGui::ScopedStyleColor color(ImGuiCol_Text, ImVec4(1, 0, 0, 1));
            ImGui::ScopedStyleVar alpha(ImGuiStyleVar_Alpha, 0.5f);
            ImGui::ScopedStyleVar padding(ImGuiStyleVar_WindowPadding, ImVec2(1, 2));
            ImGui::ScopedID id("x");
            ImGui::ScopedID number(7);
            ImGui::ScopedItemWidth width(40.0f);
            ImGui::ScopedIndent indent;
            EXPECT_TRUE(color && alpha && id && width);
            const Stacks inside;
            EXPECT_EQ(inside.colors, before.colors + 1);
            EXPECT_EQ(inside.styleVars, before.styleVars + 2);
            EXPECT_EQ(inside.ids, before.ids + 2);
            EXPECT_EQ(inside.itemWidths, before.itemWidths + 1);
            EXPECT_EQ(inside.indent, before.indent + ImGui::GetStyle().IndentSpacing);
        }
        EXPECT_EQ(Stacks(), before);
        {
            ImGui::ScopedIndent indent(30.0f);
            EXPECT_EQ(Stacks().indent, before.indent + 30.0f);
        }
        EXPECT_EQ(Stacks(), before);
    });
}

TEST_F(ImguiScopedTest, TabBarAndItemsEndOnlyWhatOpened) {
    for (int frame = 0; frame < 2; ++frame) {
        imgui.frame([] {
            const Stacks before;
            {
                ImGui::ScopedTabBar bar("tabs");
                ASSERT_TRUE(bar);
                EXPECT_TRUE(Stacks().tabBar);
                const Stacks inBar;
                {
                    ImGui::ScopedTabItem first("First");
                    EXPECT_TRUE(first);
                }
                EXPECT_EQ(Stacks(), inBar);
                {
                    ImGui::ScopedTabItem second("Second"); // not the selected tab: not begun, so not ended
                    EXPECT_FALSE(second);
                }
                EXPECT_EQ(Stacks(), inBar);
            }
            EXPECT_EQ(Stacks(), before);
        });
    }
}

TEST_F(ImguiScopedTest, PopupThatIsNotOpenIsNotEnded) {
    bool opened = false;
    auto draw = [&] {
        ImGui::Button("Target", ImVec2(100, 20));
        const Stacks before;
        {
            ImGui::ScopedPopupContextItem popup("menu");
            opened |= bool(popup);
            if (popup) {
                EXPECT_EQ(Stacks().popups, before.popups + 1);
            }
        }
        EXPECT_EQ(Stacks(), before);
    };
    imgui.frame(draw);
    EXPECT_FALSE(opened);
    // A right click on the button opens it.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(20, 15);
    imgui.frame(draw);
    io.MouseDown[1] = true;
    imgui.frame(draw);
    io.MouseDown[1] = false;
    imgui.frame(draw);
    imgui.frame(draw);
    EXPECT_TRUE(opened);
}

TEST_F(ImguiScopedTest, WindowsAreAlwaysEnded) {
    for (int frame = 0; frame < 2; ++frame) {
        imgui.frame([frame] {
            const Stacks before;
            {
                ImGui::SetNextWindowCollapsed(true);
                ImGui::ScopedWindow collapsed("Collapsed"); // Begin returns false, End is still due
                EXPECT_EQ(bool(collapsed), frame == 0); // collapsed from its second frame
                EXPECT_EQ(ImGui::GetCurrentContext()->CurrentWindowStack.Size, before.windows + 1);
            }
            EXPECT_EQ(Stacks(), before);
            {
                ImGui::ScopedWindow shown("Shown");
                EXPECT_TRUE(shown);
                ImGui::ScopedChildWindow child("child", ImVec2(50, 50), true);
                EXPECT_TRUE(child);
                EXPECT_EQ(ImGui::GetCurrentContext()->CurrentWindowStack.Size, before.windows + 2);
            }
            EXPECT_EQ(Stacks(), before);
        });
    }
}

} // namespace
