#pragma once
// How a texture's surfaces are placed side by side in document space: one quad
// per shown mip and array layer, a cross of six faces per mip and layer of a
// cube, one quad per depth slice and mip of a volume. The layout depends only
// on the texture's shape and the view choice, never on zoom or pan; the
// document renderer turns it into vertex and index buffers.
//
// Pure computation, any thread.

#include "fennoth/render/DocumentQuad.h"
#include "vandril/render/GpuEnums.h"

#include "hostimg/Extent3D.h"
#include "hostimg/TextureView.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

// The shape of a GPU texture as the layout reads it.
struct DocumentTextureShape {
    TextureType type = TextureType::None;
    uint32_t arraySize = 1;
    // One extent per mip level, mip 0 first.
    std::vector<hostimg::Extent3D> mips;

    // The shape of a CPU texture uploaded whole; type None for an empty view
    // or a kind the GPU has no type for (a 3D array).
    static DocumentTextureShape of(const hostimg::TextureView& view);
};

// The view choice: DocumentViewFlags bits and the surfaces shown when a bit is
// clear. A selection beyond the texture shows its last mip, layer or slice.
struct DocumentViewChoice {
    uint8_t viewFlags = 0;
    uint32_t mip = 0;
    uint32_t slice = 0;
    uint32_t depthSlice = 0;
    uint8_t face = 0;
};

struct DocumentLayout {
    // Empty gap between neighbouring quads, in texels.
    static constexpr float kGap = 10.0f;

    std::vector<DocumentQuad> quads;
    // Four vertices per quad: top-left, top-right, bottom-right, bottom-left.
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> texcoords0;
    // (mip, slice, face) of the quad on each of its vertices.
    std::vector<glm::vec3> texcoords1;
    // Six per quad: b, b+3, b+1, b+3, b+2, b+1 from its first vertex b.
    std::vector<uint32_t> indices;
    // Extent of the whole layout in texels at 100 %.
    glm::vec2 documentSize{0.0f, 0.0f};
};

// The GPU texture type of a CPU texture kind and layer count; None for a
// kind the GPU has no type for.
TextureType textureTypeOf(hostimg::TextureDimension dimension, uint32_t arraySize);

// Picks the layout by the shape's type: planes for 1D, 2D, their arrays and
// cubes without AllFaces, crosses for cubes with AllFaces, rows of depth
// slices for volumes. Type None (or no mips) gives an empty layout.
DocumentLayout layoutDocument(const DocumentTextureShape& shape, const DocumentViewChoice& choice);

DocumentLayout layoutPlanes(const DocumentTextureShape& shape, const DocumentViewChoice& choice);
DocumentLayout layoutCubeCross(const DocumentTextureShape& shape, const DocumentViewChoice& choice);
DocumentLayout layoutVolume(const DocumentTextureShape& shape, const DocumentViewChoice& choice);

// Appends one quad with its four vertices and six indices. Cube types take the
// face's corner directions as texture coordinates, volumes the depth
// coordinate as third component, the others the slice.
void appendQuad(DocumentLayout& layout, const DocumentQuad& quad, TextureType type);

// Appends the four corner directions (top-left, top-right, bottom-right,
// bottom-left) of cube face 0-5; any other face appends nothing.
void cubeFaceDirections(uint32_t face, std::vector<glm::vec3>& texcoords);
