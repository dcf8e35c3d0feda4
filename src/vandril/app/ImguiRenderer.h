#pragma once
// Draws the draw data that ImGui produces each frame through the render
// kernel, and updates and draws the custom renderers registered as shared
// objects whose ids draw commands carry as user-callback data. Owned by the
// ImGui manager, which initializes it at once; the frame calls update before
// the main pass and render after it. Main thread only.
//
// Vertex and index buffers come from pools keyed by their size rounded up to
// 256 elements and are reused every frame, so a steady UI creates no buffer
// after its first frames.

#include "vandril/app/Application.h"
#include "vandril/app/CustomRenderer.h"
#include "vandril/render/GpuStates.h"
#include "vandril/render/Material.h"

#include <imgui.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class IndexBuffer;
class Sampler;
class Texture;
class VertexBuffer;
class VertexLayout;

class ImguiRenderer : public CustomRenderer {
public:
    // What a draw command's user callback receives as its user data while the
    // render step calls it: the kernel to draw with and the renderer the
    // command named.
    struct CallbackContext {
        RenderKernel& kernel;
        std::shared_ptr<CustomRenderer> renderer;
    };

    template <typename Buffer> struct PoolEntry {
        std::shared_ptr<Buffer> buffer;
        bool inUse = false;
    };
    // One buffer of a pool, in use until the handle is released.
    template <typename Buffer> class PoolHandle {
    public:
        PoolHandle() = default;
        explicit PoolHandle(PoolEntry<Buffer>* entry) : entry_(entry) { entry_->inUse = true; }
        PoolHandle(PoolHandle&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}
        PoolHandle& operator=(PoolHandle&& other) noexcept {
            if (this != &other) {
                release();
                entry_ = std::exchange(other.entry_, nullptr);
            }
            return *this;
        }
        PoolHandle(const PoolHandle&) = delete;
        PoolHandle& operator=(const PoolHandle&) = delete;
        ~PoolHandle() { release(); }

        const std::shared_ptr<Buffer>& buffer() const { return entry_->buffer; }

    private:
        void release() {
            if (entry_ != nullptr) {
                entry_->inUse = false;
                entry_ = nullptr;
            }
        }
        PoolEntry<Buffer>* entry_ = nullptr;
    };
    using VertexHandle = PoolHandle<VertexBuffer>;
    using IndexHandle = PoolHandle<IndexBuffer>;

    // Buffers by rounded element count; the multimaps' nodes stay where they
    // are, so handles may point into them.
    struct BufferPool {
        static constexpr uint32_t kVertexChunk = 256;
        static constexpr uint32_t kIndexChunk = 256;
        RenderKernel* kernel = nullptr;
        VertexBufferDesc vertexTemplate{nullptr, sizeof(ImDrawVert), 1024, BufferUsageDynamic | BufferUsageUnused};
        IndexBufferDesc indexTemplate{nullptr, BufferUsageDynamic | BufferUsageUnused, 1024, sizeof(ImDrawIdx)};
        std::multimap<uint32_t, PoolEntry<VertexBuffer>> vertexPool;
        std::multimap<uint32_t, PoolEntry<IndexBuffer>> indexPool;
    };

    static constexpr uint64_t kFontTextureHash = 0xf3f4b1b16279c53cull; // "gFontTexture"
    static constexpr uint64_t kFontSamplerHash = 0x48aff9ef9ab42c37ull; // "gFontSampler"
    // "gEncodeSrgb": 1 while the bound texture is in an sRGB format, else 0.
    static const uint64_t kEncodeSrgbHash;

    // Finds the "Imgui" program, makes the font texture and finds shared
    // renderers through `application`'s resource manager and renderer.
    explicit ImguiRenderer(Application& application = *Application::instance());
    ~ImguiRenderer() override;

    // Layout, pools, the "Imgui" program from the application's resource
    // manager, the font texture and sampler and the UI states.
    void initialize(RenderKernel& kernel) override;
    // Uploads ImGui's current draw data and runs the update step of the
    // renderers its callbacks name.
    void update(RenderKernel& kernel) override;
    // Draws ImGui's current draw data.
    void render(RenderKernel& kernel) override;

    // The two steps over given draw data (null or invalid: nothing).
    void update(RenderKernel& kernel, ImDrawData* drawData);
    void render(RenderKernel& kernel, ImDrawData* drawData);

    // (Re)builds the font texture from the current ImGui context's atlas and
    // makes the atlas carry its handle.
    void createFontTexture();

    VertexHandle acquireVertexBuffer(uint32_t count);
    IndexHandle acquireIndexBuffer(uint32_t count);

    // Keeps a texture alive until the end of this frame's render step, under
    // the handle draw commands carry; a handle already present keeps its first texture.
    void keepTextureForFrame(ImTextureID handle, std::shared_ptr<Texture> texture);

    RenderStateSet states;
    std::shared_ptr<ShaderResource> shader;
    Material material;
    std::shared_ptr<VertexLayout> vertexLayout;
    std::shared_ptr<Texture> fontTexture;
    std::shared_ptr<Sampler> fontSampler;
    BufferPool pool;
    std::vector<VertexHandle> frameVertexBuffers;
    std::vector<IndexHandle> frameIndexBuffers;
    // Sorted by handle.
    std::vector<std::pair<ImTextureID, std::shared_ptr<Texture>>> frameTextures;

private:
    Application* application_;

    void bindStates(RenderKernel& kernel) const;
    // The texture a command's handle names: the font texture, else this
    // frame's kept texture, else none.
    std::shared_ptr<Texture> textureFor(ImTextureID handle) const;
};
