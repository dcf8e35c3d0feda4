// Run under ThreadSanitizer: custom renderers and UIs registered, closed and
// destroyed by four workers while the main thread takes them in frame after
// frame. Registration state that is not atomic, or a destructor that touches
// the main thread's lists from a worker, shows up as a data race.
#include "vandril/app/ImguiManager.h"
#include "vandril/app/Renderer.h"

#include "../support/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kRegisteringThreads = 4;
constexpr int kRegistrationRounds = 300;

class QuietRenderer : public CustomRenderer {
public:
    void initialize(RenderKernel&) override { initialized.fetch_add(1); }
    void update(RenderKernel&) override {}
    void render(RenderKernel&) override {}
    std::atomic<int> initialized{0};
};

class QuietUI : public UI {
public:
    void open() override {}
    void draw() override {}
};

TEST(RegistrationConcurrencyTest, WorkersRegisterAndDropWhileTheMainThreadTakesThemIn) {
    FrameworkFixture fixture;
    Renderer renderer(fixture.kernel);
    ImguiManager manager(*fixture.kernel, "Concurrency");
    ImGui::GetIO().IniFilename = nullptr;

    std::atomic<int> running{kRegisteringThreads};
    std::barrier start(kRegisteringThreads + 1);
    std::vector<std::shared_ptr<QuietRenderer>> kept(kRegisteringThreads);
    // Registered by pointer: the main thread appends them to its list while
    // the shared renderers of the workers die on the workers.
    std::vector<std::vector<std::unique_ptr<QuietRenderer>>> owned(kRegisteringThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kRegisteringThreads; ++t) {
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < kRegistrationRounds; ++round) {
                renderer.addRenderer(owned[size_t(t)].emplace_back(std::make_unique<QuietRenderer>()).get());
                auto custom = std::make_shared<QuietRenderer>();
                renderer.addRenderer(std::shared_ptr<CustomRenderer>(custom));
                auto ui = std::make_shared<QuietUI>();
                QuietUI* raw = ui.get();
                manager.addUI(std::move(ui));
                if (round % 2 == 0) {
                    raw->close(); // the manager holds it until the removal is applied
                }
                if (round == kRegistrationRounds - 1) {
                    kept[size_t(t)] = custom; // the last one outlives the worker
                }
            }
            running.fetch_sub(1);
        });
    }
    start.arrive_and_wait();
    while (running.load() > 0) {
        renderer.processTasks();
        manager.update();
        for (const auto& entry : renderer.sharedRenderers) {
            (void)renderer.findSharedRenderer(entry.id);
        }
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    renderer.processTasks();
    manager.update();
    // Only the renderers still alive stay registered, each initialized once.
    EXPECT_EQ(renderer.sharedRenderers.size(), size_t(kRegisteringThreads));
    for (const auto& custom : kept) {
        EXPECT_EQ(custom->initialized.load(), 1);
        EXPECT_TRUE(renderer.findSharedRenderer(custom->id));
    }
    EXPECT_EQ(renderer.renderers.size(), size_t(kRegisteringThreads * kRegistrationRounds));
    // Closed UIs are gone; the others stay with the manager.
    EXPECT_EQ(manager.uis.size(), size_t(kRegisteringThreads * kRegistrationRounds / 2));
    owned.clear();
    renderer.processTasks();
    EXPECT_TRUE(renderer.renderers.empty());
}

} // namespace
