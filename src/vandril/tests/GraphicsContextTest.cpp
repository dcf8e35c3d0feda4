// The graphics context base: window resize handling and what it keeps of its
// description, through the recording back end's context.

#include "support/RecordingBackend.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using recording::RecordingContext;

TEST(GraphicsContextTest, ResizeStoresThePixelSizeBeforeOnResizeRuns) {
    RecordingContext context;
    Lib::ProtoSignal<void(const WindowResizeEvent&)> resized;
    context.followWindowResizes(resized);
    WindowResizeEvent event;
    event.newPixelWidth = 800;
    event.newPixelHeight = 600;
    resized.emit(event);
    EXPECT_EQ(context.pixelWidth, 800);
    EXPECT_EQ(context.pixelHeight, 600);
    ASSERT_EQ(context.resizes.size(), 1u);
    EXPECT_EQ(context.resizes[0].newPixelWidth, 800);
}

TEST(GraphicsContextTest, TheConnectionEndsWithTheContext) {
    Lib::ProtoSignal<void(const WindowResizeEvent&)> resized;
    {
        RecordingContext context;
        context.followWindowResizes(resized);
    }
    resized.emit(WindowResizeEvent{}); // ASan reports a use after free if still connected
}

TEST(GraphicsContextTest, KeepsTheDescriptionsTaskManagerAndFirstAdapter) {
    std::vector<GpuAdapterInfo> adapters(1);
    adapters[0].deviceId = 0x1234;
    GraphicsContextDesc desc{nullptr, &adapters, reinterpret_cast<TaskManager*>(0x10)};
    RecordingContext context(desc);
    EXPECT_EQ(context.taskManager, desc.taskManager);
    EXPECT_EQ(context.deviceInfo.adapter.deviceId, 0x1234u);
}

} // namespace
