#include "trelvin/app/TrelvinApplication.h"

#include "trelvin/app/WorkspaceDialogs.h"
#include "trelvin/templates/StageTemplates.h"
#include "vandril/core/StartupTrace.h"
#include "vandril/core/PathText.h"
#include "trelvin/workspace/WorkspaceFile.h"
#include "trelvin/scene/PreviewScene.h"
#include "vandril/app/Application.h"
#include "vandril/app/ErrorDialog.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/app/Renderer.h"
#include "vandril/core/FileCache.h"
#include "vandril/core/Logger.h"
#include "vandril/render/RenderKernel.h"
#include "vandril/render/ResourceManager.h"

#include "embedded/trelvinShaderFiles.h"
#include "platform/knownfolders/KnownFolders.h"

#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kWorkspaceFilters{".qkzarn", ".qkogl", ".qkw"};
constexpr const char* kRecentKey = "recentWorkspaces";

// The settings section of an API: its name in lower case, in full, without a blank.
const char* sectionName(GraphicsApi api) {
    return graphicsApiName(api, {LetterCase::Lower, false, false});
}

std::vector<KeyboardShortcut::Modifier> shortcutModifiers(bool shift) {
    if (shift) {
        return {KeyboardShortcut::Modifier::Ctrl, KeyboardShortcut::Modifier::Shift};
    }
    return {KeyboardShortcut::Modifier::Ctrl};
}

// Ctrl+O, Ctrl+S, Ctrl+Shift+S and Ctrl+L: the key and whether Shift is held too.
constexpr std::array<std::pair<uint8_t, bool>, 4> kShortcutKeys{{{111, false}, {115, false}, {115, true}, {108, false}}};

} // namespace

TrelvinApplication::TrelvinApplication(fs::path workspacePath) : pendingOpenPath(std::move(workspacePath)) {
    fileDialog.setFilters(std::span<const std::string_view>(kWorkspaceFilters), true);
}

TrelvinApplication::~TrelvinApplication() {
    removeShortcuts();
    loader.reset();
    replaceWorkspace(nullptr);
    menuBar.reset();
}

GraphicsApi TrelvinApplication::graphicsApi() const {
    return application->graphicsApi;
}

std::vector<fs::path>* TrelvinApplication::recentWorkspaces(GraphicsApi api) {
    switch (api) {
    case GraphicsApi::Direct3D11:
        return &recentDirectX11;
    case GraphicsApi::OpenGL:
        return &recentOpenGl;
    default:
        return nullptr;
    }
}

void TrelvinApplication::init() {
    application->loadUiFonts();
    startupMark("fonts built");
    styleImgui();
    application->resourceManager->fileCache().addFiles(trelvinShaderTextFiles);
    if (!requestDefaultShader()) {
        return;
    }

    const fs::path documents = platform::documentsFolder();
    defaultNewPath = documents / "Trelvin" / "Pellmar";
    defaultNewPath.replace_extension(workspaceExtension(graphicsApi()));

    reportFailedSwitch();

    recentDirectX11.clear();
    recentOpenGl.clear();
    application->settings->getPathList(sectionName(GraphicsApi::Direct3D11), kRecentKey, recentDirectX11);
    application->settings->getPathList(sectionName(GraphicsApi::OpenGL), kRecentKey, recentOpenGl);
    menuBar = std::make_unique<MenuBarUI>(this, graphicsApi());
    menuBar->workspace = workspace.get();
    application->imguiManager->addUI(menuBar.get());
    chooseWorkspaceToOpen();
    startupMark("workspace chosen");
    openWorkspace(std::exchange(pendingOpenPath, {}));
    startupMark("workspace opened");

    addShortcuts();
    updateChecker = std::make_unique<OskeldUpdateChecker>(application->settings.get(), &application->taskManager,
                                                          application->imguiManager.get());
    updateChecker->check(false);
    startupMark("playground ready");
}

// A restart that fell back to the previous API would only ask for the same
// switch again: the workspace it was for is dropped instead, and the usual
// choice of init is opened.
void TrelvinApplication::reportFailedSwitch() {
    const std::optional<GraphicsApi> failed = application->failedGraphicsApi;
    const bool forFailed = restartApi && failed && *restartApi == *failed;
    if (failed) {
        const std::string message = switchFailureMessage(*failed, graphicsApi(), forFailed ? pendingOpenPath : fs::path(),
                                                         restartCreated);
        consoleLogger->error("{}", message);
        showError(message);
    }
    if (restartApi && *restartApi != graphicsApi()) {
        pendingOpenPath.clear();
    }
    restartApi.reset();
    restartCreated = false;
}

