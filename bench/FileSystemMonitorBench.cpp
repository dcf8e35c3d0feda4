// The monitor's per-frame cost on the main thread: update() with watched files
// and no changes, the common case of every frame. The files are spread over
// 1, 10 or 100 directories, one watcher (and one lock and clock read) each.
#include "vandril/core/FileSystemMonitor.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static void BM_UpdateWithoutEvents(benchmark::State& state) {
    constexpr int kFiles = 100;
    const int directories = static_cast<int>(state.range(0));
    std::string pattern = (fs::temp_directory_path() / "fsm-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const fs::path root = pattern;
    {
        fsm::FileSystemMonitor monitor;
        std::vector<fsm::WatchHandle> handles;
        for (int i = 0; i < kFiles; ++i) {
            const fs::path dir = root / ("dir" + std::to_string(i % directories));
            fs::create_directories(dir);
            handles.push_back(monitor.watch(dir / ("file" + std::to_string(i) + ".hlsl"),
                                            [](std::span<const fsm::ChangeEvent>) {}));
        }
        for (auto _ : state) {
            monitor.update();
        }
        state.counters["watchers"] = static_cast<double>(monitor.watcherCount());
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
BENCHMARK(BM_UpdateWithoutEvents)->Arg(1)->Arg(10)->Arg(100);
