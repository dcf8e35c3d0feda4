// TEST FIXTURE: a graphics plug-in over the recording back end, built in
// variants (see the folder's CMakeLists.txt; RecordingPluginExports.cpp is
// compiled for each, this body once for all): under the Direct3D 11 or the OpenGL
// export names, each export can be left out at build time, and at run time
// $RECORDING_PLUGIN_MODE makes the context export return null
// ("null-context"), the kernel export return null ("null-kernel") or the
// context report itself invalid ("invalid-context").
//
// When $RECORDING_PLUGIN_LOG names a file, the plug-in appends one line per
// event of its life there: "loaded", "context created", "kernel created",
// "kernel released", "context released" and last "unloaded window=released"
// (or "window=alive" when the program still held the window it was given).

#include "RecordingPlugin.h"

#include "../support/RecordingBackend.h"

#include "vandril/app/Window.h"
#include "vandril/core/Logger.h"
#include "vandril/render/GraphicsPluginExports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

std::weak_ptr<Window> givenWindow;

void record(const char* line) {
    const char* path = std::getenv("RECORDING_PLUGIN_LOG");
    if (path == nullptr || *path == '\0') {
        return;
    }
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line);
        std::fclose(file);
    }
}

bool mode(std::string_view name) {
    const char* value = std::getenv("RECORDING_PLUGIN_MODE");
    return value != nullptr && name == value;
}

__attribute__((constructor)) void attachProcess() {
    consoleLogger = makeConsoleLogger();
    record("loaded");
}

__attribute__((destructor)) void detachProcess() {
    record(givenWindow.expired() ? "unloaded window=released" : "unloaded window=alive");
    consoleLogger.reset();
}

} // namespace

GraphicsContext* recordingPluginContext(const GraphicsContextDesc* desc) {
    if (mode("null-context")) {
        return nullptr;
    }
    givenWindow = desc->window;
    const glm::ivec2 pixels = desc->window ? desc->window->pixelSize : glm::ivec2(0, 0);
    auto* context = new recording::RecordingContext(*desc, pixels.x, pixels.y);
    context->valid = !mode("invalid-context");
    if (desc->window) {
        context->followWindowResizes(desc->window->resized);
    }
    context->onDestroyed = [] { record("context released"); };
    record("context created");
    return context;
}

RenderKernel* recordingPluginKernel(GraphicsContext* context, GraphicsApi api) {
    if (mode("null-kernel")) {
        return nullptr;
    }
    auto* kernel = new recording::RecordingKernel(context, api);
    kernel->onDestroyed = [] { record("kernel released"); };
    record("kernel created");
    return kernel;
}
