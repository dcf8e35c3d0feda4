// The paced main loop: one frame takes a pending graphics-API switch, feeds
// SDL's events to the window, runs the per-frame work of the framework's
// services and the program's update, renders and presents, saves settings
// that have waited long enough, and sleeps so that frames start at most 65
// times a second, or 12 while the program is only waiting for a worker.

#include "vandril/app/Application.h"
#include "vandril/app/ErrorDialog.h"

#include "vandril/app/ImguiManager.h"
#include "vandril/app/Renderer.h"
#include "vandril/core/Logger.h"
#include "vandril/core/StartupTrace.h"
#include "vandril/render/GraphicsContext.h"
#include "vandril/render/RenderKernel.h"
#include "vandril/render/ResourceManager.h"

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <vector>

void Application::run() {
    running = true;
    do {
        frame();
    } while (running);
    // The program is quitting, and waits next for its workers: a compile
    // still running there (one that never ends, or takes long) must not
    // hold that wait, nor the quit.
    if (renderKernel) {
        renderKernel->endCompiles();
    }
    if (settings) {
        settings->save();
    }
}

void Application::frame() {
    if (requestedGraphicsApi && !switchGraphicsApi()) {
        return;
    }
    // The first frames are marked step by step when the start is traced.
    static int tracedFrames = 0;
    const bool traced = startupTraceOn() && tracedFrames < 12;
    const auto mark = [traced](const char* step) {
        if (traced) {
            startupMark(fmt::format("frame {} {}", tracedFrames, step));
        }
    };
    mark("begins");
    if (window) {
        window->beginFrame();
    }
    handleEvents();
    if (window) {
        window->endEvents();
    }
    updateShortcuts();
    taskManager.processCallbacks();
    emitHeldKeys();
    if (resourceManager) {
        resourceManager->fileSystemMonitor().update();
    }
    if (renderer) {
        renderer->processTasks();
    }
    if (imguiManager) {
        imguiManager->update();
    }
    if (implementation) {
        implementation->update();
    }
    mark("updated");
    renderFrame();
    mark("presented");
    autosave();
    pace();
    tracedFrames += traced ? 1 : 0;
}

// A question open now (another workspace, an error's message) gives way to
// the quit's own answer, which must not wait behind it: whatever it was asked
// for is not done, as after its Cancel.
bool Application::answerQuit(AppImplementation* asked) {
    if (forceQuit) {
        return true;
    }
    if (consoleLogger) {
        consoleLogger->info("Quit requested");
    }
    if (imguiManager) {
        imguiManager->endForQuit();
    }
    return asked == nullptr || asked->canQuit();
}

bool Application::nextEvent(SDL_Event& event) {
    if (!deferredEvents_.empty()) {
        event = deferredEvents_.front();
        deferredEvents_.erase(deferredEvents_.begin());
        return true;
    }
    return SDL_PollEvent(&event) != 0;
}

// The shortcuts and ImGui read the keys' state once a frame, so a key pressed
// and released between two frames (a short tap on a slow frame) would never
// be seen down: a key event that would change a key already changed in this
// frame waits for the next frame, and every event after it waits too, so
// that they keep their order (text typed after it, a click after Ctrl+A).
void Application::handleEvents() {
    // A key as ImGui knows it (scancode) and as the shortcuts do (key code).
    std::vector<std::pair<SDL_Scancode, SDL_Keycode>> changedKeys;
    SDL_Event event;
    while (nextEvent(event)) {
        if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && event.key.repeat == 0) {
            const SDL_Keysym& key = event.key.keysym;
            const bool changed = std::any_of(changedKeys.begin(), changedKeys.end(), [&key](const auto& other) {
                return (key.scancode != SDL_SCANCODE_UNKNOWN && key.scancode == other.first) || key.sym == other.second;
            });
            if (changed) {
                deferredEvents_.insert(deferredEvents_.begin(), event);
                return;
            }
            changedKeys.emplace_back(key.scancode, key.sym);
        }
        switch (event.type) {
        case SDL_QUIT:
            running = !answerQuit(implementation.get());
            [[fallthrough]];
        case SDL_WINDOWEVENT:
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_DROPFILE:
            if (window) {
                window->handleEvent(event);
            } else if (event.type == SDL_DROPFILE) {
                SDL_free(event.drop.file);
            }
            break;
        default:
            consoleLogger->debug("Unhandled sdl event {}", uint32_t(event.type));
            // Dropped text carries a string that the receiver frees.
            if (event.type == SDL_DROPTEXT) {
                SDL_free(event.drop.file);
            }
            break;
        }
    }
}

