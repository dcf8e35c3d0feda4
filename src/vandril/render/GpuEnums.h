#pragma once
// The small enumerations of the GPU description records. Each is one byte (the
// clear flags a 32-bit set) and keeps this system's own numbering, which the
// graphics back ends translate to their API's values; the names in the
// comments are also the names of the JSON form of render states and samplers.

#include <cstdint>

// The GPU texture kind of format queries, shader texture reflection and
// texture binding. Distinct from hostimg::TextureDimension.
enum class TextureType : uint8_t {
    None = 0,
    Texture1D = 1,
    Texture1DArray = 2,
    Texture2D = 3,
    Texture2DArray = 4,
    TextureCube = 5,
    TextureCubeArray = 6,
    Texture3D = 7,
};

enum class CullFace : uint8_t { Front = 0, Back = 1 };

// Which winding faces front: "cw" or "ccw".
enum class FrontFace : uint8_t { Clockwise = 0, CounterClockwise = 1 };

// Depth and stencil tests: passes when the incoming value is ... the stored one.
enum class CompareFunction : uint8_t {
    Less = 0,
    LessEqual = 1,
    Greater = 2,
    GreaterEqual = 3,
    Equal = 4,
    NotEqual = 5,
    Never = 6,
    Always = 7,
};

// "incrSat"/"decrSat" clamp, "increment"/"decrement" wrap; "replace" writes the reference.
enum class StencilOp : uint8_t {
    Keep = 0,
    Zero = 1,
    Replace = 2,
    IncrementSaturate = 3,
    DecrementSaturate = 4,
    Invert = 5,
    Increment = 6,
    Decrement = 7,
};

enum class BlendFactor : uint8_t {
    Zero = 0,
    One = 1,
    Src = 2,
    SrcAlpha = 3,
    Dst = 4,
    DstAlpha = 5,
    OneMinusSrc = 6,
    OneMinusSrcAlpha = 7,
    OneMinusDst = 8,
    OneMinusDstAlpha = 9,
};

// Subtract is source minus destination, reverse subtract the other way round.
enum class BlendOp : uint8_t { Add = 0, Subtract = 1, ReverseSubtract = 2, Min = 3, Max = 4 };

// Minification and mip selection. Linear (1) filters like LinearMipLinear (5);
// MipNearest (2) filters like Nearest (0).
enum class MinFilter : uint8_t {
    Nearest = 0,
    Linear = 1,
    MipNearest = 2,
    LinearMipNearest = 3,
    NearestMipLinear = 4,
    LinearMipLinear = 5,
};

enum class MagFilter : uint8_t { Nearest = 0, Linear = 1 };

// Clamp to the edge texel, or repeat.
enum class WrapMode : uint8_t { Clamp = 0, Wrap = 1 };

// The attribute a vertex element feeds. Each group has an unnumbered member
// and members 0 and 1; the unnumbered one and 0 both mean semantic index 0.
// The values double as GLSL attribute locations.
enum class VertexSemantic : uint8_t {
    Position = 0,
    Normal = 1, Normal0 = 2, Normal1 = 3,
    Binormal = 4, Binormal0 = 5, Binormal1 = 6,
    Tangent = 7, Tangent0 = 8, Tangent1 = 9,
    TexCoord = 10, TexCoord0 = 11, TexCoord1 = 12,
    Color = 13, Color0 = 14, Color1 = 15,
};

// Byte formats are unsigned normalised. Byte3 is read as a four-byte texel in
// blue, green, red order with the fourth byte ignored; Byte4 is red, green,
// blue, alpha.
enum class VertexFormat : uint8_t {
    Float1 = 0,
    Float2 = 1,
    Float3 = 2,
    Float4 = 3,
    Byte1 = 4,
    Byte2 = 5,
    Byte3 = 6,
    Byte4 = 7,
};

// Bits of the uint32 given to RenderKernel::clear; a frame clears with all three.
enum ClearFlags : uint32_t {
    ClearColor = 1,
    ClearDepth = 2,
    ClearStencil = 4,
};

// Bits of a vertex or index buffer's usage byte. Neither Dynamic nor
// GpuUpdatable makes the buffer immutable: its initial data is its content for
// good. Dynamic wins over GpuUpdatable. Bit 0 is read by no back end of ours.
enum BufferUsage : uint8_t {
    BufferUsageUnused = 1,
    BufferUsageGpuUpdatable = 2,
    BufferUsageCpuReadable = 4,
    BufferUsageDynamic = 8,
};
