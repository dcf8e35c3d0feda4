#include "trelvin/ui/ShaderGlobalsUI.h"

#include "trelvin/ui/IconTexts.h"
#include "trelvin/parameters/ParameterTree.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/app/Application.h"
#include "vandril/app/ImguiScoped.h"
#include "vandril/app/ImguiWidgets.h"
#include "vandril/core/Settings.h"
#include "vandril/render/RenderKernel.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

constexpr const char* kSection = "ui";
constexpr const char* kLayoutKey = "parametersMatrixLayout";
constexpr const char* kShowOverriddenKey = "parametersShowOverridden";

constexpr const char* kIconWindow = "\xef\x87\x9e";   // U+F1DE
constexpr const char* kIconSettings = "\xef\x80\x93"; // U+F013
constexpr const char* kIconCollapse = "\xef\x84\x82"; // U+F102
constexpr const char* kIconExpand = "\xef\x84\x83";   // U+F103
constexpr const char* kIconClear = "\xef\x81\x97";    // U+F057
constexpr const char* kIconSearch = "\xef\x80\x82";   // U+F002

Settings* applicationSettings() {
    Application* app = Application::instance();
    return app != nullptr ? app->settings.get() : nullptr;
}

GraphicsApi runningApi() {
    const Application* app = Application::instance();
    return app != nullptr && app->renderKernel ? app->renderKernel->graphicsApi() : GraphicsApi::Direct3D11;
}

// The program window's size; the ImGui display's without a window.
ImVec2 mainWindowSize() {
    const Application* app = Application::instance();
    if (const Window* window = app != nullptr ? app->window.get() : nullptr) {
        return ImVec2(float(window->size.x), float(window->size.y));
    }
    return ImGui::GetIO().DisplaySize;
}

// Blanks are not accepted by the name and filter fields.
constexpr ImGuiInputTextFlags kNoBlanks = ImGuiInputTextFlags_CharsNoBlank;

} // namespace

ShaderGlobalsUI::ShaderGlobalsUI(Workspace& shown) : workspace(&shown) {
    if (Settings* settings = applicationSettings()) {
        std::string layout;
        settings->getString(kSection, kLayoutKey, layout, "rowMajor");
        matrixLayout = matrixLayoutFromSetting(layout);
        settings->getBool(kSection, kShowOverriddenKey, showOverridden, true);
    }
}

