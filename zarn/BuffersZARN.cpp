#include "zarn/BuffersZARN.h"

#include "zarn/GraphicsContextZARN.h"

#include "vandril/core/Logger.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Null without a buffer or when the device refuses it.
ComPtr<ID3D11Buffer> createBuffer(uint32_t byteWidth, uint8_t usageBits, UINT bindFlags, const void* initialData) {
    const BufferAccess access = bufferAccess(usageBits);
    const D3D11_BUFFER_DESC desc{byteWidth, access.usage, bindFlags, access.cpuAccessFlags, 0, 0};
    const D3D11_SUBRESOURCE_DATA data{initialData, 0, 0};
    ComPtr<ID3D11Buffer> buffer;
    if (FAILED(currentGraphicsContext->device->CreateBuffer(&desc, initialData != nullptr ? &data : nullptr,
                                                            buffer.put()))) {
        buffer.reset();
    }
    return buffer;
}

} // namespace

BufferAccess bufferAccess(uint8_t usageBits) {
    BufferAccess access{D3D11_USAGE_IMMUTABLE, 0};
    if ((usageBits & BufferUsageDynamic) != 0) {
        access = {D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE};
    } else if ((usageBits & BufferUsageGpuUpdatable) != 0) {
        access.usage = D3D11_USAGE_DEFAULT;
    }
    if ((usageBits & BufferUsageCpuReadable) != 0) {
        access.cpuAccessFlags |= D3D11_CPU_ACCESS_READ;
    }
    return access;
}

size_t updateBuffer(ID3D11Buffer* buffer, std::span<const std::byte> bytes, uint32_t offset) {
    if (buffer == nullptr) {
        return 0;
    }
    ID3D11DeviceContext* context = currentGraphicsContext->immediateContext.get();
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
        return 0;
    }
    // A buffer's row pitch is its size.
    const size_t room = offset < mapped.RowPitch ? mapped.RowPitch - offset : 0;
    const size_t count = std::min(bytes.size(), room);
    if (count != 0) {
        std::memcpy(static_cast<std::byte*>(mapped.pData) + offset, bytes.data(), count);
    }
    context->Unmap(buffer, 0);
    return count;
}

ConstantBufferZARN::ConstantBufferZARN(const ConstantBufferDesc& desc) {
    const D3D11_BUFFER_DESC native{desc.size, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE,
                                   0, 0};
    // Creation reads `size` bytes: a shorter span is copied into a zeroed
    // block of that size rather than read past its end.
    std::vector<std::byte> padded;
    D3D11_SUBRESOURCE_DATA data{desc.initialData.data(), 0, 0};
    if (!desc.initialData.empty() && desc.initialData.size() < desc.size) {
        padded.resize(desc.size);
        std::memcpy(padded.data(), desc.initialData.data(), desc.initialData.size());
        data.pSysMem = padded.data();
    }
    const bool withData = !desc.initialData.empty();
    if (FAILED(currentGraphicsContext->device->CreateBuffer(&native, withData ? &data : nullptr, buffer.put()))) {
        buffer.reset();
        consoleLogger->error("Failed to create zarn constant buffer '{}'", desc.name);
        return;
    }
    setDebugObjectName(buffer.get(), desc.name);
}

std::span<std::byte> ConstantBufferZARN::map(uint32_t offset) {
    if (!buffer) {
        return {};
    }
    mapping = {};
    if (FAILED(currentGraphicsContext->immediateContext->Map(buffer.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapping))) {
        mapping = {};
        return {};
    }
    if (offset > mapping.RowPitch) {
        return {};
    }
    return {static_cast<std::byte*>(mapping.pData) + offset, mapping.RowPitch - offset};
}

void ConstantBufferZARN::unmap() {
    if (buffer) {
        currentGraphicsContext->immediateContext->Unmap(buffer.get(), 0);
    }
}

VertexBufferZARN::VertexBufferZARN(const VertexBufferDesc& desc)
    : VertexBuffer(desc.vertexCount * desc.stride, desc.stride, desc.vertexCount),
      buffer(createBuffer(byteSize, desc.usage, D3D11_BIND_VERTEX_BUFFER, desc.initialData)) {
    if (!buffer) {
        consoleLogger->error("Failed to create vertex buffer");
    }
}

IndexBufferZARN::IndexBufferZARN(const IndexBufferDesc& desc)
    : IndexBuffer(desc.indexCount * desc.indexSize, desc.indexCount),
      buffer(createBuffer(byteSize, desc.usage, D3D11_BIND_INDEX_BUFFER, desc.initialData)) {
    if (!buffer) {
        consoleLogger->error("Failed to create index buffer of {} indices of {} bytes", desc.indexCount,
                             desc.indexSize);
        byteSize = 0;
        indexCount = 0;
    }
}

std::shared_ptr<IndexBuffer> createIndexBufferZARN(const IndexBufferDesc& desc) {
    return std::make_shared<IndexBufferZARN>(desc);
}
