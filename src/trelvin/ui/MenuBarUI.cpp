#include "trelvin/ui/MenuBarUI.h"

#include "trelvin/ui/IconTexts.h"
#include "trelvin/app/TrelvinApplication.h"
#include "trelvin/ui/FiniteInput.h"
#include "trelvin/ui/GpuInfoUI.h"
#include "vandril/core/PathText.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/app/Application.h"
#include "vandril/app/DocumentWindows.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/app/ImguiWidgets.h"
#include "vandril/app/Renderer.h"
#include "vandril/core/Logger.h"
#include "vandril/render/GraphicsContext.h"
#include "vandril/render/SceneGlobals.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Icon glyphs of the merged icon font, as UTF-8.
constexpr const char* kIconOpen = "\xef\x81\xbc";       // U+F07C
constexpr const char* kIconSave = "\xef\x82\xa0";       // U+F0A0
constexpr const char* kIconExit = "\xef\x9a\xb7";       // U+F6B7
constexpr const char* kIconFocus = "\xef\x85\x80";      // U+F140
constexpr const char* kIconCamera = "\xef\x80\xbd";     // U+F03D
constexpr const char* kIconWireframe = "\xef\x9b\x8f";  // U+F6CF
constexpr const char* kIconParameters = "\xef\x87\x9e"; // U+F1DE
constexpr const char* kIconTextures = "\xef\x8c\x82";   // U+F302
constexpr const char* kIconShow = "\xef\x81\xae";       // U+F06E
constexpr const char* kIconHide = "\xef\x81\xb0";       // U+F070
constexpr const char* kIconGpu = "\xef\x8b\x9b";        // U+F2DB
constexpr const char* kIconRestart = "\xef\x8d\xa2";    // U+F362
constexpr const char* kIconCode = "\xef\x84\xa1";       // U+F121
constexpr const char* kIconKeyboard = "\xef\x84\x9c";   // U+F11C
constexpr const char* kIconUpdate = "\xef\x8e\x81";     // U+F381
constexpr const char* kIconHeart = "\xef\x80\x84";      // U+F004
constexpr const char* kIconInfo = "\xef\x81\x9a";       // U+F05A
// A solid square of the icon font: the text font has no square glyph.
constexpr const char* kIconSwatch = "\xef\x83\x88";     // U+F0C8

struct ControlRow {
    const char* label;
    const char* value;
};
constexpr std::array<ControlRow, 9> kControls{{
    {"Camera move forward", "W"},
    {"Camera move backward", "S"},
    {"Camera strafe left", "A"},
    {"Camera strafe right", "D"},
    {"Camera rotate", "Right click & drag"},
    {"Camera orbit around selected", "Alt + Middle mouse button & drag"},
    {"Focus on selected", "F"},
    {"Camera Pan", "Middle mouse button & drag"},
    {"Reset Camera", "Ctrl + R"},
}};

} // namespace

void MenuBarUI::draw() {
    if (ImGui::BeginMainMenuBar()) {
        drawFileMenu();
        drawViewMenu();
        drawWindowMenu();
        drawSystemMenu();
        drawHelpMenu();
        ImGui::EndMainMenuBar();
    }
    drawBackgroundColor();
}

