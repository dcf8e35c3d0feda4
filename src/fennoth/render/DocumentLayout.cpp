#include "fennoth/render/DocumentLayout.h"

#include "fennoth/render/DocumentViewFlags.h"

#include <algorithm>
#include <array>

namespace {

constexpr float kGap = DocumentLayout::kGap;

struct ShownRange {
    uint32_t first = 0;
    uint32_t count = 0;
};

// Every mip with AllMips, else the selected one (clamped to the chain).
ShownRange shownMips(const DocumentTextureShape& shape, const DocumentViewChoice& choice) {
    const auto mipCount = uint32_t(shape.mips.size());
    if ((choice.viewFlags & AllMips) != 0) {
        return {0, mipCount};
    }
    return {std::min(choice.mip, mipCount - 1), 1};
}

ShownRange shownSlices(const DocumentTextureShape& shape, const DocumentViewChoice& choice) {
    const uint32_t layers = std::max(shape.arraySize, 1u);
    if ((choice.viewFlags & AllSlices) != 0) {
        return {0, layers};
    }
    return {std::min(choice.slice, layers - 1), 1};
}

// The rectangle a mip's quad takes: its own extent when several mips are
// shown, mip 0's when only one is, so a small mip shows enlarged.
struct QuadSize {
    float width = 0.0f;
    float height = 0.0f;
};
QuadSize usedSize(const DocumentTextureShape& shape, const ShownRange& mips, uint32_t mip) {
    const hostimg::Extent3D& extent = shape.mips[mips.count == 1 ? 0 : mip];
    return {float(extent.width), float(extent.height)};
}

// Σ over the shown mips of (rows × H + gap) − gap.
float stackedHeight(const DocumentTextureShape& shape, const ShownRange& mips, float rowsPerMip) {
    float height = 0.0f;
    for (uint32_t j = mips.first; j < mips.first + mips.count; ++j) {
        height += rowsPerMip * usedSize(shape, mips, j).height + kGap;
    }
    return height - kGap;
}

DocumentQuad quadAt(const DocumentTextureShape& shape, uint32_t mip, float left, float top, QuadSize size) {
    const hostimg::Extent3D& extent = shape.mips[mip];
    DocumentQuad quad;
    quad.left = left;
    quad.top = top;
    quad.right = left + size.width;
    quad.bottom = top + size.height;
    quad.width = extent.width;
    quad.height = extent.height;
    quad.depth = extent.depth;
    quad.mip = mip;
    return quad;
}

void reserve(DocumentLayout& layout, size_t quads) {
    layout.quads.reserve(quads);
    layout.positions.reserve(quads * 4);
    layout.texcoords0.reserve(quads * 4);
    layout.texcoords1.reserve(quads * 4);
    layout.indices.reserve(quads * 6);
}

bool isCube(TextureType type) {
    return type == TextureType::TextureCube || type == TextureType::TextureCubeArray;
}

} // namespace

TextureType textureTypeOf(hostimg::TextureDimension dimension, uint32_t arraySize) {
    using D = hostimg::TextureDimension;
    const bool array = arraySize > 1;
    switch (dimension) {
    case D::Texture1D: return array ? TextureType::Texture1DArray : TextureType::Texture1D;
    case D::Texture2D: return array ? TextureType::Texture2DArray : TextureType::Texture2D;
    case D::TextureCube: return array ? TextureType::TextureCubeArray : TextureType::TextureCube;
    case D::Texture3D: return array ? TextureType::None : TextureType::Texture3D;
    }
    return TextureType::None;
}

DocumentTextureShape DocumentTextureShape::of(const hostimg::TextureView& view) {
    DocumentTextureShape shape;
    if (view.empty()) {
        return shape;
    }
    shape.type = textureTypeOf(view.dimension(), view.arraySize());
    shape.arraySize = view.arraySize();
    shape.mips.reserve(view.mips());
    for (uint32_t mip = 0; mip < view.mips(); ++mip) {
        shape.mips.push_back(view.mipExtent(mip));
    }
    return shape;
}

