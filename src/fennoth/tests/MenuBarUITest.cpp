#include "fennoth/document/Document.h"
#include "fennoth/render/DocumentRenderer.h"
#include "fennoth/ui/MenuBarUI.h"

#include "DocumentFixture.h"
#include "TestTextures.h"
#include "UiProbe.h"

#include "vandril/app/FileDialog.h"

#include "platform/process/tests/MockProcessLauncher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <unistd.h>

namespace {

using Key = Keyboard::Key;
using viewer_test::DocumentFixture;
using viewer_test::drawnText;
using viewer_test::hoveredIds;
using viewer_test::idIn;
using viewer_test::makeTexture;

constexpr const char* kBar = "##MainMenuBar";
constexpr float kBarY = 9.0f;

ImGuiID barId(const char* label) { return idIn(kBar, label, {"##menubar"}); }

class MenuBarTest : public DocumentFixture, public testing::Test {
public:
    MenuBarTest() {
        actions.openFile = [this] { ++opens; };
        actions.newFile = [this] { ++newFiles; };
        actions.quit = [this] { ++quits; };
        actions.documentDialogOpen = [this] { return dialogOpen; };
        bar = std::make_unique<MenuBarUI>(actions, &keyboard, nullptr);
    }
    ~MenuBarTest() override {
        bar.reset();
        document.reset();
    }

    // A document holding one texture, shown by the menu bar.
    DocumentRenderer& show(hostimg::UniqueTexture texture) {
        document = std::make_unique<Document>();
        document->textures.push_back(std::make_unique<DocumentTexture>(
            std::move(texture), pixtype::Format::R8G8B8A8_UNORM, "test", Application::instance()->taskManager));
        takeRenderersIn();
        bar->document = document.get();
        return *document->textures[0]->renderer;
    }
    // Keys go down in order as the window reports them: a key already down
    // (held, or repeated by the system) is not pressed again.
    void press(std::initializer_list<Key> keys) {
        for (Key key : keys) {
            if (keyboard.setDown(key)) {
                keyboard.pressed.emit(keyboard, key);
            }
        }
    }
    void releaseAll() { keyboard.clear(); }
    void chord(std::initializer_list<Key> keys) {
        press(keys);
        releaseAll();
    }
    void frame() {
        imgui.bareFrame([this] { bar->draw(); });
    }
    void click(float x, float y = kBarY) {
        imgui.mouse(ImVec2(x, y), false);
        frame();
        imgui.mouse(ImVec2(x, y), true);
        frame();
        imgui.mouse(ImVec2(x, y), false);
        frame();
    }
    std::map<ImGuiID, float> barItems() {
        return hoveredIds(imgui, kBarY, [this] { bar->draw(); });
    }
    float xOf(const std::map<ImGuiID, float>& items, const char* label) {
        const auto found = items.find(barId(label));
        return found != items.end() ? found->second + 2.0f : -1.0f;
    }

