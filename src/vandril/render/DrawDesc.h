#pragma once
// The arguments of one draw, passed by value to RenderKernel::draw and
// RenderKernel::drawIndexed, and the counts a back end draws with. Draws start
// at instance 0; indexed draws use base vertex 0.

#include "vandril/render/GpuResources.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>

struct DrawDesc {
    std::shared_ptr<VertexLayout> layout;
    // Element i feeds vertex-buffer slot i.
    std::span<const std::shared_ptr<VertexBuffer>> vertexBuffers;
    uint32_t instanceCount = 1;
    uint32_t firstVertex = 0;
    // Absent: the smallest vertexCount among the given buffers.
    std::optional<uint32_t> vertexCount;
};

struct DrawIndexedDesc {
    std::shared_ptr<VertexLayout> layout;
    std::shared_ptr<IndexBuffer> indexBuffer;
    std::span<const std::shared_ptr<VertexBuffer>> vertexBuffers;
    uint32_t instanceCount = 1;
    uint32_t firstIndex = 0;
    // Absent: the index buffer's indexCount.
    std::optional<uint32_t> indexCount;
};

// The given count, else the smallest vertex count of the given buffers (empty
// slots left out). Without a count and without a buffer there is nothing to
// draw: 0, so a back end draws nothing rather than an arbitrary count.
inline uint32_t drawVertexCount(const DrawDesc& draw) {
    if (draw.vertexCount) {
        return *draw.vertexCount;
    }
    uint32_t smallest = std::numeric_limits<uint32_t>::max();
    bool any = false;
    for (const auto& buffer : draw.vertexBuffers) {
        if (buffer) {
            smallest = std::min(smallest, buffer->vertexCount);
            any = true;
        }
    }
    return any ? smallest : 0;
}

// The given count, else the index buffer's; 0 without either.
inline uint32_t drawIndexCount(const DrawIndexedDesc& draw) {
    if (draw.indexCount) {
        return *draw.indexCount;
    }
    return draw.indexBuffer ? draw.indexBuffer->indexCount : 0;
}
