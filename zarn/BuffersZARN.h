#pragma once
// Constant, vertex and index buffers as Direct3D 11 buffers, made on
// currentGraphicsContext's device. A buffer whose creation failed has a null
// native handle: its maps return empty spans and its updates write nothing.
// Map, unmap and update use the immediate context: main thread only.

#include "zarn/ComPtr.h"

#include "vandril/render/GpuResources.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The Direct3D 11 usage and CPU access of a vertex or index buffer's
// BufferUsage bits: Dynamic wins over GpuUpdatable, neither is immutable,
// CpuReadable adds read access, bit 0 is not read.
struct BufferAccess {
    D3D11_USAGE usage;
    UINT cpuAccessFlags;
};
BufferAccess bufferAccess(uint8_t usageBits);

// Discards the buffer's contents and copies as much of `bytes` as fits
// between `offset` and the buffer's end. Only dynamic buffers map; on any
// other nothing is written. Returns the number of bytes written.
size_t updateBuffer(ID3D11Buffer* buffer, std::span<const std::byte> bytes, uint32_t offset);

class ConstantBufferZARN final : public ConstantBuffer {
public:
    // Dynamic and CPU-writable; initial bytes only when the span is not empty
    // (it then covers the size). Logs "Failed to create zarn constant buffer '{}'".
    explicit ConstantBufferZARN(const ConstantBufferDesc& desc);

    void* nativeHandle() const override { return buffer.get(); }
    std::span<std::byte> map(uint32_t offset) override;
    void unmap() override;
    // As updateBuffer.
    void update(std::span<const std::byte> bytes, uint32_t offset) { updateBuffer(buffer.get(), bytes, offset); }

    ComPtr<ID3D11Buffer> buffer;
    D3D11_MAPPED_SUBRESOURCE mapping{};
};

class VertexBufferZARN final : public VertexBuffer {
public:
    // stride x vertexCount bytes. On failure logs "Failed to create vertex
    // buffer" and still reports the size, stride and count.
    explicit VertexBufferZARN(const VertexBufferDesc& desc);

    void* nativeHandle() const override { return buffer.get(); }
    void update(std::span<const std::byte> bytes, uint32_t offset) override { updateBuffer(buffer.get(), bytes, offset); }

    ComPtr<ID3D11Buffer> buffer;
};

class IndexBufferZARN final : public IndexBuffer {
public:
    // indexCount x indexSize bytes. On failure logs "Failed to create index
    // buffer" and reports size and count 0.
    explicit IndexBufferZARN(const IndexBufferDesc& desc);

    void* nativeHandle() const override { return buffer.get(); }
    void update(std::span<const std::byte> bytes, uint32_t offset) override { updateBuffer(buffer.get(), bytes, offset); }

    ComPtr<ID3D11Buffer> buffer;
};

// The index buffer the kernel's factory returns.
std::shared_ptr<IndexBuffer> createIndexBufferZARN(const IndexBufferDesc& desc);
