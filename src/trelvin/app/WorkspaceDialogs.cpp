#include "trelvin/app/WorkspaceDialogs.h"

#include "trelvin/app/TrelvinApplication.h"
#include "vandril/core/PathText.h"
#include "trelvin/workspace/WorkspaceFile.h"
#include "vandril/app/Application.h"
#include "vandril/app/ImguiWidgets.h"
#include "vandril/core/Logger.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The current workspace's file, else the default new path: the file a start
// without a recent workspace opens.
fs::path startPathOf(const TrelvinApplication& application) {
    return application.workspace && !application.workspace->path.empty() ? application.workspace->path
                                                                         : application.defaultNewPath;
}

// The open dialog shows a folder: that of the start path, or, while it does
// not exist, the nearest one above it that does (the dialog cannot show a
// missing folder).
fs::path openStartFolder(const fs::path& startPath) {
    std::error_code error;
    if (fs::is_regular_file(startPath, error)) {
        return startPath.parent_path();
    }
    fs::path folder = startPath;
    while (!folder.empty() && !fs::is_directory(folder, error)) {
        const fs::path parent = folder.parent_path();
        folder = parent == folder ? fs::path() : parent;
    }
    return folder;
}

// A save dialog proposing the default new path opens its folder, which the
// dialog cannot show while it does not exist: the folder is made for the
// dialog. What was made is in the result; the caller keeps it when the user
// accepts a file inside it and removes it otherwise.
CreatedPaths makeProposedFolder(const fs::path& startPath, const TrelvinApplication& application) {
    CreatedPaths made;
    if (startPath.empty() || startPath != application.defaultNewPath) {
        return made;
    }
    std::error_code error;
    made.makeFolders(startPath.parent_path(), error);
    if (error) {
        // The dialog opens the nearest folder that exists instead.
        consoleLogger->warn("Could not make the folder '{}' for the proposed workspace: {}",
                            pathToUtf8(startPath.parent_path()), error.message());
        made.remove();
    }
    return made;
}

// Whether `file` lies in the outermost folder `made` made (anywhere below it).
bool insideMadeFolder(const fs::path& file, const CreatedPaths& made) {
    if (made.folders().empty()) {
        return false;
    }
    const fs::path relative = file.lexically_normal().lexically_relative(made.folders().front().lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}


// A chosen file, absolute, so that it still names the same file when the
// working directory changes.
fs::path chosenPath(const FileDialog::Result& result) {
    const fs::path path = pathFromWide(result.path);
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute;
}

} // namespace

void postQuit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    quit.quit.timestamp = SDL_GetTicks();
    SDL_PushEvent(&quit);
}

SaveUI::SaveUI(TrelvinApplication* owner, std::function<void()> then)
    : application(owner), workspace(owner->workspace.get()), workspaceGeneration(owner->workspaceGeneration),
      afterSave(std::move(then)) {}

void SaveUI::draw() {
    if (workspace == nullptr || application->workspace.get() != workspace ||
        application->workspaceGeneration != workspaceGeneration) {
        close();
        return;
    }
    const GraphicsApi api = application->graphicsApi();
    // A workspace without a file proposes the default new path.
    const fs::path startPath = startPathOf(*application);
    CreatedPaths made = makeProposedFolder(startPath, *application);
    // The name is finished as the save will write it, so that the dialog
    // asks about the file that is replaced.
    const FileDialog::Result result = application->fileDialog.save(pathToWide(startPath), workspaceExtension(api),
                                                                   FileDialog::Extension::Require);
    // The dialog blocked the frame; the workspace is still the current one.
    const bool chosen = result.status == FileDialog::kChosen;
    const fs::path file = chosen ? chosenPath(result) : fs::path();
    const bool saved = chosen && application->saveWorkspaceTo(file);
    if (saved && insideMadeFolder(application->workspace->path, made)) {
        made.clear();
    } else {
        made.remove();
    }
    if (saved && afterSave) {
        afterSave();
    }
    close();
}

OpenUI::OpenUI(TrelvinApplication* owner) : application(owner), startPath(startPathOf(*owner)) {}

void OpenUI::draw() {
    const FileDialog::Result result = application->fileDialog.open(pathToWide(openStartFolder(startPath)));
    if (result.status == FileDialog::kChosen) {
        application->openWorkspace(chosenPath(result));
    }
    close();
}

NewUI::NewUI(TrelvinApplication* owner, GraphicsApi api)
    : application(owner), startPath(startPathOf(*owner)), graphicsApi(api) {}

void NewUI::draw() {
    CreatedPaths made = makeProposedFolder(startPath, *application);
    const FileDialog::Result result = application->fileDialog.save(
        pathToWide(startPath), workspaceExtension(graphicsApi), FileDialog::Extension::Require);
    if (result.status == FileDialog::kChosen) {
        const fs::path file = chosenPath(result);
        // The folder made for the proposal stays with a file chosen inside
        // it, until the new workspace is made (or fails and takes it away).
        CreatedPaths kept;
        if (insideMadeFolder(workspaceFilePath(file, graphicsApi), made)) {
            kept.append(std::move(made));
        }
        application->pendingNewWorkspace =
            TrelvinApplication::PendingNewWorkspace{file, graphicsApi, std::move(kept)};
        application->loader.reset();
    }
    made.remove();
    close();
}

// The question waits while another modal (an error dialog) is open at the
// same level: both reopen themselves every frame, and each reopening closes
// the other one's popup, so neither would ever be seen.
void UnsavedChangesQuestion::open() {
    ImGui::OpenPopup(popupId_, ImGuiPopupFlags_NoOpenOverExistingPopup);
}

void UnsavedChangesQuestion::draw() {
    ImGui::OpenPopup(popupId_, ImGuiPopupFlags_NoOpenOverExistingPopup);
    if (!ImGui::BeginPopupModalDialog(popupId_, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        return;
    }
    ImGui::TextUnformatted(kText);
    if (ImGui::Button("Save")) {
        save();
        ImGui::CloseCurrentPopup();
        close();
    }
    ImGui::SameLine();
    if (ImGui::Button("Discard")) {
        ImGui::CloseCurrentPopup();
        discard();
        close();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) {
        ImGui::CloseCurrentPopup();
        close();
    }
    ImGui::EndPopup();
}

void SaveOnQuitUI::save() {
    if (application->workspace) {
        application->saveWorkspace();
    }
    application->application->forceQuit = false;
    postQuit();
}

void SaveOnQuitUI::discard() {
    application->application->forceQuit = true;
    postQuit();
}

void SaveBeforeReplaceUI::save() {
    if (!application->workspace) {
        replace();
        return;
    }
    // A failed save is shown by the workspace; its changes stay, and so does it.
    application->saveWorkspace(replace);
}

void SaveBeforeReplaceUI::discard() {
    replace();
}
