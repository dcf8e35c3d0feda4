#pragma once
// Headless ImGui frames measured with their allocations: operator new calls
// (through CountingNew.h, so include this header in one source file of a
// benchmark program only) and ImGui's own, through its allocator hooks.

#include "vandril/tests/support/ImguiHarness.h"

#include "CountingNew.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <functional>

inline std::atomic<long> imguiAllocations{0};

// Counts ImGui's allocations from now on; call before the context is created.
inline void countImguiAllocations() {
    ImGui::SetAllocatorFunctions(
        [](size_t size, void*) {
            imguiAllocations.fetch_add(1, std::memory_order_relaxed);
            return std::malloc(size);
        },
        [](void* block, void*) { std::free(block); }, nullptr);
}

// Two warm-up frames of `frame`, then one per iteration of `state`; reports
// "new_per_frame" and "imgui_allocs_per_frame" over the timed frames.
inline void runCountedFrames(benchmark::State& state, ImguiHarness& imgui, const std::function<void()>& frame) {
    imgui.frame(frame);
    imgui.frame(frame);
    const long before = heapAllocations.load(std::memory_order_relaxed);
    const long imguiBefore = imguiAllocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        imgui.frame(frame);
    }
    const double frames = double(state.iterations());
    state.counters["new_per_frame"] = double(heapAllocations.load(std::memory_order_relaxed) - before) / frames;
    state.counters["imgui_allocs_per_frame"] =
        double(imguiAllocations.load(std::memory_order_relaxed) - imguiBefore) / frames;
}
