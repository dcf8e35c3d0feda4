#include "fennoth/app/FennothApplication.h"

#include "fennoth/app/DocumentOpening.h"
#include "fennoth/app/ShaderPrograms.h"
#include "fennoth/document/CompositeDocument.h"
#include "fennoth/document/ViewDocument.h"
#include "fennoth/render/DocumentRenderer.h"
#include "fennoth/ui/DDSExportDialog.h"
#include "fennoth/ui/FlipbookSplitUI.h"
#include "fennoth/ui/NewFileUI.h"
#include "vandril/app/Application.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/core/Logger.h"
#include "vandril/core/PathText.h"
#include "vandril/core/StartupTrace.h"
#include "vandril/render/RenderKernel.h"

#include <SDL.h>
#include <fmt/format.h>
#include <imgui.h>

#include <chrono>

namespace {

void setViewerStyle() {
    if (ImGui::GetCurrentContext() == nullptr) {
        return;
    }
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    const ImVec4 panel(0.2f, 0.2f, 0.2f, 1.0f);
    const ImVec4 title(0.1f, 0.1f, 0.1f, 1.0f);
    style.Colors[ImGuiCol_WindowBg] = panel;
    style.Colors[ImGuiCol_PopupBg] = panel;
    style.Colors[ImGuiCol_MenuBarBg] = panel;
    style.Colors[ImGuiCol_TitleBg] = title;
    style.Colors[ImGuiCol_TitleBgActive] = title;
    style.Colors[ImGuiCol_Header] = title;
}

ImguiManager* imguiManager() { return Application::instance()->imguiManager.get(); }

} // namespace

FennothApplication::FennothApplication(std::filesystem::path path) : pendingPath(std::move(path)) {
    if (ImguiManager* manager = imguiManager()) {
        manager->addUI(&bottomBar);
    }
    openFileDialog = std::make_unique<FileDialog>();
    openFileDialog->setFilters(openFilterGroups(), true);
    menuBar = std::make_unique<MenuBarUI>(menuActions(), keyboard(), imguiManager());
    setViewerStyle();
}

MenuBarUI::Actions FennothApplication::menuActions() {
    MenuBarUI::Actions actions;
    actions.openFile = [this] { showOpenFileDialog(*openFileDialog, pendingPath); };
    actions.quit = [] {
        // The main loop asks canQuit before it ends.
        Application::instance()->forceQuit = false;
        SDL_Event event{};
        event.type = SDL_QUIT;
        event.quit.timestamp = SDL_GetTicks();
        SDL_PushEvent(&event);
    };
    actions.documentDialogOpen = [this] { return documentDialogOpen(); };
    actions.newFile = [this] { showDocumentDialog(makeNewFileDialog()); };
    actions.exportDds = [this] {
        const DocumentTexture* texture = menuBar->selectedTexture();
        if (texture != nullptr && document) {
            Application& app = *Application::instance();
            const std::filesystem::path folders[] = {app.basePath};
            auto dialog = std::make_shared<ui::DDSExportDialog>(hostimg::TextureView(texture->texture),
                                                                document->path, app.taskManager, folders);
            dialog->inputPath = ui::DDSExportDialog::documentInput(*document);
            dialog->inputIdentity = document->fileIdentity;
            showDocumentDialog(std::move(dialog));
        }
    };
    actions.splitFlipbook = [this] {
        const DocumentTexture* texture = menuBar->selectedTexture();
        if (texture != nullptr && document) {
            // The preview draws the GPU texture the document window shows.
            std::shared_ptr<Texture> preview = texture->renderer ? texture->renderer->texture : nullptr;
            showDocumentDialog(std::make_shared<FlipbookSplitUI>(hostimg::TextureView(texture->texture),
                                                                 std::move(preview), document->path));
        }
    };
    return actions;
}

Keyboard* FennothApplication::keyboard() {
    Window* window = Application::instance()->window.get();
    return window != nullptr ? &window->keyboard : nullptr;
}

FennothApplication::~FennothApplication() {
    // The application waits for every task after this: a converter that
    // never ends would hold the program forever.
    stopDialogWork();
    if (openFuture.valid()) {
        openFuture.wait();
        try {
            openFuture.get();
        } catch (const std::exception& error) {
            if (consoleLogger) {
                consoleLogger->error("Opening a file failed: {}", error.what());
            }
        }
    }
}

