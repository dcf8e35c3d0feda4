#include "vandril/app/ImguiWidgets.h"

#include "vandril/app/DocumentWindows.h"
#include "vandril/app/ErrorDialog.h"
#include "vandril/app/MarkdownConfig.h"
#include "vandril/app/UpdateDialogs.h"
#include "vandril/core/FileCache.h"

#include "support/ImguiHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The vertices a widget added to the current window's draw list, found by
// their colour: text, shortcut text, check mark and icon each have their own.
class DrawnVertices {
public:
    DrawnVertices() : list_(ImGui::GetWindowDrawList()), first_(list_->VtxBuffer.Size) {}

    // The horizontal extent of the vertices of colour `color`; {+inf, -inf} when none.
    std::pair<float, float> spanOf(ImU32 color) const {
        std::pair<float, float> span{INFINITY, -INFINITY};
        for (int i = first_; i < list_->VtxBuffer.Size; ++i) {
            if (list_->VtxBuffer[i].col == color) {
                span.first = std::min(span.first, list_->VtxBuffer[i].pos.x);
                span.second = std::max(span.second, list_->VtxBuffer[i].pos.x);
            }
        }
        return span;
    }
    std::vector<ImDrawVert> added() const {
        return std::vector<ImDrawVert>(list_->VtxBuffer.Data + first_, list_->VtxBuffer.Data + list_->VtxBuffer.Size);
    }

private:
    ImDrawList* list_;
    int first_;
};

// Glyphs of the built-in font start one pixel right of the pen.
constexpr float kGlyphOffset = 1.0f;

class ImguiWidgetsTest : public testing::Test {
protected:
    ImguiHarness imgui; // the harness window's content starts at (8, 8), 784 px wide
    ImU32 text() const { return ImGui::GetColorU32(ImGuiCol_Text); }
    ImU32 disabled() const { return ImGui::GetColorU32(ImGuiCol_TextDisabled); }
};

const ImVec4 kRed(1.0f, 0.0f, 0.0f, 1.0f);

TEST_F(ImguiWidgetsTest, MenuItemDeclaresIconLabelShortcutAndMarkColumns) {
    // Columns: icon 0; label "Open" 28 + icon column 2 × 13; shortcut "Ctrl+O" 42; mark (int)(13 × 1.2) = 15,
    // 8 px apart. The stretch is the content width 784 less the total 127.
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        for (int frame = 0; frame < 2; ++frame) { // offsets come from the previous frame's widths
            imgui.frame([&] {
                DrawnVertices drawn;
                ImGui::MenuItemWithId("Open##file", "O", kRed, "Ctrl+O", selected, true);
                if (frame == 0) {
                    return;
                }
                const ImGuiMenuColumns& columns = ImGui::GetCurrentWindow()->DC.MenuColumns;
                EXPECT_EQ(columns.OffsetShortcut, 62);
                EXPECT_EQ(columns.OffsetMark, 112);
                EXPECT_EQ(columns.TotalWidth, 127u);
                const float extra = 784.0f - 127.0f;
                EXPECT_EQ(drawn.spanOf(IM_COL32(255, 0, 0, 255)).first, 8.0f + kGlyphOffset); // the icon
                EXPECT_EQ(drawn.spanOf(disabled()).first, 8.0f + 62.0f + extra + kGlyphOffset); // the shortcut
                const auto label = drawn.spanOf(text());
                EXPECT_EQ(label.first, 8.0f + 26.0f + kGlyphOffset); // "##file" is not drawn
                // The check mark: 0.866 font sizes wide, 0.4 font sizes into the mark column.
                const float mark = 8.0f + 112.0f + extra + 13.0f * 0.4f;
                if (selected) {
                    EXPECT_NEAR(label.second, mark + 13.0f * 0.866f, 0.5f);
                } else {
                    EXPECT_LT(label.second, 8.0f + 26.0f + 28.0f + 1.0f);
                }
            });
        }
    }
}

