// The Shader interface's reflection lookups over ShaderZARN's merged lists:
// positions are key indices; a position at or past the count, or a name that
// no entry has, gives the not-found record.

#include "zarn/ShaderZARN.h"

#include <algorithm>

namespace {

template <class Key, class Entry>
Key findByHash(const std::vector<Entry>& list, uint64_t hash) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].name.hash() == hash) {
            return Key(list[i].name, int32_t(i));
        }
    }
    return Key::invalid;
}

template <class Key, class Entry>
Key findByText(const std::vector<Entry>& list, std::string_view text) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].name.characters() == text) {
            return Key(list[i].name, int32_t(i));
        }
    }
    return Key::invalid;
}

// The stages whose bit is set in `mask`, first to last.
template <class Visit>
void forEachStage(uint8_t mask, Visit visit) {
    for (size_t s = 0; s < kShaderStageCount; ++s) {
        if ((mask & (1u << s)) != 0) {
            visit(s);
        }
    }
}

} // namespace

ShaderConstantInfo ShaderZARN::constantInfo(size_t position) const {
    ShaderConstantInfo info;
    info.key = ConstantKey::invalid;
    if (position >= constants.size()) {
        return info;
    }
    const MergedConstant& entry = constants[position];
    info.key = ConstantKey(entry.name, int32_t(position));
    // The last stage that declares the constant decides.
    forEachStage(entry.stageMask, [&](size_t s) {
        const ReflectedConstant& c = stages.records[s].globalConstants.at(entry.stageIndex[s]);
        info.type = c.type;
        info.arrayCount = c.elementCount;
        info.defaultValue = c.defaultValue;
        info.rowMajor = c.rowMajor();
    });
    return info;
}

Shader::ConstantKey ShaderZARN::findConstant(uint64_t nameHash) const {
    return findByHash<ConstantKey>(constants, nameHash);
}

Shader::ConstantKey ShaderZARN::findConstant(std::string_view name) const {
    return findByText<ConstantKey>(constants, name);
}

ShaderConstantBufferInfo ShaderZARN::constantBufferInfo(size_t position) const {
    ShaderConstantBufferInfo info;
    info.key = ConstantBufferKey::invalid;
    if (position >= constantBuffers.size()) {
        return info;
    }
    const MergedBinding& entry = constantBuffers[position];
    info.key = ConstantBufferKey(entry.name, int32_t(position));
    // The stages of one entry agree on their layouts: the members are all
    // that any of them declares, the size the largest, so one buffer serves each.
    forEachStage(entry.stageMask, [&](size_t s) {
        const ReflectedConstantBuffer& buffer = stages.records[s].constantBuffers.at(entry.stageIndex[s]);
        info.size = std::max(info.size, buffer.size);
        for (const ReflectedConstant& c : buffer.constants) {
            const bool known = std::any_of(info.members.begin(), info.members.end(), [&](const ShaderConstantInfo& m) {
                return m.key.name.hash() == c.name.hash();
            });
            if (known) {
                continue;
            }
            ShaderConstantInfo member;
            // A member's key index is its byte offset within the buffer.
            member.key = ConstantKey(c.name, int32_t(c.offset));
            member.type = c.type;
            member.arrayCount = c.elementCount;
            member.rowMajor = c.rowMajor();
            info.members.push_back(std::move(member));
        }
    });
    return info;
}

Shader::ConstantBufferKey ShaderZARN::findConstantBuffer(uint64_t nameHash) const {
    return findByHash<ConstantBufferKey>(constantBuffers, nameHash);
}

Shader::ConstantBufferKey ShaderZARN::findConstantBuffer(std::string_view name) const {
    return findByText<ConstantBufferKey>(constantBuffers, name);
}

ShaderTextureInfo ShaderZARN::textureInfo(size_t position) const {
    ShaderTextureInfo info;
    info.key = TextureKey::invalid;
    if (position >= textures.size()) {
        return info;
    }
    const MergedBinding& entry = textures[position];
    info.key = TextureKey(entry.name, int32_t(position));
    forEachStage(entry.stageMask, [&](size_t s) { info.type = stages.records[s].textures.at(entry.stageIndex[s]).type; });
    return info;
}

Shader::TextureKey ShaderZARN::findTexture(uint64_t nameHash) const {
    return findByHash<TextureKey>(textures, nameHash);
}

Shader::TextureKey ShaderZARN::findTexture(std::string_view name) const {
    return findByText<TextureKey>(textures, name);
}

Shader::SamplerKey ShaderZARN::samplerKey(size_t position) const {
    if (position >= samplers.size()) {
        return SamplerKey::invalid;
    }
    return SamplerKey(samplers[position].name, int32_t(position));
}

Shader::SamplerKey ShaderZARN::findSampler(uint64_t samplerNameHash, uint64_t) const {
    return findByHash<SamplerKey>(samplers, samplerNameHash);
}

Shader::SamplerKey ShaderZARN::findSampler(std::string_view samplerName) const {
    return findByText<SamplerKey>(samplers, samplerName);
}
