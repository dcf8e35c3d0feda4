#pragma once
// Shared set-up of the resource manager, resource and material tests: a
// recording kernel, a task manager (one worker unless asked) with the
// main-thread queue, and shader stage texts compiled into the manager's file
// cache.

#include "support/RecordingBackend.h"
#include "vandril/core/TaskManager.h"
#include "vandril/render/ResourceManager.h"

#include <filesystem>
#include <future>
#include <latch>
#include <string>
#include <vector>
#include <string_view>

class ResourceFixture {
public:
    // `hardwareThreads` as TaskManager takes it: 1 gives one worker, n > 2 gives n - 1.
    explicit ResourceFixture(GraphicsApi api = GraphicsApi::Direct3D11, unsigned hardwareThreads = 1)
        : context(GraphicsContextDesc{}, 64, 64), kernel(&context, api), tasks(hardwareThreads) {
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

    // Waits until every worker has finished the tasks it took so far (each
    // must reach the same latch, so none is still inside an earlier task),
    // then installs their results as the main loop would.
    void settle() {
        const auto workers = std::ptrdiff_t(tasks.workerCount());
        std::latch allIdle(workers);
        std::vector<std::future<void>> done;
        for (std::ptrdiff_t i = 0; i < workers; ++i) {
            done.push_back(tasks.addTask(0, [&allIdle] { allIdle.arrive_and_wait(); }));
        }
        for (auto& future : done) {
            future.wait();
        }
        tasks.processCallbacks();
    }

    recording::RecordingContext context;
    recording::RecordingKernel kernel;
    TaskManager tasks;
    ResourceManager manager{&tasks, &kernel};
};
