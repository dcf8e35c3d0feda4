#include "vandril/render/ShaderConstant.h"

#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace {

using C = ShaderConstantComponent;

constexpr ShaderConstantTypeInfo kTypes[] = {
    {"bool", "bool", C::Bool, 1, 1, 1},
    {"bool2", "bool2", C::Bool, 2, 1, 2},
    {"bool3", "bool3", C::Bool, 3, 1, 3},
    {"bool4", "bool4", C::Bool, 4, 1, 4},
    {"int", "int", C::Int, 1, 1, 4},
    {"int2", "ivec2", C::Int, 2, 1, 8},
    {"int3", "ivec3", C::Int, 3, 1, 12},
    {"int4", "ivec4", C::Int, 4, 1, 16},
    {"uint", "uint", C::Uint, 1, 1, 4},
    {"uint2", "uvec2", C::Uint, 2, 1, 8},
    {"uint3", "uvec3", C::Uint, 3, 1, 12},
    {"uint4", "uvec4", C::Uint, 4, 1, 16},
    {"float", "float", C::Float, 1, 1, 4},
    {"float2", "vec2", C::Float, 2, 1, 8},
    {"float3", "vec3", C::Float, 3, 1, 12},
    {"float4", "vec4", C::Float, 4, 1, 16},
    {"double", "double", C::Double, 1, 1, 8},
    {"double2", "dvec2", C::Double, 2, 1, 16},
    {"double3", "dvec3", C::Double, 3, 1, 24},
    {"double4", "dvec4", C::Double, 4, 1, 32},
    {"float2x2", "mat2", C::Float, 2, 2, 16},
    {"float3x2", "mat2x3", C::Float, 3, 2, 24},
    {"float4x2", "mat2x4", C::Float, 4, 2, 32},
    {"float2x3", "mat3x2", C::Float, 2, 3, 24},
    {"float3x3", "mat3", C::Float, 3, 3, 36},
    {"float4x3", "mat3x4", C::Float, 4, 3, 48},
    {"float2x4", "mat4x2", C::Float, 2, 4, 32},
    {"float3x4", "mat4x3", C::Float, 3, 4, 48},
    {"float4x4", "mat4", C::Float, 4, 4, 64},
    {"double2x2", "dmat2", C::Double, 2, 2, 32},
    {"double3x2", "dmat2x3", C::Double, 3, 2, 48},
    {"double4x2", "dmat2x4", C::Double, 4, 2, 64},
    {"double2x3", "dmat3x2", C::Double, 2, 3, 48},
    {"double3x3", "dmat3", C::Double, 3, 3, 72},
    {"double4x3", "dmat3x4", C::Double, 4, 3, 96},
    {"double2x4", "dmat4x2", C::Double, 2, 4, 64},
    {"double3x4", "dmat4x3", C::Double, 3, 4, 96},
    {"double4x4", "dmat4", C::Double, 4, 4, 128},
};
static_assert(std::size(kTypes) == kShaderConstantTypeCount);

constexpr size_t componentBytes(ShaderConstantComponent component) {
    switch (component) {
    case C::Bool: return 1;
    case C::Double: return 8;
    default: return 4;
    }
}

constexpr bool tableIsConsistent() {
    for (size_t code = 0; code < kShaderConstantTypeCount; ++code) {
        const ShaderConstantTypeInfo& row = kTypes[code];
        if (row.size != shaderConstantTypeSize(ShaderConstantType(code)) ||
            row.size != row.rows * row.columns * componentBytes(row.component)) {
            return false;
        }
    }
    return true;
}
static_assert(tableIsConsistent(), "sizes must be rows x columns x component bytes");

void* allocateBlock(size_t bytes) { return ::operator new(bytes); }
void freeBlock(void* block) noexcept { ::operator delete(block); }

} // namespace

const ShaderConstantTypeInfo* shaderConstantTypeInfo(ShaderConstantType type) {
    return size_t(type) < kShaderConstantTypeCount ? &kTypes[size_t(type)] : nullptr;
}

const char* hlslTypeName(ShaderConstantType type) {
    const ShaderConstantTypeInfo* info = shaderConstantTypeInfo(type);
    return info != nullptr ? info->hlslName : "";
}

const char* glslTypeName(ShaderConstantType type) {
    const ShaderConstantTypeInfo* info = shaderConstantTypeInfo(type);
    return info != nullptr ? info->glslName : "";
}

ShaderConstant::ShaderConstant(ShaderConstantType type, uint32_t count) {
    assign(type, count == 0 ? 1 : count, nullptr);
}

ShaderConstant::ShaderConstant(const ShaderConstant& other) { assign(other.type_, other.count_, other.data()); }

ShaderConstant::ShaderConstant(ShaderConstant&& other) noexcept { takeFrom(other); }

ShaderConstant& ShaderConstant::operator=(const ShaderConstant& other) {
    if (this != &other) {
        assign(other.type_, other.count_, other.data());
    }
    return *this;
}

ShaderConstant& ShaderConstant::operator=(ShaderConstant&& other) noexcept {
    if (this != &other) {
        reset();
        takeFrom(other);
    }
    return *this;
}

void ShaderConstant::reset() noexcept {
    if (type_ == ShaderConstantType::Empty) {
        return;
    }
    if (onHeap()) {
        freeBlock(storage_.heap);
        storage_.heap = nullptr;
    }
    type_ = ShaderConstantType::Empty;
}

size_t ShaderConstant::byteSize() const noexcept { return shaderConstantTypeSize(type_) * size_t(count_); }

void ShaderConstant::takeFrom(ShaderConstant& other) noexcept {
    count_ = other.count_;
    type_ = other.type_;
    if (onHeap()) {
        storage_.heap = std::exchange(other.storage_.heap, nullptr);
    } else {
        std::memcpy(storage_.bytes, other.storage_.bytes, byteSize());
    }
    other.count_ = 1;
    other.type_ = ShaderConstantType::Empty;
}

void ShaderConstant::assign(ShaderConstantType type, const void* bytes) { assign(type, 1, bytes); }

void ShaderConstant::assign(ShaderConstantType type, uint32_t count, const void* bytes) {
    if (size_t(type) >= kShaderConstantTypeCount) {
        type = ShaderConstantType::Empty;
    }
    const size_t size = shaderConstantTypeSize(type) * size_t(count);
    // The new bytes are gathered before the old storage is released: a failed
    // allocation leaves this value as it was, and `bytes` may point into it.
    void* block = size > kInlineBytes ? allocateBlock(size) : nullptr;
    alignas(8) unsigned char staged[kInlineBytes];
    void* target = block != nullptr ? block : static_cast<void*>(staged);
    if (bytes != nullptr) {
        std::memcpy(target, bytes, size);
    } else {
        std::memset(target, 0, size);
    }
    reset();
    if (block != nullptr) {
        storage_.heap = block;
    } else {
        std::memcpy(storage_.bytes, staged, size);
    }
    count_ = count;
    type_ = type;
}