std::string TrelvinApplication::switchFailureMessage(GraphicsApi failed, GraphicsApi running, const fs::path& path,
                                                     bool created) {
    constexpr ApiNameStyle kDisplayName{LetterCase::Capitalised, false, true};
    const char* failedName = graphicsApiName(failed, kDisplayName);
    std::string message = fmt::format("The {} back end is not available; the program stays on {}.", failedName,
                                      graphicsApiName(running, kDisplayName));
    if (path.empty()) {
        return message;
    }
    if (created) {
        return message + fmt::format(" The new workspace was written to '{}', its stage files beside it; it "
                                     "opens once the {} back end is available.",
                                     pathToUtf8(path), failedName);
    }
    return message + fmt::format(" The workspace '{}' is for {} and was not opened.", pathToUtf8(path), failedName);
}

void TrelvinApplication::reinit() {
    init();
}

void TrelvinApplication::styleImgui() {
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    for (ImGuiCol colour : {ImGuiCol_WindowBg, ImGuiCol_PopupBg, ImGuiCol_MenuBarBg}) {
        style.Colors[colour] = ImVec4(0.2f, 0.2f, 0.2f, 1.0f);
    }
    for (ImGuiCol colour : {ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_Header}) {
        style.Colors[colour] = ImVec4(0.1f, 0.1f, 0.1f, 1.0f);
    }
}

bool TrelvinApplication::requestDefaultShader() {
    ShaderDesc desc = defaultShaderDesc(application->renderKernel->graphicsApi());
    const std::wstring vertex = desc.stageFiles[0];
    const std::wstring pixel = desc.stageFiles[4];
    defaultShader = application->resourceManager->getShader(std::move(desc), ResourceManager::kShareByName);
    if (!defaultShader) {
        consoleLogger->critical("Failed to load default shader ('{}', '{}')", wideToUtf8(vertex), wideToUtf8(pixel));
        postQuit();
        return false;
    }
    return true;
}

// The command-line path, else the running API's most recent workspace (or
// the older single "general"/"recentWorkspace" entry when the list is empty),
// else the default new path.
void TrelvinApplication::chooseWorkspaceToOpen() {
    if (pendingOpenPath.empty()) {
        std::vector<fs::path>* recent = recentWorkspaces(graphicsApi());
        if (recent == nullptr || recent->empty()) {
            application->settings->getPath("general", "recentWorkspace", pendingOpenPath, {});
            application->settings->remove("general", "recentWorkspace");
        } else {
            pendingOpenPath = recent->front();
        }
    }
    if (pendingOpenPath.empty()) {
        pendingOpenPath = defaultNewPath;
    }
}

void TrelvinApplication::addShortcuts() {
    using Handler = void (TrelvinApplication::*)(const KeyboardShortcut&);
    constexpr std::array<Handler, kShortcutKeys.size()> kHandlers{
        &TrelvinApplication::onOpenShortcut, &TrelvinApplication::onSaveShortcut,
        &TrelvinApplication::onSaveAsShortcut, &TrelvinApplication::onResetLayoutShortcut};
    for (size_t i = 0; i < kShortcutKeys.size(); ++i) {
        KeyboardShortcut shortcut(Keyboard::Key(kShortcutKeys[i].first), {});
        shortcut.modifiers = shortcutModifiers(kShortcutKeys[i].second);
        application->shortcuts.push_back(std::move(shortcut));
        shortcutConnections.push_back(application->shortcuts.back().triggered.connect(this, kHandlers[i]));
    }
}

void TrelvinApplication::onOpenShortcut(const KeyboardShortcut&) {
    showOpenWorkspaceDialog();
}

void TrelvinApplication::onSaveShortcut(const KeyboardShortcut&) {
    if (workspace) {
        saveWorkspace();
    }
}

void TrelvinApplication::onSaveAsShortcut(const KeyboardShortcut&) {
    showSaveWorkspaceDialog();
}

void TrelvinApplication::onResetLayoutShortcut(const KeyboardShortcut&) {
    if (workspace) {
        workspace->resetLayout = true;
    }
}

// Disconnects the handlers and takes the playground's entries out of the
// application's list, which outlives an API switch: re-init adds them again.
void TrelvinApplication::removeShortcuts() {
    shortcutConnections.clear();
    if (application == nullptr) {
        return;
    }
    std::erase_if(application->shortcuts, [](const KeyboardShortcut& shortcut) {
        return std::ranges::any_of(kShortcutKeys, [&shortcut](const auto& entry) {
            return uint8_t(shortcut.key) == entry.first && shortcut.modifiers == shortcutModifiers(entry.second);
        });
    });
}

