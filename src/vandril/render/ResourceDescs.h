#pragma once
// The descriptions that textures, buffers, vertex layouts and render textures
// are created from. Plain aggregates filled by their users.

#include "vandril/render/GpuEnums.h"
#include "vandril/render/HashedString.h"

#include "pixtype/FormatInfo.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// What a GPU texture is made from besides its texels, whose format, kind and
// size come from the hostimg::TextureView passed beside it. The five option
// bytes mean what the first five fields of SamplerDesc mean; a texture keeps
// them, back ends that sample through Sampler objects do not read them.
struct TextureDesc {
    // The image file the texture was loaded from; empty when made from memory.
    std::wstring file;
    // "ImGuiFont", "BlackOpaque", ...
    HashedString name;
    MinFilter minFilter = MinFilter::LinearMipLinear;
    MagFilter magFilter = MagFilter::Linear;
    WrapMode wrapU = WrapMode::Clamp;
    WrapMode wrapV = WrapMode::Clamp;
    WrapMode wrapW = WrapMode::Clamp;
};

// One attribute of a vertex layout. Layouts are shared between equal element
// arrays; compare elements by their fields: the two bytes of padding after
// the format are not guaranteed to survive a copy.
struct VertexElement {
    VertexSemantic semantic = VertexSemantic::Position;
    VertexFormat format = VertexFormat::Float1;
    // The vertex-buffer slot it reads from (0 to 15) and its byte offset there.
    uint32_t slot = 0;
    uint32_t offset = 0;

    friend bool operator==(const VertexElement&, const VertexElement&) = default;
};

// The buffer holds stride x vertexCount bytes.
struct VertexBufferDesc {
    // Null for none; otherwise stride x vertexCount bytes.
    const void* initialData = nullptr;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    // BufferUsage bits.
    uint8_t usage = 0;
};

// The buffer holds indexCount x indexSize bytes; indexSize is 2 or 4.
struct IndexBufferDesc {
    const void* initialData = nullptr;
    uint8_t usage = 0;
    uint32_t indexCount = 0;
    uint32_t indexSize = 0;
};

// Constant buffers are always dynamic and CPU-writable.
struct ConstantBufferDesc {
    // The name debugging tools show ("Frame2D", "SceneObjectCB").
    std::string_view name;
    // Empty for none; otherwise at least `size` bytes.
    std::span<const std::byte> initialData;
    uint32_t size = 0;
    // A value the creator files with the buffer (a register slot, a list
    // index); no back end reads it.
    uint32_t tag = 0;
};

// Render and depth-stencil textures. `depth` is the depth or layer count.
struct RenderTextureDesc {
    pixtype::Format format{};
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    TextureType type = TextureType::None;
    HashedString name;
};
