#pragma once
// Typed shader parameter values: a scalar, vector or matrix of booleans, int32,
// uint32, floats or doubles, possibly an array of them. Reflection describes
// constants with them, the render kernel's constant setter takes them, and the
// graphics plug-in packs them into constant buffers, so the type codes, sizes
// and element order are shared with it.
//
// Components are tightly packed (bool 1 byte, int/uint/float 4, double 8).
// Matrices are column-major: the HLSL name "floatRxC" holds C columns of R
// components each (GLSL "matCxR", like glm::matCxR).

#include "vandril/render/HashedString.h"

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>

enum class ShaderConstantType : uint8_t {
    Bool, Bool2, Bool3, Bool4,
    Int, Int2, Int3, Int4,
    Uint, Uint2, Uint3, Uint4,
    Float, Float2, Float3, Float4,
    Double, Double2, Double3, Double4,
    Float2x2, Float3x2, Float4x2, Float2x3, Float3x3, Float4x3, Float2x4, Float3x4, Float4x4,
    Double2x2, Double3x2, Double4x2, Double2x3, Double3x3, Double4x3, Double2x4, Double3x4, Double4x4,
    // No value is ever given code 38; every code from 38 up has size 0 and no names.
    Empty = 39,
};

inline constexpr unsigned kShaderConstantTypeCount = 38;

enum class ShaderConstantComponent : uint8_t { Bool, Int, Uint, Float, Double };

// One row of the type table. Vectors have `columns` 1.
struct ShaderConstantTypeInfo {
    const char* hlslName;
    const char* glslName;
    ShaderConstantComponent component;
    uint8_t rows;
    uint8_t columns;
    uint8_t size;
};

// The row of a code below 38, else null.
const ShaderConstantTypeInfo* shaderConstantTypeInfo(ShaderConstantType type);

// Bytes of one element; 0 from 38 up. A constant lookup by code.
constexpr size_t shaderConstantTypeSize(ShaderConstantType type) {
    constexpr uint8_t sizes[kShaderConstantTypeCount] = {
        1,  2,  3,  4,  4,  8,  12, 16, 4,  8,  12, 16, 4,  8,  12, 16, 8,  16, 24,
        32, 16, 24, 32, 24, 36, 48, 32, 48, 64, 32, 48, 64, 48, 72, 96, 64, 96, 128,
    };
    return size_t(type) < kShaderConstantTypeCount ? sizes[size_t(type)] : 0;
}
// The type's spellings (HLSL "float3x2" is GLSL "mat2x3"); "" from 38 up. The
// GLSL column keeps "bool2" to "bool4" for the boolean vectors, as shown to users.
const char* hlslTypeName(ShaderConstantType type);
const char* glslTypeName(ShaderConstantType type);

// The C++ value types that assign to a ShaderConstant, each with its code.
template <typename T>
struct ShaderConstantTypeOf;
#define VANDRIL_SHADER_CONSTANT_TYPE(cpp, code)                                                    \
    template <>                                                                                    \
    struct ShaderConstantTypeOf<cpp> {                                                             \
        static constexpr ShaderConstantType value = ShaderConstantType::code;                      \
    };
VANDRIL_SHADER_CONSTANT_TYPE(bool, Bool)
VANDRIL_SHADER_CONSTANT_TYPE(glm::bvec2, Bool2)
VANDRIL_SHADER_CONSTANT_TYPE(glm::bvec3, Bool3)
VANDRIL_SHADER_CONSTANT_TYPE(glm::bvec4, Bool4)
VANDRIL_SHADER_CONSTANT_TYPE(int32_t, Int)
VANDRIL_SHADER_CONSTANT_TYPE(glm::ivec2, Int2)
VANDRIL_SHADER_CONSTANT_TYPE(glm::ivec3, Int3)
VANDRIL_SHADER_CONSTANT_TYPE(glm::ivec4, Int4)
VANDRIL_SHADER_CONSTANT_TYPE(uint32_t, Uint)
VANDRIL_SHADER_CONSTANT_TYPE(glm::uvec2, Uint2)
VANDRIL_SHADER_CONSTANT_TYPE(glm::uvec3, Uint3)
VANDRIL_SHADER_CONSTANT_TYPE(glm::uvec4, Uint4)
VANDRIL_SHADER_CONSTANT_TYPE(float, Float)
VANDRIL_SHADER_CONSTANT_TYPE(glm::vec2, Float2)
VANDRIL_SHADER_CONSTANT_TYPE(glm::vec3, Float3)
VANDRIL_SHADER_CONSTANT_TYPE(glm::vec4, Float4)
VANDRIL_SHADER_CONSTANT_TYPE(double, Double)
VANDRIL_SHADER_CONSTANT_TYPE(glm::dvec2, Double2)
VANDRIL_SHADER_CONSTANT_TYPE(glm::dvec3, Double3)
VANDRIL_SHADER_CONSTANT_TYPE(glm::dvec4, Double4)
VANDRIL_SHADER_CONSTANT_TYPE(glm::mat2x2, Float2x2)
VANDRIL_SHADER_CONSTANT_TYPE(glm::mat2x3, Float3x2)
VANDRIL_SHADER_CONSTANT_TYPE(glm::mat2x4, Float4x2)
VANDRIL_SHADER_CONSTANT_TYPE(glm::mat3x2, Float2x3)
VANDRIL_SHADER_CONSTANT_TYPE(glm::mat3x3, Float3x3)
VANDRIL_SHADER_CONSTANT_TYPE(glm::mat3x4, Float4x3)
VANDRIL_SHADER_CONSTANT_TYPE(glm::mat4x2, Float2x4)
VANDRIL_SHADER_CONSTANT_TYPE(glm::mat4x3, Float3x4)
VANDRIL_SHADER_CONSTANT_TYPE(glm::mat4x4, Float4x4)
VANDRIL_SHADER_CONSTANT_TYPE(glm::dmat2x2, Double2x2)
VANDRIL_SHADER_CONSTANT_TYPE(glm::dmat2x3, Double3x2)
VANDRIL_SHADER_CONSTANT_TYPE(glm::dmat2x4, Double4x2)
VANDRIL_SHADER_CONSTANT_TYPE(glm::dmat3x2, Double2x3)
VANDRIL_SHADER_CONSTANT_TYPE(glm::dmat3x3, Double3x3)
VANDRIL_SHADER_CONSTANT_TYPE(glm::dmat3x4, Double4x3)
VANDRIL_SHADER_CONSTANT_TYPE(glm::dmat4x2, Double2x4)
VANDRIL_SHADER_CONSTANT_TYPE(glm::dmat4x3, Double3x4)
VANDRIL_SHADER_CONSTANT_TYPE(glm::dmat4x4, Double4x4)
#undef VANDRIL_SHADER_CONSTANT_TYPE

