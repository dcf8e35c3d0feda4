#include "vandril/render/GraphicsContext.h"

GraphicsContext::GraphicsContext(TaskManager* contextTaskManager, const GraphicsContextDesc& desc)
    : window(desc.window), taskManager(contextTaskManager) {}

GraphicsContext::~GraphicsContext() {
    // A resize emitted after this point must not reach a half-destroyed context.
    connections.clear();
}

void GraphicsContext::followWindowResizes(Lib::ProtoSignal<void(const WindowResizeEvent&)>& resizeSignal) {
    connections.push_back(resizeSignal.connect(this, &GraphicsContext::handleWindowResize));
}

void GraphicsContext::handleWindowResize(const WindowResizeEvent& event) {
    pixelWidth = event.newPixelWidth;
    pixelHeight = event.newPixelHeight;
    onResize(event);
}
