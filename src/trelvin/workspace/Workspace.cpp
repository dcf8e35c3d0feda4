/*
 * Implements the workspace model. The constructor takes the scene and gives its objects unique
 * ids. It sets the renderer's clear colour, then builds one controller and preview draw entry per
 * object before running each controller's update once. Window open flags and the opacity are read
 * from and written to one settings section, and the opacity is mirrored into ImGui's global alpha
 * when a context exists. Adding and removing objects keeps controllers index-aligned with
 * scene.objects and looks the selection up again by id, because its pointers point into those two
 * lists. Saving serialises the scene to a string, writes it atomically and only then clears the
 * change flags.
 */
#include "trelvin/workspace/Workspace.h"

#include "trelvin/scene/PreviewScene.h"
#include "trelvin/workspace/WorkspaceFile.h"
#include "vandril/app/ErrorDialog.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/app/Renderer.h"
#include "vandril/core/AtomicFile.h"
#include "vandril/core/Logger.h"
#include "vandril/core/PathFormat.h"
#include "vandril/core/Settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <fmt/format.h>
#include <imgui.h>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Section of the settings store that every window flag and the opacity are read from and written
// to.
constexpr const char* kWindowSection = "localWorkspace";

// ImGui's global alpha, where an ImGui frame can see it; a workspace used
// without a user interface (tests, tools) has no ImGui context.
void setGlobalAlpha(float opacity) {
    // Only the applied alpha is clamped: an opacity of 1.4 sets alpha 1.0 while the stored value
    // stays 1.4.
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::GetStyle().Alpha = std::clamp(opacity, 0.0f, 1.0f);
    }
}

// Prefers the live ImGui alpha over the caller's value, so without a stored opacity the interface
// keeps the alpha it already has.
float globalAlpha(float fallback) {
    return ImGui::GetCurrentContext() != nullptr ? ImGui::GetStyle().Alpha : fallback;
}

} // namespace

Workspace::Workspace(fs::path workspacePath, WorkspaceScene&& workspaceScene, WorkspaceResources&& resources)
    : scene(std::move(workspaceScene)), sceneGlobals(createShaderGlobalStore()), cameraController(scene.camera),
      defaultShader(std::move(resources.defaultShader)), defaultTexture(std::move(resources.defaultTexture)),
      defaultSampler(std::move(resources.defaultSampler)), resourceManager(resources.resourceManager),
      renderKernel(resources.renderKernel), imguiManager(resources.imguiManager),
      path(std::move(workspacePath)) {
    previewScene = std::make_unique<PreviewScene>(*this);
    // Mirrors the loaded parameters' name hashes so hasSceneParameter can reject a duplicate name
    // later; parameters already sharing a hash collapse to one entry.
    for (const ConstantEntry& parameter : scene.parameters) {
        parameterNames.insert(parameter.key.name.hash());
    }
    makeObjectIdsUnique(scene);
    // Ids are unique after makeObjectIdsUnique, so one past the largest is free: ids 3, 7 and 5
    // give 8, and an empty scene gives 1. Negative ids never raise the start of 0.
    int32_t largest = 0;
    for (const auto& object : scene.objects) {
        largest = std::max(largest, object->id);
    }
    // Past the top of the id range there is no next id to count up to.
    nextObjectId = largest < std::numeric_limits<int32_t>::max() ? largest + 1 : 0;
    // Built on the main thread (the loader's task returns only the scene), so
    // the renderer's colour is set here for new and loaded workspaces alike.
    if (resources.renderer != nullptr) {
        const glm::vec4& clear = scene.clearColor;
        resources.renderer->clearColor = {clear.r, clear.g, clear.b, clear.a};
    }
    // The controllers are made in list order; each one may change the selection.
    for (const auto& object : scene.objects) {
        addController(*object);
    }
    // A second pass, so each controller's first update runs only once every controller and its
    // draw entry exist.
    for (const auto& controller : controllers) {
        controller->update();
    }
}