template <typename T>
concept ShaderConstantValue = requires { ShaderConstantTypeOf<T>::value; };

// One typed value (count elements of one type). Up to 64 bytes live inline, so
// the common single value never allocates; a larger total (size(type) x count
// > 64) lives in a heap block of exactly that size that the value owns. Which
// of the two holds is never stored: every operation decides by that test.
// Copies are deep; moves hand the block on and leave the source empty.
class ShaderConstant {
public:
    static constexpr size_t kInlineBytes = 64;

    // Count 1, type empty, no data.
    ShaderConstant() noexcept = default;
    // `count` zero-filled elements of `type` (a count of 0 is taken as 1; a code
    // from 38 up makes the empty value).
    explicit ShaderConstant(ShaderConstantType type, uint32_t count = 1);
    template <ShaderConstantValue T>
    explicit ShaderConstant(const T& value) {
        static_assert(sizeof(T) == shaderConstantTypeSize(ShaderConstantTypeOf<T>::value));
        assign(ShaderConstantTypeOf<T>::value, &value);
    }

    ShaderConstant(const ShaderConstant& other);
    ShaderConstant(ShaderConstant&& other) noexcept;
    ShaderConstant& operator=(const ShaderConstant& other);
    ShaderConstant& operator=(ShaderConstant&& other) noexcept;
    ~ShaderConstant() { reset(); }

    // Replaces the value by one element of T's type.
    template <ShaderConstantValue T>
    ShaderConstant& operator=(const T& value) {
        static_assert(sizeof(T) == shaderConstantTypeSize(ShaderConstantTypeOf<T>::value));
        assign(ShaderConstantTypeOf<T>::value, &value);
        return *this;
    }

    // Releases the heap block, if any, and makes the type empty; the count stays.
    void reset() noexcept;

    ShaderConstantType type() const noexcept { return type_; }
    uint32_t count() const noexcept { return count_; }
    bool empty() const noexcept { return type_ == ShaderConstantType::Empty; }
    // size(type) x count.
    size_t byteSize() const noexcept;
    // The first element: the inline storage or the heap block.
    void* data() noexcept { return onHeap() ? storage_.heap : storage_.bytes; }
    const void* data() const noexcept { return onHeap() ? storage_.heap : storage_.bytes; }

private:
    bool onHeap() const noexcept { return byteSize() > kInlineBytes; }
    // Takes the other's count, type and storage (the block pointer or the inline
    // bytes); this value must hold no block. Leaves the other empty.
    void takeFrom(ShaderConstant& other) noexcept;
    // Becomes one element of `type` holding the bytes at `bytes`.
    void assign(ShaderConstantType type, const void* bytes);
    // Becomes `count` elements of `type` copied from `bytes`, or zero-filled when null.
    void assign(ShaderConstantType type, uint32_t count, const void* bytes);

    union Storage {
        alignas(8) unsigned char bytes[kInlineBytes];
        void* heap;
    } storage_{};
    uint32_t count_ = 1;
    ShaderConstantType type_ = ShaderConstantType::Empty;
};

// A value with its name: the entry type of the scene-global store. Destroying
// it resets the value, then releases the name.
struct NamedShaderConstant {
    HashedString name;
    ShaderConstant value;
};
