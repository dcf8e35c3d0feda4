#include "vandril/app/CustomRenderer.h"

#include "vandril/app/Renderer.h"

CustomRenderer::~CustomRenderer() {
    if (id == 0 || renderer == nullptr) {
        return;
    }
    for (Renderer::RendererEntry& entry : renderer->renderers) {
        if (entry.id == id) {
            entry.renderer = nullptr;
            break;
        }
    }
    renderer->removeRenderer(id);
    renderer = nullptr;
    id = 0;
}
