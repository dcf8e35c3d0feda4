// The decisions of the scene window, the parameters window's frame and the
// menu bar, and what their frames draw, on a headless ImGui context.

#include "WorkspaceFixture.h"
#include "embedded/trelvinShaderFiles.h"
#include "support/ImguiHarness.h"
#include "support/LogCapture.h"
#include "trelvin/ui/MenuBarUI.h"
#include "trelvin/ui/SceneUI.h"
#include "trelvin/ui/ShaderGlobalsUI.h"
#include "vandril/app/Application.h"
#include "vandril/core/Settings.h"
#include "vandril/render/SceneGlobals.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

class PlaygroundWindowsTest : public ::testing::Test, public WorkspaceFixture {
protected:
    PlaygroundWindowsTest() : workspace(workspaceOf(sceneWithIds({1, 2, 3}))) {
        Application& app = *Application::instance();
        app.settings = std::make_unique<Settings>(directory / "settings" / "app.config");
        workspace->loadWindowSettings(*app.settings);
    }
    ~PlaygroundWindowsTest() override { Application::instance()->settings.reset(); }

    void select(size_t index) {
        workspace->selectedController = workspace->controllers[index].get();
        workspace->scene.selectedObject = workspace->scene.objects[index].get();
    }
    std::vector<std::string> objectNames() const {
        std::vector<std::string> names;
        for (const auto& object : workspace->scene.objects) {
            names.push_back(object->name);
        }
        return names;
    }
    std::string setting(const char* section, const char* key) {
        std::string value;
        Application::instance()->settings->getString(section, key, value, "<absent>");
        return value;
    }

    ImguiHarness imgui{ImVec2(800.0f, 600.0f)};
    std::unique_ptr<Workspace> workspace;
};

TEST_F(PlaygroundWindowsTest, MovingFirstUpOrLastDownChangesNothing) {
    SceneObjectsPanel& panel = workspace->sceneUI.objectsPanel;
    select(0);
    panel.moveSelected(-1);
    select(2);
    panel.moveSelected(1);
    EXPECT_EQ(objectNames(), (std::vector<std::string>{"Loaded1", "Loaded2", "Loaded3"}));
    EXPECT_FALSE(workspace->objectsChanged);

    panel.moveSelected(-1);
    EXPECT_EQ(objectNames(), (std::vector<std::string>{"Loaded1", "Loaded3", "Loaded2"}));
    EXPECT_EQ(workspace->controllers[1].get(), workspace->selectedController);
    EXPECT_EQ(&workspace->controllers[1]->sceneObject, workspace->scene.objects[1].get());
    EXPECT_TRUE(workspace->objectsChanged);
}

// A name read from a file longer than the field is shown and edited as its first 255 bytes.
TEST_F(PlaygroundWindowsTest, LongNameFromFileIsCutNotOverrun) {
    workspace->scene.objects[0]->name = std::string(300, 'n');
    select(0);
    for (int i = 0; i < 3; ++i) {
        imgui.bareFrame([&] { workspace->sceneUI.draw(); });
    }
    EXPECT_EQ(workspace->scene.objects[0]->name.size(), 300u) << "drawing alone changes nothing";
    SceneObjectController& controller = *workspace->controllers[0];
    SceneObjectsPanel::rename(controller, std::string(300, 'x') + ":");
    EXPECT_EQ(controller.sceneObject.name, std::string(255, 'x'));
    EXPECT_EQ(controller.fileName, std::string(255, 'x'));
    EXPECT_TRUE(controller.nameChanged);
}

TEST_F(PlaygroundWindowsTest, InstancesAndEntryPoints) {
    SceneObjectController& controller = *workspace->controllers[0];
    controller.constructed = true;
    SceneObjectsPanel::setInstances(controller, 0);
    EXPECT_EQ(controller.sceneObject.instanceCount, 1u);
    SceneObjectsPanel::setInstances(controller, 7);
    EXPECT_EQ(controller.sceneObject.instanceCount, 7u);

    SceneObjectsPanel::commitEntryPoint(controller, 4, controller.sceneObject.entryPoints[4].c_str());
    EXPECT_FALSE(controller.stagesChanged);
    EXPECT_FALSE(controller.reloadShader);
    SceneObjectsPanel::commitEntryPoint(controller, 4, "main2");
    EXPECT_EQ(controller.sceneObject.entryPoints[4], "main2");
    EXPECT_TRUE(controller.stagesChanged);
    EXPECT_TRUE(controller.reloadShader);
}

TEST_F(PlaygroundWindowsTest, MessageColumnsAndFilters) {
    EXPECT_EQ(SceneObjectsPanel::columnText(5, 0), "0");
    EXPECT_EQ(SceneObjectsPanel::columnText(5, 1), "5");
    EXPECT_EQ(SceneObjectsPanel::columnText(5, 3), "5-7");
    SceneObjectsPanel& panel = workspace->sceneUI.objectsPanel;
    EXPECT_TRUE(panel.listsKind(0) && panel.listsKind(1) && panel.listsKind(2));
    EXPECT_FALSE(panel.listsKind(3));
    panel.showWarnings = false;
    EXPECT_FALSE(panel.listsKind(1));
    EXPECT_TRUE(panel.listsKind(2));
}