Workspace::~Workspace() = default;

std::unique_ptr<Workspace> Workspace::createNew(WorkspaceResources&& resources) {
    return std::make_unique<Workspace>(fs::path(), WorkspaceScene(), std::move(resources));
}

void Workspace::loadWindowSettings(Settings& store) {
    settings = &store;
    store.getBool(kWindowSection, "sceneObjectsWindowOpen", sceneObjectsWindowOpen, true);
    store.getBool(kWindowSection, "texturesWindowOpen", texturesWindowOpen, true);
    store.getBool(kWindowSection, "parametersWindowOpen", parametersWindowOpen, true);
    store.getBool(kWindowSection, "cameraWindowOpen", cameraWindowOpen, true);
    // Starts from ImGui's current alpha, so a missing or integer stored value leaves the
    // interface's opacity as it is.
    windowOpacity = globalAlpha(windowOpacity);
    {
        // The store's mutex is held while its JSON tree is searched and the node read.
        std::lock_guard lock(store.mutex());
        // Only a floating-point number counts: an integer reads as absent.
        if (const auto it = store.find(kWindowSection, "windowOpacity"); it && (*it)->is_number_float()) {
            windowOpacity = (*it)->get<float>();
        }
    }
    setGlobalAlpha(windowOpacity);
}

void Workspace::setWindowFlag(bool& flag, const char* key, bool value) {
    // An unchanged value writes nothing, so reopening an open window does not touch the settings.
    if (flag == value) {
        return;
    }
    flag = value;
    // Before loadWindowSettings there is no store, and the flag changes in memory only.
    if (settings != nullptr) {
        settings->setBool(kWindowSection, key, value);
    }
}

void Workspace::setSceneObjectsWindowOpen(bool open) {
    setWindowFlag(sceneObjectsWindowOpen, "sceneObjectsWindowOpen", open);
}
void Workspace::setTexturesWindowOpen(bool open) {
    setWindowFlag(texturesWindowOpen, "texturesWindowOpen", open);
}
void Workspace::setParametersWindowOpen(bool open) {
    setWindowFlag(parametersWindowOpen, "parametersWindowOpen", open);
}
void Workspace::setCameraWindowOpen(bool open) {
    setWindowFlag(cameraWindowOpen, "cameraWindowOpen", open);
}

void Workspace::setWindowOpacity(float opacity) {
    const bool differs = opacity != windowOpacity || std::isnan(opacity) || std::isnan(windowOpacity);
    if (differs) {
        if (settings != nullptr) {
            std::lock_guard lock(settings->mutex());
            nlohmann::json& section = settings->root()[kWindowSection];
            // Stored as a double, which JSON keeps as a floating-point number, the only kind
            // loadWindowSettings accepts on the next start.
            section["windowOpacity"] = double(opacity);
            settings->markDirty();
        }
        setGlobalAlpha(opacity);
    }
    // Assigned even when nothing differs, so the member always holds the last value given.
    windowOpacity = opacity;
}

int32_t Workspace::takeObjectId() {
    // The common path counts up. Handing out the largest int32_t sets the counter to 0, and from
    // then on every call searches.
    if (nextObjectId > 0) {
        const int32_t id = nextObjectId;
        nextObjectId = id < std::numeric_limits<int32_t>::max() ? id + 1 : 0;
        return id;
    }
    // Ids have reached the top of their range: the lowest free one. n objects
    // leave one of 1 to n + 1 free.
    std::unordered_set<int32_t> taken;
    for (const auto& object : scene.objects) {
        taken.insert(object->id);
    }
    // Ids 1, 2 and 4 give 3; ids 1, 2 and 3 give 4.
    int32_t id = 1;
    while (taken.contains(id)) {
        ++id;
    }
    return id;
}

