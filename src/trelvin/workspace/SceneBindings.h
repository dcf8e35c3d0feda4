#pragma once
// A scene object's bindings to its shader program, rebuilt from the program's
// reflection after every compilation, and the settings remembered by name hash
// so that edits survive recompilations (see SceneObjectController).

#include "vandril/render/HashedString.h"
#include "vandril/render/Resource.h"
#include "vandril/render/Shader.h"
#include "vandril/render/ShaderConstant.h"
#include "vandril/render/StateDescs.h"
#include "vandril/render/TextureLoader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class ConstantBuffer;
class Sampler;

// One end of a constant's editing range, in the kind of its value's
// components: index 0 bool, 1 int32, 2 uint32, 3 float, 4 double.
using ConstantLimit = std::variant<bool, int32_t, uint32_t, float, double>;

struct ConstantLimits {
    ConstantLimit min;
    ConstantLimit max;
};

// The range a new constant of that type starts with: false..true for the bool
// kinds, zero..zero of the component kind otherwise, int 0..0 for the empty type.
ConstantLimits defaultConstantLimits(ShaderConstantType type);

// A constant bound to the shader. The key's index is the constant's position
// in the shader's constant list, or the member's byte offset in its buffer.
struct ConstantEntry {
    ShaderConstant value;
    ConstantLimit min = int32_t(0);
    ConstantLimit max = int32_t(0);
    Shader::ConstantKey key;
    // A matrix declared row_major: a buffer member is written one row per register.
    bool rowMajor = false;
};

// A constant buffer of the shader with this object's own GPU buffer.
struct ConstantBufferEntry {
    std::shared_ptr<ConstantBuffer> buffer;
    std::vector<ConstantEntry> members;
    uint32_t size = 0;
    // The members changed since the buffer was last filled.
    bool dirty = false;
    Shader::ConstantBufferKey key;
};

struct TextureEntry {
    // Empty: the workspace's default texture is bound.
    std::wstring path;
    std::shared_ptr<TextureResource> texture;
    Shader::TextureKey key;
    TextureType type = TextureType::None;
};

struct SamplerEntry {
    SamplerEntry() = default;
    // The default description (linear_mipLinear, linear, clamp x3, LOD
    // -1000..1000, no anisotropy) and no sampler.
    explicit SamplerEntry(Shader::SamplerKey samplerKey) : key(std::move(samplerKey)) {}
    SamplerEntry(const SamplerDesc& samplerDesc, std::shared_ptr<Sampler> samplerObject,
                 Shader::SamplerKey samplerKey)
        : desc(samplerDesc), sampler(std::move(samplerObject)), key(std::move(samplerKey)) {}

    SamplerDesc desc;
    std::shared_ptr<Sampler> sampler;
    Shader::SamplerKey key;
};

struct RememberedConstant {
    ShaderConstant value;
    ConstantLimit min = int32_t(0);
    ConstantLimit max = int32_t(0);
    // The constant's (or member's) name, for saving the value while no
    // binding of the current program carries it; empty when not known.
    HashedString name;
};

struct RememberedTexture {
    std::wstring path;
    // Empty until loaded.
    std::shared_ptr<TextureResource> texture;
    // The binding's name, for saving the path while no binding carries it.
    HashedString name;
};