void TrelvinApplication::update() {
    if (loader && loader->ready()) {
        WorkspaceLoader::Result result = loader->take();
        loader.reset();
        takeLoadResult(std::move(result));
    }
    if (pendingNewWorkspace) {
        createWorkspace();
    }
    if (workspace) {
        workspace->resetLayout = false;
        for (const auto& controller : workspace->controllers) {
            controller->update();
        }
    }
}

void TrelvinApplication::takeLoadResult(WorkspaceLoader::Result&& result) {
    if (result.scene) {
        auto loaded = std::make_unique<Workspace>(result.path, std::move(*result.scene), workspaceResources());
        replaceWorkspace(std::move(loaded));
        activateWorkspace();
        return;
    }
    if (result.code == WorkspaceLoader::Direct3D11Workspace || result.code == WorkspaceLoader::OpenGLWorkspace) {
        requestRestart(result.path,
                       result.code == WorkspaceLoader::Direct3D11Workspace ? GraphicsApi::Direct3D11
                                                                           : GraphicsApi::OpenGL,
                       false);
        return;
    }
    showError(loadFailureMessage(result.code, result.path));
}

std::string TrelvinApplication::loadFailureMessage(int32_t code, const fs::path& path) {
    const std::string text = pathToUtf8(path);
    switch (code) {
    case WorkspaceLoader::FileMissing:
        return fmt::format("Failed to load workspace '{}'. File does not exist.", text);
    case WorkspaceLoader::FileUnreadable:
        return fmt::format("Failed to load workspace '{}'. Failed to read file.", text);
    case WorkspaceLoader::NoGraphicsApi:
        return fmt::format("Failed to load workspace '{}'. Workspace for current graphics api not found in workspace.",
                           text);
    case WorkspaceLoader::ParseError:
        return fmt::format("Failed to load workspace '{}'. Error while parsing workspace.", text);
    default:
        return fmt::format("Failed to load workspace '{}'.", text);
    }
}

void TrelvinApplication::showError(std::string message) {
    auto dialog = std::make_shared<ui::ErrorDialog>();
    dialog->message = std::move(message);
    application->imguiManager->addUI(std::shared_ptr<UI>(std::move(dialog)));
}

void TrelvinApplication::replaceWorkspace(std::unique_ptr<Workspace> next) {
    workspace = std::move(next);
    ++workspaceGeneration;
    if (menuBar) {
        menuBar->workspace = workspace.get();
    }
}

WorkspaceResources TrelvinApplication::workspaceResources() const {
    WorkspaceResources resources;
    resources.defaultShader = defaultShader;
    resources.defaultSampler = application->renderer->defaultResources.pointWrap;
    resources.defaultTexture = application->renderer->defaultResources.blackOpaque;
    resources.resourceManager = application->resourceManager.get();
    resources.renderKernel = application->renderKernel.get();
    resources.imguiManager = application->imguiManager.get();
    resources.renderer = application->renderer.get();
    return resources;
}

void TrelvinApplication::activateWorkspace() {
    workspace->loadWindowSettings(*application->settings);
    if (workspace->previewScene) {
        application->renderer->addRenderer(workspace->previewScene.get());
    }
    // Drawn after the menu bar, by pointer: the workspace owns its windows
    // and their destructors take them out of the manager.
    for (UI* window : workspace->windows()) {
        application->imguiManager->addUI(window);
    }
    showWorkspacePath();
}

void TrelvinApplication::showWorkspacePath() {
    if (std::vector<fs::path>* recent = recentWorkspaces(graphicsApi())) {
        addRecentWorkspace(*recent);
    }
    if (application->window && application->window->sdlWindow) {
        SDL_SetWindowTitle(application->window->sdlWindow.get(), windowTitle(graphicsApi(), workspace->path).c_str());
    }
}

std::string TrelvinApplication::windowTitle(GraphicsApi api, const fs::path& path) {
    if (path.empty()) {
        return "trelvin (New)";
    }
    return fmt::format("trelvin | {} ({})", graphicsApiName(api, {LetterCase::Capitalised, false, true}),
                       pathToUtf8(path));
}