std::vector<std::string> FennothApplication::openFilterGroups() {
    std::vector<std::string> groups;
    for (std::span<const std::string> extensions : ImageLoader::supportedExtensions()) {
        groups.push_back(fmt::format("{}", fmt::join(extensions, ";")));
    }
    return groups;
}

void FennothApplication::init() {
    Application& app = *application;
    // Fonts first: the interface font and the icon glyphs the menus use.
    app.loadUiFonts();
    startupMark("fonts built");
    // The file named on the command line is read while the shader programs
    // compile: queued first, the workers take it before the compiles.
    if (!pendingPath.empty()) {
        deferredOpenDocument();
    }
    requestShaderPrograms(app);
    startupMark("viewer programs requested");
    updateChecker = std::make_unique<OskeldUpdateChecker>(app.settings.get(), &app.taskManager, app.imguiManager.get());
    updateChecker->check(false);
    menuBar->actions.updateChecker = updateChecker.get();
    startupMark("viewer ready");
}

std::shared_ptr<NewFileUI> FennothApplication::makeNewFileDialog() {
    NewFileUI::CreateAction create = [this](const NewFileParams& params) {
        newFileParams = params;
        newFileRequested = true;
    };
    return document ? std::make_shared<NewFileUI>(*document, std::move(create))
                    : std::make_shared<NewFileUI>(std::move(create));
}

void FennothApplication::showDocumentDialog(std::shared_ptr<UI> dialog) {
    std::erase_if(documentDialogs, [](const std::weak_ptr<UI>& entry) { return entry.expired(); });
    documentDialogs.push_back(dialog);
    if (ImguiManager* manager = imguiManager()) {
        manager->addUI(std::move(dialog));
    }
}

void FennothApplication::stopDialogWork() {
    for (const std::weak_ptr<UI>& entry : documentDialogs) {
        if (auto dialog = std::dynamic_pointer_cast<ui::DDSExportDialog>(entry.lock())) {
            dialog->stopWork();
        }
    }
}

bool FennothApplication::documentDialogOpen() const {
    for (const std::weak_ptr<UI>& entry : documentDialogs) {
        const std::shared_ptr<UI> dialog = entry.lock();
        if (dialog && dialog->id.load() != 0) {
            return true;
        }
    }
    return false;
}

void FennothApplication::update() {
    reserveOpeningTexture();
    // A second open waits for the one in flight, and nothing replaces the
    // document while a dialog that views it is open.
    const bool mayReplace = !openFuture.valid() && !documentDialogOpen();
    if (mayReplace && newFileRequested) {
        newFileRequested = false;
        replaceDocument(CompositeDocument::create(newFileParams));
    } else if (mayReplace && !pendingPath.empty()) {
        deferredOpenDocument();
    }
    if (openFuture.valid() && openFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        adoptOpenedDocument();
    }
    updateDocument();
    std::erase_if(retiredDocuments, [](const std::unique_ptr<Document>& retired) { return !retired->hasPendingWork(); });
}

bool FennothApplication::onlyWaiting() {
    if (!openFuture.valid() || openFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        return false;
    }
    if (document && document->hasPendingWork()) {
        return false;
    }
    if (reservation == Reservation::None && openingTexture) {
        std::lock_guard lock(openingTexture->mutex);
        if (openingTexture->params) {
            return false;
        }
    }
    return true;
}

void FennothApplication::updateDocument() {
    Window* window = application != nullptr ? application->window.get() : nullptr;
    const std::filesystem::path dropped =
        window != nullptr && !window->droppedFile.empty() ? pathFromWide(window->droppedFile)
                                                           : std::filesystem::path();
    if (!document) {
        std::error_code error;
        if (!dropped.empty() && std::filesystem::exists(dropped, error)) {
            pendingPath = dropped;
        }
        return;
    }
    ++document->frameCount;
    Document& shown = *document;
    if (shown.textures.empty() || shown.selectedTexture >= shown.textures.size() ||
        !shown.textures[shown.selectedTexture]->renderer) {
        return;
    }
    const bool hovered = shown.ui != nullptr && shown.ui->imageAreaHovered;
    for (const std::unique_ptr<DocumentTexture>& texture : shown.textures) {
        texture->update(hovered);
    }
    if (shown.ui != nullptr && hovered && !dropped.empty() && !documentDialogOpen()) {
        shown.onFileDropped(dropped);
    }
}

