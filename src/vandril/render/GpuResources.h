#pragma once
// The GPU resource objects a RenderKernel creates: textures, samplers, constant,
// vertex and index buffers, and vertex layouts. Each keeps what it was created
// from; the back end reaches its native objects through its own derived types.
//
// Ownership: every object is made by the graphics back end and destroyed by its
// own virtual destructor; the kernel that made it must outlive it. Creation
// never fails with null: an object whose native resource could not be made has
// a null native handle (or isValid false) instead.
// Threads: map, unmap and update run on the main thread only.

#include "vandril/render/ResourceDescs.h"
#include "vandril/render/StateDescs.h"

#include "pixtype/FormatInfo.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

class Texture {
public:
    explicit Texture(TextureDesc textureDesc) : desc(std::move(textureDesc)) {}
    virtual ~Texture() = default;

    // True when the texture's shader-resource view exists (its upload succeeded).
    virtual bool isValid() const = 0;
    // An opaque pointer to the view; ImGui uses it as the font texture id.
    virtual void* nativeHandle() const = 0;

    TextureDesc desc;
    // The kind and pixel format of the texture that exists, set by the back
    // end from the view it uploaded; None and undefined until then.
    TextureType type = TextureType::None;
    pixtype::Format format{};
};

class Sampler {
public:
    explicit Sampler(const SamplerDesc& samplerDesc) : desc(samplerDesc) {}
    virtual ~Sampler() = default;

    // Null when the device refused the sampler.
    virtual void* nativeHandle() const = 0;

    SamplerDesc desc;
};

class ConstantBuffer {
public:
    virtual ~ConstantBuffer() = default;

    virtual void* nativeHandle() const = 0;
    // Discards the previous contents and returns the bytes from `offset` to the
    // buffer's end; empty when mapping fails or the offset lies past the end.
    // Every map is followed by one unmap.
    virtual std::span<std::byte> map(uint32_t offset) = 0;
    virtual void unmap() = 0;
};

class VertexBuffer {
public:
    VertexBuffer(uint32_t bufferByteSize, uint32_t bufferStride, uint32_t bufferVertexCount)
        : byteSize(bufferByteSize), stride(bufferStride), vertexCount(bufferVertexCount) {}
    virtual ~VertexBuffer() = default;

    virtual void* nativeHandle() const = 0;
    // Discards the previous contents and copies `bytes` at `offset`, never past
    // the buffer's end. Only dynamic buffers can be updated.
    virtual void update(std::span<const std::byte> bytes, uint32_t offset) = 0;

    uint32_t byteSize;
    uint32_t stride;
    uint32_t vertexCount;
};

class IndexBuffer {
public:
    IndexBuffer(uint32_t bufferByteSize, uint32_t bufferIndexCount)
        : byteSize(bufferByteSize), indexCount(bufferIndexCount) {}
    virtual ~IndexBuffer() = default;

    virtual void* nativeHandle() const = 0;
    // As VertexBuffer::update.
    virtual void update(std::span<const std::byte> bytes, uint32_t offset) = 0;

    // byteSize / indexCount: 2 selects 16-bit, 4 selects 32-bit indices; any
    // other result (also no indices at all) gives 0, an unusable buffer.
    uint32_t indexSize() const {
        const uint32_t size = indexCount != 0 ? byteSize / indexCount : 0;
        return size == 2 || size == 4 ? size : 0;
    }

    uint32_t byteSize;
    uint32_t indexCount;
};

class VertexLayout {
public:
    virtual ~VertexLayout() = default;

    // Null until a draw made the native layout against its shader's vertex stage.
    virtual void* nativeHandle() const = 0;
};
