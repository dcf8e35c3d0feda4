#include "trelvin/app/WorkspaceDialogs.h"

#include "trelvin/app/TrelvinApplication.h"
#include "vandril/core/PathText.h"
#include "trelvin/workspace/WorkspaceFile.h"
#include "vandril/app/Application.h"
#include "vandril/app/ImguiWidgets.h"

#include <SDL2/SDL.h>
#include <imgui.h>

#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path startPathOf(const TrelvinApplication& application) {
    return application.workspace ? application.workspace->path : application.defaultNewPath;
}

void postQuit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    quit.quit.timestamp = SDL_GetTicks();
    SDL_PushEvent(&quit);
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
    // The name is finished as the save will write it, so that the dialog
    // asks about the file that is replaced.
    const FileDialog::Result result = application->fileDialog.save(pathToWide(workspace->path),
                                                                   workspaceExtension(api), FileDialog::Extension::Require);
    // The dialog blocked the frame; the workspace is still the current one.
    if (result.status == FileDialog::kChosen && application->saveWorkspaceTo(chosenPath(result)) && afterSave) {
        afterSave();
    }
    close();
}

OpenUI::OpenUI(TrelvinApplication* owner) : application(owner), startPath(startPathOf(*owner)) {}

void OpenUI::draw() {
    const FileDialog::Result result = application->fileDialog.open(pathToWide(startPath));
    if (result.status == FileDialog::kChosen) {
        application->openWorkspace(chosenPath(result));
    }
    close();
}

NewUI::NewUI(TrelvinApplication* owner, GraphicsApi api)
    : application(owner), startPath(startPathOf(*owner)), graphicsApi(api) {}

void NewUI::draw() {
    const FileDialog::Result result = application->fileDialog.save(
        pathToWide(startPath), workspaceExtension(graphicsApi), FileDialog::Extension::Require);
    if (result.status == FileDialog::kChosen) {
        application->pendingNewWorkspace = TrelvinApplication::PendingNewWorkspace{chosenPath(result), graphicsApi};
        application->loader.reset();
    }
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