void TrelvinApplication::addRecentWorkspace(std::vector<fs::path>& list) {
    if (!workspace || workspace->path.empty()) {
        return;
    }
    const fs::path& path = workspace->path;
    std::erase(list, path);
    list.insert(list.begin(), path);
    if (list.size() > kRecentWorkspaceCount) {
        list.resize(kRecentWorkspaceCount);
    }
    application->settings->setPathList(sectionName(graphicsApi()), kRecentKey, list);
}

void TrelvinApplication::shutdown() {
    removeShortcuts();
    defaultShader.reset();
    replaceWorkspace(nullptr);
    menuBar.reset();
    loader.reset();
    pendingNewWorkspace.reset();
}

bool TrelvinApplication::canQuit() {
    if (!workspace || !workspace->hasUnsavedChanges()) {
        return true;
    }
    // A quit asked for while the question is still open (the window's close
    // button pressed again) adds no second one into the same popup.
    if (const auto asking = saveOnQuitQuestion.lock(); asking && asking->id.load() != 0) {
        return false;
    }
    auto question = std::make_shared<SaveOnQuitUI>(this);
    saveOnQuitQuestion = question;
    application->imguiManager->addUI(std::shared_ptr<UI>(std::move(question)));
    return false;
}

void TrelvinApplication::openWorkspace(fs::path path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    loader = std::make_unique<WorkspaceLoader>(application->taskManager, error ? std::move(path) : std::move(absolute),
                                               graphicsApi());
    loader->load();
}

void TrelvinApplication::saveWorkspace(std::function<void()> afterSave) {
    if (workspace->path.empty()) {
        showSaveWorkspaceDialog(std::move(afterSave));
        return;
    }
    // An older file whose new name was taken when it was opened: the save
    // would write that other file, so the user chooses (the dialog asks
    // before it replaces anything).
    const fs::path target = workspaceFilePath(workspace->path, graphicsApi());
    std::error_code error;
    if (target != workspace->path && fs::symlink_status(target, error).type() != fs::file_type::not_found) {
        consoleLogger->info("Saving '{}' would replace '{}': asking for a file name", pathToUtf8(workspace->path),
                            pathToUtf8(target));
        showSaveWorkspaceDialog(std::move(afterSave));
        return;
    }
    if (saveWorkspaceTo(workspace->path) && afterSave) {
        afterSave();
    }
}

bool TrelvinApplication::saveWorkspaceTo(fs::path path) {
    const fs::path before = workspace->path;
    if (!workspace->save(std::move(path), graphicsApi())) {
        return false;
    }
    if (workspace->path != before) {
        showWorkspacePath();
    }
    return true;
}

void TrelvinApplication::showSaveWorkspaceDialog(std::function<void()> afterSave) {
    if (workspace) {
        application->imguiManager->addUI(std::shared_ptr<UI>(std::make_shared<SaveUI>(this, std::move(afterSave))));
    }
}

void TrelvinApplication::showOpenWorkspaceDialog() {
    askBeforeReplacing(
        [this] { application->imguiManager->addUI(std::shared_ptr<UI>(std::make_shared<OpenUI>(this))); });
}

void TrelvinApplication::showNewWorkspaceDialog(GraphicsApi api) {
    askBeforeReplacing(
        [this, api] { application->imguiManager->addUI(std::shared_ptr<UI>(std::make_shared<NewUI>(this, api))); });
}

void TrelvinApplication::openRecentWorkspace(fs::path path) {
    askBeforeReplacing([this, path = std::move(path)] { openWorkspace(path); });
}

void TrelvinApplication::restartIn(GraphicsApi api) {
    askBeforeReplacing([this, api] { application->requestedGraphicsApi = api; });
}

// Asked before the file dialog, so that Cancel leaves the flow before
// anything is chosen, written or loaded; a workspace for the other API
// replaces this one through a restart that no later question could stop.
void TrelvinApplication::askBeforeReplacing(std::function<void()> replace) {
    if (!workspace || !workspace->hasUnsavedChanges()) {
        replace();
        return;
    }
    if (const auto asking = replaceQuestion.lock(); asking && asking->id.load() != 0) {
        return;
    }
    auto question = std::make_shared<SaveBeforeReplaceUI>(this, std::move(replace));
    replaceQuestion = question;
    application->imguiManager->addUI(std::shared_ptr<UI>(std::move(question)));
}

