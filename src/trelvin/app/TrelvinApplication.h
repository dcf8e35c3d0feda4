#pragma once
// The shader playground's part of the application: owns the current
// workspace, the loader that may be reading the next one, the recent-
// workspace lists of both APIs, the "Default" shader every workspace falls
// back to, the file dialog of the workspace flows, the four keyboard
// shortcuts and the update checker. main makes it with the command-line path.
//
// Main thread only; the loader's task runs on a worker on its own copies.

#include "trelvin/app/CreatedPaths.h"
#include "trelvin/app/WorkspaceLoader.h"
#include "trelvin/ui/MenuBarUI.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/app/AppImplementation.h"
#include "vandril/app/FileDialog.h"
#include "vandril/app/KeyboardShortcut.h"
#include "vandril/app/OskeldUpdateChecker.h"
#include "vandril/core/Signal.h"
#include "vandril/render/GraphicsApi.h"
#include "vandril/render/ShaderLoader.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SaveBeforeReplaceUI;
class SaveOnQuitUI;

class TrelvinApplication : public AppImplementation {
public:
    static constexpr size_t kRecentWorkspaceCount = 5;

    struct PendingNewWorkspace {
        std::filesystem::path path;
        GraphicsApi graphicsApi;
        // Folders the dialog made for its proposal: they go with the rest of
        // a new workspace that is not kept.
        CreatedPaths created = {};
    };

    explicit TrelvinApplication(std::filesystem::path workspacePath);
    ~TrelvinApplication() override;

    void update() override;
    void shutdown() override;
    void reinit() override;
    bool canQuit() override;
    void init() override;

    // Makes `workspace` the visible one: window settings, recent list,
    // preview renderer, window title.
    void activateWorkspace();
    // Moves the current workspace's path to the front of `list` (at most five
    // entries, no duplicates) and stores the list; an empty path is never recorded.
    void addRecentWorkspace(std::vector<std::filesystem::path>& list);

    // Starts loading `path` (made absolute) in the background; a load already
    // running is abandoned and its result dropped.
    void openWorkspace(std::filesystem::path path);
    // Makes the workspace asked for by pendingNewWorkspace: folder, stage
    // files, one object, the file. A folder that cannot be made, or stage
    // files that cannot be written, are shown in an error dialog; what the
    // attempt made is removed and the open workspace stays as its file holds
    // it (none when it has no file). A workspace for the other API
    // that cannot be saved is not opened: the folders and stage files this
    // attempt made are removed again (files and folders that were there
    // before stay).
    void createWorkspace();
    // Saves to the workspace's file, or asks for one when it has none or
    // when the save would write another file that exists (an older ".qkw"
    // beside a workspace of its new name). `afterSave` runs once it is
    // saved. Only while a workspace exists.
    void saveWorkspace(std::function<void()> afterSave = {});
    // Saves the current workspace to `path` (its extension made the running
    // API's); when that changes the workspace's file (Save As), the window
    // title and the recent list name the new one. False when it failed
    // (shown by the workspace). Only while a workspace exists.
    bool saveWorkspaceTo(std::filesystem::path path);
    // The save dialog for the current workspace; `afterSave` runs once the
    // chosen file was written.
    void showSaveWorkspaceDialog(std::function<void()> afterSave = {});
    // Open, a recent workspace, New Workspace and a restart replace the
    // current workspace: with unsaved changes they ask first (SaveBeforeReplaceUI).
    void showOpenWorkspaceDialog();
    void showNewWorkspaceDialog(GraphicsApi api);
    void openRecentWorkspace(std::filesystem::path path);
    // System > Restart in another API: the restart destroys the workspace and
    // opens the new API's most recent one from its file, so it asks first too.
    void restartIn(GraphicsApi api);
    // Runs `replace` now, or after the unsaved-changes question when the
    // current workspace has unsaved changes. While a question is open, a
    // further request is dropped (a held shortcut repeats its request).
    void askBeforeReplacing(std::function<void()> replace);

