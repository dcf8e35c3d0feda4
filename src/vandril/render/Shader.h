#pragma once
// A compiled shader program as the graphics plug-in hands it out, and the keys
// that name its reflected bindings (constants, constant buffers, textures,
// samplers). Keys cross the plug-in boundary by reference and by value, so
// their layout ({vtable, name, index}) is shared by both sides.
//
// Only RenderKernel::createShader makes shaders, on any thread; the back end
// fills the public data there. Lookups run on the main thread once the shader
// was installed. A shader created or recompiled is complete (drawable) only
// after the next RenderKernel::beginFrame.

#include "vandril/render/GpuEnums.h"
#include "vandril/render/HashedString.h"
#include "vandril/render/ShaderConstant.h"
#include "vandril/render/ShaderDesc.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

struct ShaderConstantInfo;
struct ShaderConstantBufferInfo;
struct ShaderTextureInfo;
class Texture;

class Shader {
public:
    // The common base of the four key kinds; every operation that takes or
    // returns a key uses the derived kind that fits it.
    struct ShaderKey {
        constexpr ShaderKey() noexcept = default;
        ShaderKey(HashedString keyName, int32_t keyIndex) noexcept : name(std::move(keyName)), index(keyIndex) {}
        ShaderKey(const ShaderKey&) = default;
        ShaderKey(ShaderKey&&) noexcept = default;
        ShaderKey& operator=(const ShaderKey&) = default;
        ShaderKey& operator=(ShaderKey&&) noexcept = default;
        virtual ~ShaderKey() = default;

        // Equal when the indices and the names' hashes are equal: how a key
        // that a find operation returned is tested against the not-found key.
        template <std::derived_from<ShaderKey> Key>
        friend bool operator==(const Key& a, const Key& b) noexcept {
            return a.index == b.index && a.name.hash() == b.name.hash();
        }
        // Ordered by the name's hash alone (unsigned), the index taking no
        // part, so keys of one name with different indices are equivalent.
        template <std::derived_from<ShaderKey> Key>
        friend bool operator<(const Key& a, const Key& b) noexcept {
            return a.name.hash() < b.name.hash();
        }

        // The binding's name as the shader declares it; empty when not found.
        HashedString name;
        // Position in the shader's reflection list of this kind (for a
        // constant: in its list of reflected constants); -1 when not found.
        int32_t index = -1;
    };

    // Each kind has one program-wide not-found key (empty name, index -1),
    // which a default-constructed key equals. They need no start-up work.
    struct ConstantKey : ShaderKey {
        using ShaderKey::ShaderKey;
        static const ConstantKey invalid;
    };
    struct ConstantBufferKey : ShaderKey {
        using ShaderKey::ShaderKey;
        static const ConstantBufferKey invalid;
    };
    struct TextureKey : ShaderKey {
        using ShaderKey::ShaderKey;
        static const TextureKey invalid;
    };
    struct SamplerKey : ShaderKey {
        using ShaderKey::ShaderKey;
        static const SamplerKey invalid;
    };

    Shader() = default;
    explicit Shader(ShaderDesc shaderDesc) : desc(std::move(shaderDesc)) {}
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    virtual ~Shader() = default;

    // An opaque linked-program handle; null for back ends without one.
    virtual void* nativeHandle() const = 0;
    // The native object of each stage; null when the stage is absent or failed.
    virtual void* vertexStage() const = 0;
    virtual void* hullStage() const = 0;
    virtual void* domainStage() const = 0;
    virtual void* geometryStage() const = 0;
    virtual void* pixelStage() const = 0;
    // At least one stage object exists. Invalid shaders are never drawn.
    virtual bool isValid() const = 0;

    // Reflection. Lists reflect the latest successful compilation; a position
    // at or beyond the count yields the not-found record (the not-found key,
    // for constants type 39, count 1 and an empty value; for buffers size 0 and
    // no members; for textures TextureType::None). Finds return the key of the
    // first entry of that name (hash, or exact characters) or the not-found key.
    virtual size_t constantCount() const = 0;
    virtual ShaderConstantInfo constantInfo(size_t position) const = 0;
    virtual ConstantKey findConstant(uint64_t nameHash) const = 0;
    virtual ConstantKey findConstant(std::string_view name) const = 0;
    virtual size_t constantBufferCount() const = 0;
    virtual ShaderConstantBufferInfo constantBufferInfo(size_t position) const = 0;
    virtual ConstantBufferKey findConstantBuffer(uint64_t nameHash) const = 0;
    virtual ConstantBufferKey findConstantBuffer(std::string_view name) const = 0;
    virtual size_t textureCount() const = 0;
    virtual ShaderTextureInfo textureInfo(size_t position) const = 0;
    virtual TextureKey findTexture(uint64_t nameHash) const = 0;
    virtual TextureKey findTexture(std::string_view name) const = 0;
    virtual size_t samplerCount() const = 0;
    virtual SamplerKey samplerKey(size_t position) const = 0;
    // A back end whose samplers are bound by their own name looks up the
    // sampler hash; one that binds samplers with their textures may use the
    // texture hash. The sampler-hash selector tells callers which one counts.
    virtual SamplerKey findSampler(uint64_t samplerNameHash, uint64_t textureNameHash) const = 0;
    virtual SamplerKey findSampler(std::string_view samplerName) const = 0;
    // Returns its argument unchanged.
    virtual uint64_t passThrough(uint64_t value) const = 0;

    // Bits (1 << ShaderStage) of the stages of the latest successful compilation.
    static constexpr uint8_t stageBit(ShaderStage stage) { return uint8_t(1u << unsigned(stage)); }

    // A copy of the description the shader was made from.
    ShaderDesc desc;
    // The stages of the latest successful compilation (stageBit of each).
    uint8_t stageMask = 0;
    // The diagnostics of the latest compilation, in the compiler's order, and
    // the number of each kind among them.
    std::vector<CompileMessage> messages;
    int32_t errorCount = 0;
    int32_t warningCount = 0;
    int32_t infoCount = 0;
    // Steady-clock nanoseconds at the start of the latest compilation; 0 before one.
    int64_t compileTime = 0;
};

// One reflected constant. The key's index is the constant's position in the
// shader's constant list; arrayCount is 1 for a scalar; defaultValue is the
// value the source declares, empty when none. rowMajor: a matrix declared
// row_major, which takes one register per row (packConstantRegisters).
struct ShaderConstantInfo {
    Shader::ConstantKey key;
    ShaderConstantType type = ShaderConstantType::Empty;
    uint32_t arrayCount = 1;
    ShaderConstant defaultValue;
    bool rowMajor = false;
};

struct ShaderConstantBufferInfo {
    Shader::ConstantBufferKey key;
    uint32_t size = 0;
    std::vector<ShaderConstantInfo> members;
};

struct ShaderTextureInfo {
    Shader::TextureKey key;
    TextureType type = TextureType::None;
};

// Elements of the spans given to RenderKernel::setTextures and setConstants.
struct TextureBinding {
    Shader::TextureKey key;
    std::shared_ptr<Texture> texture;
};

struct ConstantBinding {
    Shader::ConstantKey key;
    ShaderConstant value;
};