TEST_F(PlaygroundWindowsTest, StateEditsApplyOnlyRealChanges) {
    EXPECT_EQ(SceneObjectsPanel::clampedMask(-5), 0);
    EXPECT_EQ(SceneObjectsPanel::clampedMask(300), 255);
    EXPECT_EQ(SceneObjectsPanel::clampedMask(17), 17);

    SceneObjectController& controller = *workspace->controllers[0];
    DepthStencilStateDesc& stored = controller.sceneObject.renderStates.depthStencil;
    DepthStencilStateDesc same = stored;
    // The same combo value chosen again: a widget reported a change, the description did not.
    EXPECT_FALSE(SceneObjectsPanel::applyState(controller, stored, same, true, controller.depthStencilDirty));
    EXPECT_FALSE(controller.renderStatesChanged);
    EXPECT_FALSE(controller.depthStencilDirty);

    DepthStencilStateDesc edited = stored;
    edited.depthFunc = CompareFunction::Greater;
    EXPECT_TRUE(SceneObjectsPanel::applyState(controller, stored, edited, true, controller.depthStencilDirty));
    EXPECT_EQ(stored.depthFunc, CompareFunction::Greater);
    EXPECT_TRUE(controller.renderStatesChanged);
    EXPECT_TRUE(controller.depthStencilDirty);
    EXPECT_FALSE(controller.rasterDirty);
}

// Generate writes the ticked stages and assigns them; a folder that cannot be
// shown is logged and the files stay assigned.
TEST_F(PlaygroundWindowsTest, GenerateAssignsTickedStagesWhenFolderCannotBeShown) {
    LogCapture log;
    Application& app = *Application::instance();
    app.resourceManager = std::make_unique<ResourceManager>(&tasks, &kernel);
    app.resourceManager->fileCache().addFiles(trelvinShaderTextFiles);
    select(1);
    SceneObjectsPanel& panel = workspace->sceneUI.objectsPanel;
    panel.generateName = "gen";
    panel.generateFolder = directory.string();
    panel.generateStages = 0b10001;
    int shown = 0;
    panel.showFolder = [&shown](const fs::path& folder) {
        ++shown;
        throw fs::filesystem_error("cannot list", folder, std::make_error_code(std::errc::permission_denied));
    };
    EXPECT_EQ(panel.generate(), 2);
    app.resourceManager.reset();
    EXPECT_EQ(shown, 1);
    EXPECT_NE(log.text().find("Failed to show folder"), std::string::npos) << log.text();
    const SceneObject& object = *workspace->scene.objects[1];
    EXPECT_EQ(object.stageFiles[0], directory / "gen.vertex.hlsl");
    EXPECT_EQ(object.stageFiles[4], directory / "gen.pixel.hlsl");
    EXPECT_TRUE(object.stageFiles[1].empty());
    EXPECT_TRUE(fs::exists(directory / "gen.vertex.hlsl"));
    EXPECT_TRUE(fs::exists(directory / "gen.pixel.hlsl"));
    EXPECT_FALSE(fs::exists(directory / "gen.hull.hlsl"));
}

TEST_F(PlaygroundWindowsTest, MatrixLayoutSettingIgnoresCase) {
    struct Case {
        const char* stored;
        int32_t layout;
    };
    for (const Case& c : {Case{"COLUMNMAJOR", 1}, Case{"columnMajor", 1}, Case{"rowMajor", 0}, Case{"", 0},
                          Case{"column", 0}, Case{"columnMajors", 0}}) {
        EXPECT_EQ(ShaderGlobalsUI::matrixLayoutFromSetting(c.stored), c.layout) << c.stored;
    }
    Application::instance()->settings->setString("ui", "parametersMatrixLayout", "COLUMNMAJOR");
    ShaderGlobalsUI window(*workspace);
    EXPECT_EQ(window.matrixLayout, 1);
    window.setMatrixLayout(0);
    EXPECT_EQ(setting("ui", "parametersMatrixLayout"), "rowMajor");
    window.setMatrixLayout(1);
    EXPECT_EQ(setting("ui", "parametersMatrixLayout"), "columnMajor");
}

TEST_F(PlaygroundWindowsTest, AddSceneParameterKeepsNameOnDuplicateAndIgnoresEmpty) {
    ShaderGlobalsUI& window = workspace->parametersUI;
    EXPECT_FALSE(window.addTypedSceneParameter());
    EXPECT_TRUE(workspace->scene.parameters.empty());

    std::ranges::copy(std::string_view("gTint"), window.nameBuffer.begin());
    EXPECT_TRUE(window.addTypedSceneParameter());
    EXPECT_EQ(window.nameBuffer[0], '\0');
    std::ranges::copy(std::string_view("gTint"), window.nameBuffer.begin());
    EXPECT_FALSE(window.addTypedSceneParameter());
    EXPECT_EQ(std::string(window.nameBuffer.data()), "gTint");
    EXPECT_EQ(workspace->scene.parameters.size(), 1u);
}