SceneObjectController* Workspace::addSceneObject() {
    auto object = std::make_unique<SceneObject>();
    object->id = takeObjectId();
    object->name = fmt::format("Object{}", object->id);
    SceneObject& added = *object;
    // Appended before addController, whose size check makes the object the selection when it is
    // the only one.
    scene.objects.push_back(std::move(object));
    objectsChanged = true;
    return addController(added);
}

SceneObjectController* Workspace::addController(SceneObject& object) {
    controllers.push_back(std::make_unique<SceneObjectController>(object, *this));
    SceneObjectController* controller = controllers.back().get();
    previewScene->addRenderEntry(controller);
    // During construction scene.selectedObject can be set before its controller exists. Looking it
    // up again by id links selectedController as soon as that controller is made.
    if (scene.objects.size() == 1) {
        scene.selectedObject = &object;
        selectedController = controller;
    } else if (scene.selectedObject != nullptr) {
        selectObjectById(scene.selectedObject->id);
    }
    return controller;
}

void Workspace::selectObjectById(std::optional<int32_t> id) {
    // Both pointers clear first, so an id with no object or no controller leaves that side null
    // rather than stale.
    scene.selectedObject = nullptr;
    selectedController = nullptr;
    if (!id) {
        return;
    }
    for (const auto& object : scene.objects) {
        if (object->id == *id) {
            scene.selectedObject = object.get();
            break;
        }
    }
    for (const auto& controller : controllers) {
        if (controller->sceneObject.id == *id) {
            selectedController = controller.get();
            break;
        }
    }
}

void Workspace::removeSceneObject(int32_t id) {
    const auto found = std::find_if(scene.objects.begin(), scene.objects.end(),
                                    [id](const auto& object) { return object->id == id; });
    if (found == scene.objects.end()) {
        return;
    }
    const size_t index = size_t(found - scene.objects.begin());
    // The selection after removal stays the same when another object is selected. When the
    // selected object goes, the previous object takes its place, else the next one, else nothing.
    // Removing the selected first of three objects selects the old second, which becomes index 0.
    std::optional<int32_t> selectAfter;
    if (selectedController != nullptr) {
        selectAfter = selectedController->sceneObject.id;
        if (*selectAfter == id) {
            if (index > 0) {
                selectAfter = scene.objects[index - 1]->id;
            } else if (scene.objects.size() > 1) {
                selectAfter = scene.objects[1]->id;
            } else {
                selectAfter.reset();
            }
        }
    }
    objectsChanged = true;
    // The draw entry goes first, then the controller: it refers to the object.
    previewScene->removeRenderEntry(controllers[index].get());
    // Same index as the object, since controllers follow scene.objects order.
    controllers.erase(controllers.begin() + ptrdiff_t(index));
    scene.objects.erase(found);
    // Runs after both erasures, so it can never find the removed object again.
    selectObjectById(selectAfter);
}

RenderTextureView* Workspace::addRenderTexture() {
    // Render-texture ids only count up; removal never frees one for reuse.
    const int32_t id = nextRenderTextureId++;
    auto texture = std::make_unique<WorkspaceRenderTexture>();
    texture->id = id;
    texture->name = fmt::format("RenderTexture{}", id);
    WorkspaceRenderTexture* added = texture.get();
    scene.renderTextures.push_back(std::move(texture));
    renderTextureViews.push_back(std::make_unique<RenderTextureView>(RenderTextureView{this, added}));
    RenderTextureView* view = renderTextureViews.back().get();

    const auto viewOf = [this](int32_t textureId) -> RenderTextureView* {
        for (const auto& entry : renderTextureViews) {
            if (entry->renderTexture->id == textureId) {
                return entry.get();
            }
        }
        return nullptr;
    };
    // The first texture added becomes the selection. Otherwise the selected view is found again
    // from scene.selectedRenderTexture's id.
    if (scene.renderTextures.size() == 1) {
        selectedRenderTextureView = viewOf(id);
    } else if (scene.selectedRenderTexture != nullptr) {
        selectedRenderTextureView = viewOf(scene.selectedRenderTexture->id);
    }
    return view;
}