TEST_F(ImguiWidgetsTest, DisabledMenuItemDrawsLabelAndMarkInTheDisabledColour) {
    for (int frame = 0; frame < 2; ++frame) {
        imgui.frame([&] {
            DrawnVertices drawn;
            ImGui::MenuItemWithId("Open", "", nullptr, true, false);
            if (frame == 1) {
                EXPECT_EQ(drawn.spanOf(text()).first, INFINITY);
                const auto span = drawn.spanOf(disabled());
                EXPECT_EQ(span.first, 8.0f + 26.0f + kGlyphOffset);
                EXPECT_GT(span.second, 780.0f); // the check mark at the right end
            }
        });
    }
}

TEST_F(ImguiWidgetsTest, MenuItemInAMenuBarDrawsOnlyItsLabel) {
    float width = 0.0f;
    imgui.bareFrame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("Bar", nullptr, ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoSavedSettings);
        if (ImGui::BeginMenuBar()) {
            DrawnVertices drawn;
            ImGui::MenuItemWithId("Open", "O", kRed, "Ctrl+O", true, true);
            width = ImGui::GetItemRectSize().x;
            EXPECT_EQ(drawn.spanOf(IM_COL32(255, 0, 0, 255)).first, INFINITY);
            EXPECT_EQ(drawn.spanOf(disabled()).first, INFINITY);
            ImGui::EndMenuBar();
        }
        ImGui::End();
    });
    // The label's 28 px and, as ImGui's own menu-bar items, half the doubled item spacing on each side.
    EXPECT_EQ(width, 28.0f + 16.0f);
}

TEST_F(ImguiWidgetsTest, MenuItemReportsAPressOnRelease) {
    int presses = 0;
    auto draw = [&] { presses += ImGui::MenuItemWithId("Open", "O", "Ctrl+O") ? 1 : 0; };
    imgui.click(ImVec2(40.0f, 14.0f), draw);
    EXPECT_EQ(presses, 1);
}

TEST_F(ImguiWidgetsTest, SpinnerDrawsEightDotsAroundItsCentre) {
    ImGui::GetStyle().AntiAliasedFill = false; // each dot is then exactly its 12 rim points
    const float radius = 10.0f;
    const float speed = 2.0f;
    imgui.frame([&] {
        ImGui::GetCurrentContext()->Time = 0.5;
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        DrawnVertices drawn;
        ImGui::Spinner("##busy", radius, speed);
        EXPECT_EQ(ImGui::GetItemRectSize().x, 2.0f * radius);
        EXPECT_EQ(ImGui::GetItemRectSize().y, 2.0f * radius);
        const std::vector<ImDrawVert> vertices = drawn.added();
        ASSERT_EQ(vertices.size(), 8u * 12u);
        const ImVec4 check = ImGui::GetStyle().Colors[ImGuiCol_CheckMark];
        const ImVec4 header = ImGui::GetStyle().Colors[ImGuiCol_Header];
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const float angle = float(i) * 0.7853982f;
            const float s = std::max(0.0f, std::sin(0.5f * speed - angle));
            const float a = 1.0f - s;
            ImVec2 centre(0.0f, 0.0f);
            for (int k = 0; k < 12; ++k) {
                centre.x += vertices[i * 12 + k].pos.x / 12.0f;
                centre.y += vertices[i * 12 + k].pos.y / 12.0f;
            }
            EXPECT_NEAR(centre.x, pos.x + radius + std::sin(angle) * 8.0f, 1e-3f);
            EXPECT_NEAR(centre.y, pos.y + radius - std::cos(angle) * 8.0f, 1e-3f);
            // The first rim point lies at angle 0 from the centre.
            EXPECT_NEAR(vertices[i * 12].pos.x - centre.x, s * 1.0f + a * 2.0f, 1e-3f);
            const ImVec4 color(a * check.x + s * header.x, a * check.y + s * header.y, a * check.z + s * header.z,
                               1.0f);
            EXPECT_EQ(vertices[i * 12].col, ImGui::ColorConvertFloat4ToU32(color));
        }
    });
}

