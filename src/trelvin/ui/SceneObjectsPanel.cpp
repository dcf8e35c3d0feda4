#include "trelvin/ui/SceneUI.h"

#include "trelvin/ui/IconTexts.h"
#include "trelvin/scene/PreviewScene.h"
#include "trelvin/templates/StageTemplates.h"
#include "trelvin/ui/FiniteInput.h"
#include "trelvin/ui/ShaderTextureUI.h"
#include "vandril/core/PathText.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/app/Application.h"
#include "vandril/app/DefaultUiCallbacks.h"
#include "vandril/app/ErrorDialog.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/app/PathField.h"
#include "vandril/app/ImguiScoped.h"
#include "vandril/app/ImguiWidgets.h"
#include "vandril/core/Logger.h"
#include "vandril/core/Shell.h"
#include "vandril/core/Text.h"
#include "vandril/render/RenderKernel.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr const char* kIconUp = "\xef\x81\xa2";     // U+F062
constexpr const char* kIconDown = "\xef\x81\xa3";   // U+F063
constexpr const char* kIconEye = "\xef\x81\xae";    // U+F06E
constexpr const char* kIconError = "\xef\x81\xaa";  // U+F06A
constexpr const char* kIconHelp = "\xef\x81\x99";   // U+F059
const ImVec4 kErrorColour(1.0f, 0.2f, 0.2f, 1.0f);
const ImVec4 kWarningColour(1.0f, 0.8f, 0.2f, 1.0f);
// The popped-out diagnostics' first size: the five columns of a message with
// room for its text, and a few rows.
const ImVec2 kErrorsWindowSize(600.0f, 240.0f);

constexpr std::array<const char*, 6> kMeshLabels{"Cube",      "Fullscreen Quad", "Fullscreen Triangle",
                                                 "XZ Plane", "UV Sphere",       "Triangle"};
constexpr std::array<const char*, 5> kStageNamesD3D{"Vertex", "Hull", "Domain", "Geometry", "Pixel"};
constexpr std::array<const char*, 5> kStageNamesGl{"Vertex", "Tess Control", "Tess Eval", "Geometry", "Fragment"};
constexpr std::array<const char*, 3> kFileErrors{"File not found", "Failed to open file", "Failed to read file"};

GraphicsApi runningApi() {
    const Application* app = Application::instance();
    return app != nullptr && app->renderKernel ? app->renderKernel->graphicsApi() : GraphicsApi::Direct3D11;
}

const std::array<const char*, 5>& stageNames() {
    return runningApi() == GraphicsApi::OpenGL ? kStageNamesGl : kStageNamesD3D;
}

ImGui::PathFieldConfig pathFieldConfig() {
    const Application* app = Application::instance();
    return pathFieldConfigOf(app != nullptr ? app->imguiManager.get() : nullptr);
}

// Typed characters of the generated name pass the file-name sanitiser.
int sanitizeTyped(ImGuiInputTextCallbackData* data) {
    data->EventChar = ImWchar(sanitizeFileNameChar(data->EventChar));
    return 0;
}

} // namespace

void sceneHelpIcon(const char* text, const char* popupId) {
    ImGui::SameLine();
    ImGui::TextDisabled("%s", kIconHelp);
    ImGui::Tooltip(text);
    if (ImGui::ScopedPopupContextItem popup{popupId}) {
        if (ImGui::MenuItem("Copy Help Text")) {
            ImGui::SetClipboardText(text);
        }
    }
}

SceneObjectsPanel::SceneObjectsPanel(Workspace& owner)
    : workspace(&owner), showFolder([](const fs::path& folder) { showInFolder(folder); }) {
    for (size_t stage = 0; stage < 5; ++stage) {
        std::vector<std::string> groups;
        const std::string_view filters = stageFileFilters(stage, runningApi());
        for (size_t start = 0; start < filters.size();) {
            const size_t comma = std::min(filters.find(',', start), filters.size());
            groups.emplace_back(filters.substr(start, comma - start));
            start = comma + 1;
        }
        stageFileDialogs[stage] = std::make_unique<FileDialog>();
        stageFileDialogs[stage]->setFilters(std::span<const std::string>(groups), true);
    }
}