void Workspace::removeRenderTexture(int32_t id) {
    const auto found = std::find_if(renderTextureViews.begin(), renderTextureViews.end(),
                                    [id](const auto& view) { return view->renderTexture->id == id; });
    if (found == renderTextureViews.end()) {
        return;
    }
    // Clears the selection before the view is freed, so no pointer to it remains.
    if (found->get() == selectedRenderTextureView) {
        selectedRenderTextureView = nullptr;
    }
    renderTextureViews.erase(found);
}

bool Workspace::addSceneParameter(const HashedString& name, ShaderConstantType type) {
    return addSceneParameter(name, ShaderConstant(type, 1));
}

bool Workspace::addSceneParameter(const HashedString& name, ShaderConstant&& value) {
    ShaderConstant taken = std::move(value);
    if (hasSceneParameter(name.hash())) {
        return false;
    }
    ConstantEntry entry;
    const ConstantLimits limits = defaultConstantLimits(taken.type());
    entry.value = std::move(taken);
    entry.min = limits.min;
    entry.max = limits.max;
    // Scene parameters carry the index -1 and get the bounds their type defaults to.
    entry.key = Shader::ConstantKey(name, -1);
    scene.parameters.push_back(std::move(entry));
    parameterNames.insert(name.hash());
    sceneParametersChanged = true;
    return true;
}

std::vector<UI*> Workspace::windows() {
    return {&sceneUI, &parametersUI, &shaderTextureUI, &cameraUI};
}

bool Workspace::hasUnsavedChanges() const {
    return objectsChanged || sceneParametersChanged || sceneSettingsChanged ||
           std::any_of(controllers.begin(), controllers.end(),
                       [](const auto& controller) { return controller->anyChangeFlag(); });
}

std::unexpected<std::string> Workspace::saveFailed(std::string message) {
    // Without an ImGui manager the failure is only logged by the caller and returned.
    if (imguiManager != nullptr) {
        auto dialog = std::make_shared<ui::ErrorDialog>();
        dialog->message = message;
        imguiManager->addUI(std::shared_ptr<UI>(std::move(dialog)));
    }
    return std::unexpected(std::move(message));
}

std::expected<void, std::string> Workspace::save(fs::path target, GraphicsApi api) {
    // The extension is set for the API first, so every message and the stored path name the file
    // actually written.
    target = workspaceFilePath(std::move(target), api);
    std::error_code error;
    // Made absolute only to find the parent folder; the write itself uses target as given.
    const fs::path file = fs::absolute(target, error);
    if (error) {
        std::string message = fmt::format("Failed to save workspace '{}'. Could not write '{}': {}.", target,
                                          target, error.message());
        consoleLogger->error(message);
        return saveFailed(std::move(message));
    }
    const fs::path folder = file.parent_path();
    // Reports no error when the folder already exists.
    fs::create_directories(folder, error);
    if (error) {
        std::string message =
            fmt::format("Failed to save workspace '{}'. Could not create directory '{}'. Error: {}", target,
                        folder, error.message());
        consoleLogger->error(message);
        return saveFailed(std::move(message));
    }
    std::ostringstream text;
    writeWorkspaceJson(scene, api, text, folder);
    if (const AtomicWriteResult written = writeFileAtomically(target, text.view()); !written) {
        // The atomic write's own sentence names the file and says why.
        std::string message = fmt::format("Failed to save workspace '{}'. {}", target, written.message());
        consoleLogger->error(message);
        return saveFailed(std::move(message));
    }
    // Flags clear only after the write succeeded, so after a failed save quitting still offers to
    // save.
    path = std::move(target);
    objectsChanged = false;
    sceneParametersChanged = false;
    sceneSettingsChanged = false;
    for (const auto& controller : controllers) {
        controller->clearChangeFlags();
    }
    return {};
}