    ImguiHarness imgui{ImVec2(1200.0f, 400.0f)};
    Keyboard keyboard;
    MenuBarUI::Actions actions;
    std::unique_ptr<MenuBarUI> bar;
    std::unique_ptr<Document> document;
    int opens = 0;
    int newFiles = 0;
    int quits = 0;
    bool dialogOpen = false;
};

TEST_F(MenuBarTest, ZoomShortcutsStepThroughTheTableWithEitherCtrl) {
    DocumentRenderer& renderer = show(makeTexture(pixtype::Format::R8G8B8A8_UNORM, 64, 64));
    renderer.setZoomPosition(0.5f);
    ASSERT_FLOAT_EQ(renderer.zoomPercent(), 100.0f);
    chord({Key::LeftCtrl, Key::Equals});
    EXPECT_FLOAT_EQ(renderer.zoomPercent(), 150.0f);
    chord({Key::RightCtrl, Key::Minus});
    chord({Key::RightCtrl, Key::Minus});
    EXPECT_FLOAT_EQ(renderer.zoomPercent(), 67.0f);
    // Shift is not checked.
    chord({Key::LeftCtrl, Key::LeftShift, Key::Equals});
    EXPECT_FLOAT_EQ(renderer.zoomPercent(), 100.0f);
    // Without Ctrl nothing happens.
    chord({Key::Equals});
    EXPECT_FLOAT_EQ(renderer.zoomPercent(), 100.0f);
    renderer.setZoomPosition(1.0f);
    chord({Key::LeftCtrl, Key::Equals});
    EXPECT_FLOAT_EQ(renderer.zoomPercent(), 3200.0f);
    EXPECT_FLOAT_EQ(renderer.zoomPosition, 1.0f);
}

TEST_F(MenuBarTest, HeldKeysZoomOnce) {
    DocumentRenderer& renderer = show(makeTexture(pixtype::Format::R8G8B8A8_UNORM, 64, 64));
    renderer.setZoomPosition(0.5f);
    press({Key::LeftCtrl, Key::Equals});
    press({Key::Equals});
    press({Key::Equals});
    EXPECT_FLOAT_EQ(renderer.zoomPercent(), 150.0f);
    releaseAll();
}

TEST_F(MenuBarTest, CtrlAltZeroGives100PercentOnlyAndCtrlZeroFits) {
    DocumentRenderer& renderer = show(makeTexture(pixtype::Format::R8G8B8A8_UNORM, 64, 32));
    renderer.imageArea = {10.0f, 20.0f, 210.0f, 420.0f};
    renderer.setZoomPosition(0.2f);
    renderer.panCentre = {5.0f, 5.0f};
    chord({Key::LeftCtrl, Key::RightAlt, Key::Num0});
    EXPECT_FLOAT_EQ(renderer.zoomPercent(), 100.0f);
    // Fit would have moved the pan centre to the area's centre.
    EXPECT_EQ(renderer.panCentre, glm::vec2(5.0f, 5.0f));
    chord({Key::RightCtrl, Key::Num0});
    EXPECT_EQ(renderer.panCentre, glm::vec2(220.0f, 110.0f));
    EXPECT_LT(renderer.zoomPercent(), 100.0f * 400.0f / 64.0f + 0.01f);
    EXPECT_GT(renderer.zoomPercent(), 100.0f);
}

TEST_F(MenuBarTest, OpenAndNewWaitWhileAModalOrADocumentDialogIsOpen) {
    chord({Key::LeftCtrl, Key::O});
    chord({Key::LeftCtrl, Key::N});
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(newFiles, 1);

    dialogOpen = true;
    chord({Key::LeftCtrl, Key::O});
    chord({Key::LeftCtrl, Key::N});
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(newFiles, 1);
    dialogOpen = false;

    imgui.bareFrame([] {
        ImGui::OpenPopup("Modal");
        if (ImGui::BeginPopupModal("Modal")) {
            ImGui::EndPopup();
        }
    });
    chord({Key::LeftCtrl, Key::O});
    chord({Key::LeftCtrl, Key::N});
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(newFiles, 1);
}

TEST_F(MenuBarTest, ShortcutsOnTheTextureDoNothingWithoutADocument) {
    chord({Key::LeftCtrl, Key::Equals});
    chord({Key::LeftCtrl, Key::Num0});
    chord({Key::LeftCtrl, Key::LeftAlt, Key::Num0});
    frame();
    const std::string text = drawnText(kBar);
    EXPECT_NE(text.find("FileViewToolsHelp"), std::string::npos) << text;
}

TEST_F(MenuBarTest, MenusShowTheirItemsAndShortcutTexts) {
    show(makeTexture(pixtype::Format::R8G8B8A8_UNORM, 64, 64));
    const auto items = barItems();
    const struct {
        const char* menu;
        const char* text;
    } menus[] = {
        {"File", "OpenCtrl+OExportAs...ExitAlt+F4"},
        {"View", "ZoomInCtrl++ZoomOutCtrl+-Zoom100%Ctrl+Alt+0FitCtrl+0"},
        {"Tools", "SplitFlipbook"},
        {"Help", "CheckforUpdates"},
    };
    for (const auto& row : menus) {
        SCOPED_TRACE(row.menu);
        const float x = xOf(items, row.menu);
        ASSERT_GT(x, 0.0f);
        click(x);
        frame();
        std::string text = drawnText("##Menu_00");
        std::erase(text, '\n');
        EXPECT_NE(text.find(row.text), std::string::npos) << text;
        // Close it again.
        click(x);
        frame();
    }
}

TEST_F(MenuBarTest, ExitAsksTheApplicationToQuit) {
    show(makeTexture(pixtype::Format::R8G8B8A8_UNORM, 64, 64));
    const auto items = barItems();
    click(xOf(items, "File"));
    // The menu's last line: "Exit".
    ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
    ASSERT_NE(menu, nullptr);
    click(menu->Pos.x + 20.0f, menu->Pos.y + menu->Size.y - 12.0f);
    EXPECT_EQ(quits, 1);
}

struct SplitCase {
    const char* name;
    uint32_t depth;
    uint32_t mips;
    uint32_t layers;
    bool cube;
    bool enabled;
};

class SplitFlipbookTest : public MenuBarTest, public testing::WithParamInterface<SplitCase> {};

TEST_P(SplitFlipbookTest, IsEnabledOnlyForOneLayerOf2D) {
    const SplitCase& c = GetParam();
    show(makeTexture(pixtype::Format::R8G8B8A8_UNORM, 16, 16, c.depth, c.mips, c.layers, c.cube));
    int splits = 0;
    bar->actions.splitFlipbook = [&] { ++splits; };
    const auto items = barItems();
    click(xOf(items, "Tools"));
    ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
    ASSERT_NE(menu, nullptr);
    click(menu->Pos.x + 20.0f, menu->Pos.y + 10.0f);
    EXPECT_EQ(splits, c.enabled ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SplitFlipbookTest,
                         testing::Values(SplitCase{"Flat", 1, 1, 1, false, true},
                                         SplitCase{"FlatMips", 1, 3, 1, false, true},
                                         SplitCase{"Cube", 1, 1, 1, true, false},
                                         SplitCase{"Volume", 4, 1, 1, false, false},
                                         SplitCase{"Array", 1, 1, 3, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuBarTest, ChannelTogglesFlipTheirBitAndAreGreyWhenOff) {
    DocumentRenderer& renderer = show(makeTexture(pixtype::Format::R8G8B8A8_UNORM, 16, 16));
    const auto items = barItems();
    const float red = xOf(items, "##RedToggle");
    ASSERT_GT(red, 0.0f);
    EXPECT_GT(xOf(items, "##AlphaToggle"), red);
    // The toggles are the last items: nothing follows on a one-mip 2D texture.
    EXPECT_LT(items.size(), 9u);
    EXPECT_EQ(items.count(barId("Mips")), 0u);

    click(red);
    EXPECT_EQ(renderer.colorMask, 14);
    // Off: drawn in grey, its button colour popped again after it.
    imgui.mouse(ImVec2(-100.0f, -100.0f));
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName(kBar);
    const ImU32 grey = ImGui::GetColorU32(ImVec4(0.5f, 0.5f, 0.5f, 1.0f));
    bool greyDrawn = false;
    for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
        greyDrawn = greyDrawn || v.col == grey;
    }
    EXPECT_TRUE(greyDrawn);
    EXPECT_EQ(ImGui::GetCurrentContext()->ColorStack.Size, 0);
    click(red);
    EXPECT_EQ(renderer.colorMask, 15);
}

TEST_F(MenuBarTest, MipSelectorClampsTypedValuesAndShowsTheHoveredMip) {
    DocumentRenderer& renderer = show(makeTexture(pixtype::Format::R8G8B8A8_UNORM, 512, 512, 1, 10));
    renderer.viewFlags &= uint8_t(~AllMips);
    auto items = barItems();
    const float field = xOf(items, "##MipInput") - 2.0f;
    ASSERT_GT(field, 0.0f);
    // The text field inside the input selects all on activation; type 99.
    click(field + 10.0f);
    ImGui::GetIO().AddInputCharactersUTF8("99");
    frame();
    frame();
    EXPECT_EQ(renderer.selectedMip, 9u);
    EXPECT_FALSE(renderer.layoutValid);

    // All mips, nothing hovered: "Mips" and the mip count; over mip 2: "Mip " and 2.
    renderer.viewFlags |= AllMips;
    imgui.mouse(ImVec2(-100.0f, -100.0f));
    frame();
    frame();
    items = barItems();
    EXPECT_EQ(items.count(barId("Mips")), 1u);
    EXPECT_EQ(items.count(barId("Mip ")), 0u);
    document->textures[0]->hoveredTexel.valid = true;
    document->textures[0]->hoveredTexel.mip = 2;
    items = barItems();
    EXPECT_EQ(items.count(barId("Mips")), 0u);
    EXPECT_EQ(items.count(barId("Mip ")), 1u);
    const std::string text = drawnText(kBar);
    EXPECT_NE(text.find("Mip2"), std::string::npos) << text;
    document->textures[0]->hoveredTexel.valid = false;
    frame();
    EXPECT_NE(drawnText(kBar).find("Mips10"), std::string::npos) << drawnText(kBar);
}

TEST_F(MenuBarTest, CubeMapsShowTheFaceGroupAndItsCombo) {
    DocumentRenderer& renderer = show(makeTexture(pixtype::Format::R8G8B8A8_UNORM, 16, 16, 1, 1, 1, true));
    frame();
    EXPECT_NE(drawnText(kBar).find("Faces"), std::string::npos);
    auto items = barItems();
    click(xOf(items, "Faces"));
    EXPECT_EQ(renderer.viewFlags & AllFaces, 0);
    EXPECT_FALSE(renderer.layoutValid);
    frame();
    EXPECT_NE(drawnText(kBar).find("Face+X"), std::string::npos) << drawnText(kBar);
}

TEST(OpenFileDialogTest, TakesAChosenFileWhoseNameIsNotAscii) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("menubar-open-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path chosen = folder / fs::path(u8"tif \u00fc\u20ac.tif");
    std::ofstream(chosen) << "picture";
    testing::NiceMock<platform::test::MockProcessLauncher> launcher;
    ON_CALL(launcher, run(testing::_, testing::_))
        .WillByDefault(testing::Return(platform::test::exited(0, chosen.string() + "\n")));
    FileDialog dialog(launcher);
    std::filesystem::path pending;
    EXPECT_TRUE(showOpenFileDialog(dialog, pending));
    EXPECT_EQ(pending, chosen);
    fs::remove_all(folder);
}

} // namespace
