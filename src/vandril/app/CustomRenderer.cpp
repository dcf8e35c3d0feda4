#include "vandril/app/CustomRenderer.h"

#include "vandril/app/Renderer.h"

CustomRenderer::~CustomRenderer() {
    if (id == 0 || renderer == nullptr) {
        return;
    }
    // The list belongs to the main thread; a renderer dying elsewhere only
    // queues its removal (its owner keeps it out of the frame until then).
    if (std::this_thread::get_id() == renderer->mainThread) {
        for (Renderer::RendererEntry& entry : renderer->renderers) {
            if (entry.id == id) {
                entry.renderer = nullptr;
                break;
            }
        }
    }
    renderer->removeRenderer(id);
    renderer = nullptr;
    id = 0;
}
