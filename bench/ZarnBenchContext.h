#pragma once
// What the back end's benchmarks share: one window of SDL's offscreen video
// driver and one Direct3D 11 graphics context for the run, with the plug-in
// logger kept quiet (the plug-in's entry would make it).

#include "zarn/GraphicsContextZARN.h"

#include "vandril/app/Window.h"
#include "vandril/core/Logger.h"

#include <SDL.h>
#include <spdlog/sinks/null_sink.h>

#include <memory>

struct ZarnBenchContext {
    ZarnBenchContext(const char* title, int width, int height) {
        consoleLogger = std::make_shared<spdlog::logger>("console", std::make_shared<spdlog::sinks::null_sink_mt>());
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            return;
        }
        window = std::make_shared<Window>(title, width, height, false);
        GraphicsContextDesc desc;
        desc.window = window;
        context = std::make_unique<GraphicsContextZARN>(nullptr, desc, nullptr);
    }
    ~ZarnBenchContext() {
        context.reset();
        window.reset();
        SDL_Quit();
    }
    ZarnBenchContext(const ZarnBenchContext&) = delete;
    ZarnBenchContext& operator=(const ZarnBenchContext&) = delete;

    bool valid() const { return context && context->isValid(); }

    std::shared_ptr<Window> window;
    std::unique_ptr<GraphicsContextZARN> context;
};
