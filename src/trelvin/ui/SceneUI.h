#pragma once
// The workspace's "Scene" window: the tab "Scene Objects" lists the scene
// objects in drawing order (add, remove, reorder, select, toggle drawing) and
// shows the selected object's shader status, properties and transform; the
// tab "Render Targets" lists the workspace's render textures. Every edit goes
// straight into the object and raises its controller's change flag. Built
// with the workspace, registered when the workspace is shown; main thread,
// inside the ImGui frame.

#include "trelvin/workspace/SceneObjectController.h"
#include "vandril/app/FileDialog.h"
#include "vandril/app/UI.h"
#include "vandril/render/GraphicsApi.h"

#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Shader;
class Workspace;

// The size of a bordered strip of `count` icon buttons on one line, with the
// strips' window padding of 4 x 4 (child windows do not size themselves).
ImVec2 buttonStripSize(int count);

// A help icon drawn as text on the same line: its text as a tooltip; a right
// click opens the popup `popupId` offering to copy it.
void sceneHelpIcon(const char* text, const char* popupId);

class SceneObjectsPanel {
public:
    // The capacity of an entry-point edit text, terminator included.
    static constexpr size_t kEntryPointCapacity = 255;

    explicit SceneObjectsPanel(Workspace& owner);

    void draw();

    // The decisions of the panel's controls, without a frame.
    // Swaps the selected object with its neighbour (-1 earlier, +1 later) in
    // the object, controller and draw lists; nothing at either end.
    void moveSelected(int direction);
    // Applies an edited name, whole: names read from files have any length.
    static void rename(SceneObjectController& controller, const std::string& name);
    // Applies a committed entry point when it differs from the stored one.
    static void commitEntryPoint(SceneObjectController& controller, size_t stage, const char* text);
    // Instance counts below 1 become 1. Not stored, so no unsaved change.
    static void setInstances(SceneObjectController& controller, int value);
    // The "Column(s)" cell: "0" without a location, the first column for a
    // span of 1, else "first-last".
    static std::string columnText(uint32_t column, uint32_t count);
    // Whether the errors table lists a message of that kind (0 info, 1 warning, 2 error).
    bool listsKind(int32_t kind) const;
    // One warning per texture binding whose loaded texture is of another kind
    // than the shader declares (a cube map in a 2D slot): the back end leaves
    // such a slot unbound, so it reads black. Names the slot, the declared
    // kind, the file and its kind, in the API's shader-language names.
    static std::vector<std::string> textureKindWarnings(const SceneObject& object, GraphicsApi api);
    // A stencil mask typed in the integer field, kept to 0..255.
    static uint8_t clampedMask(int value);
    // Stores an edited state description when a widget changed it and it
    // differs from the stored one: raises renderStatesChanged and `dirty`.
    template <typename Desc>
    static bool applyState(SceneObjectController& controller, Desc& stored, const Desc& edited, bool widgetChanged,
                           bool& dirty) {
        if (!widgetChanged || edited == stored) {
            return false;
        }
        stored = edited;
        controller.renderStatesChanged = true;
        dirty = true;
        return true;
    }
    // Writes and assigns the ticked stages of the generate popup (a stage
    // whose file exists already takes it as it is; files that could not be
    // written are named in an error dialog); returns the number of stages
    // assigned. A failure to show the folder is logged.
    int generate();

    SceneObjectController* shownController = nullptr;
    // The id of the object whose texts are loaded (-1: none).
    int32_t shownObjectId = -1;
    Workspace* workspace;
    // One per stage, with the stage's file filters for the running API.
    std::array<std::unique_ptr<FileDialog>, 5> stageFileDialogs;
    std::array<std::string, 5> stageFileTexts{};
    // The path fields' fitted display texts.
    std::array<std::string, 5> pathFieldCaches{};
    std::array<std::array<char, kEntryPointCapacity>, 5> entryPointTexts{};
    std::array<float, 4> tooltipTimers{};
    bool showErrors = true;
    bool showWarnings = true;
    bool showMessages = true;
    bool errorsPoppedOut = false;
    std::string tooltipText;
    std::string generateName;
    std::string generateFolder;
    uint8_t generateStages = 0;
    // Shows the folder of generated files; the shell's showInFolder, which
    // throws std::filesystem::filesystem_error when it cannot list the folder.
    std::function<void(const std::filesystem::path&)> showFolder;

private:
    void drawSceneList();
    void drawListEntry(SceneObjectController& controller, bool& addRequested, std::optional<int32_t>& removeId);
    void drawShaderStatus(const SceneObjectController& controller);
    void drawDiagnostics(SceneObjectController& controller);
    void drawMessagesTable(const Shader& shader);
    void drawProperties(SceneObjectController& controller);
    void drawStages(SceneObjectController& controller);
    void drawGeneratePopup();
    void drawTransform(SceneObjectController& controller);
    void drawRenderStates(SceneObjectController& controller);
    void loadTexts(SceneObjectController& controller);
    // Gives the stage's path field the text of `path`.
    void showStagePath(size_t stage, const std::filesystem::path& path);

    // The "Name" field's edit text (main thread).
    std::string nameEdit_;
};

class RenderTargetsPanel {
public:
    explicit RenderTargetsPanel(Workspace& owner) : workspace(&owner) {}

    void draw();

    Workspace* workspace;
    std::string tooltipText;
    std::array<float, 4> tooltipTimers{};
};

class SceneUI final : public UI {
public:
    static constexpr float kWidth = 300.0f;

    explicit SceneUI(Workspace& owner) : workspace(&owner), objectsPanel(owner), renderTargetsPanel(owner) {}

    void open() override {}
    void draw() override;

    Workspace* workspace;
    SceneObjectsPanel objectsPanel;
    RenderTargetsPanel renderTargetsPanel;
};
