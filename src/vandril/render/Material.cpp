#include "vandril/render/Material.h"

#include "vandril/render/RenderKernel.h"
#include "vandril/render/SamplerHashSelector.h"

#include <utility>

namespace {

// Replaces the object of an existing entry, else inserts one with the key
// `find` gives in `shader` (the not-found key without a valid shader). A name
// the valid shader lacks stores nothing and leaves `object` untouched.
template <typename Entry, typename Object, typename Find>
void setBinding(VectorMap<Entry>& map, uint64_t hash, Object&& object, const Shader* shader, Find find) {
    using Key = decltype(Entry::key);
    if (Entry* entry = map.find(hash)) {
        entry->object = std::forward<Object>(object);
        return;
    }
    Key key;
    if (shader != nullptr) {
        key = find(*shader);
        if (key == Key{}) {
            return;
        }
    }
    Entry& entry = map.findOrInsert(hash).value;
    entry.key = std::move(key);
    entry.object = std::forward<Object>(object);
}

// Looks every entry up again; entries the shader lacks are erased, the later
// ones moving down in order.
template <typename Entry, typename Find> void resolve(VectorMap<Entry>& map, Find find) {
    using Key = decltype(Entry::key);
    for (auto it = map.begin(); it != map.end();) {
        Key key = find(it->hash);
        if (key == Key{}) {
            it = map.erase(it);
        } else {
            it->value.key = std::move(key);
            ++it;
        }
    }
}

template <typename Entry> void forgetKeys(VectorMap<Entry>& map) {
    for (auto& entry : map) {
        entry.value.key = decltype(Entry::key){};
    }
}

} // namespace

Material::Material(std::shared_ptr<ShaderResource> shader) : shader_(std::move(shader)) {
    connect();
}

Material::Material(Material&& other) noexcept {
    *this = std::move(other);
}

Material& Material::operator=(Material&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    connection_.disconnect();
    other.connection_.disconnect();
    shader_ = std::move(other.shader_);
    constants_ = std::exchange(other.constants_, {});
    constantBuffers_ = std::exchange(other.constantBuffers_, {});
    samplers_ = std::exchange(other.samplers_, {});
    textures_ = std::exchange(other.textures_, {});
    connect();
    return *this;
}

void Material::connect() {
    if (shader_) {
        connection_ = shader_->changed.connect(this, &Material::onShaderChanged);
    }
}

const Shader* Material::validShader() const {
    if (!shader_) {
        return nullptr;
    }
    const std::shared_ptr<Shader>& installed = shader_->get();
    return installed && installed->isValid() ? installed.get() : nullptr;
}

void Material::setTexture(uint64_t nameHash, const std::shared_ptr<Texture>& texture) {
    setBinding(textures_, nameHash, texture, validShader(),
               [nameHash](const Shader& shader) { return shader.findTexture(nameHash); });
}

void Material::setSampler(uint64_t samplerNameHash, uint64_t textureNameHash,
                          const std::shared_ptr<Sampler>& sampler) {
    const SelectSamplerHashFunction select =
        selectSamplerHash != nullptr ? selectSamplerHash : selectSamplerNameHash;
    const uint64_t hash = *select(&samplerNameHash, &textureNameHash);
    setBinding(samplers_, hash, sampler, validShader(),
               [samplerNameHash, textureNameHash](const Shader& shader) {
                   return shader.findSampler(samplerNameHash, textureNameHash);
               });
}

void Material::setConstant(uint64_t nameHash, const ShaderConstant& value) {
    setBinding(constants_, nameHash, value, validShader(),
               [nameHash](const Shader& shader) { return shader.findConstant(nameHash); });
}

void Material::setConstant(uint64_t nameHash, ShaderConstant&& value) {
    setBinding(constants_, nameHash, std::move(value), validShader(),
               [nameHash](const Shader& shader) { return shader.findConstant(nameHash); });
}

void Material::bind(RenderKernel& kernel) const {
    if (!shader_) {
        return;
    }
    kernel.setShader(shader_->get());
    if (validShader() == nullptr) {
        return;
    }
    for (const auto& entry : constants_) {
        kernel.setConstant(entry.value.key, entry.value.object);
    }
    for (const auto& entry : constantBuffers_) {
        kernel.setConstantBuffer(entry.value.key, entry.value.object);
    }
    for (const auto& entry : samplers_) {
        kernel.setSampler(entry.value.key, entry.value.object);
    }
    for (const auto& entry : textures_) {
        kernel.setTexture(entry.value.key, entry.value.object);
    }
}

void Material::onShaderChanged(const std::shared_ptr<ShaderResource>&) {
    const Shader* shader = validShader();
    if (shader == nullptr) {
        // Nothing to resolve against: keep the entries for the next program
        // that compiles, but let no key of the old program survive.
        forgetKeys(constants_);
        forgetKeys(constantBuffers_);
        forgetKeys(samplers_);
        forgetKeys(textures_);
        return;
    }
    resolve(constants_, [shader](uint64_t hash) { return shader->findConstant(hash); });
    resolve(constantBuffers_, [shader](uint64_t hash) { return shader->findConstantBuffer(hash); });
    resolve(samplers_, [shader](uint64_t hash) { return shader->findSampler(hash, hash); });
    resolve(textures_, [shader](uint64_t hash) { return shader->findTexture(hash); });
}