void MenuBarUI::drawFileMenu() {
    if (!ImGui::BeginMenu("File")) {
        return;
    }
    if (ImGui::BeginMenu("New Workspace")) {
        if (ImGui::MenuItem("DirectX 11") && application != nullptr) {
            application->showNewWorkspaceDialog(GraphicsApi::Direct3D11);
        }
        if (ImGui::MenuItem("OpenGL") && application != nullptr) {
            application->showNewWorkspaceDialog(GraphicsApi::OpenGL);
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItemWithId("Open Workspace", kIconOpen, "Ctrl+O") && application != nullptr) {
        application->showOpenWorkspaceDialog();
    }
    ImGui::Separator();
    const bool hasWorkspace = workspace != nullptr;
    if (ImGui::MenuItemWithId("Save Workspace", kIconSave, "Ctrl+S", false, hasWorkspace)) {
        saveWorkspace();
    }
    if (ImGui::MenuItemWithId("Save Workspace As", "", "Ctrl+Shift+S", false, hasWorkspace) && application != nullptr) {
        application->showSaveWorkspaceDialog();
    }
    ImGui::Separator();
    static const std::vector<std::filesystem::path> kNone;
    const std::vector<std::filesystem::path>& directX11 = application != nullptr ? application->recentDirectX11 : kNone;
    const std::vector<std::filesystem::path>& openGl = application != nullptr ? application->recentOpenGl : kNone;
    for (const auto& [title, list] : {std::pair{"Recents DirectX 11", &directX11}, std::pair{"Recents OpenGL", &openGl}}) {
        if (!ImGui::BeginMenu(title, !list->empty())) {
            continue;
        }
        std::filesystem::path chosen;
        for (const std::filesystem::path& path : *list) {
            if (ImGui::MenuItem(pathToUtf8(path.filename()).c_str())) {
                chosen = path;
            }
            ImGui::Tooltip(pathToUtf8(path));
        }
        ImGui::EndMenu();
        // Opened after the loop: opening may change the list being drawn.
        if (!chosen.empty()) {
            application->openRecentWorkspace(chosen);
        }
    }
    ImGui::Separator();
    if (ImGui::MenuItemWithId("Exit", kIconExit, "Alt+F4")) {
        requestQuit();
    }
    ImGui::EndMenu();
}

void MenuBarUI::saveWorkspace() {
    if (workspace == nullptr || application == nullptr) {
        return;
    }
    application->saveWorkspace();
}

void MenuBarUI::restartIn(GraphicsApi api) {
    if (application != nullptr) {
        application->restartIn(api);
    }
}

void MenuBarUI::requestQuit() {
    if (Application* app = Application::instance()) {
        app->forceQuit = false;
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    quit.quit.timestamp = SDL_GetTicks();
    SDL_PushEvent(&quit);
}

void MenuBarUI::drawViewMenu() {
    if (!ImGui::BeginMenu("View")) {
        return;
    }
    const bool hasWorkspace = workspace != nullptr;
    if (ImGui::MenuItemWithId("Focus on Selected", kIconFocus, "F", false, hasWorkspace) &&
        workspace->selectedController != nullptr) {
        workspace->focusRequested.emit(*workspace->selectedController);
    }
    if (ImGui::MenuItemWithId("Reset Camera", kIconCamera, "Ctrl+R", false, hasWorkspace)) {
        workspace->cameraController.reset();
    }
    const bool wireframe = hasWorkspace && workspace->scene.wireframe;
    if (ImGui::MenuItemWithId("Wireframe", kIconWireframe, nullptr, wireframe, hasWorkspace)) {
        workspace->scene.wireframe = !workspace->scene.wireframe;
        workspace->wireframeChanged.emit(workspace->scene.wireframe);
    }
    // A swatch of the clear colour stands where the icon goes.
    const glm::vec4 clear = hasWorkspace ? workspace->scene.clearColor : glm::vec4(0.0f);
    const ImVec4 swatch(clear.r, clear.g, clear.b, clear.a);
    // Drawn open without a click, the menu closes the colour window.
    showBackgroundColor = ImGui::MenuItemWithId("Background Color", kIconSwatch, swatch, nullptr, false, hasWorkspace);
    ImGui::EndMenu();
}

void MenuBarUI::drawBackgroundColor() {
    if (!showBackgroundColor || workspace == nullptr) {
        return;
    }
    ImGui::SetNextWindowBgAlpha(0.99f);
    if (ImGui::Begin("Background Color", &showBackgroundColor,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
        glm::vec4 colour = workspace->scene.clearColor;
        if (ImGui::ColorPicker4("##backgroundcolor", &colour.r)) {
            keepFinite(&colour.r, &workspace->scene.clearColor.r, 4);
            if (colour != workspace->scene.clearColor) {
                workspace->sceneSettingsChanged = true;
            }
            consoleLogger->debug("{}, {}, {}, {}", colour.r, colour.g, colour.b, colour.a);
            if (Application* app = Application::instance(); app != nullptr && app->renderer) {
                app->renderer->clearColor = {colour.r, colour.g, colour.b, colour.a};
            }
            workspace->scene.clearColor = colour;
        }
    }
    ImGui::End();
}

void MenuBarUI::drawWindowMenu() {
    if (!ImGui::BeginMenu("Window")) {
        return;
    }
    Workspace* shown = workspace;
    const bool on = shown != nullptr;
    if (ImGui::MenuItemWithId("Scene Objects", kIconScene, nullptr, on && shown->sceneObjectsWindowOpen, on)) {
        shown->setSceneObjectsWindowOpen(!shown->sceneObjectsWindowOpen);
    }
    if (ImGui::MenuItemWithId("Parameters", kIconParameters, nullptr, on && shown->parametersWindowOpen, on)) {
        shown->setParametersWindowOpen(!shown->parametersWindowOpen);
    }
    if (ImGui::MenuItemWithId("Textures", kIconTextures, nullptr, on && shown->texturesWindowOpen, on)) {
        shown->setTexturesWindowOpen(!shown->texturesWindowOpen);
    }
    if (ImGui::MenuItemWithId("Camera", kIconCamera, nullptr, on && shown->cameraWindowOpen, on)) {
        shown->setCameraWindowOpen(!shown->cameraWindowOpen);
    }
    ImGui::Separator();
    if (ImGui::MenuItemWithId("Show All", kIconShow, nullptr, false, on)) {
        setAllWindowsOpen(true);
    }
    if (ImGui::MenuItemWithId("Hide All", kIconHide, nullptr, false, on)) {
        setAllWindowsOpen(false);
    }
    if (ImGui::MenuItem("Restore Default Layout", "Ctrl+L", false, on)) {
        shown->resetLayout = true;
    }
    ImGui::Separator();
    if (ImGui::BeginMenu("Opacity", on)) {
        float opacity = shown->windowOpacity;
        if (ImGui::SliderFloat("##opacity", &opacity, 0.1f, 1.0f, "%f", ImGuiSliderFlags_AlwaysClamp)) {
            shown->setWindowOpacity(opacity);
        }
        ImGui::EndMenu();
    }
    ImGui::EndMenu();
}

void MenuBarUI::setAllWindowsOpen(bool open) {
    if (workspace == nullptr) {
        return;
    }
    workspace->setSceneObjectsWindowOpen(open);
    workspace->setTexturesWindowOpen(open);
    workspace->setParametersWindowOpen(open);
    workspace->setCameraWindowOpen(open);
}

void MenuBarUI::drawSystemMenu() {
    if (!ImGui::BeginMenu("System")) {
        return;
    }
    Application* app = Application::instance();
    if (ImGui::MenuItemWithId("GPU Info", kIconGpu) && app != nullptr && app->graphicsContext) {
        auto info = std::make_shared<GpuInfoUI>(app->graphicsContext->deviceInfo, graphicsApi);
        app->imguiManager->addUI(std::shared_ptr<UI>(std::move(info)));
    }
    ImGui::Separator();
    if (graphicsApi == GraphicsApi::OpenGL) {
        if (ImGui::MenuItemWithId("Restart in ZARN", kIconRestart)) {
            restartIn(GraphicsApi::Direct3D11);
        }
    } else if (graphicsApi == GraphicsApi::Direct3D11) {
        if (ImGui::MenuItemWithId("Restart in OpenGL", kIconRestart)) {
            restartIn(GraphicsApi::OpenGL);
        }
    }
    ImGui::EndMenu();
}

void MenuBarUI::drawHelpMenu() {
    if (ImGui::BeginMenu("Help")) {
        if (graphicsApi == GraphicsApi::OpenGL && ImGui::MenuItemWithId("Suggested GLSL Header", kIconCode)) {
            showSuggestedHeader = true;
        }
        if (ImGui::MenuItemWithId("Available Variables", kIconCode)) {
            showVariables = true;
        }
        if (ImGui::MenuItemWithId("Controls", kIconKeyboard)) {
            showControls = true;
        }
        ImGui::Separator();
        OskeldUpdateChecker* checker = application != nullptr ? application->updateChecker.get() : nullptr;
        const bool busy = checker != nullptr && checker->busy.load();
        if (ImGui::MenuItemWithId(busy ? "Checking for Update..." : "Check for Updates", kIconUpdate, nullptr, false,
                                  !busy) &&
            checker != nullptr) {
            checker->check(true);
        }
        if (ImGui::MenuItemWithId("Credits", kIconHeart)) {
            showCredits = true;
        }
        if (ImGui::MenuItemWithId("About", kIconInfo)) {
            showAbout = true;
        }
        ImGui::EndMenu();
    }
    if (showVariables) {
        drawTextPopup("Global Variables", "##VariablesText", variablesText(), showVariables);
    }
    if (showControls) {
        drawControls();
    }
    if (showCredits) {
        showCredits = showCreditsWindow();
    }
    if (showAbout) {
        showAbout = showAboutWindow("trelvin");
    }
    if (showSuggestedHeader && graphicsApi == GraphicsApi::OpenGL) {
        drawTextPopup("GLSL Suggested Header", "##SuggestedHeaderText", kSuggestedHeader, showSuggestedHeader);
    }
}

std::string_view MenuBarUI::variablesText() const {
    switch (graphicsApi) {
    case GraphicsApi::Direct3D11:
        return buildHlslVariablesText();
    case GraphicsApi::OpenGL:
        return buildGlslVariablesText();
    default:
        return {};
    }
}

void MenuBarUI::drawControls() {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowBgAlpha(0.99f);
    if (ImGui::Begin("Controls", &showControls, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize)) {
        for (const ControlRow& row : kControls) {
            ImGui::LabelText(row.label, "%s", row.value);
        }
    }
    ImGui::End();
}

void MenuBarUI::endForQuit() {
    showVariables = false;
    showSuggestedHeader = false;
    showCredits = false;
    showAbout = false;
}

void MenuBarUI::drawTextPopup(const char* title, const char* fieldId, std::string_view text, bool& flag) {
    ImGui::SetNextWindowSize(ImVec2(400.0f, 400.0f), ImGuiCond_Once);
    ImGui::OpenPopup(title);
    ImGui::SetNextWindowBgAlpha(1.0f);
    if (!ImGui::BeginPopupModalDialog(title, nullptr, ImGuiWindowFlags_NoScrollbar)) {
        return;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float below = ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y + 1.0f;
    if (!text.empty() || graphicsApi == GraphicsApi::Direct3D11 || graphicsApi == GraphicsApi::OpenGL) {
        // Read-only, so ImGui never writes through the pointer.
        ImGui::InputTextMultiline(fieldId, const_cast<char*>(text.data()), text.size() + 1,
                                  ImVec2(-1.0f, ImGui::GetContentRegionAvail().y - below),
                                  ImGuiInputTextFlags_ReadOnly);
    }
    ImGui::Separator();
    const float buttonWidth = ImGui::CalcTextSize("Close").x + style.FramePadding.x * 2.0f;
    ImGui::SetCursorPosX((ImGui::GetWindowContentRegionMax().x - buttonWidth) * 0.5f);
    if (ImGui::Button("Close")) {
        ImGui::CloseCurrentPopup();
        flag = false;
    }
    ImGui::EndPopup();
}
