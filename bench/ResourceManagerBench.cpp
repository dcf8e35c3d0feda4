// The main thread's per-frame cost of the resource manager with 200 loaded,
// watched resources and no file changes: pumping the file-system monitor and
// draining the main-thread callback queue.

#include "vandril/tests/ResourceTestSupport.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void BM_FrameWithLoadedResources(benchmark::State& state) {
    const fs::path directory =
        fs::temp_directory_path() / ("resource-manager-bench-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    {
        ResourceFixture fixture;
        std::vector<std::shared_ptr<ShaderResource>> resources;
        for (int i = 0; i < int(state.range(0)); ++i) {
            const fs::path file = directory / fmt::format("s{}.vs", i);
            std::ofstream(file) << "texture t" << i << " 2d\n";
            resources.push_back(fixture.manager.getShader(
                ResourceFixture::programDesc(fmt::format("S{}", i), file.wstring()), 0));
        }
        fixture.settle();
        for (auto _ : state) {
            fixture.manager.fileSystemMonitor().update();
            fixture.tasks.processCallbacks();
        }
        state.counters["watchers"] = double(fixture.manager.fileSystemMonitor().watcherCount());
    }
    fs::remove_all(directory);
}
BENCHMARK(BM_FrameWithLoadedResources)->Arg(200);

} // namespace
