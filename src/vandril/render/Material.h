#pragma once
// Binds parameter values and GPU objects to one shader program by name. A
// material follows a shader resource and keeps four sorted lists (constants,
// constant buffers, samplers, textures), each entry remembered by the hash of
// its shader-side name and the key the current shader's reflection gave for
// it. When the resource installs a new program the keys are resolved again.
//
// While the installed program is missing or failed to compile, the entries
// are kept with not-found keys and bind nothing; a program that compiles again
// gets them back, and only a valid program that lacks a name drops its entry.
//
// Threads: main thread only. Movable by assignment, not copyable.

#include "vandril/core/Signal.h"
#include "vandril/render/GpuResources.h"
#include "vandril/render/Shader.h"
#include "vandril/render/ShaderConstant.h"
#include "vandril/render/ShaderLoader.h"
#include "vandril/render/VectorMap.h"

#include <cstdint>
#include <memory>

class RenderKernel;

class Material {
public:
    template <typename Key, typename Object> struct Binding {
        Key key;
        Object object;
    };
    using ConstantEntry = Binding<Shader::ConstantKey, ShaderConstant>;
    using ConstantBufferEntry = Binding<Shader::ConstantBufferKey, std::shared_ptr<ConstantBuffer>>;
    using SamplerEntry = Binding<Shader::SamplerKey, std::shared_ptr<Sampler>>;
    using TextureEntry = Binding<Shader::TextureKey, std::shared_ptr<Texture>>;

    // Follows the resource (which may be null); resolves no key yet.
    explicit Material(std::shared_ptr<ShaderResource> shader = {});
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
    // The source is left with no resource, no connection and empty lists.
    Material(Material&& other) noexcept;
    Material& operator=(Material&& other) noexcept;
    ~Material() = default;

    // Each setter replaces the object of an existing entry (its key stays).
    // Otherwise, while a valid program is installed, a name it lacks stores
    // nothing; without one the entry is kept with the not-found key.
    void setTexture(uint64_t nameHash, const std::shared_ptr<Texture>& texture);
    // Stored under the hash that selectSamplerHash picks of the two.
    void setSampler(uint64_t samplerNameHash, uint64_t textureNameHash,
                    const std::shared_ptr<Sampler>& sampler);
    void setConstant(uint64_t nameHash, const ShaderConstant& value);
    // A value that is stored leaves `value` empty; one that is not stays with the caller.
    void setConstant(uint64_t nameHash, ShaderConstant&& value);

    // Binds the installed program, then every constant, constant buffer,
    // sampler and texture in ascending hash order. Without a valid program
    // only the (empty or invalid) program is bound: there is nothing for the
    // values to go to.
    void bind(RenderKernel& kernel) const;

    // The slot of the resource's changed signal: resolves every key against
    // the installed program.
    void onShaderChanged(const std::shared_ptr<ShaderResource>& resource);

    const std::shared_ptr<ShaderResource>& shader() const { return shader_; }
    const VectorMap<ConstantEntry>& constants() const { return constants_; }
    const VectorMap<ConstantBufferEntry>& constantBuffers() const { return constantBuffers_; }
    const VectorMap<SamplerEntry>& samplers() const { return samplers_; }
    const VectorMap<TextureEntry>& textures() const { return textures_; }

private:
    // The installed program when it is valid, else null.
    const Shader* validShader() const;
    void connect();

    std::shared_ptr<ShaderResource> shader_;
    Lib::ConnectionRef connection_;
    VectorMap<ConstantEntry> constants_;
    VectorMap<ConstantBufferEntry> constantBuffers_;
    VectorMap<SamplerEntry> samplers_;
    VectorMap<TextureEntry> textures_;
};
