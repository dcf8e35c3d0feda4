#pragma once
// Shared set-up of the resource manager, resource and material tests: a
// recording kernel, a one-worker task manager with the main-thread queue, and
// shader stage texts compiled into the manager's file cache.

#include "support/RecordingBackend.h"
#include "vandril/core/TaskManager.h"
#include "vandril/render/ResourceManager.h"

#include <filesystem>
#include <string>
#include <string_view>

class ResourceFixture {
public:
    explicit ResourceFixture(GraphicsApi api = GraphicsApi::Direct3D11)
        : context(GraphicsContextDesc{}, 64, 64), kernel(&context, api), tasks(1) {
        tasks.addCallbackQueue(1);
    }

    // Registers (or replaces) a compiled-in file.
    void embed(const std::filesystem::path& path, std::string_view text) {
        const EmbeddedFile row{&path, reinterpret_cast<const uint8_t*>(text.data()), text.size()};
        manager.fileCache().addFiles({&row, 1});
    }

    static ShaderDesc programDesc(std::string_view name, std::wstring vertex, std::wstring pixel = {}) {
        ShaderDesc desc;
        desc.name = HashedString(name);
        desc.stageFiles[0] = std::move(vertex);
        desc.stageFiles[4] = std::move(pixel);
        return desc;
    }

    // Waits until the one worker has run every task queued so far, then
    // installs their results as the main loop would.
    void settle() {
        tasks.addTask(0, [] {}).wait();
        tasks.processCallbacks();
    }

    recording::RecordingContext context;
    recording::RecordingKernel kernel;
    TaskManager tasks;
    ResourceManager manager{&tasks, &kernel};
};