TEST_F(PlaygroundWindowsTest, DraggedSceneParameterSwapsOnePlacePerRow) {
    for (const char* name : {"a", "b", "c"}) {
        ASSERT_TRUE(workspace->addSceneParameter(HashedString(std::string_view(name)), ShaderConstantType(12)));
    }
    const auto order = [this] {
        std::string names;
        for (const ConstantEntry& entry : workspace->scene.parameters) {
            names += entry.key.name.characters().substr(0, 1);
        }
        return names;
    };
    ShaderGlobalsUI::swapSceneParameters(*workspace, "a", HashedString(std::string_view("b")));
    EXPECT_EQ(order(), "bac");
    ShaderGlobalsUI::swapSceneParameters(*workspace, "a", HashedString(std::string_view("c")));
    EXPECT_EQ(order(), "bca");
    ShaderGlobalsUI::swapSceneParameters(*workspace, "a", HashedString(std::string_view("missing")));
    ShaderGlobalsUI::swapSceneParameters(*workspace, "a", HashedString(std::string_view("a")));
    EXPECT_EQ(order(), "bca");
}

// While resetLayout is set the window goes back to the lower half of the
// 200-wide column at the right edge in every frame.
TEST_F(PlaygroundWindowsTest, ParametersWindowPlacedWhileLayoutIsReset) {
    workspace->resetLayout = true;
    const auto draw = [this] { imgui.bareFrame([this] { workspace->parametersUI.draw(); }); };
    draw();
    ImGuiWindow* window = ImGui::FindWindowByName("\xef\x87\x9e  Parameters##Window");
    ASSERT_NE(window, nullptr);
    const float menu = ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y;
    const float half = (600.0f - menu) * 0.5f;
    ImGui::SetWindowPos(window, ImVec2(10.0f, 10.0f));
    draw();
    // ImGui keeps whole pixels.
    EXPECT_EQ(window->Pos.x, 600.0f);
    EXPECT_NEAR(window->Pos.y, menu + half, 1.0f);
    EXPECT_EQ(window->Size.x, 200.0f);
    EXPECT_NEAR(window->Size.y, half, 1.0f);

    workspace->resetLayout = false;
    ImGui::SetWindowPos(window, ImVec2(10.0f, 10.0f));
    draw();
    EXPECT_EQ(window->Pos.x, 10.0f);
}

TEST_F(PlaygroundWindowsTest, ShowAllAndHideAllWriteTheFourFlags) {
    MenuBarUI menu(nullptr, GraphicsApi::Direct3D11);
    menu.workspace = workspace.get();
    menu.setAllWindowsOpen(false);
    for (const bool* flag : {&workspace->sceneObjectsWindowOpen, &workspace->texturesWindowOpen,
                             &workspace->parametersWindowOpen, &workspace->cameraWindowOpen}) {
        EXPECT_FALSE(*flag);
    }
    menu.setAllWindowsOpen(true);
    bool stored = false;
    for (const char* key : {"sceneObjectsWindowOpen", "texturesWindowOpen", "parametersWindowOpen", "cameraWindowOpen"}) {
        Application::instance()->settings->getBool("localWorkspace", key, stored, false);
        EXPECT_TRUE(stored) << key;
    }
}

TEST_F(PlaygroundWindowsTest, VariablesTextFollowsTheApi) {
    EXPECT_TRUE(MenuBarUI(nullptr, GraphicsApi::Direct3D11)
                    .variablesText()
                    .starts_with("// HLSL matrices are notated as row x column. trelvin assumes column major "
                                 "packing.\n\n"));
    EXPECT_EQ(MenuBarUI(nullptr, GraphicsApi::OpenGL).variablesText(), buildGlslVariablesText());
    EXPECT_TRUE(MenuBarUI(nullptr, GraphicsApi(0)).variablesText().empty());
    EXPECT_TRUE(MenuBarUI::kSuggestedHeader.starts_with("//suggested header\n#version 430\n\nprecision highp float;"));
    EXPECT_TRUE(MenuBarUI::kSuggestedHeader.ends_with("#define TEXCOORD 10\n#define COLOR 13"));
}

// The View menu drawn open without a click on "Background Color" closes the colour window.
TEST_F(PlaygroundWindowsTest, BackgroundColourClosesWhenViewMenuIsLeft) {
    MenuBarUI menu(nullptr, GraphicsApi::Direct3D11);
    const auto draw = [&menu, this] { imgui.bareFrame([&menu] { menu.draw(); }); };
    menu.showBackgroundColor = true;
    draw();
    EXPECT_EQ(ImGui::FindWindowByName("Background Color"), nullptr) << "no window without a workspace";

    menu.workspace = workspace.get();
    draw();
    ImGuiWindow* colour = ImGui::FindWindowByName("Background Color");
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(colour->Active);
    // "View" is the second title of the menu bar.
    const ImVec2 view(60.0f, 8.0f);
    imgui.mouse(view, false);
    draw();
    imgui.mouse(view, true);
    draw();
    imgui.mouse(view, false);
    draw();
    EXPECT_FALSE(menu.showBackgroundColor);
}

} // namespace
