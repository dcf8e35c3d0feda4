#pragma once
// One open scene of the shader playground: the stored scene, one controller
// per scene object, the values of the built-in scene globals, the render-
// texture list, the open state of the workspace windows and their opacity,
// the unsaved-change flags, and the save to a file. A plain model: windows
// and the menu bar read its members and change it through the calls below.
//
// Threads: main thread only. The loader builds loaded workspaces there too,
// since the controllers connect to resource signals, which have no lock.

#include "trelvin/scene/CameraController.h"
#include "trelvin/ui/CameraUI.h"
#include "trelvin/ui/SceneUI.h"
#include "trelvin/ui/ShaderGlobalsUI.h"
#include "trelvin/ui/ShaderTextureUI.h"
#include "trelvin/workspace/SceneObjectController.h"
#include "trelvin/workspace/WorkspaceScene.h"
#include "vandril/core/Signal.h"
#include "vandril/render/GraphicsApi.h"
#include "vandril/render/SceneGlobals.h"
#include "vandril/render/ShaderLoader.h"
#include "vandril/render/TextureLoader.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class ImguiManager;
class PreviewScene;
class RenderKernel;
class Renderer;
class ResourceManager;
class Sampler;
class Settings;

// What the application hands every workspace it makes: the "Default" shader,
// the renderer's default sampler and its "BlackOpaque" texture, the services
// the controllers request programs and GPU objects from, and the ImGui
// manager that shows failures as error dialogs, and the renderer whose clear
// colour the workspace sets (none owned; all outlive the workspace; without a
// manager failures are only logged, without a renderer no colour is set).
struct WorkspaceResources {
    std::shared_ptr<ShaderResource> defaultShader;
    std::shared_ptr<Sampler> defaultSampler;
    std::shared_ptr<TextureResource> defaultTexture;
    ResourceManager* resourceManager = nullptr;
    RenderKernel* renderKernel = nullptr;
    ImguiManager* imguiManager = nullptr;
    Renderer* renderer = nullptr;
};

class Workspace;

// One entry of the "Render Targets" tab.
struct RenderTextureView {
    Workspace* workspace = nullptr;
    WorkspaceRenderTexture* renderTexture = nullptr;
};

class Workspace {
public:
    // Takes the scene (object ids made unique), creates a controller for every
    // object and runs each one's update once. `path` is empty for a new workspace.
    Workspace(std::filesystem::path path, WorkspaceScene&& scene, WorkspaceResources&& resources);
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    ~Workspace();

    // An empty workspace without a file.
    static std::unique_ptr<Workspace> createNew(WorkspaceResources&& resources);

    // Window state. The setters write section "localWorkspace" of the store
    // given to loadWindowSettings only when the value changes.
    void loadWindowSettings(Settings& store);
    void setSceneObjectsWindowOpen(bool open);
    void setTexturesWindowOpen(bool open);
    void setParametersWindowOpen(bool open);
    void setCameraWindowOpen(bool open);
    // Stores the value as given; ImGui's global alpha gets it clamped to 0..1.
    void setWindowOpacity(float opacity);

    // A new object "Object<id>" with the next id, appended with its controller.
    SceneObjectController* addSceneObject();
    // Removes the object of that id with its controller; an unknown id does nothing.
    void removeSceneObject(int32_t id);
    // Creates the controller of an object already in the list.
    SceneObjectController* addController(SceneObject& object);

    RenderTextureView* addRenderTexture();
    // Removes the first view of that render texture; its record stays in the scene.
    void removeRenderTexture(int32_t id);

    // False, changing nothing, when a parameter of that name hash exists. The
    // second form moves the value in and leaves the argument empty either way.
    bool addSceneParameter(const HashedString& name, ShaderConstantType type);
    bool addSceneParameter(const HashedString& name, ShaderConstant&& value);
    bool hasSceneParameter(uint64_t nameHash) const { return parameterNames.contains(nameHash); }

    // Writes the workspace for `api` (the path's extension becomes the API's)
    // through a temporary file, so a failure leaves the old file whole. On
    // success the path becomes the workspace's and every change flag clears;
    // on failure both stay, and the reason is logged, shown in an error
    // dialog and returned.
    std::expected<void, std::string> save(std::filesystem::path path, GraphicsApi api);

    // The workspace's windows in the order they are registered.
    std::vector<UI*> windows();

    // Whether quitting should offer to save: the workspace's or any controller's change flags.
    bool hasUnsavedChanges() const;

    std::vector<ConnectionRef> connections;
    // Emitted by the View menu with the new wireframe switch.
    Lib::Signal<void(bool)> wireframeChanged;
    // Emitted by "Focus on Selected" with the selected controller.
    Lib::Signal<void(SceneObjectController&)> focusRequested;
    WorkspaceScene scene;
    ShaderGlobalStore sceneGlobals;
    // Draws the scene; registered with the renderer when the workspace is shown.
    std::unique_ptr<PreviewScene> previewScene;
    // Over scene.camera.
    CameraController cameraController;
    // Not owned; set by loadWindowSettings.
    Settings* settings = nullptr;
    std::shared_ptr<ShaderResource> defaultShader;
    std::shared_ptr<TextureResource> defaultTexture;
    std::shared_ptr<Sampler> defaultSampler;
    ResourceManager* resourceManager = nullptr;
    RenderKernel* renderKernel = nullptr;
    ImguiManager* imguiManager = nullptr;
    std::filesystem::path path;
    // Same length and order as scene.objects.
    std::vector<std::unique_ptr<SceneObjectController>> controllers;
    // The controller of scene.selectedObject, or null.
    SceneObjectController* selectedController = nullptr;
    // The id the next added object gets; 0 once ids reached the top of their
    // range, when the lowest free id is taken instead.
    int32_t nextObjectId = 0;
    // Name hashes of scene.parameters.
    std::unordered_set<uint64_t> parameterNames;
    std::string sceneParameterFilter;
    std::vector<std::unique_ptr<RenderTextureView>> renderTextureViews;
    RenderTextureView* selectedRenderTextureView = nullptr;
    int32_t nextRenderTextureId = 0;
    // The windows take their default place and size this frame.
    bool resetLayout = false;
    bool sceneObjectsWindowOpen = true;
    bool texturesWindowOpen = true;
    bool parametersWindowOpen = true;
    bool cameraWindowOpen = true;
    float windowOpacity = 1.0f;
    // Unsaved changes: objects added, removed or reordered; scene parameters
    // added, changed or removed.
    bool objectsChanged = false;
    bool sceneParametersChanged = false;
    // Unsaved change of a stored scene setting made in a menu or window: the
    // clear colour, or the camera's field of view, near or far plane. The
    // camera's place and direction are where the user looks, not a change.
    bool sceneSettingsChanged = false;
    // The workspace's windows, registered with the ImGui manager when it is shown.
    SceneUI sceneUI{*this};
    ShaderGlobalsUI parametersUI{*this};
    CameraUI cameraUI{*this};
    ShaderTextureUI shaderTextureUI{*this};

private:
    void setWindowFlag(bool& flag, const char* key, bool value);
    std::unexpected<std::string> saveFailed(std::string message);
    void selectObjectById(std::optional<int32_t> id);
    int32_t takeObjectId();
};