void TrelvinApplication::createWorkspace() {
    PendingNewWorkspace request = std::move(*pendingNewWorkspace);
    pendingNewWorkspace.reset();
    const fs::path folder = request.path.parent_path();
    CreatedPaths& created = request.created;
    std::error_code error;
    created.makeFolders(folder, error);
    if (error) {
        created.remove();
        consoleLogger->error("Failed to create workspace '{}'. Could not create directory '{}'. Error: {}",
                             pathToUtf8(request.path), pathToUtf8(folder), error.message());
        showError(fmt::format("Failed to create workspace '{}'. Could not create directory '{}': {}.",
                              pathToUtf8(request.path), pathToUtf8(folder), error.message()));
        keepWorkspaceAsSaved();
        return;
    }

    bool stagesMade = true;
    const std::array<fs::path, 5> stageFiles =
        newWorkspaceStageFiles(folder, request.path, request.graphicsApi, created, stagesMade);
    if (!stagesMade) {
        // Its object would point at files that are not there: nothing is
        // made, and the workspace that was open stays as its file holds it.
        created.remove();
        keepWorkspaceAsSaved();
        return;
    }
    std::unique_ptr<Workspace> workspaceMade = Workspace::createNew(workspaceResources());
    SceneObjectController* controller = workspaceMade->addSceneObject();
    std::copy(stageFiles.begin(), stageFiles.end(), controller->sceneObject.stageFiles.begin());
    controller->reloadShader = true;
    if (controller->constructed) {
        controller->stagesChanged = true;
    }
    // A failed save has shown its error dialog and left the workspace
    // without a file.
    const bool saved = workspaceMade->save(request.path, request.graphicsApi).has_value();

    if (request.graphicsApi == graphicsApi()) {
        replaceWorkspace(std::move(workspaceMade));
        activateWorkspace();
        return;
    }
    // The other API's program would start with no file to open, and the
    // error dialog would go with this one: the current workspace stays, and
    // the folders and stage files made for the new one go.
    if (saved) {
        requestRestart(workspaceMade->path, request.graphicsApi, true);
        return;
    }
    created.remove();
}

// Each stage points at "<folder>/<name><suffix>": written from its template,
// or, when a file of that name exists already, that file as it is (never
// replaced). A stage file that could not be written is shown in an error
// dialog; its stage still names it, so the scene window reports it too.
std::array<fs::path, 5> TrelvinApplication::newWorkspaceStageFiles(const fs::path& folder, const fs::path& file,
                                                                    GraphicsApi api, CreatedPaths& created,
                                                                    bool& complete) {
    complete = true;
    std::array<fs::path, 5> stageFiles{};
    if (api != GraphicsApi::Direct3D11 && api != GraphicsApi::OpenGL) {
        return stageFiles;
    }
    const std::string name = pathToUtf8(workspaceFilePath(file, api).stem());
    std::array<std::string, 5> reasons;
    const std::array<fs::path, 5> written = api == GraphicsApi::Direct3D11
                                                ? generateHlslStageFiles(folder, name, 31, &reasons)
                                                : generateGlslStageFiles(folder, name, 31, &reasons);
    std::string failures;
    for (size_t stage = 0; stage < stageFiles.size(); ++stage) {
        stageFiles[stage] = folder / pathFromUtf8(name + std::string(stageFileSuffix(stage, api)));
        if (!written[stage].empty()) {
            created.addFile(written[stage]);
            continue;
        }
        std::error_code error;
        if (fs::is_regular_file(stageFiles[stage], error)) {
            consoleLogger->info("The new workspace uses the existing stage file '{}' as it is",
                                pathToUtf8(stageFiles[stage]));
        } else {
            failures += fmt::format("\n{}: {}", pathToUtf8(stageFiles[stage]), stageFileFailure(reasons[stage], error));
        }
    }
    if (!failures.empty()) {
        complete = false;
        std::string message =
            fmt::format("Failed to write the stage files of the new workspace '{}':{}", pathToUtf8(file), failures);
        consoleLogger->error("{} The new workspace is not made.", message);
        showError(std::move(message));
    }
    return stageFiles;
}

// The user discarded the open workspace's changes to make a new one; when
// that failed, the workspace comes back as its file holds it, and one that
// never had a file is closed.
void TrelvinApplication::keepWorkspaceAsSaved() {
    if (!workspace || !workspace->hasUnsavedChanges()) {
        return;
    }
    if (!workspace->path.empty()) {
        openWorkspace(workspace->path);
        return;
    }
    replaceWorkspace(nullptr);
    if (application->window && application->window->sdlWindow) {
        SDL_SetWindowTitle(application->window->sdlWindow.get(), "trelvin");
    }
}

void TrelvinApplication::requestRestart(fs::path path, GraphicsApi api, bool created) {
    pendingOpenPath = std::move(path);
    restartApi = api;
    restartCreated = created;
    application->requestedGraphicsApi = api;
}