void Application::emitHeldKeys() {
    if (!window) {
        return;
    }
    Keyboard& keyboard = window->keyboard;
    for (int key = 0; key < Keyboard::kKeyCount; ++key) {
        if (keyboard.isDown(Keyboard::Key(key))) {
            keyboard.held.emit(keyboard, Keyboard::Key(key));
        }
    }
}

void Application::renderFrame() {
    if (!renderKernel) {
        return;
    }
    RenderKernel& kernel = *renderKernel;
    ImguiRenderer* imguiRenderer = imguiManager ? imguiManager->renderer.get() : nullptr;
    if (renderer && graphicsContext) {
        // The projection of the logical size: pixels divided by the DPI scale.
        const float scale = window ? window->dpiScale : 1.0f;
        renderer->writeFrameConstants(float(graphicsContext->pixelWidth) / scale,
                                      float(graphicsContext->pixelHeight) / scale);
        renderer->updatePass();
    }
    if (imguiRenderer != nullptr) {
        imguiRenderer->update(kernel);
    }
    kernel.beginFrame();
    static constexpr std::string_view kMainScope = "Main";
    kernel.beginDebugMarker(kMainScope);
    if (renderer) {
        kernel.clear(ClearColor | ClearDepth | ClearStencil, renderer->clearColor.data());
        static const uint64_t kFrameHash = HashedString(std::string_view("Frame")).hash();
        kernel.setConstantBuffer(kFrameHash, renderer->frameConstants);
        renderer->renderPass();
    }
    kernel.endDebugMarker();
    if (imguiRenderer != nullptr) {
        imguiRenderer->render(kernel);
    }
    kernel.endFrame();
    if (startupTraceOn()) {
        startupMark("frame drawn");
    }
    if (graphicsContext) {
        graphicsContext->present();
    }
}

void Application::autosave() {
    if (!settings || !settings->isDirty()) {
        return;
    }
    const int64_t now = clock();
    if (now - settings->firstDirtyTime() <= kAutosaveAgeNs) {
        return;
    }
    if (saveFailing_ && now - lastFailedSave_ < kAutosaveAgeNs) {
        return;
    }
    if (settings->save()) {
        saveFailing_ = false;
        return;
    }
    if (!saveFailing_) {
        consoleLogger->error("Failed to save the settings to {}; retrying once a second", settings->path().string());
        // The user learns of it once per failing run; the store stays dirty.
        if (imguiManager) {
            auto dialog = std::make_shared<ui::ErrorDialog>();
            dialog->message = fmt::format("Failed to save the settings to {}.", settings->path().string());
            imguiManager->addUI(std::move(dialog));
        }
    }
    saveFailing_ = true;
    lastFailedSave_ = now;
}

void Application::pace() {
    const double target = kTargetFramePeriodMs * 1000000.0;
    const double elapsed = double(clock() - frameStartTime);
    if (target > elapsed && target - elapsed > 0.0) {
        sleep(target - elapsed);
    }
    // Waiting in slices of a frame period: the implementation's state (an
    // open that finished) and the main-thread callbacks are looked at as
    // often as a frame would, only the frames themselves are skipped.
    const int64_t waitEnd = frameStartTime + kWaitingFramePeriodNs;
    while (implementation && implementation->onlyWaiting() && !taskManager.hasCallbacks()) {
        const int64_t now = clock();
        if (now >= waitEnd) {
            break;
        }
        sleep(std::min(target, double(waitEnd - now)));
    }
    previousFrameStartTime = frameStartTime;
    frameStartTime = clock();
}
