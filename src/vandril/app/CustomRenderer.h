#pragma once
// Base of everything that draws in a frame (a preview scene, the ImGui
// renderer, a viewer document). A subclass creates its GPU objects in
// initialize, which the Renderer calls once on the main thread after it took
// the registration in; update runs before the frame's main pass and render
// inside it, each only when the matching bit of flags is set.
//
// Registering and destroying may happen on any thread (Renderer::addRenderer).
// The destructor queues the removal; a renderer registered by pointer must
// stay alive until then.

#include <cstdint>

class RenderKernel;
class Renderer;

class CustomRenderer {
public:
    enum Flags : uint8_t {
        // CustomRenderer::update is called before the main pass.
        UpdateBeforeMainPass = 1,
        // CustomRenderer::render is called inside the main pass.
        RenderInMainPass = 2,
    };

    CustomRenderer() = default;
    CustomRenderer(const CustomRenderer&) = delete;
    CustomRenderer& operator=(const CustomRenderer&) = delete;
    // When registered: on the main thread, empties its entry in the
    // renderer's pointer list (so a frame before the removal is applied skips
    // it); on any thread, queues the removal.
    virtual ~CustomRenderer();

    virtual void initialize(RenderKernel& kernel) = 0;
    virtual void update(RenderKernel& kernel) = 0;
    virtual void render(RenderKernel& kernel) = 0;

    // The renderer it is registered with; null until registered.
    Renderer* renderer = nullptr;
    // 0 until registered.
    int64_t id = 0;
    // Flags bits, set by the subclass.
    uint8_t flags = 0;
};
