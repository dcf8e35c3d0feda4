#pragma once
// The workspace flows' dialogs. SaveUI, OpenUI and NewUI show the
// application's native file dialog in their first draw (which blocks the
// frame until it closes), act on the choice and close. SaveOnQuitUI is the
// modal that asks whether to save unsaved changes before the program ends;
// SaveBeforeReplaceUI asks the same before another workspace replaces them.
// Each is made with std::make_shared, added to the ImGui manager and closes
// itself. Main thread only.

#include "vandril/app/UI.h"
#include "vandril/render/GraphicsApi.h"

#include <cstdint>
#include <filesystem>
#include <functional>

class TrelvinApplication;
class Workspace;

// Puts a quit event on SDL's queue, as closing the window does; whether the
// main loop asks about unsaved changes first is up to Application::forceQuit.
void postQuit();

// Saves the workspace that was current when it was made to a chosen file;
// does nothing when another workspace has become current since.
class SaveUI : public UI {
public:
    // `afterSave`, when given, runs once the chosen file was written.
    explicit SaveUI(TrelvinApplication* owner, std::function<void()> afterSave = {});
    void open() override {}
    void draw() override;

    TrelvinApplication* application;
    Workspace* workspace;
    uint64_t workspaceGeneration;
    std::function<void()> afterSave;
};

// Opens a chosen workspace file in the background.
class OpenUI : public UI {
public:
    explicit OpenUI(TrelvinApplication* owner);
    void open() override {}
    void draw() override;

    TrelvinApplication* application;
    // The current workspace's path, or the default new path while there is
    // no workspace or it has no file. The dialog shows its folder, or the
    // nearest one above it that exists.
    std::filesystem::path startPath;
};

// Asks for the file of a new workspace for an API; the application makes it
// in its next update, abandoning a load that is running. Without a workspace
// file the dialog proposes the default new path in its own folder, the one a
// start without a recent workspace looks in: that folder is made for the
// dialog, kept when the chosen file lies in it and removed otherwise. SaveUI
// proposes the same for a workspace that has no file.
class NewUI : public UI {
public:
    NewUI(TrelvinApplication* owner, GraphicsApi api);
    void open() override {}
    void draw() override;

    TrelvinApplication* application;
    std::filesystem::path startPath;
    GraphicsApi graphicsApi;
};

// "There are unsaved changes to the workspace." with Save, Discard and
// Cancel side by side; a subclass says what Save and Discard do. Cancel
// only closes it. It waits while another modal is open at the same level.
class UnsavedChangesQuestion : public UI {
public:
    static constexpr const char* kText = "There are unsaved changes to the workspace.";

    void open() override;
    void draw() override;

    // What the buttons do, callable without a frame (they do not close it).
    virtual void save() = 0;
    virtual void discard() = 0;

    TrelvinApplication* application;

protected:
    UnsavedChangesQuestion(TrelvinApplication* owner, const char* popupId) : application(owner), popupId_(popupId) {}

private:
    const char* popupId_;
};

// Asked when the program is to end with unsaved changes: Save saves and asks
// to quit again, Discard quits without asking.
class SaveOnQuitUI : public UnsavedChangesQuestion {
public:
    static constexpr const char* kPopupId = "##saveonquitmodal";

    explicit SaveOnQuitUI(TrelvinApplication* owner) : UnsavedChangesQuestion(owner, kPopupId) {}

    void save() override;
    void discard() override;
};

// Asked before another workspace replaces one with unsaved changes (Open,
// a recent workspace, New Workspace): Save saves it and goes on once it is
// saved (through the save dialog when it has no file yet), Discard goes on,
// Cancel leaves everything as it was.
class SaveBeforeReplaceUI : public UnsavedChangesQuestion {
public:
    static constexpr const char* kPopupId = "##savebeforereplacemodal";

    SaveBeforeReplaceUI(TrelvinApplication* owner, std::function<void()> replace)
        : UnsavedChangesQuestion(owner, kPopupId), replace(std::move(replace)) {}

    void save() override;
    void discard() override;
    // A quit ends the question as Cancel does: nothing is replaced, and the
    // quit asks its own question about the unsaved changes.
    void endForQuit() override { close(); }

    // What the question was asked for: shows the next dialog or starts a load.
    std::function<void()> replace;
};
