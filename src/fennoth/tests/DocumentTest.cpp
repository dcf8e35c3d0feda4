// Documents of opened files: built from a reader over a real file, their
// textures and window, drops, pending work and the zoom position.

#include "fennoth/app/FennothApplication.h"
#include "fennoth/document/ViewDocument.h"

#include "DocumentFixture.h"
#include "TestTextures.h"
#include "TgaFiles.h"
#include "fennoth/render/DocumentRenderer.h"

#include "vandril/app/ErrorDialog.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/app/Window.h"
#include "vandril/tests/support/LogCapture.h"
#include "vandril/tests/support/KeepDriversLoaded.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using pixtype::Format;
using viewer_test::DocumentFixture;
using viewer_test::makeTexture;
using viewer_test::PoolGate;
using viewer_test::ScratchFiles;

namespace {

class DocumentTest : public testing::Test, public DocumentFixture {
protected:
    ~DocumentTest() override {
        // The posted window titles run here, without a window to set.
        Application::instance()->taskManager.processCallbacks();
    }
    ScratchFiles files;
};

TEST_F(DocumentTest, AnOpenedFileBecomesADocumentWithItsReaderTexturesAndWindow) {
    const auto path = files.targa("photo.tga", 4, 2, false, std::vector<uint8_t>(32, 7));
    ImageLoadResult result = ImageLoader::loadFile(path, {}, 0);
    ASSERT_TRUE(result && *result);
    const ImageLoader* reader = result->get();
    ViewDocument document(std::move(result));
    EXPECT_EQ(document.loadedImage.get(), reader);
    EXPECT_TRUE(reader->textures.empty());
    EXPECT_EQ(document.path, path);
    ASSERT_EQ(document.textures.size(), 1u);
    const DocumentTexture& texture = *document.textures[0];
    EXPECT_EQ(texture.name, path.string());
    EXPECT_EQ(texture.format, Format::B8G8R8A8_UNORM);
    EXPECT_EQ(texture.renderer->flags, 3);
    EXPECT_EQ(texture.renderer->viewFlags, AllSlices | AllDepthSlices | AllFaces);
    EXPECT_TRUE(texture.renderer->fitPending);
    EXPECT_NE(texture.renderer->id, 0);
    ASSERT_NE(document.ui, nullptr);
    EXPECT_EQ(document.ui->loadedImage, reader);
    EXPECT_FALSE(document.ui->imageAreaHovered);
    EXPECT_EQ(document.selectedTexture, 0u);
    EXPECT_EQ(document.frameCount, 0);
}

TEST_F(DocumentTest, OnlyTheFirstTexturesRendererTakesPartInThePasses) {
    Document document;
    document.addTexture({makeTexture(Format::R8_UNORM, 4, 4)}, Format::R8_UNORM);
    document.addTexture({makeTexture(Format::R8_UNORM, 4, 4)}, Format::R8_UNORM);
    EXPECT_EQ(document.textures[0]->renderer->flags, 3);
    EXPECT_EQ(document.textures[1]->renderer->flags, 0);
    EXPECT_EQ(document.ui, nullptr);
}

TEST_F(DocumentTest, AResultWithoutAReaderGivesABlankDocument) {
    ViewDocument document(ImageLoadResult(std::unexpected(ImageLoader::Error::FileNotFound)));
    EXPECT_EQ(document.loadedImage, nullptr);
    EXPECT_TRUE(document.textures.empty());
    EXPECT_FALSE(document.hasPendingWork());
    document.setZoomPosition(0.2f);
}

TEST_F(DocumentTest, ADroppedFileThatExistsIsTheNextToOpen) {
    ViewDocument document(ImageLoader::loadFile(files.targa("a.tga", 1, 1, true, {1}), {}, 0));
    document.onFileDropped(files.folder / "b.tga");
    std::filesystem::path pending;
    document.openRequest = &pending;
    document.onFileDropped(files.folder / "missing.tga");
    EXPECT_TRUE(pending.empty());
    const auto other = files.targa("b.tga", 1, 1, true, {2});
    document.onFileDropped(other);
    EXPECT_EQ(pending, other);
}

TEST_F(DocumentTest, PendingWorkLastsWhileAnyTexturesValueRangesRun) {
    TaskManager& pool = Application::instance()->taskManager;
    Document document;
    document.addTexture({makeTexture(Format::R8_UNORM, 4, 4)}, Format::R8_UNORM);
    document.textures[0]->waitForValueRanges();
    EXPECT_FALSE(document.hasPendingWork());
    PoolGate gate(pool);
    document.addTexture({makeTexture(Format::R8_UNORM, 4, 4)}, Format::R8_UNORM);
    EXPECT_TRUE(document.hasPendingWork());
    gate.open();
    document.textures[1]->waitForValueRanges();
    EXPECT_FALSE(document.hasPendingWork());
}

TEST_F(DocumentTest, SetZoomPositionClampsAndMovesTheSelectedTexturesZoom) {
    Document document;
    // 64 texels are still two pixels at 3 %: the zoom alone scales them.
    document.addTexture({makeTexture(Format::R8_UNORM, 64, 64)}, Format::R8_UNORM);
    takeRenderersIn();
    DocumentRenderer& renderer = *document.textures[0]->renderer;
    renderer.panCentre = {10.0f, 20.0f};
    document.setZoomPosition(2.0f);
    EXPECT_EQ(renderer.zoomPosition, 1.0f);
    EXPECT_EQ(renderer.documentToScreen[0][0], 32.0f);
    EXPECT_EQ(renderer.panCentre, glm::vec2(10.0f, 20.0f));
    document.setZoomPosition(-1.0f);
    EXPECT_EQ(renderer.zoomPosition, 0.0f);
    EXPECT_EQ(renderer.documentToScreen[0][0], 0.03f);
}

// The application's window on SDL's offscreen driver (EGL, no X server).
class DocumentWindowTest : public DocumentTest {
protected:
    DocumentWindowTest() {
        keepDriversLoaded();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        sdlStarted = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (sdlStarted) {
            Application::instance()->window = std::make_shared<Window>("DocumentWindowTest", 640, 480, false);
        }
    }
    ~DocumentWindowTest() override {
        Application::instance()->taskManager.processCallbacks();
        Application::instance()->window.reset();
        if (sdlStarted) {
            SDL_Quit();
        }
    }
    std::string title() {
        Application::instance()->taskManager.processCallbacks();
        return SDL_GetWindowTitle(Application::instance()->window->sdlWindow.get());
    }

