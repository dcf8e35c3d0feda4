#pragma once
// The registry of custom renderers and the GPU objects every frame needs: the
// "Frame2D" constant buffer with the 2D projection, the clear colour, the
// built-in meshes, a default render-state set, the "BlackOpaque" texture and
// sixteen samplers. Renderers registered by pointer take part in the frame's
// update and render passes; renderers registered as shared objects are held
// weakly, for ImGui draw-list callbacks to find by id.
//
// Threads: addRenderer (and a CustomRenderer's destructor) may run on any
// thread: they take an id from a program-wide atomic counter and go through a
// lock-free queue. Everything else, processTasks and the lists included, runs
// on the main thread.
//
// Made by Application::initialize over the kernel, destroyed by
// unloadGraphics; every custom renderer registered with it dies first.

#include "vandril/app/Application.h"
#include "vandril/app/CustomRenderer.h"
#include "vandril/render/GpuStates.h"
#include "vandril/render/MeshPrimitives.h"
#include "vandril/render/ResourceDescs.h"
#include "vandril/render/TextureLoader.h"

#include "hostimg/UniqueTexture.h"

#include <concurrentqueue/concurrentqueue.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class ConstantBuffer;
class RenderKernel;
class ResourceManager;
class Sampler;

class Renderer {
public:
    struct Task {
        enum Kind : int32_t { AddPointer = 0, AddShared = 1, Remove = 2 };
        Kind kind = AddPointer;
        CustomRenderer* renderer = nullptr;
        std::weak_ptr<CustomRenderer> shared;
        int64_t id = 0;
    };
    struct RendererEntry {
        int64_t id = 0;
        // Null once the renderer was destroyed, until its removal is applied.
        CustomRenderer* renderer = nullptr;
    };
    struct SharedRendererEntry {
        int64_t id = 0;
        std::weak_ptr<CustomRenderer> renderer;
    };
    // "BlackOpaque", then the sixteen samplers, each pair wrap first.
    struct DefaultResources {
        std::shared_ptr<TextureResource> blackOpaque;
        std::shared_ptr<Sampler> pointWrap, pointClamp;
        std::shared_ptr<Sampler> bilinearWrap, bilinearClamp;
        std::shared_ptr<Sampler> trilinearWrap, trilinearClamp;
        std::shared_ptr<Sampler> anisotropic1Wrap, anisotropic1Clamp;
        std::shared_ptr<Sampler> anisotropic2Wrap, anisotropic2Clamp;
        std::shared_ptr<Sampler> anisotropic4Wrap, anisotropic4Clamp;
        std::shared_ptr<Sampler> anisotropic8Wrap, anisotropic8Clamp;
        std::shared_ptr<Sampler> anisotropic16Wrap, anisotropic16Clamp;
    };

    static constexpr size_t kTasksPerTake = 8;
    static constexpr size_t kDefaultSamplerCount = 16;
    static constexpr std::array<float, 4> kClearColor{0.8117f, 0.8117f, 0.8117f, 1.0f};

    // The descriptions of the sixteen default samplers, in member order.
    static const std::array<SamplerDesc, kDefaultSamplerCount>& defaultSamplerDescs();
    // The orthographic projection of a w x h area with its origin top left and
    // y down, sixteen floats column after column: what "Frame2D" holds.
    static std::array<float, 16> projection2D(float width, float height);

    // The CPU texels of "BlackOpaque": 4 x 4 R8G8B8A8 unorm, every texel
    // 0xFF000000 (black, alpha 255).
    static hostimg::UniqueTexture blackOpaqueTexels();

    // Builds everything through the kernel; "BlackOpaque" through the
    // resource manager (missing when there is none).
    explicit Renderer(std::shared_ptr<RenderKernel> kernel,
                      ResourceManager* resources = Application::instance()->resourceManager.get());
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    ~Renderer();

    // Registers a renderer that the caller keeps owning. Any thread.
    void addRenderer(CustomRenderer* customRenderer);
    // Registers a renderer held only weakly here; an empty pointer is ignored. Any thread.
    void addRenderer(const std::shared_ptr<CustomRenderer>& customRenderer);
    // Queues the removal of an id; what CustomRenderer's destructor does. Any thread.
    void removeRenderer(int64_t id);
    // Applies the queued additions and removals, initializing each renderer
    // added (main thread). A registration whose renderer was destroyed or
    // expired before it was taken in is dropped without being initialized.
    void processTasks();
    // Writes the 2D projection of a width x height logical area into "Frame2D".
    void writeFrameConstants(float width, float height);
    // The frame's passes over the renderers registered by pointer, in
    // registration order: update for those with UpdateBeforeMainPass, render
    // for those with RenderInMainPass. Destroyed ones are skipped.
    void updatePass();
    void renderPass();
    // The live shared renderer of that id, else empty.
    std::shared_ptr<CustomRenderer> findSharedRenderer(int64_t id) const;
    // The sixteen samplers in member order.
    std::array<std::shared_ptr<Sampler>, kDefaultSamplerCount> defaultSamplers() const;

    std::shared_ptr<RenderKernel> renderKernel;
    std::vector<RendererEntry> renderers;
    std::vector<SharedRendererEntry> sharedRenderers;
    moodycamel::ConcurrentQueue<Task> tasks;
    std::shared_ptr<ConstantBuffer> frameConstants;
    MeshPrimitives meshes;
    DefaultResources defaultResources;
    std::array<float, 4> clearColor = kClearColor;
    RenderStateSet defaultStates;

    // Program-wide: ids start at 1 and are never handed out twice.
    static std::atomic<int64_t> rendererIdCounter;

    // The thread that made the renderer (the main thread), which alone reads
    // and writes the two lists.
    const std::thread::id mainThread = std::this_thread::get_id();

private:
    void createDefaultStates();
    void createDefaultTextures(ResourceManager* resources);
    void createDefaultSamplers();
};
