#pragma once
// Draws one document texture into the document window's image area: a
// checkerboard background, then the texture's surfaces as quads laid out side
// by side (DocumentLayout), scaled by a zoom from a table of 23 percentages
// and moved by a pan. Zoom and pan change only the "gObjectToScreen" matrix;
// channel toggles and display ranges are shader parameters.
//
// Registered with the Renderer as a shared object and driven through ImGui:
// the image area adds a draw-list callback carrying the renderer's id
// (addToDrawList); the ImGui renderer calls update in its upload step and the
// callback, which calls render, at that command's place in its draw step.
//
// Threads: constructed on the thread that builds the document; everything
// else, and every read or write of its members, on the main thread.

#include "fennoth/render/DocumentLayout.h"
#include "fennoth/render/DocumentQuad.h"
#include "fennoth/render/DocumentViewFlags.h"
#include "vandril/app/CustomRenderer.h"
#include "vandril/render/GpuStates.h"
#include "vandril/render/Material.h"
#include "vandril/render/ResourceDescs.h"

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class DocumentTexture;
class IndexBuffer;
class Sampler;
class Texture;
class VertexBuffer;
class VertexLayout;
struct ImDrawCmd;
struct ImDrawList;

class DocumentRenderer : public CustomRenderer {
public:
    // Zoom percentages; step i sits at zoom position i / 22.
    static constexpr std::array<float, 23> zoomSteps{3,   4,   6,   8,   13,  17,  20,   25,   33,   50,   67,  100,
                                                     150, 200, 300, 400, 500, 600, 800, 1200, 1600, 2400, 3200};
    static constexpr float kZoomStepCount = 22.0f;
    // Extent of the placeholder drawn while there is no GPU texture.
    static constexpr glm::vec2 kPlaceholderSize{800.0f, 600.0f};

    // The image area in ImGui screen coordinates.
    struct Area {
        float top = 0.0f;
        float left = 0.0f;
        float bottom = 0.0f;
        float right = 0.0f;
    };

    // Stores both; pass flags 3 (update and render).
    DocumentRenderer(DocumentTexture& textureOwner, uint8_t documentViewFlags);
    ~DocumentRenderer() override;

    // Creates the GPU objects (unit quad, layouts, materials, GPU texture,
    // sampler, states) and lays the texture out.
    void initialize(RenderKernel& kernel) override;
    // Rebuilds an invalid layout while a GPU texture exists.
    void update(RenderKernel& kernel) override;
    void render(RenderKernel& kernel) override;

    // The draw-list callback: its user data is the ImGui renderer's callback
    // context, whose renderer it renders.
    static void drawCallback(const ImDrawList* list, const ImDrawCmd* command);
    // Puts drawCallback with this renderer's id into the draw list.
    void addToDrawList(ImDrawList& list) const;

    float zoomPercent() const;
    // Screen pixels per document unit along x and y: the zoom, except on an
    // axis along which the whole document would be narrower than a pixel,
    // which is widened to one pixel.
    glm::vec2 axisScale() const;
    // Clamped to 3 % .. 3200 %; updates the transform only when the zoom
    // position changes. The pan centre stays.
    void setZoomPercent(float percent);
    // Clamped to 0 .. 1; stores it and updates the transform only when it
    // differs. Returns whether it changed.
    bool setZoomPosition(float position);
    // Sets the zoom position and pans so that the document point under the
    // screen point `anchor` stays under it.
    void zoomAbout(glm::vec2 anchor, float position);
    // Fits the document into the image area and centres it there; with an
    // empty area or before the document's size is known, sets fitPending instead.
    void fit();
    // Moves the pan centre by a screen delta, clamped so that a larger
    // document keeps its edge at the area's centre line; (0, 0) does nothing.
    void pan(glm::vec2 delta);
    void updateTransform();

    void setColorToggle(uint8_t mask);
    // (min, max); an empty range is shown as a threshold (see displayScale).
    void setColorRange(glm::vec2 range);
    void setAlphaRange(glm::vec2 range);
    // (min, 1 / width) for the shader, the width at least the smallest normal
    // float, so that min = max gives a large finite scale.
    static glm::vec2 displayScale(glm::vec2 range);

    // Tells the user, in an error dialog, that the GPU texture of `view`
    // could not be made: the image area would otherwise stay empty unexplained.
    void reportTextureFailure(const hostimg::TextureView& view) const;
    // The GPU texture of `view`: as it is when the device takes it, else its
    // blocks decoded (logged at info level); null or invalid when neither works.
    std::shared_ptr<Texture> createDeviceTexture(RenderKernel& kernel, TextureDesc desc,
                                                 const hostimg::TextureView& view) const;
    void rebuildLayout(RenderKernel& kernel);
    void createRenderStates(RenderKernel& kernel);
    void drawBackground(RenderKernel& kernel);
    void drawTexture(RenderKernel& kernel);

    DocumentTexture* owner;
    RenderStateSet opaqueStates;
    RenderStateSet blendStates;
    bool initialized = false;
    std::shared_ptr<VertexBuffer> quadPositions;
    std::shared_ptr<VertexBuffer> quadTexcoords;
    // 16-bit indices up to 65,536 vertices, 32-bit beyond.
    std::shared_ptr<IndexBuffer> layoutIndices;
    std::shared_ptr<VertexBuffer> layoutPositions;
    std::shared_ptr<VertexBuffer> layoutTexcoords0;
    std::shared_ptr<VertexBuffer> layoutTexcoords1;
    std::shared_ptr<VertexLayout> layoutVertexLayout;
    std::shared_ptr<VertexLayout> quadVertexLayout;
    Material documentBackground;
    Material imageBackground;
    Material textureMaterial;
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Sampler> sampler;
    uint8_t viewFlags;
    uint32_t selectedMip = 0;
    uint32_t selectedSlice = 0;
    uint32_t selectedDepthSlice = 0;
    uint8_t selectedFace = 0;
    uint8_t colorMask = 15;
    glm::vec2 colorRange{0.0f, 1.0f};
    glm::vec2 alphaRange{0.0f, 1.0f};
    glm::vec2 documentSize{0.0f, 0.0f};
    Area imageArea;
    glm::vec2 panCentre{0.0f, 0.0f};
    float zoomPosition = 0.5f;
    // screen = documentToScreen × (x, y, 1).
    glm::mat3 documentToScreen{1.0f};
    glm::mat3 screenToDocument{1.0f};
    bool layoutValid = false;
    bool fitPending = false;
    std::vector<DocumentQuad> quads;
    // The laid-out texture's shape (from the CPU texture uploaded whole).
    DocumentTextureShape shape;
};
