// Opening a document while the application's window emits its resize signal
// on the main thread. Signals are single-threaded: the open task, which builds
// the document and its window on a worker, must leave the window's signal
// alone; the window is joined when the main thread adopts the document. The
// ThreadSanitizer build runs this too, where a connection made on the worker
// is reported as a race with the emission.

#include "fennoth/app/FennothApplication.h"
#include "fennoth/render/DocumentRenderer.h"
#include "fennoth/tests/DocumentFixture.h"
#include "fennoth/tests/TgaFiles.h"
#include "vandril/app/Window.h"
#include "vandril/render/WindowResizeEvent.h"
#include "vandril/tests/support/KeepDriversLoaded.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The application's window on SDL's offscreen driver (no X server).
class DocumentOpeningWindowTest : public testing::Test, public viewer_test::DocumentFixture {
protected:
    DocumentOpeningWindowTest() {
        keepDriversLoaded();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        sdlStarted = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (sdlStarted) {
            Application::instance()->window = std::make_shared<Window>("DocumentOpeningWindowTest", 640, 480, false);
        }
    }
    ~DocumentOpeningWindowTest() override {
        app.reset();
        Application::instance()->taskManager.processCallbacks();
        Application::instance()->window.reset();
        if (sdlStarted) {
            SDL_Quit();
        }
    }

    static WindowResizeEvent grow() {
        WindowResizeEvent event;
        event.oldWidth = 1000;
        event.oldHeight = 700;
        event.newWidth = 1200;
        event.newHeight = 800;
        return event;
    }

    bool sdlStarted = false;
    viewer_test::ScratchFiles files;
    std::unique_ptr<FennothApplication> app = std::make_unique<FennothApplication>(std::filesystem::path());
};

TEST_F(DocumentOpeningWindowTest, TheOpenedDocumentFollowsResizesFromItsAdoptionOn) {
    ASSERT_TRUE(sdlStarted && Application::instance()->window->sdlWindow) << SDL_GetError();
    Window& window = *Application::instance()->window;
    app->application = Application::instance();
    app->pendingPath = files.targa("photo.tga", 64, 64, false, std::vector<uint8_t>(64 * 64 * 4, 7));
    app->deferredOpenDocument();
    // The main thread goes on emitting while the open task runs.
    window.resized.emit(WindowResizeEvent{});
    app->openFuture.wait();
    app->adoptOpenedDocument();
    ASSERT_NE(app->document, nullptr);
    ASSERT_NE(app->document->ui, nullptr);
    EXPECT_EQ(app->document->ui->connections.size(), 1u);
    takeRenderersIn();
    DocumentRenderer& renderer = *app->document->textures.at(0)->renderer;
    const glm::vec2 before = renderer.panCentre;
    window.resized.emit(grow());
    EXPECT_NE(renderer.panCentre, before); // the window pans the image
    for (const auto& texture : app->document->textures) {
        texture->waitForValueRanges();
    }
}

} // namespace
