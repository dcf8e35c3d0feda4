#pragma once
// The workspace flows' dialogs. SaveUI, OpenUI and NewUI show the
// application's native file dialog in their first draw (which blocks the
// frame until it closes), act on the choice and close. SaveOnQuitUI is the
// modal that asks whether to save unsaved changes before the program ends.
// Each is made with std::make_shared, added to the ImGui manager and closes
// itself. Main thread only.

#include "vandril/app/UI.h"
#include "vandril/render/GraphicsApi.h"

#include <cstdint>
#include <filesystem>

class TrelvinApplication;
class Workspace;

// Saves the workspace that was current when it was made to a chosen file;
// does nothing when another workspace has become current since.
class SaveUI : public UI {
public:
    explicit SaveUI(TrelvinApplication* owner);
    void open() override {}
    void draw() override;

    TrelvinApplication* application;
    Workspace* workspace;
    uint64_t workspaceGeneration;
};

// Opens a chosen workspace file in the background.
class OpenUI : public UI {
public:
    explicit OpenUI(TrelvinApplication* owner);
    void open() override {}
    void draw() override;

    TrelvinApplication* application;
    // The current workspace's path, or the default new path.
    std::filesystem::path startPath;
};

// Asks for the file of a new workspace for an API; the application makes it
// in its next update, abandoning a load that is running.
class NewUI : public UI {
public:
    NewUI(TrelvinApplication* owner, GraphicsApi api);
    void open() override {}
    void draw() override;

    TrelvinApplication* application;
    std::filesystem::path startPath;
    GraphicsApi graphicsApi;
};

// "There are unsaved changes to the workspace." with Save, Discard and Cancel.
class SaveOnQuitUI : public UI {
public:
    static constexpr const char* kPopupId = "##saveonquitmodal";

    explicit SaveOnQuitUI(TrelvinApplication* owner) : application(owner) {}
    void open() override;
    void draw() override;

    // What the buttons do, callable without a frame.
    void save();
    void discard();

    TrelvinApplication* application;
};
