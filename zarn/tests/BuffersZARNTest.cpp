// Constant, vertex and index buffers: creation from the usage bits, maps and
// updates bounded by the buffer's size, and failed creations.

#include "zarn/tests/ZarnTestSupport.h"

#include "zarn/BuffersZARN.h"

#include "platform/d3d11/internal/Objects.h"

#include <array>
#include <numeric>

namespace {

using zarn_test::ZarnTest;

class BuffersZARNTest : public ZarnTest {
protected:
    // The bytes the layer holds for a dynamic buffer.
    static const std::vector<uint8_t>& layerCopy(ID3D11Buffer* buffer) { return d3d11gl::bufferOf(buffer)->shadow(); }

    static std::vector<std::byte> pattern(size_t size, uint8_t first) {
        std::vector<std::byte> bytes(size);
        for (size_t i = 0; i < size; ++i) {
            bytes[i] = std::byte(uint8_t(first + i));
        }
        return bytes;
    }
};

TEST(BufferAccessTest, DynamicWinsAndReadableAddsReadAccess) {
    struct Case {
        uint8_t bits;
        D3D11_USAGE usage;
        UINT cpuAccess;
    };
    const Case cases[] = {
        {0, D3D11_USAGE_IMMUTABLE, 0},
        {BufferUsageUnused, D3D11_USAGE_IMMUTABLE, 0},
        {BufferUsageGpuUpdatable, D3D11_USAGE_DEFAULT, 0},
        {BufferUsageDynamic, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE},
        {BufferUsageDynamic | BufferUsageGpuUpdatable, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE},
        {BufferUsageCpuReadable, D3D11_USAGE_IMMUTABLE, D3D11_CPU_ACCESS_READ},
        {BufferUsageCpuReadable | BufferUsageGpuUpdatable, D3D11_USAGE_DEFAULT, D3D11_CPU_ACCESS_READ},
        {BufferUsageCpuReadable | BufferUsageDynamic, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE | D3D11_CPU_ACCESS_READ},
    };
    for (const Case& c : cases) {
        const BufferAccess access = bufferAccess(c.bits);
        EXPECT_EQ(access.usage, c.usage) << int(c.bits);
        EXPECT_EQ(access.cpuAccessFlags, c.cpuAccess) << int(c.bits);
    }
}

TEST_F(BuffersZARNTest, ConstantBufferMapsFromTheOffsetToItsEnd) {
    ConstantBufferZARN buffer({"SceneObjectCB", {}, 64, 3});
    ASSERT_NE(buffer.nativeHandle(), nullptr);
    D3D11_BUFFER_DESC desc{};
    buffer.buffer->GetDesc(&desc);
    EXPECT_EQ(desc.ByteWidth, 64u);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_CONSTANT_BUFFER));
    EXPECT_EQ(desc.CPUAccessFlags, UINT(D3D11_CPU_ACCESS_WRITE));
    for (const auto& [offset, size] : {std::pair{0u, 64u}, {16u, 48u}, {64u, 0u}, {65u, 0u}}) {
        const std::span<std::byte> bytes = buffer.map(offset);
        EXPECT_EQ(bytes.size(), size) << offset;
        std::fill(bytes.begin(), bytes.end(), std::byte{0xAB});
        buffer.unmap();
    }
    EXPECT_EQ(layerCopy(buffer.buffer.get()).back(), 0xAB);
    char name[32] = {};
    UINT nameSize = sizeof name;
    ASSERT_EQ(buffer.buffer->GetPrivateData(WKPDID_D3DDebugObjectName, &nameSize, name), S_OK);
    EXPECT_EQ(std::string_view(name, nameSize), "SceneObjectCB");
}

TEST_F(BuffersZARNTest, ConstantBufferTakesItsInitialBytes) {
    const std::vector<std::byte> initial = pattern(32, 7);
    ConstantBufferZARN full({"Full", initial, 32, 0});
    ASSERT_NE(full.nativeHandle(), nullptr);
    EXPECT_EQ(layerCopy(full.buffer.get()), std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(initial.data()),
                                                                   reinterpret_cast<const uint8_t*>(initial.data()) + 32));
    // Fewer bytes than the size: the rest reads zero, nothing past the span is read.
    ConstantBufferZARN shorter({"Short", std::span(initial).first(8), 32, 0});
    ASSERT_NE(shorter.nativeHandle(), nullptr);
    const std::vector<uint8_t>& copy = layerCopy(shorter.buffer.get());
    EXPECT_EQ(copy[7], 14);
    EXPECT_EQ(copy[8], 0);
}