void FennothApplication::deferredOpenDocument() {
    Application& app = *Application::instance();
    // A relative path (from the command line) is taken against the working
    // directory of now: the export and flipbook dialogs put their files
    // beside the document, and a switch of graphics API changes the working
    // directory later.
    std::error_code ignored;
    if (pendingPath.is_relative()) {
        if (std::filesystem::path absolute = std::filesystem::absolute(pendingPath, ignored); !ignored) {
            pendingPath = std::move(absolute);
        }
    }
    ImguiManager* manager = app.imguiManager.get();
    const RenderKernel* kernel = app.renderKernel.get();
    const uint32_t flags = app.graphicsApi == GraphicsApi::Direct3D11 ? kLoadFlagFourChannels : 0;
    auto opening = std::make_shared<OpeningTexture>();
    openingTexture = opening;
    ImageLoader::TextureSizedCallback sized = [opening, kernel](const hostimg::TextureParams& params) {
        std::lock_guard lock(opening->mutex);
        if (opening->params) {
            return; // the document shows its first texture first
        }
        hostimg::TextureParams shown = params;
        const pixtype::Format chosen =
            openFormatSelector(kernel, params.format, params.dimension, params.arraySize > 1 ? 1 : 0);
        if (chosen != pixtype::Format::UNDEFINED) {
            shown.format = chosen;
        }
        opening->params = shown;
    };
    openFuture = app.taskManager.addTask(0, [manager, kernel, flags, path = pendingPath, sized = std::move(sized)] {
        startupMark("document read begins");
        std::unique_ptr<Document> opened = openDocumentTask(manager, kernel, flags, path, sized);
        startupMark("document read");
        return opened;
    });
    openingPath = pendingPath;
    // The name is also the popup's id, which ImGui refuses empty: a path
    // ending in a separator ("photos/") has no file name.
    loadingDialog.name =
        pendingPath.has_filename() ? pendingPath.filename().string() : pendingPath.string();
    if (manager != nullptr) {
        manager->addUI(&loadingDialog);
    }
    pendingPath.clear();
}

void FennothApplication::reserveOpeningTexture() {
    RenderKernel* kernel = application != nullptr ? application->renderKernel.get() : nullptr;
    if (kernel == nullptr) {
        return;
    }
    if (reservation == Reservation::Adopted) {
        kernel->dropReservedTextureStorage();
        reservation = Reservation::None;
        return;
    }
    if (reservation != Reservation::None || !openingTexture || !openFuture.valid()) {
        return;
    }
    std::optional<hostimg::TextureParams> params;
    {
        std::lock_guard lock(openingTexture->mutex);
        params = openingTexture->params;
    }
    if (params) {
        kernel->reserveTextureStorage(*params);
        reservation = Reservation::Made;
    }
}

void FennothApplication::adoptOpenedDocument() {
    startupMark("document adopted");
    loadingDialog.close();
    openingTexture.reset();
    if (reservation == Reservation::Made) {
        reservation = Reservation::Adopted;
    }
    std::unique_ptr<Document> opened;
    try {
        opened = openFuture.get();
    } catch (const std::exception& error) {
        // The document the task may have built died with the task's exception.
        if (consoleLogger) {
            consoleLogger->error("Opening a file failed: {}", error.what());
        }
        postErrorDialog(imguiManager(), fmt::format("File '{}' could not be read.", openingPath.string()));
    }
    if (auto* view = dynamic_cast<ViewDocument*>(opened.get())) {
        view->openRequest = &pendingPath;
    }
    if (consoleLogger) {
        if (opened) {
            consoleLogger->info("Document adopted: {}", openingPath.string());
        } else {
            consoleLogger->info("No document from {}", openingPath.string());
        }
    }
    replaceDocument(std::move(opened));
}

void FennothApplication::replaceDocument(std::unique_ptr<Document> next) {
    if (document && document->hasPendingWork()) {
        document->ui.reset();
        document->loadedImage.reset();
        retiredDocuments.push_back(std::move(document));
    }
    document = std::move(next);
    // The document window was built where its document was (a worker for an
    // opened file); the window's signal is joined here, on its own thread.
    Window* window = Application::instance()->window.get();
    if (document && document->ui && window != nullptr) {
        document->ui->connectWindow(*window);
    }
    pointBarsAtDocument();
}

void FennothApplication::pointBarsAtDocument() {
    bottomBar.document = document.get();
    menuBar->document = document.get();
}