void SceneObjectsPanel::draw() {
    drawSceneList();
    SceneObjectController* selected = workspace->selectedController;
    if (selected == nullptr) {
        return;
    }
    // A controller's address may come back for a later object once the first
    // one is removed, so the object's id tells whether the texts are its own.
    if (selected != shownController || selected->sceneObject.id != shownObjectId) {
        loadTexts(*selected);
    }
    drawDiagnostics(*selected);
    drawProperties(*selected);
    drawTransform(*selected);
    if (ImGui::CollapsingHeader("Render State")) {
        drawRenderStates(*selected);
    }
}

void SceneObjectsPanel::loadTexts(SceneObjectController& controller) {
    shownController = &controller;
    shownObjectId = controller.sceneObject.id;
    for (size_t stage = 0; stage < 5; ++stage) {
        showStagePath(stage, controller.sceneObject.stageFiles[stage]);
        const std::string& entry = controller.sceneObject.entryPoints[stage];
        entryPointTexts[stage].fill('\0');
        std::copy_n(entry.begin(), std::min(entry.size(), kEntryPointCapacity - 1), entryPointTexts[stage].begin());
    }
}

void SceneObjectsPanel::showStagePath(size_t stage, const fs::path& path) {
    stageFileTexts[stage] = pathToUtf8(path);
    // The fitted display text is kept while it fits, whatever the path: it is
    // made again from the new text.
    pathFieldCaches[stage].clear();
}

void SceneObjectsPanel::moveSelected(int direction) {
    Workspace& owner = *workspace;
    auto& controllers = owner.controllers;
    const auto found = std::ranges::find_if(
        controllers, [&owner](const auto& controller) { return controller.get() == owner.selectedController; });
    if (found == controllers.end()) {
        return;
    }
    const auto index = size_t(found - controllers.begin());
    if ((direction < 0 && index == 0) || (direction > 0 && index + 1 >= controllers.size())) {
        return;
    }
    const size_t other = direction < 0 ? index - 1 : index + 1;
    std::swap(controllers[index], controllers[other]);
    std::swap(owner.scene.objects[index], owner.scene.objects[other]);
    if (owner.previewScene) {
        owner.previewScene->swapRenderEntries(index, other);
    }
    owner.objectsChanged = true;
}