    bool sdlStarted = false;
};

TEST_F(DocumentWindowTest, TheTitleNamesTheOpenedFileAndIsSetOnTheMainThread) {
    ASSERT_TRUE(sdlStarted && Application::instance()->window->sdlWindow) << SDL_GetError();
    const auto path = files.targa("title.tga", 1, 1, true, {1});
    std::unique_ptr<ViewDocument> document;
    std::thread worker([&] { document = std::make_unique<ViewDocument>(ImageLoader::loadFile(path, {}, 0)); });
    worker.join();
    EXPECT_EQ(SDL_GetWindowTitle(Application::instance()->window->sdlWindow.get()), std::string("DocumentWindowTest"));
    EXPECT_EQ(title(), "fennoth - " + path.string());
    Document blank;
    EXPECT_EQ(title(), "fennoth");
}

// The window's resize signal belongs to the main thread: a document built on
// a worker leaves it alone, and the application joins it on adoption.
TEST_F(DocumentWindowTest, ADocumentBuiltOnAWorkerJoinsTheResizeSignalWhenAdopted) {
    ASSERT_TRUE(sdlStarted && Application::instance()->window->sdlWindow) << SDL_GetError();
    const auto path = files.targa("resize.tga", 1, 1, true, {1});
    std::unique_ptr<ViewDocument> document;
    std::thread worker([&] { document = std::make_unique<ViewDocument>(ImageLoader::loadFile(path, {}, 0)); });
    worker.join();
    ASSERT_NE(document->ui, nullptr);
    EXPECT_TRUE(document->ui->connections.empty());
    DocumentUI* window = document->ui.get();
    {
        FennothApplication app{{}};
        app.application = Application::instance();
        app.replaceDocument(std::move(document));
        EXPECT_EQ(window->connections.size(), 1u);
        app.replaceDocument(nullptr);
    }
}

TEST_F(DocumentWindowTest, WithoutAGpuTextureThePlaceholderIsCentredOnTheWindow) {
    ASSERT_TRUE(sdlStarted && Application::instance()->window->sdlWindow) << SDL_GetError();
    kernel->refuseTextures = true;
    Document document;
    document.addTexture({makeTexture(Format::R8_UNORM, 4, 4)}, Format::R8_UNORM);
    takeRenderersIn();
    const DocumentRenderer& renderer = *document.textures[0]->renderer;
    EXPECT_EQ(renderer.documentSize, glm::vec2(800, 600));
    EXPECT_EQ(renderer.panCentre, glm::vec2(Application::instance()->window->pixelSize) / 2.0f);
    EXPECT_NE(renderer.panCentre, glm::vec2(0.0f));
}

// A GPU texture that cannot be made (refused, or made without its upload) is
// told in an error dialog, not left as an empty image area.
TEST_F(DocumentWindowTest, AGpuTextureThatCannotBeMadeIsShownInAnErrorDialog) {
    ASSERT_TRUE(sdlStarted && Application::instance()->window->sdlWindow) << SDL_GetError();
    Application& app = *Application::instance();
    const std::filesystem::path savedData = app.dataDirectory;
    app.dataDirectory = files.folder;
    app.imguiManager = std::make_unique<ImguiManager>(*kernel, "Probe");
    for (const bool refuse : {true, false}) {
        SCOPED_TRACE(refuse ? "refused" : "upload failed");
        kernel->refuseTextures = refuse;
        kernel->failTextureUploads = !refuse;
        LogCapture log;
        Document document;
        document.addTexture({makeTexture(Format::R8G8B8A8_UNORM, 256, 128, 1, 1, 1, true)}, Format::R8G8B8A8_UNORM);
        takeRenderersIn();
        EXPECT_EQ(document.textures[0]->renderer->texture, nullptr);
        // The dialogs registered meanwhile (the queue also holds the removal
        // of the previous round's dialog).
        std::vector<std::shared_ptr<ui::ErrorDialog>> dialogs;
        for (ImguiManager::Task task; app.imguiManager->tasks.try_dequeue(task);) {
            if (auto dialog = std::dynamic_pointer_cast<ui::ErrorDialog>(task.sharedUi)) {
                dialogs.push_back(std::move(dialog));
            }
        }
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_NE(dialogs[0]->message.find("256 x 128"), std::string::npos) << dialogs[0]->message;
        EXPECT_NE(log.text().find("error: " + dialogs[0]->message), std::string::npos) << log.text();
        document.textures[0]->waitForValueRanges();
    }
    app.imguiManager.reset();
    app.dataDirectory = savedData;
}

} // namespace