void cubeFaceDirections(uint32_t face, std::vector<glm::vec3>& texcoords) {
    static constexpr std::array<std::array<glm::vec3, 4>, 6> kDirections{{
        {{{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}},
        {{{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}}},
        {{{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}},
        {{{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}},
        {{{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}},
        {{{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}},
    }};
    if (face < kDirections.size()) {
        texcoords.insert(texcoords.end(), kDirections[face].begin(), kDirections[face].end());
    }
}

void appendQuad(DocumentLayout& layout, const DocumentQuad& quad, TextureType type) {
    const auto base = uint32_t(layout.positions.size());
    layout.quads.push_back(quad);
    layout.positions.insert(layout.positions.end(), {{quad.left, quad.top, 0.0f},
                                                     {quad.right, quad.top, 0.0f},
                                                     {quad.right, quad.bottom, 0.0f},
                                                     {quad.left, quad.bottom, 0.0f}});
    if (isCube(type)) {
        cubeFaceDirections(quad.face, layout.texcoords0);
    } else {
        const float third = type == TextureType::Texture3D ? quad.depthCoordinate : float(quad.slice);
        layout.texcoords0.insert(layout.texcoords0.end(),
                                 {{0.0f, 0.0f, third}, {1.0f, 0.0f, third}, {1.0f, 1.0f, third}, {0.0f, 1.0f, third}});
    }
    const glm::vec3 surface{float(quad.mip), float(quad.slice), float(quad.face)};
    layout.texcoords1.insert(layout.texcoords1.end(), 4, surface);
    layout.indices.insert(layout.indices.end(), {base, base + 3, base + 1, base + 3, base + 2, base + 1});
}

DocumentLayout layoutPlanes(const DocumentTextureShape& shape, const DocumentViewChoice& choice) {
    DocumentLayout layout;
    const ShownRange mips = shownMips(shape, choice);
    const ShownRange slices = shownSlices(shape, choice);
    const float w0 = float(shape.mips[0].width);
    layout.documentSize = {(w0 + kGap) * float(slices.count) - kGap, stackedHeight(shape, mips, 1.0f)};
    reserve(layout, size_t(mips.count) * slices.count);

    for (uint32_t s = 0; s < slices.count; ++s) {
        const float columnLeft = -layout.documentSize.x / 2 + float(s) * (w0 + kGap);
        float top = -layout.documentSize.y / 2;
        for (uint32_t j = mips.first; j < mips.first + mips.count; ++j) {
            const QuadSize size = usedSize(shape, mips, j);
            DocumentQuad quad = quadAt(shape, j, columnLeft + (w0 - size.width) / 2, top, size);
            quad.slice = slices.first + s;
            quad.face = choice.face;
            appendQuad(layout, quad, shape.type);
            top += size.height + kGap;
        }
    }
    return layout;
}

DocumentLayout layoutCubeCross(const DocumentTextureShape& shape, const DocumentViewChoice& choice) {
    // Face, column and row in the cross, in drawing order.
    static constexpr std::array<std::array<uint32_t, 3>, 6> kCross{{
        {5, 0, 1}, {1, 1, 1}, {4, 2, 1}, {2, 2, 0}, {3, 2, 2}, {0, 3, 1},
    }};
    DocumentLayout layout;
    const ShownRange mips = shownMips(shape, choice);
    const ShownRange slices = shownSlices(shape, choice);
    const float w0 = float(shape.mips[0].width);
    layout.documentSize = {(4 * w0 + kGap) * float(slices.count) - kGap, stackedHeight(shape, mips, 3.0f)};
    reserve(layout, size_t(mips.count) * slices.count * kCross.size());

    for (uint32_t s = 0; s < slices.count; ++s) {
        const float columnLeft = -layout.documentSize.x / 2 + float(s) * (4 * w0 + kGap);
        float crossTop = -layout.documentSize.y / 2;
        for (uint32_t j = mips.first; j < mips.first + mips.count; ++j) {
            const QuadSize size = usedSize(shape, mips, j);
            // A smaller mip's cross, four faces wide, is centred in the column.
            const float crossLeft = columnLeft + 2 * (w0 - size.width);
            for (const auto& [face, column, row] : kCross) {
                DocumentQuad quad = quadAt(shape, j, crossLeft + float(column) * size.width,
                                           crossTop + float(row) * size.height, size);
                quad.slice = slices.first + s;
                quad.face = face;
                appendQuad(layout, quad, shape.type);
            }
            crossTop += 3 * size.height + kGap;
        }
    }
    return layout;
}

DocumentLayout layoutVolume(const DocumentTextureShape& shape, const DocumentViewChoice& choice) {
    DocumentLayout layout;
    const ShownRange mips = shownMips(shape, choice);
    const bool allDepth = (choice.viewFlags & AllDepthSlices) != 0;
    const uint32_t d0 = std::max(shape.mips[0].depth, 1u);
    const uint32_t columns = allDepth ? d0 : 1;
    const uint32_t first = allDepth ? 0 : choice.depthSlice;
    const uint32_t last = allDepth ? columns - 1 : choice.depthSlice;
    const float w0 = float(shape.mips[0].width);
    layout.documentSize = {(w0 + kGap) * float(columns) - kGap, stackedHeight(shape, mips, 1.0f)};
    reserve(layout, size_t(mips.count) * columns);

    float top = -layout.documentSize.y / 2;
    for (uint32_t j = mips.first; j < mips.first + mips.count; ++j) {
        const QuadSize size = usedSize(shape, mips, j);
        const uint32_t dj = std::max(shape.mips[j].depth, 1u);
        float left = columns >= 2 ? -((size.width + kGap) * float(dj) - kGap) / 2 : -size.width / 2;
        for (uint32_t k = std::min(dj - 1, first); k <= std::min(dj - 1, last); ++k) {
            DocumentQuad quad = quadAt(shape, j, left, top, size);
            quad.slice = k;
            quad.face = choice.face;
            // A mip one slice deep has nothing to interpolate through: its
            // single slice sits at 0 instead of 0 / 0.
            quad.depthCoordinate = dj > 1 ? float(k) / float(dj - 1) : 0.0f;
            appendQuad(layout, quad, shape.type);
            left += size.width + kGap;
        }
        top += size.height + kGap;
    }
    return layout;
}

DocumentLayout layoutDocument(const DocumentTextureShape& shape, const DocumentViewChoice& choice) {
    if (shape.mips.empty()) {
        return {};
    }
    switch (shape.type) {
    case TextureType::Texture1D:
    case TextureType::Texture1DArray:
    case TextureType::Texture2D:
    case TextureType::Texture2DArray: return layoutPlanes(shape, choice);
    case TextureType::TextureCube:
    case TextureType::TextureCubeArray:
        return (choice.viewFlags & AllFaces) != 0 ? layoutCubeCross(shape, choice) : layoutPlanes(shape, choice);
    case TextureType::Texture3D: return layoutVolume(shape, choice);
    case TextureType::None: break;
    }
    return {};
}