TEST_F(ImguiWidgetsTest, SliderTakesTwoThirdsAndTheInputTheRest) {
    int value = 50;
    const int minimum = 0, maximum = 100;
    ImGuiID sliderId = 0, inputId = 0;
    auto draw = [&] {
        ImGui::PushItemWidth(300.0f);
        ImGui::SliderWithInput("##value", ImGuiDataType_S32, &value, &minimum, &maximum, "%d");
        EXPECT_EQ(ImGui::GetItemRectMin().x, 8.0f + 200.0f + 8.0f);
        EXPECT_EQ(ImGui::GetItemRectMax().x, 8.0f + 300.0f);
        ImGui::PopItemWidth();
        ImGui::PushID("##value");
        sliderId = ImGui::GetID("##slider");
        inputId = ImGui::GetID("##value"); // the input field lies inside the label's scope
        ImGui::PopID();
    };
    const std::pair<float, bool> points[] = {{198.0f, true}, {220.0f, false}};
    for (const auto& [x, onSlider] : points) {
        imgui.mouse(ImVec2(x, 15.0f));
        imgui.frame(draw);
        imgui.frame(draw);
        EXPECT_EQ(ImGui::GetHoveredID(), onSlider ? sliderId : inputId) << x;
    }
    bool changed = false;
    imgui.click(ImVec2(8.0f + 150.0f, 15.0f), [&] {
        ImGui::PushItemWidth(300.0f);
        changed |= ImGui::SliderWithInput("##value", ImGuiDataType_S32, &value, &minimum, &maximum, "%d");
        ImGui::PopItemWidth();
    });
    EXPECT_TRUE(changed);
    EXPECT_NE(value, 50);
}

TEST_F(ImguiWidgetsTest, PowerOtherThanOneMakesTheSliderLogarithmic) {
    // A click halfway along the slider (200 px of a 300 px item) over 1 to 1000.
    const float minimum = 1.0f, maximum = 1000.0f;
    for (const auto& [power, low, high] : {std::tuple{1.0f, 450.0f, 550.0f}, std::tuple{2.0f, 20.0f, 50.0f}}) {
        float value = 1.0f;
        imgui.click(ImVec2(8.0f + 100.0f, 15.0f), [&] {
            ImGui::PushItemWidth(300.0f);
            ImGui::SliderWithInput("##value", ImGuiDataType_Float, &value, &minimum, &maximum, "%.1f", power);
            ImGui::PopItemWidth();
        });
        EXPECT_GT(value, low) << power;
        EXPECT_LT(value, high) << power;
    }
}

TEST_F(ImguiWidgetsTest, SliderLabelledLikeItsSliderKeepsTwoWorkingParts) {
    // Labelled "##slider", the field gets a scope of its own instead of the slider's id.
    int32_t value = 0;
    const int32_t minimum = 0, maximum = 10;
    auto draw = [&] {
        ImGui::PushItemWidth(300.0f);
        ImGui::SliderWithInput("##slider", ImGuiDataType_S32, &value, &minimum, &maximum, "%d");
        ImGui::PopItemWidth();
    };
    imgui.enableKeyboard();
    imgui.mouse(ImVec2(8.0f + 100.0f, 15.0f));
    imgui.frame(draw);
    imgui.mouse(ImVec2(8.0f + 100.0f, 15.0f), true);
    imgui.frame(draw);
    imgui.mouse(ImVec2(8.0f + 400.0f, 15.0f), true); // past the slider's end: clamped
    imgui.frame(draw);
    imgui.mouse(ImVec2(8.0f + 400.0f, 15.0f));
    imgui.frame(draw);
    EXPECT_EQ(value, 10);
    imgui.click(ImVec2(8.0f + 250.0f, 15.0f), draw); // the field
    imgui.type("40", draw);
    EXPECT_EQ(value, 40); // typing is not clamped
}

// The vertices of the tooltip window drawn in the last frame (its frame and 4
// per glyph); 0 when none was drawn.
int tooltipVertices() {
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    return tooltip && tooltip->Active ? tooltip->DrawList->VtxBuffer.Size : 0;
}