void SceneObjectsPanel::drawSceneList() {
    if (!ImGui::CollapsingHeader("Scene", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    Workspace& owner = *workspace;
    const ImGuiWindowFlags strip = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings;
    bool addRequested = false;
    std::optional<int32_t> removeId;
    {
        ImGui::ScopedStyleVar padding(ImGuiStyleVar_WindowPadding, ImVec2(4.0f, 4.0f));
        SceneObject* selected = owner.scene.selectedObject;
        if (selected != nullptr) {
            {
                ImGui::ScopedChildWindow child("Reorder Buttons", buttonStripSize(2), true, strip);
                if (ImGui::Button(kIconUp)) {
                    moveSelected(-1);
                }
                tooltipText = fmt::format("Move '{}' up in the scene list (will draw sooner)", selected->name);
                tooltipTimers[0] = ImGui::DelayedTooltip(tooltipText, &tooltipTimers[0], 0.5f);
                ImGui::SameLine();
                if (ImGui::Button(kIconDown)) {
                    moveSelected(1);
                }
                tooltipText = fmt::format("Move '{}' down in the scene list(will draw later)", selected->name);
                tooltipTimers[1] = ImGui::DelayedTooltip(tooltipText, &tooltipTimers[1], 0.5f);
            }
            ImGui::SameLine();
        }
        {
            ImGui::ScopedChildWindow child("Add remove buttons", buttonStripSize(2), true, strip);
            addRequested = ImGui::Button(kIconAdd);
            tooltipTimers[2] = ImGui::DelayedTooltip("Add a new scene object", &tooltipTimers[2], 0.5f);
            ImGui::SameLine();
            // Removes the selected object.
            if (ImGui::Button(kIconRemove) && selected != nullptr) {
                removeId = selected->id;
            }
            tooltipText = fmt::format("Remove '{}' from the scene", selected != nullptr ? selected->name : "scene object");
            tooltipTimers[3] = ImGui::DelayedTooltip(tooltipText, &tooltipTimers[3], 0.5f);
        }
    }
    sceneHelpIcon("Scene objects will draw in the order as they appear in the list", "sortorder");

    {
        ImGui::ScopedChildWindow list("ListFrame", ImVec2(-1.0f, 400.0f), true);
        for (const auto& controller : owner.controllers) {
            drawListEntry(*controller, addRequested, removeId);
        }
        const float rest = ImGui::GetContentRegionAvail().y;
        if (rest > 0.0f) {
            ImGui::Dummy(ImVec2(-1.0f, rest));
            if (ImGui::ScopedPopupContextItem popup{"FillerMenu"}) {
                addRequested |= ImGui::MenuItem((std::string(kIconAdd) + "  Add Scene Object").c_str());
            }
        }
    }
    if (addRequested) {
        owner.addSceneObject();
    } else if (removeId) {
        owner.removeSceneObject(*removeId);
    }
}

void SceneObjectsPanel::drawListEntry(SceneObjectController& controller, bool& addRequested,
                                      std::optional<int32_t>& removeId) {
    Workspace& owner = *workspace;
    SceneObject& object = controller.sceneObject;
    // A row is known by its object's id: names may be empty or repeated, and
    // an empty name would give a widget the id of the list itself.
    ImGui::ScopedID id(object.id);
    {
        const ImGuiStyle& style = ImGui::GetStyle();
        ImGui::ScopedStyleColor button(ImGuiCol_Button, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
        ImGui::ScopedStyleColor text(ImGuiCol_Text,
                                     style.Colors[object.renderEnabled ? ImGuiCol_Text : ImGuiCol_TextDisabled]);
        if (ImGui::SmallButton(kIconEye)) {
            object.renderEnabled = !object.renderEnabled;
            controller.propertiesChanged = true;
        }
    }
    ImGui::SameLine();
    // The name is drawn as text over an unlabelled selectable, so it shows
    // whole whatever it holds ("##" included); an empty name is an empty row.
    const float textX = ImGui::GetCursorPosX();
    if (ImGui::Selectable("##object", owner.scene.selectedObject == &object, ImGuiSelectableFlags_AllowItemOverlap) &&
        owner.scene.selectedObject != &object) {
        owner.scene.selectedObject = &object;
        owner.selectedController = &controller;
    }
    if (ImGui::ScopedPopupContextItem popup{"ObjectMenu"}) {
        addRequested |= ImGui::MenuItem((std::string(kIconAdd) + "  Add Scene Object").c_str());
        if (ImGui::MenuItem((std::string(kIconRemove) + "  Remove Scene Object").c_str())) {
            removeId = object.id;
        }
    }
    ImGui::SameLine(textX);
    ImGui::TextUnformatted(object.name.data(), object.name.data() + object.name.size());
    drawShaderStatus(controller);
}

void SceneObjectsPanel::drawShaderStatus(const SceneObjectController& controller) {
    if (const uint8_t incomplete = controller.incompleteStages(); incomplete != 0) {
        ImGui::SameLine();
        ImGui::TextColored(kErrorColour, "%s", kIconError);
        const size_t stage = size_t(std::countr_zero(unsigned(incomplete)));
        ImGui::Tooltip(controller.sceneObject.stageFiles[stage].empty() ? "No file set" : "No entry point set");
        return;
    }
    const std::shared_ptr<ShaderResource>& resource = controller.sceneObject.shader;
    if (!resource || !resource->loader()) {
        return;
    }
    const ShaderLoader& loader = *resource->loader();
    const LoaderState state = loader.state();
    if (state == LoaderState::Failed) {
        const ShaderLoader::Errors errors = loader.errors();
        const auto fileError = std::ranges::find_if(errors.stageErrors, [](int32_t code) { return code >= 1 && code <= 3; });
        ImGui::SameLine();
        ImGui::TextColored(kErrorColour, "%s", kIconError);
        if (fileError != errors.stageErrors.end()) {
            ImGui::Tooltip(kFileErrors[size_t(*fileError - 1)]);
        } else {
            const std::shared_ptr<Shader>& shader = resource->get();
            ImGui::Tooltip("%d compilation error(s)", shader ? shader->errorCount : 0);
        }
        return;
    }
    const char* busy = state == LoaderState(2)   ? "Initializing..."
                       : state == LoaderState::Loading  ? "Loading Files..."
                       : state == LoaderState::Creating ? "Compiling..."
                                                        : nullptr;
    if (busy != nullptr) {
        ImGui::SameLine();
        const ImVec2 size = ImGui::CalcTextSize(kIconError);
        ImGui::Spinner("LoadingSpinner", std::min(size.x, size.y) * 0.5f, 9.0f);
        ImGui::Tooltip(busy);
    }
}

std::string SceneObjectsPanel::columnText(uint32_t column, uint32_t count) {
    if (count == 0) {
        return "0";
    }
    if (count == 1) {
        return std::to_string(column);
    }
    return fmt::format("{}-{}", column, column + count - 1);
}

bool SceneObjectsPanel::listsKind(int32_t kind) const {
    switch (kind) {
    case 0:
        return showMessages;
    case 1:
        return showWarnings;
    case 2:
        return showErrors;
    default:
        return false;
    }
}

std::vector<std::string> SceneObjectsPanel::textureKindWarnings(const SceneObject& object, GraphicsApi api) {
    std::vector<std::string> warnings;
    for (const TextureEntry& binding : object.textures) {
        const std::shared_ptr<Texture> texture = binding.texture ? binding.texture->get() : nullptr;
        if (!texture || !texture->isValid() || texture->type == binding.type || binding.path.empty()) {
            continue;
        }
        warnings.push_back(fmt::format("Texture '{}' is declared as {} but '{}' holds a {}; the slot reads black.",
                                       binding.key.name.characters(), shaderTextureTypeName(binding.type, api),
                                       pathToUtf8(pathFromWide(binding.path).filename()),
                                       shaderTextureTypeName(texture->type, api)));
    }
    return warnings;
}

void SceneObjectsPanel::drawDiagnostics(SceneObjectController& controller) {
    const std::shared_ptr<ShaderResource>& resource = controller.sceneObject.shader;
    const uint8_t incomplete = controller.incompleteStages();
    const ShaderLoader::Errors errors =
        resource && resource->loader() ? resource->loader()->errors() : ShaderLoader::Errors{};
    const bool fileErrors = std::ranges::any_of(errors.stageErrors, [](int32_t code) { return code != 0; });
    const std::shared_ptr<Shader> shader = resource ? resource->get() : nullptr;
    const std::vector<std::string> textureWarnings = textureKindWarnings(controller.sceneObject, runningApi());
    if (incomplete == 0 && !fileErrors && (!shader || shader->messages.empty()) && textureWarnings.empty()) {
        return;
    }
    // Begin and End of the popped-out window follow one reading of the flag:
    // "Pop Out" and the window's close button take effect after the End, in
    // the next frame, so the window that was begun is the one that is ended.
    const bool poppedOut = errorsPoppedOut;
    bool keepPoppedOut = true;
    bool popOut = false;
    bool visible = false;
    if (poppedOut) {
        // Fitted to its content on first use, the window would be as narrow
        // as the table's columns are before they are laid out (about 85 x 115).
        ImGui::SetNextWindowSize(kErrorsWindowSize, ImGuiCond_FirstUseEver);
        visible = ImGui::Begin((std::string(kIconError) + " Errors").c_str(), &keepPoppedOut);
    } else {
        {
            ImGui::ScopedStyleColor text(ImGuiCol_Text, kErrorColour);
            visible = ImGui::CollapsingHeader((std::string(kIconError) + "##Errors").c_str(),
                                              ImGuiTreeNodeFlags_DefaultOpen);
        }
        ImGui::SameLine();
        ImGui::TextUnformatted("Errors");
        popOut = visible && ImGui::Button((std::string("\xef\x8b\x92") + " Pop Out").c_str());
    }
    if (visible) {
        static constexpr std::array<const char*, 3> kLines{"Couldn't find %s stage file '%s'.",
                                                           "Failed to open %s stage file '%s'.",
                                                           "Error reading %s stage file '%s'."};
        static constexpr std::array<const char*, 5> kStageWords{"vertex", "hull", "domain", "geometry", "pixel"};
        const SceneObject& object = controller.sceneObject;
        for (size_t stage = 0; stage < 5; ++stage) {
            if ((incomplete >> stage & 1u) != 0) {
                ImGui::Text(object.stageFiles[stage].empty() ? "No %s stage file is set." : "No %s stage entry point is set.",
                            kStageWords[stage]);
                ImGui::Separator();
            }
        }
        for (size_t stage = 0; stage < 5; ++stage) {
            const int32_t code = errors.stageErrors[stage];
            if ((controller.sceneObject.stageMask >> stage & 1u) == 0 || code < 1 || code > 3) {
                continue;
            }
            ImGui::Text(kLines[size_t(code - 1)], kStageWords[stage],
                        pathToUtf8(controller.sceneObject.stageFiles[stage]).c_str());
            ImGui::Separator();
        }
        for (const std::string& warning : textureWarnings) {
            ImGui::TextColored(kWarningColour, "%s", warning.c_str());
            ImGui::Separator();
        }
        if (shader) {
            drawMessagesTable(*shader);
        }
    }
    if (poppedOut) {
        ImGui::End();
        errorsPoppedOut = keepPoppedOut;
    } else if (popOut) {
        errorsPoppedOut = true;
    }
}

void SceneObjectsPanel::drawMessagesTable(const Shader& shader) {
    if (shader.errorCount > 0) {
        ImGui::Checkbox(fmt::format("Errors ({})", shader.errorCount).c_str(), &showErrors);
    }
    if (shader.warningCount > 0) {
        ImGui::Checkbox(fmt::format("Warnings ({})", shader.warningCount).c_str(), &showWarnings);
    }
    if (shader.infoCount > 0) {
        ImGui::Checkbox(fmt::format("Messages ({})", shader.infoCount).c_str(), &showMessages);
    }
    ImGui::Columns(5, "CompilerMessageColumns", false);
    for (const char* header : {"Type", "Message", "Line", "Column(s)", "File"}) {
        ImGui::TextUnformatted(header);
        ImGui::NextColumn();
    }
    int row = 0;
    for (const CompileMessage& message : shader.messages) {
        if (!listsKind(int32_t(message.kind))) {
            continue;
        }
        ++row;
        const fs::path file = pathFromWide(message.file);
        // Every cell offers to copy the message's texts.
        const auto contextMenu = [&](int column) {
            ImGui::ScopedID id((column << 16) | row);
            if (ImGui::ScopedPopupContextItem popup{"ErrorContextMenu"}) {
                if (ImGui::MenuItem("Copy Message")) {
                    ImGui::SetClipboardText(message.message.c_str());
                }
                if (ImGui::MenuItem("Copy Original Message")) {
                    ImGui::SetClipboardText(message.text.c_str());
                }
                if (ImGui::MenuItem("Copy File Path")) {
                    ImGui::SetClipboardText(pathToUtf8(file).c_str());
                }
            }
        };
        const char* type = message.kind == CompileMessageKind::Error     ? "E"
                           : message.kind == CompileMessageKind::Warning ? "W"
                                                                         : " ";
        {
            ImGui::ScopedID id(row);
            if (ImGui::Selectable(type, false,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick) &&
                ImGui::IsMouseDoubleClicked(0)) {
                std::error_code error;
                openInEditor(fs::absolute(file, error), int(message.line));
            }
        }
        contextMenu(0);
        ImGui::NextColumn();
        ImGui::TextUnformatted(message.message.c_str());
        ImGui::Tooltip(message.message);
        contextMenu(1);
        ImGui::NextColumn();
        ImGui::TextUnformatted(std::to_string(message.line).c_str());
        contextMenu(2);
        ImGui::NextColumn();
        ImGui::TextUnformatted(columnText(message.column, message.columnCount).c_str());
        contextMenu(3);
        ImGui::NextColumn();
        ImGui::TextUnformatted(pathToUtf8(file.filename()).c_str());
        ImGui::Tooltip(pathToUtf8(file));
        contextMenu(4);
        ImGui::NextColumn();
    }
    ImGui::Columns(1);
}

void SceneObjectsPanel::rename(SceneObjectController& controller, const std::string& name) {
    std::string& stored = controller.sceneObject.name;
    if (name == stored) {
        return;
    }
    controller.nameChanged = true;
    stored = name;
    controller.fileName.clear();
    for (const char ch : stored) {
        controller.fileName.push_back(char(sanitizeFileNameChar(static_cast<unsigned char>(ch))));
    }
}

void SceneObjectsPanel::commitEntryPoint(SceneObjectController& controller, size_t stage, const char* text) {
    std::string& stored = controller.sceneObject.entryPoints[stage];
    if (stored == text) {
        return;
    }
    controller.stagesChanged = true;
    stored = text;
    controller.reloadShader = true;
}

void SceneObjectsPanel::setInstances(SceneObjectController& controller, int value) {
    // The instance count is not stored in the workspace file: no unsaved change.
    controller.sceneObject.instanceCount = uint32_t(std::max(value, 1));
}

void SceneObjectsPanel::drawProperties(SceneObjectController& controller) {
    if (!ImGui::CollapsingHeader("Properties", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    SceneObject& object = controller.sceneObject;
    // The field grows with the text, so a name of any length from a file is
    // shown and edited whole; the edit buffer keeps its capacity between frames.
    nameEdit_ = object.name;
    if (ImGui::InputText("Name", &nameEdit_)) {
        rename(controller, nameEdit_);
    }
    ImGui::Separator();
    drawStages(controller);

    ImGui::Separator();
    int mesh = std::clamp(object.meshPrimitive, 0, int(kMeshLabels.size()) - 1);
    if (ImGui::Combo("Model", &mesh, kMeshLabels.data(), int(kMeshLabels.size())) && mesh != object.meshPrimitive) {
        object.meshPrimitive = mesh;
        controller.propertiesChanged = true;
    }
    sceneHelpIcon("Fullscreen models vertices are in clip space. No transforms are need.", "fullscreemgeometry");
    uint32_t instances = object.instanceCount;
    const uint32_t step = 1;
    const uint32_t fastStep = 10;
    if (ImGui::InputScalar("Instances", ImGuiDataType_U32, &instances, &step, &fastStep, "%u")) {
        setInstances(controller, int(std::min<uint32_t>(instances, INT32_MAX)));
    }
    sceneHelpIcon(runningApi() == GraphicsApi::OpenGL
                 ? "Draws the object the specified number of times. Use 'gl_InstanceID' in your vertex shader to get "
                   "the id of the current instance being drawn."
                 : "Draws the object the specified number of times. Add 'uint instanceId : SV_InstanceID' to your "
                   "input struct in your vertex shader. 'instanceId' will be the id of the current instance being drawn.",
             "InstancesTooltip");
    if (ImGui::Checkbox("Render", &object.renderEnabled)) {
        controller.propertiesChanged = true;
    }
}

void SceneObjectsPanel::drawStages(SceneObjectController& controller) {
    SceneObject& object = controller.sceneObject;
    const auto& names = stageNames();
    uint8_t mask = object.stageMask;
    for (size_t stage = 1; stage < 5; ++stage) {
        bool on = (mask >> stage & 1u) != 0;
        if (ImGui::Checkbox(fmt::format("{}##Checkbox", names[stage]).c_str(), &on)) {
            mask = uint8_t(on ? mask | 1u << stage : mask & ~(1u << stage));
        }
        if (stage < 4) {
            ImGui::SameLine();
        }
    }
    if (ImGui::Button("Generate New Shader Files")) {
        ImGui::OpenPopup("Generate Shader Files");
        generateName = controller.fileName;
        generateFolder = pathToUtf8(workspace->path.parent_path());
        generateStages = object.stageMask;
    }
    bool pathsChanged = false;
    if (ImGui::BeginPopup("Generate Shader Files")) {
        drawGeneratePopup();
        ImGui::EndPopup();
    }
    if (generateStages == 0xFF) {
        // Set by the popup's "Generate" once it assigned files.
        generateStages = 0;
        pathsChanged = true;
    }
    // A copy of the manager's path-field settings for this frame, or the
    // defaults the manager installs, as the textures window uses.
    const ImGui::PathFieldConfig config = pathFieldConfig();
    for (size_t stage = 0; stage < 5; ++stage) {
        if ((object.stageMask >> stage & 1u) == 0) {
            continue;
        }
        const std::string label = fmt::format("{}##FileInput", names[stage]);
        // A path set elsewhere (the application rewriting stage paths) shows at once.
        if (pathToUtf8(object.stageFiles[stage]) != stageFileTexts[stage]) {
            showStagePath(stage, object.stageFiles[stage]);
        }
        std::wstring path = pathToWide(object.stageFiles[stage]);
        if (ImGui::PathField(label.c_str(), path, stageFileTexts[stage], pathFieldCaches[stage],
                             &stageFileDialogs[stage], config)) {
            object.stageFiles[stage] = pathFromWide(path);
            stageFileTexts[stage] = pathToUtf8(object.stageFiles[stage]);
            pathsChanged = true;
        }
    }
    if (mask != object.stageMask) {
        controller.stagesChanged = true;
        object.stageMask = mask;
        controller.reloadShader = true;
    }
    if (pathsChanged) {
        controller.reloadShader = true;
        controller.stagesChanged = true;
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Entry Points");
    for (size_t stage = 0; stage < 5; ++stage) {
        if ((object.stageMask >> stage & 1u) == 0) {
            continue;
        }
        if (ImGui::InputText(fmt::format("{}##EntryPoint", names[stage]).c_str(), entryPointTexts[stage].data(),
                             entryPointTexts[stage].size(),
                             ImGuiInputTextFlags_CharsNoBlank | ImGuiInputTextFlags_EnterReturnsTrue)) {
            commitEntryPoint(controller, stage, entryPointTexts[stage].data());
        }
    }
}

void SceneObjectsPanel::drawGeneratePopup() {
    ImGui::TextUnformatted(
        "Generates shader files for each selected stage and assigns them. Existing files will not be over written.");
    ImGui::InputText("Name", &generateName, ImGuiInputTextFlags_CallbackCharFilter, sanitizeTyped);
    ImGui::TextUnformatted(generateFolder.c_str());
    for (size_t stage = 0; stage < 5; ++stage) {
        ImGui::ScopedID id{int(stage)};
        bool on = (generateStages >> stage & 1u) != 0;
        if (ImGui::Checkbox("##stageCheckbox", &on)) {
            generateStages = uint8_t(on ? generateStages | 1u << stage : generateStages & ~(1u << stage));
        }
        ImGui::SameLine();
        const std::string label = generateName + std::string(stageFileSuffix(stage));
        if (on) {
            ImGui::TextUnformatted(label.c_str());
        } else {
            ImGui::TextDisabled("%s", label.c_str());
        }
    }
    if (ImGui::Button("Generate")) {
        if (generate() > 0) {
            generateStages = 0xFF;
        }
        ImGui::CloseCurrentPopup();
    }
}

int SceneObjectsPanel::generate() {
    SceneObjectController* controller = workspace->selectedController;
    std::error_code error;
    const fs::path folder = pathFromUtf8(generateFolder);
    if (controller == nullptr || !fs::is_directory(folder, error)) {
        return 0;
    }
    const GraphicsApi api = runningApi();
    if (api != GraphicsApi::Direct3D11 && api != GraphicsApi::OpenGL) {
        return 0;
    }
    std::array<std::string, 5> reasons;
    const std::array<fs::path, 5> written =
        api == GraphicsApi::Direct3D11 ? generateHlslStageFiles(folder, generateName, generateStages, &reasons)
                                       : generateGlslStageFiles(folder, generateName, generateStages, &reasons);
    // A ticked stage whose file exists already takes that file as it is
    // (never written over); one whose file could not be written is named in
    // an error dialog and keeps its old file.
    int assigned = 0;
    std::string failures;
    for (size_t stage = 0; stage < 5; ++stage) {
        if ((generateStages & stageBit(stage)) == 0) {
            continue;
        }
        fs::path file = written[stage];
        if (file.empty()) {
            const fs::path existing = folder / pathFromUtf8(generateName + std::string(stageFileSuffix(stage, api)));
            if (fs::is_regular_file(existing, error)) {
                consoleLogger->info("Stage file '{}' exists already and is used as it is", pathToUtf8(existing));
                file = existing;
            } else {
                failures += fmt::format("\n{}: {}", pathToUtf8(existing),
                                        stageFileFailure(reasons[stage], error));
                continue;
            }
        }
        controller->sceneObject.stageFiles[stage] = file;
        showStagePath(stage, file);
        ++assigned;
    }
    if (!failures.empty() && workspace->imguiManager != nullptr) {
        auto dialog = std::make_shared<ui::ErrorDialog>();
        dialog->message = fmt::format("Failed to write the stage files:{}", failures);
        workspace->imguiManager->addUI(std::shared_ptr<UI>(std::move(dialog)));
    }
    // The files stay assigned when the folder cannot be shown.
    try {
        showFolder(folder);
    } catch (const fs::filesystem_error& failure) {
        consoleLogger->error("Failed to show folder '{}': {}", generateFolder, failure.what());
    }
    return assigned;
}

void SceneObjectsPanel::drawTransform(SceneObjectController& controller) {
    if (!ImGui::CollapsingHeader("Transform", ImGuiTreeNodeFlags_DefaultOpen)) {
        return;
    }
    SceneObject& object = controller.sceneObject;
    glm::vec3 before = object.position;
    if (ImGui::DragFloat3("Position", &object.position.x, 0.1f, 0.0f, 0.0f, "%.3f")) {
        keepFinite(&object.position.x, &before.x, 3);
        controller.transformChanged = true;
    }
    glm::vec3 degrees = glm::degrees(object.rotation);
    before = degrees;
    if (ImGui::DragFloat3("Pitch, Yaw, Roll (Degrees)", &degrees.x, 1.0f, 0.0f, 0.0f, "%f")) {
        keepFinite(&degrees.x, &before.x, 3);
        controller.setRotation(glm::radians(degrees));
        controller.transformChanged = true;
    }
    before = object.scale;
    if (ImGui::DragFloat3("Scale", &object.scale.x, 0.1f, 0.0f, 0.0f, "%.3f")) {
        keepFinite(&object.scale.x, &before.x, 3);
        controller.transformChanged = true;
    }
}
