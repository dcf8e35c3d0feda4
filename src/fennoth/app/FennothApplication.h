#pragma once
// The texture viewer's part of the application: owns the current document and
// everything that leads to a new one (the path waiting to be opened, the open
// running on a worker, a request for a composed texture, replaced documents
// whose value-range work still runs), the bottom bar, the loading dialog and
// the open dialog, and starts the silent update check.
//
// Threads: main thread only; an open task reads nothing of this object and
// shares with it only the OpeningTexture it tells the texture size through.

#include "fennoth/document/Document.h"
#include "fennoth/document/NewFileParams.h"
#include "fennoth/ui/BottomBarUI.h"
#include "fennoth/ui/LoadingDialog.h"
#include "fennoth/ui/MenuBarUI.h"
#include "fennoth/ui/NewFileUI.h"
#include "vandril/app/AppImplementation.h"
#include "vandril/app/FileDialog.h"
#include "vandril/app/OskeldUpdateChecker.h"

#include "hostimg/TextureParams.h"

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class FennothApplication : public AppImplementation {
public:
    // `path` (empty for none) is opened by init, or by the first update when
    // init is not called. Registers the bottom bar, builds the open dialog's
    // filters and sets the ImGui style.
    explicit FennothApplication(std::filesystem::path path);
    // Stops the tool dialogs' work, then waits for an open in flight, so
    // that its document (which registered its window and tasks) dies here
    // and not on a worker.
    ~FennothApplication() override;

    void update() override;
    void shutdown() override {}
    void reinit() override {}
    bool canQuit() override { return true; }
    // True while an open runs on a worker and the next frame would show only
    // its loading dialog changing: the open has not finished, the size of its
    // texture (when told) is already reserved, and no document is shown whose
    // own work may still change what is drawn.
    bool onlyWaiting() override;
    // Starts opening the path given to the constructor (before the shader
    // programs' loads, so that workers read the file first), the programs'
    // loads and the silent update check.
    void init() override;

    // Starts opening pendingPath on a worker and shows the loading dialog.
    void deferredOpenDocument();
    // Makes the finished open's document current, retiring or destroying the
    // previous one.
    void adoptOpenedDocument();
    // Makes `next` current; the previous document is retired while it has
    // pending work, else destroyed.
    void replaceDocument(std::unique_ptr<Document> next);
    // True while a dialog that views the current document is registered;
    // opens, new files and drops wait until it closes.
    bool documentDialogOpen() const;
    // Stops what the tool dialogs run on workers (a converter that never
    // ends, a help run); their tasks then end soon. Main thread.
    void stopDialogWork();
    // Registers a tool dialog over the current document with the ImGui
    // manager and remembers it in documentDialogs.
    void showDocumentDialog(std::shared_ptr<UI> dialog);
    // The New File dialog, prefilled from the current document; its Create
    // leaves the request in newFileParams for the next update.
    std::shared_ptr<NewFileUI> makeNewFileDialog();

    // The groups of the open dialog's filters, one per image loader:
    // "bmp", "dds", ..., "jpg;jpeg", ..., "tga;targa".
    static std::vector<std::string> openFilterGroups();

    std::unique_ptr<Document> document;
    BottomBarUI bottomBar;
    // Registered by its constructor; follows the current document.
    std::unique_ptr<MenuBarUI> menuBar;
    ui::LoadingDialog loadingDialog;
    std::unique_ptr<FileDialog> openFileDialog;
    bool newFileRequested = false;
    NewFileParams newFileParams;
    std::filesystem::path pendingPath;
    std::future<std::unique_ptr<Document>> openFuture;
    std::unique_ptr<OskeldUpdateChecker> updateChecker;
    std::vector<std::unique_ptr<Document>> retiredDocuments;
    // The path of the open in flight, for its messages.
    std::filesystem::path openingPath;
    // The first texture of the file being opened as its reader sized it (in
    // the format it will be shown in), told by the open task; the main
    // thread reserves its GPU storage while the texels are read.
    struct OpeningTexture {
        std::mutex mutex;
        std::optional<hostimg::TextureParams> params; // guarded by mutex
    };
    std::shared_ptr<OpeningTexture> openingTexture;
    // Tool dialogs over the current document (the export, flipbook and new
    // file dialogs add themselves); closed ones are skipped.
    std::vector<std::weak_ptr<UI>> documentDialogs;

private:
    // The menu bar's hooks into the application: the open dialog, the quit
    // request and the document dialogs' modality.
    MenuBarUI::Actions menuActions();
    static Keyboard* keyboard();
    void updateDocument();
    void pointBarsAtDocument();
    // Reserves the GPU storage of the texture being opened once its size is
    // known, and frees what its document did not take the frame after the
    // document was adopted (its renderers are set up at the start of that
    // frame). Main thread.
    void reserveOpeningTexture();
    enum class Reservation { None, Made, Adopted };
    Reservation reservation = Reservation::None;
};
