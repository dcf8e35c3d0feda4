#include "fennoth/document/Document.h"

#include "fennoth/render/DocumentRenderer.h"
#include "vandril/app/Application.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/core/Logger.h"
#include "vandril/core/TaskManager.h"
#include "vandril/core/Text.h"

#include <SDL2/SDL.h>

#include <fmt/format.h>

#include <algorithm>

namespace {

// Sets the SDL window's title when it runs, on the thread draining the queue.
class WindowTitleCallback : public TaskManager::ICallback {
public:
    explicit WindowTitleCallback(std::string text) : title_(std::move(text)) {}
    void run() override {
        const Window* window = Application::instance()->window.get();
        if (window != nullptr && window->sdlWindow) {
            SDL_SetWindowTitle(window->sdlWindow.get(), title_.c_str());
        }
    }

private:
    std::string title_;
};

} // namespace

Document::Document() {
    postWindowTitle("fennoth");
}

Document::Document(ImageLoadResult&& result) {
    if (!result || !*result) {
        postWindowTitle("fennoth");
        return;
    }
    loadedImage = std::move(*result);
    const std::string readerPath = wideToUtf8(loadedImage->path);
    postWindowTitle(fmt::format("fennoth - {0}", readerPath));
    std::vector<ImageLoader::LoadedTexture> decoded = std::move(loadedImage->textures);
    loadedImage->textures.clear();
    path = std::filesystem::path(readerPath);
    textures.reserve(decoded.size());
    for (ImageLoader::LoadedTexture& loaded : decoded) {
        const pixtype::Format format = hostimg::TextureView(loaded.texture).format();
        addTexture(std::move(loaded), format);
    }
    createWindow(loadedImage.get());
}

Document::~Document() = default;

void Document::onFileDropped(const std::filesystem::path&) {}

void Document::postWindowTitle(std::string title) {
    CallbackQueue* queue = Application::instance()->taskManager.findCallbackQueue(Application::kMainThreadQueue);
    if (queue != nullptr) {
        queue->push(std::make_unique<WindowTitleCallback>(std::move(title)));
    }
}

void Document::createWindow(ImageLoader* reader) {
    ui = std::make_unique<DocumentUI>(*this, reader);
    if (ImguiManager* manager = Application::instance()->imguiManager.get()) {
        manager->addUI(ui.get());
    }
}

void Document::addTexture(ImageLoader::LoadedTexture&& loaded, pixtype::Format format) {
    auto texture = std::make_unique<DocumentTexture>(std::move(loaded.texture), format, path.string(),
                                                     Application::instance()->taskManager);
    texture->renderer->flags =
        textures.empty() ? CustomRenderer::UpdateBeforeMainPass | CustomRenderer::RenderInMainPass : 0;
    textures.push_back(std::move(texture));
}

bool Document::hasPendingWork() const {
    return std::any_of(textures.begin(), textures.end(),
                       [](const std::unique_ptr<DocumentTexture>& texture) { return texture->hasPendingWork(); });
}

void Document::setZoomPosition(float position) {
    if (selectedTexture < textures.size() && textures[selectedTexture]->renderer) {
        textures[selectedTexture]->renderer->setZoomPosition(position);
    }
}