    // Installs a finished load: the workspace, a restart in the other API
    // (codes 4 and 5), or an error dialog.
    void takeLoadResult(WorkspaceLoader::Result&& result);
    // Replaces the current workspace (which is destroyed) with `next`.
    void replaceWorkspace(std::unique_ptr<Workspace> next);
    // The defaults and services handed to each workspace.
    WorkspaceResources workspaceResources() const;
    // The running API (that of the render kernel's application).
    GraphicsApi graphicsApi() const;
    // The recent list of an API; null for another API.
    std::vector<std::filesystem::path>* recentWorkspaces(GraphicsApi api);

    // The error dialog's text for a failed load.
    static std::string loadFailureMessage(int32_t code, const std::filesystem::path& path);
    // The error dialog's text when a switch to `failed` fell back to
    // `running`: the workspace the switch was for, `path`, was written for
    // it (`created`) or was to be opened; empty when there was none.
    static std::string switchFailureMessage(GraphicsApi failed, GraphicsApi running,
                                            const std::filesystem::path& path, bool created);
    // The "Default" program's description for `api` (its stage files in that
    // API's shader folder), which the build also compiles ahead.
    static ShaderDesc defaultShaderDesc(GraphicsApi api);
    // "trelvin | <API> (<path>)", or "trelvin (New)" for an empty path.
    static std::string windowTitle(GraphicsApi api, const std::filesystem::path& path);

    std::shared_ptr<ShaderResource> defaultShader;
    std::filesystem::path pendingOpenPath;
    std::filesystem::path defaultNewPath;
    std::optional<PendingNewWorkspace> pendingNewWorkspace;
    std::unique_ptr<Workspace> workspace;
    // Counts replacements of `workspace`, so a dialog made for one workspace
    // can tell that it is no longer current (even at the same address).
    uint64_t workspaceGeneration = 0;
    std::unique_ptr<WorkspaceLoader> loader;
    std::vector<std::filesystem::path> recentDirectX11;
    std::vector<std::filesystem::path> recentOpenGl;
    FileDialog fileDialog;
    std::vector<Lib::ConnectionRef> shortcutConnections;
    std::unique_ptr<OskeldUpdateChecker> updateChecker;
    // Made and registered by every init, before any workspace window.
    std::unique_ptr<MenuBarUI> menuBar;
    // The API a restart was requested for to open pendingOpenPath; checked by
    // the re-init that follows.
    std::optional<GraphicsApi> restartApi;
    // Whether that path is a new workspace just written for the restart
    // (rather than a file being opened).
    bool restartCreated = false;
    // The unsaved-changes questions last shown; owned by the ImGui manager.
    std::weak_ptr<SaveOnQuitUI> saveOnQuitQuestion;
    std::weak_ptr<SaveBeforeReplaceUI> replaceQuestion;

private:
    // The window title and the running API's recent list for the workspace's path.
    void showWorkspacePath();
    void requestRestart(std::filesystem::path path, GraphicsApi api, bool created);
    // The five stage files of a new workspace `file` of `api` in `folder`;
    // those written now (not those that existed) are added to `created`.
    // `complete` tells whether every stage file is there; the ones missing
    // are shown in an error dialog.
    std::array<std::filesystem::path, 5> newWorkspaceStageFiles(const std::filesystem::path& folder,
                                                                const std::filesystem::path& file, GraphicsApi api,
                                                                CreatedPaths& created, bool& complete);
    // After a new workspace failed: the open workspace as its file holds it.
    void keepWorkspaceAsSaved();
    // After a switch that fell back to the previous API: an error dialog,
    // and the workspace the switch was for is not opened.
    void reportFailedSwitch();
    void styleImgui();
    bool requestDefaultShader();
    void chooseWorkspaceToOpen();
    void addShortcuts();
    void removeShortcuts();
    void onOpenShortcut(const KeyboardShortcut&);
    void onSaveShortcut(const KeyboardShortcut&);
    void onSaveAsShortcut(const KeyboardShortcut&);
    void onResetLayoutShortcut(const KeyboardShortcut&);
    void showError(std::string message);
};