int32_t ShaderGlobalsUI::matrixLayoutFromSetting(std::string_view text) {
    constexpr std::string_view kColumnMajor = "columnmajor";
    const bool column = std::ranges::equal(text, kColumnMajor, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return int32_t(column ? MatrixLayout::ColumnMajor : MatrixLayout::RowMajor);
}

void ShaderGlobalsUI::setMatrixLayout(int32_t layout) {
    matrixLayout = layout;
    if (Settings* settings = applicationSettings()) {
        settings->setString(kSection, kLayoutKey,
                            layout == int32_t(MatrixLayout::ColumnMajor) ? "columnMajor" : "rowMajor");
    }
}

void ShaderGlobalsUI::setShowOverridden(bool show) {
    showOverridden = show;
    if (Settings* settings = applicationSettings()) {
        settings->setBool(kSection, kShowOverriddenKey, show);
    }
}

bool ShaderGlobalsUI::addTypedSceneParameter() {
    const std::string_view name(nameBuffer.data(), std::ranges::find(nameBuffer, '\0') - nameBuffer.begin());
    if (name.empty() || !workspace->addSceneParameter(HashedString(name), parameterType)) {
        return false;
    }
    nameBuffer.fill('\0');
    return true;
}

void ShaderGlobalsUI::swapSceneParameters(Workspace& owner, std::string_view dragged, const HashedString& target) {
    auto& parameters = owner.scene.parameters;
    const auto named = [&parameters](std::string_view name) {
        return std::ranges::find_if(parameters, [name](const ConstantEntry& entry) {
            std::string_view text = entry.key.name.characters();
            return text.substr(0, text.find('\0')) == name;
        });
    };
    std::string_view targetText = target.characters();
    targetText = targetText.substr(0, targetText.find('\0'));
    const auto from = named(dragged);
    const auto to = named(targetText);
    if (from == parameters.end() || to == parameters.end() || from == to) {
        return;
    }
    std::iter_swap(from, to);
}

void ShaderGlobalsUI::draw() {
    Workspace& owner = *workspace;
    if (!owner.parametersWindowOpen) {
        return;
    }
    const ImVec2 size = mainWindowSize();
    const float menuHeight = ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y;
    const float half = (size.y - menuHeight) * 0.5f;
    const ImGuiCond condition = owner.resetLayout ? ImGuiCond_Always : ImGuiCond_FirstUseEver;
    ImGui::SetNextWindowPos(ImVec2(size.x - kWidth, menuHeight + half), condition, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(kWidth, half), condition);

    ImGuiWindowFlags flags = ImGuiWindowFlags_HorizontalScrollbar;
    if (owner.sceneParametersChanged ||
        std::ranges::any_of(owner.controllers, [](const auto& controller) { return controller->constantsChanged; })) {
        flags |= ImGuiWindowFlags_UnsavedDocument;
    }
    bool open = owner.parametersWindowOpen;
    const std::string title = std::string(kIconWindow) + "  Parameters##Window";
    {
        ImGui::ScopedWindow window(title.c_str(), &open, flags);
        if (!ImGui::IsWindowCollapsed()) {
            drawTabs();
        }
    }
    owner.setParametersWindowOpen(open);
}

void ShaderGlobalsUI::drawTabs() {
    Workspace& owner = *workspace;
    SceneObjectController* selected = owner.selectedController;
    ImGui::ScopedTabBar tabs("ShaderGlobalsTabs", ImGuiTabBarFlags_FittingPolicyResizeDown);
    if (!tabs) {
        return;
    }
    {
        // The settings button, right-aligned on the tab bar's row.
        ImGui::SameLine();
        const float button = ImGui::CalcTextSize(kIconSettings).x + 2.0f * ImGui::GetStyle().FramePadding.x;
        ImGui::ScopedIndent indent(ImGui::GetContentRegionAvail().x - button);
        if (ImGui::Button(kIconSettings)) {
            ImGui::OpenPopup("ParametersPopup");
        }
        ImGui::Tooltip("Settings");
    }
    if (ImGui::BeginPopup("ParametersPopup", ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                 ImGuiWindowFlags_NoSavedSettings)) {
        int layout = matrixLayout;
        constexpr const char* kLayouts[] = {"Row Major", "Column Major"};
        if (ImGui::Combo("Matrix Layout", &layout, kLayouts, 2)) {
            setMatrixLayout(layout);
        }
        bool show = showOverridden;
        if (ImGui::Checkbox("Show Overridden Parameters", &show)) {
            setShowOverridden(show);
        }
        ImGui::EndPopup();
    }
    if (selected != nullptr) {
        const ImGuiTabItemFlags objectFlags = selected->constantsChanged ? ImGuiTabItemFlags_UnsavedDocument : 0;
        if (ImGui::ScopedTabItem tab{"Object", nullptr, objectFlags}) {
            drawObjectTab(*selected);
        }
    }
    const ImGuiTabItemFlags sceneFlags = owner.sceneParametersChanged ? ImGuiTabItemFlags_UnsavedDocument : 0;
    if (ImGui::ScopedTabItem tab{"Scene", nullptr, sceneFlags}) {
        drawSceneTab();
    }
}

bool ShaderGlobalsUI::drawFilter(const std::string& stored) {
    searchText = stored;
    bool changed = ImGui::InputText("##SearchInput", &searchText, kNoBlanks);
    ImGui::SameLine(0.0f, 0.0f);
    if (ImGui::Button((std::string(kIconClear) + "##clearsearchbutton").c_str())) {
        searchText.clear();
        changed = true;
    }
    ImGui::SameLine();
    ImGui::TextUnformatted(kIconSearch);
    filterTooltipTimer = ImGui::DelayedTooltip("Filter the parameters list.", &filterTooltipTimer, 0.5f);
    return changed;
}

uint32_t ShaderGlobalsUI::drawTreeButtons() {
    ImGui::ScopedStyleVar padding(ImGuiStyleVar_FramePadding, ImVec2(1.0f, 1.0f));
    uint32_t flags = 0;
    if (ImGui::Button(kIconCollapse)) {
        flags |= ParameterRowFlags::CollapseAll;
    }
    ImGui::Tooltip("Collapse All");
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    if (ImGui::Button(kIconExpand)) {
        flags |= ParameterRowFlags::ExpandAll;
    }
    ImGui::Tooltip("Expand All");
    return flags;
}

void ShaderGlobalsUI::drawObjectTab(SceneObjectController& controller) {
    if (drawFilter(controller.parameterFilter)) {
        controller.parameterFilter = searchText;
    }
    const uint32_t flags = drawTreeButtons() | ParameterRowFlags::ObjectTab;
    ImGui::ScopedChildWindow child("ObjectChildWindow");
    // Rows keep their state per object, known by its id (names may be empty or repeated).
    ImGui::ScopedID id(controller.sceneObject.id);
    const ParameterTreeContext context{this, flags, nullptr, nullptr};
    drawObjectConstantList(controller, controller.sceneObject.constants, controller.sceneObject.rememberedConstants,
                           context);
    drawObjectConstantBuffers(controller, context);
}

void ShaderGlobalsUI::drawSceneTab() {
    Workspace& owner = *workspace;
    if (drawFilter(owner.sceneParameterFilter)) {
        owner.sceneParameterFilter = searchText;
    }
    const uint32_t flags = drawTreeButtons() | ParameterRowFlags::SceneTab;
    ImGui::SameLine();
    {
        ImGui::ScopedStyleVar padding(ImGuiStyleVar_FramePadding, ImVec2(1.0f, 1.0f));
        if (ImGui::Button(kIconAdd)) {
            ImGui::OpenPopup("Add Scene Parameter");
        }
    }
    ImGui::Tooltip("Add a new scene parameter. Scene parameters will set the value of every parameter in the scene "
                   "with the same name.");
    drawAddSceneParameterPopup();

    ImGui::ScopedChildWindow child("SceneChildWindow");
    std::string draggedName;
    HashedString dragTarget;
    drawSceneConstantList(owner, ParameterTreeContext{this, flags, &draggedName, &dragTarget});
    if (!draggedName.empty() && !dragTarget.empty()) {
        swapSceneParameters(owner, draggedName, dragTarget);
    }
}

void ShaderGlobalsUI::drawAddSceneParameterPopup() {
    if (!ImGui::BeginPopup("Add Scene Parameter", ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                                      ImGuiWindowFlags_NoSavedSettings)) {
        return;
    }
    ImGui::InputText("Name", nameBuffer.data(), nameBuffer.size(), kNoBlanks);
    const auto typeName = runningApi() == GraphicsApi::OpenGL ? glslTypeName : hlslTypeName;
    if (ImGui::BeginCombo("Parameter Type", typeName(parameterType))) {
        for (int32_t code = 0; code < int32_t(kShaderConstantTypeCount); ++code) {
            const auto type = ShaderConstantType(code);
            if (ImGui::Selectable(typeName(type), type == parameterType)) {
                parameterType = type;
            }
        }
        ImGui::EndCombo();
    }
    if (ImGui::Button("Add") && addTypedSceneParameter()) {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