class ImguiTooltipTest : public ImguiWidgetsTest {
protected:
    // The tooltip's vertices once `tooltip` has been drawn over a hovered button for
    // a few frames: a tooltip is clipped to its previous size in the frame its text changes.
    int steadyTooltip(const std::function<bool()>& tooltip) {
        imgui.mouse(ImVec2(20, 15));
        for (int i = 0; i < 3; ++i) {
            imgui.frame([&] {
                ImGui::Button("Target", ImVec2(100, 20));
                shown = tooltip();
            });
        }
        return tooltipVertices();
    }
    bool shown = false;
};

TEST_F(ImguiTooltipTest, ShowsTextVerbatimWhileHovered) {
    imgui.mouse(ImVec2(500, 500));
    imgui.frame([&] {
        ImGui::Button("Target", ImVec2(100, 20));
        shown = ImGui::Tooltip("x");
    });
    EXPECT_FALSE(shown);
    const int verbatim = steadyTooltip([] { return ImGui::Tooltip("%d %s %%"); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(verbatim, steadyTooltip([] { return ImGui::Tooltip("ab cd ef"); })); // six glyphs too
    EXPECT_NE(verbatim, steadyTooltip([] { return ImGui::Tooltip("ab cd e"); }));
}

TEST_F(ImguiTooltipTest, FormattedFormFormats) {
    const int formatted = steadyTooltip([] { return ImGui::Tooltip("%d%%", 12345); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(formatted, steadyTooltip([] { return ImGui::Tooltip(std::string_view("12345%")); }));
}

TEST_F(ImguiWidgetsTest, DelayedTooltipWaitsForTheDelayAndResetsWhenLeft) {
    float timer = 0.0f;
    float result = 0.0f;
    auto draw = [&] {
        ImGui::Button("Target", ImVec2(100, 20));
        result = ImGui::DelayedTooltip("help", &timer, 2.5f / 60.0f);
    };
    imgui.mouse(ImVec2(20, 15));
    imgui.frame(draw); // the window becomes hovered from the next frame
    std::vector<bool> shown;
    for (int i = 0; i < 4; ++i) {
        imgui.frame(draw);
        shown.push_back(tooltipVertices() > 0);
    }
    EXPECT_EQ(shown, (std::vector<bool>{false, false, false, true}));
    EXPECT_FLOAT_EQ(result, 4.0f / 60.0f);
    EXPECT_FLOAT_EQ(timer, result);
    imgui.mouse(ImVec2(500, 500));
    imgui.frame(draw);
    EXPECT_EQ(timer, 0.0f);
    EXPECT_EQ(result, 0.0f);
}

// A window or a tooltip that first appears later in the frame in which a modal
// first opens goes behind it, for the shared beginning of every modal and the
// framework's dialogs that begin through it (ImGui 1.86 failed an assertion
// looking for the modal to put the window behind, since the modal had not been
// active before).
TEST(ImguiModalTest, WindowAppearingInTheFrameAModalOpensGoesBehindIt) {
    ui::ErrorDialog error;
    error.message = "Something failed";
    DownloadLatestUI download("https://www.oskeld.invalid/download");
    NoNewVersionUI latest;
    FileCache documents;
    const ImGui::MarkdownConfig markdown;
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"shared beginning",
         [] {
             ImGui::OpenPopup("Modal");
             if (ImGui::BeginPopupModalDialog("Modal")) {
                 ImGui::TextUnformatted("Question");
                 ImGui::EndPopup();
             }
         }},
        {"error", [&] { error.draw(); }},
        {"download", [&] { download.draw(); }},
        {"latest", [&] { latest.draw(); }},
        {"about", [&] { (void)showAboutWindow("Probe", documents, markdown); }},
    };
    for (const Case& c : cases) {
        for (const bool tooltip : {false, true}) {
            ImguiHarness imgui;
            EXPECT_TRUE(imgui.appearingGoesBehindModal(c.draw, tooltip))
                << c.name << (tooltip ? ", tooltip" : ", window");
        }
    }
}

} // namespace