TEST_F(BuffersZARNTest, FailedConstantBufferLogsAndMapsNothing) {
    ConstantBufferZARN buffer({"Empty", {}, 0, 0});
    EXPECT_EQ(buffer.nativeHandle(), nullptr);
    EXPECT_TRUE(log.contains("Failed to create zarn constant buffer 'Empty'")) << log.text();
    EXPECT_TRUE(buffer.map(0).empty());
    buffer.unmap();
    buffer.update(pattern(4, 0), 0);
}

TEST_F(BuffersZARNTest, UpdatesWriteOnlyWhatFitsAfterTheOffset) {
    VertexBufferZARN buffer({nullptr, 16, 4, BufferUsageDynamic});
    ASSERT_NE(buffer.nativeHandle(), nullptr);
    EXPECT_EQ(buffer.byteSize, 64u);
    const std::vector<std::byte> first = pattern(100, 1);
    EXPECT_EQ(updateBuffer(buffer.buffer.get(), first, 0), 64u);
    const std::vector<uint8_t>& copy = layerCopy(buffer.buffer.get());
    ASSERT_EQ(copy.size(), 64u);
    EXPECT_EQ(copy[0], 1);
    EXPECT_EQ(copy[63], 64);

    const std::vector<std::byte> second = pattern(100, 201);
    buffer.update(second, 32);
    EXPECT_EQ(copy[32], 201);
    EXPECT_EQ(copy[63], uint8_t(201 + 31));
    EXPECT_EQ(updateBuffer(buffer.buffer.get(), second, 32), 32u);
    EXPECT_EQ(updateBuffer(buffer.buffer.get(), second, 64), 0u);
    EXPECT_EQ(updateBuffer(buffer.buffer.get(), second, 1000), 0u);

    IndexBufferZARN indices({nullptr, BufferUsageDynamic, 6, 2});
    ASSERT_NE(indices.nativeHandle(), nullptr);
    EXPECT_EQ(indices.byteSize, 12u);
    EXPECT_EQ(indices.indexSize(), 2u);
    indices.update(first, 4);
    EXPECT_EQ(layerCopy(indices.buffer.get())[4], 1);
    EXPECT_EQ(layerCopy(indices.buffer.get())[11], 8);
}

TEST_F(BuffersZARNTest, ImmutableAndGpuBuffersAreNotUpdated) {
    const std::vector<std::byte> data = pattern(48, 0);
    VertexBufferZARN immutable({data.data(), 12, 4, 0});
    ASSERT_NE(immutable.nativeHandle(), nullptr);
    D3D11_BUFFER_DESC desc{};
    immutable.buffer->GetDesc(&desc);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_IMMUTABLE);
    EXPECT_EQ(desc.BindFlags, UINT(D3D11_BIND_VERTEX_BUFFER));
    EXPECT_EQ(updateBuffer(immutable.buffer.get(), data, 0), 0u);

    VertexBufferZARN gpu({data.data(), 12, 4, BufferUsageGpuUpdatable});
    ASSERT_NE(gpu.nativeHandle(), nullptr);
    gpu.buffer->GetDesc(&desc);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_DEFAULT);
    EXPECT_EQ(updateBuffer(gpu.buffer.get(), data, 0), 0u);
}

TEST_F(BuffersZARNTest, FailedVertexBufferKeepsStrideAndCount) {
    // Immutable without initial data cannot exist.
    VertexBufferZARN buffer({nullptr, 20, 3, 0});
    EXPECT_EQ(buffer.nativeHandle(), nullptr);
    EXPECT_TRUE(log.contains("Failed to create vertex buffer")) << log.text();
    EXPECT_EQ(buffer.stride, 20u);
    EXPECT_EQ(buffer.vertexCount, 3u);
    EXPECT_EQ(buffer.byteSize, 60u);
    buffer.update(pattern(8, 0), 0);
}

TEST_F(BuffersZARNTest, FailedIndexBufferReportsNoIndices) {
    std::shared_ptr<IndexBuffer> buffer = createIndexBufferZARN({nullptr, 0, 6, 4});
    EXPECT_EQ(buffer->nativeHandle(), nullptr);
    EXPECT_TRUE(log.contains("Failed to create index buffer")) << log.text();
    EXPECT_EQ(buffer->byteSize, 0u);
    EXPECT_EQ(buffer->indexCount, 0u);
    EXPECT_EQ(buffer->indexSize(), 0u);

    const std::array<uint32_t, 3> indices{0, 1, 2};
    std::shared_ptr<IndexBuffer> made = createIndexBufferZARN({indices.data(), 0, 3, 4});
    ASSERT_NE(made->nativeHandle(), nullptr);
    EXPECT_EQ(made->byteSize, 12u);
    EXPECT_EQ(made->indexSize(), 4u);
}

} // namespace
