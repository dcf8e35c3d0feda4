#include "trelvin/workspace/SceneObjectController.h"

#include "trelvin/workspace/ConstantBufferFill.h"
#include "vandril/core/PathText.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/core/Text.h"
#include "vandril/render/MeshPrimitives.h"
#include "vandril/render/RenderKernel.h"
#include "vandril/render/ResourceManager.h"

#include <algorithm>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/euler_angles.hpp>

namespace {

// A constant entry made from reflection: the declared default value, else
// zeros of the reflected type and count, with the type's default range.
ConstantEntry entryFromInfo(const ShaderConstantInfo& info) {
    ConstantEntry entry;
    entry.value = info.defaultValue.empty()
                      ? ShaderConstant(info.type, std::max<uint32_t>(info.arrayCount, 1))
                      : info.defaultValue;
    const ConstantLimits limits = defaultConstantLimits(entry.value.type());
    entry.min = limits.min;
    entry.max = limits.max;
    entry.key = info.key;
    entry.rowMajor = info.rowMajor;
    return entry;
}

// Copies value and range of a remembered record of the same type. An array
// takes the elements the record holds, up to its own count, and keeps its
// declared values past them: a workspace saved with only an array's first
// element, or before the array grew, still gives what it holds.
// Copies a value of the same type; when the array lengths differ, the
// elements both have.
void copyElements(ShaderConstant& to, const ShaderConstant& from) {
    if (from.count() == to.count()) {
        to = from;
    } else {
        const size_t elements = std::min(from.count(), to.count());
        std::memcpy(to.data(), from.data(), elements * shaderConstantTypeSize(from.type()));
    }
}

bool restore(ConstantEntry& entry, const std::map<uint64_t, RememberedConstant>& remembered) {
    const auto it = remembered.find(entry.key.name.hash());
    if (it == remembered.end() || it->second.value.type() != entry.value.type()) {
        return false;
    }
    copyElements(entry.value, it->second.value);
    entry.min = it->second.min;
    entry.max = it->second.max;
    return true;
}

bool restore(ConstantEntry& entry, const std::map<uint64_t, std::map<uint64_t, RememberedConstant>>& records,
             uint64_t bufferName) {
    const auto it = records.find(bufferName);
    return it != records.end() && restore(entry, it->second);
}

// The first member named `name` in the buffers named `bufferName`, in the
// object's buffer order (the stages' order): the declaration whose value the
// file keeps for that member name.
const ConstantEntry* firstDeclaration(const std::vector<ConstantBufferEntry>& buffers, uint64_t bufferName,
                                      uint64_t name) {
    for (const ConstantBufferEntry& buffer : buffers) {
        if (buffer.key.name.hash() != bufferName) {
            continue;
        }
        for (const ConstantEntry& member : buffer.members) {
            if (member.key.name.hash() == name) {
                return &member;
            }
        }
    }
    return nullptr;
}

} // namespace

SceneObjectController::SceneObjectController(SceneObject& object, Workspace& owner)
    : sceneObject(object), workspace(owner) {
    fileName.reserve(object.name.size());
    for (const char ch : object.name) {
        fileName.push_back(char(sanitizeFileNameChar(static_cast<unsigned char>(ch))));
    }
    setRotation(object.rotation);
    // The object's states come from its file or its defaults: their state
    // objects are made by the first update, so the first frame draws them.
    rasterDirty = true;
    blendDirty = true;
    depthStencilDirty = true;
    restoreRememberedResources();
    chooseShader();
    constructed = true;
}

void SceneObjectController::chooseShader() {
    if (stagesReady()) {
        loadShader();
        return;
    }
    shaderConnection.disconnect();
    sceneObject.shader.reset();
    if (incompleteStages() == 0 && workspace.defaultShader) {
        // No stage file named yet (a new object): the workspace's default program.
        sceneObject.shader = workspace.defaultShader;
        connectShader();
        return;
    }
    // A stage in use without a file or an entry point is the object's error:
    // no program, so nothing is drawn and the lists are empty; the values
    // remembered by name stay for the program that follows.
    rebuildBindings();
}

uint8_t SceneObjectController::incompleteStages() const {
    uint8_t incomplete = 0;
    bool namesFile = false;
    for (size_t stage = 0; stage < kShaderStageCount; ++stage) {
        if ((sceneObject.stageMask & (1u << stage)) == 0) {
            continue;
        }
        namesFile |= !sceneObject.stageFiles[stage].empty();
        if (sceneObject.stageFiles[stage].empty() || sceneObject.entryPoints[stage].empty()) {
            incomplete |= uint8_t(1u << stage);
        }
    }
    return namesFile ? incomplete : 0;
}

bool SceneObjectController::stagesReady() const {
    for (size_t stage = 0; stage < kShaderStageCount; ++stage) {
        if ((sceneObject.stageMask & (1u << stage)) == 0) {
            continue;
        }
        if (sceneObject.stageFiles[stage].empty() || sceneObject.entryPoints[stage].empty()) {
            return false;
        }
    }
    return true;
}

void SceneObjectController::loadShader() {
    ShaderDesc desc;
    desc.name = HashedString(sceneObject.name);
    // Every mesh the object can draw has this layout: a vertex stage that
    // reads more fails like a compile error instead of drawing nothing.
    const std::span<const VertexElement> layout = meshPrimitiveLayout();
    desc.vertexLayout.assign(layout.begin(), layout.end());
    for (size_t stage = 0; stage < kShaderStageCount; ++stage) {
        desc.entryPoints[stage] = sceneObject.entryPoints[stage];
        if ((sceneObject.stageMask & (1u << stage)) != 0) {
            desc.stageFiles[stage] = pathToWide(sceneObject.stageFiles[stage]);
        }
    }
    // Scene objects never take a cached engine program that shares their name.
    sceneObject.shader =
        workspace.resourceManager->getShader(std::move(desc), ResourceManager::kIgnoreNameCache);
    if (sceneObject.shader) {
        connectShader();
    }
}

void SceneObjectController::connectShader() {
    shaderConnection = sceneObject.shader->changed.connect(this, &SceneObjectController::onShaderChanged);
    if (validShader()) {
        rebuildBindings();
    }
}

void SceneObjectController::onShaderChanged(const std::shared_ptr<ShaderResource>&) {
    rebuildBindings();
}

void SceneObjectController::rebuildBindings() {
    createConstants();
    createTextures();
    createSamplers();
}

std::shared_ptr<Shader> SceneObjectController::validShader() const {
    if (!sceneObject.shader) {
        return {};
    }
    const std::shared_ptr<Shader>& shader = sceneObject.shader->get();
    return shader && shader->isValid() ? shader : std::shared_ptr<Shader>();
}

void SceneObjectController::createConstants() {
    sceneObject.constants.clear();
    sceneObject.constantBuffers.clear();
    const std::shared_ptr<Shader> shader = validShader();
    if (!shader) {
        return;
    }
    for (size_t i = 0; i < shader->constantCount(); ++i) {
        const ShaderConstantInfo info = shader->constantInfo(i);
        if (workspace.sceneGlobals.find(info.key.name.hash()) != nullptr) {
            continue;
        }
        sceneObject.constants.push_back(entryFromInfo(info));
    }
    for (ConstantEntry& entry : sceneObject.constants) {
        restore(entry, sceneObject.rememberedConstants);
    }
    for (size_t i = 0; i < shader->constantBufferCount(); ++i) {
        const ShaderConstantBufferInfo info = shader->constantBufferInfo(i);
        ConstantBufferEntry buffer;
        buffer.key = info.key;
        buffer.size = info.size;
        for (const ShaderConstantInfo& member : info.members) {
            buffer.members.push_back(entryFromInfo(member));
        }
        ConstantBufferDesc desc;
        desc.name = "SceneObjectCB";
        desc.size = info.size;
        desc.tag = uint32_t(info.key.index);
        buffer.buffer = workspace.renderKernel->createConstantBuffer(desc);
        buffer.dirty = true;
        sceneObject.constantBuffers.push_back(std::move(buffer));
    }
    // A member name of buffers of one name holds one value: the first
    // declaration takes the remembered value, later ones of its type take the
    // first one's, and later ones of another type their own remembered value.
    const std::vector<ConstantBufferEntry>& buffers = sceneObject.constantBuffers;
    for (ConstantBufferEntry& buffer : sceneObject.constantBuffers) {
        const uint64_t bufferName = buffer.key.name.hash();
        for (ConstantEntry& member : buffer.members) {
            const ConstantEntry* first = firstDeclaration(buffers, bufferName, member.key.name.hash());
            if (first == &member || first == nullptr) {
                restore(member, sceneObject.rememberedBufferConstants, bufferName);
            } else if (first->value.type() == member.value.type()) {
                copyElements(member.value, first->value);
                member.min = first->min;
                member.max = first->max;
            } else if (!restore(member, sceneObject.otherTypedBufferMembers, bufferName)) {
                restore(member, sceneObject.rememberedBufferConstants, bufferName);
            }
        }
    }
}

void SceneObjectController::bufferMemberEdited(size_t bufferIndex, size_t memberIndex, bool valueChanged) {
    std::vector<ConstantBufferEntry>& buffers = sceneObject.constantBuffers;
    if (bufferIndex >= buffers.size() || memberIndex >= buffers[bufferIndex].members.size()) {
        return;
    }
    ConstantBufferEntry& edited = buffers[bufferIndex];
    const ConstantEntry& entry = edited.members[memberIndex];
    const uint64_t bufferName = edited.key.name.hash();
    const uint64_t name = entry.key.name.hash();
    for (size_t i = 0; i < buffers.size(); ++i) {
        if (i == bufferIndex || buffers[i].key.name.hash() != bufferName) {
            continue;
        }
        for (ConstantEntry& other : buffers[i].members) {
            if (other.key.name.hash() != name || other.value.type() != entry.value.type()) {
                continue;
            }
            copyElements(other.value, entry.value);
            other.min = entry.min;
            other.max = entry.max;
            buffers[i].dirty |= valueChanged;
        }
    }
    edited.dirty |= valueChanged;
    const ConstantEntry* first = firstDeclaration(buffers, bufferName, name);
    auto& records = first == nullptr || first->value.type() == entry.value.type()
                        ? sceneObject.rememberedBufferConstants
                        : sceneObject.otherTypedBufferMembers;
    records[bufferName][name] = RememberedConstant{entry.value, entry.min, entry.max, entry.key.name};
    sceneObject.rememberedBufferNames.try_emplace(bufferName, edited.key.name);
    if (constructed) {
        constantsChanged = true;
        constantBuffersChanged |= valueChanged;
    }
}

void SceneObjectController::createTextures() {
    sceneObject.textures.clear();
    const std::shared_ptr<Shader> shader = validShader();
    if (!shader) {
        return;
    }
    for (size_t i = 0; i < shader->textureCount(); ++i) {
        const ShaderTextureInfo info = shader->textureInfo(i);
        sceneObject.textures.push_back({{}, workspace.defaultTexture, info.key, info.type});
    }
    for (TextureEntry& entry : sceneObject.textures) {
        const auto it = sceneObject.rememberedTextures.find(entry.key.name.hash());
        if (it == sceneObject.rememberedTextures.end() || it->second.path.empty()) {
            continue;
        }
        if (!it->second.texture) {
            loadRememberedTexture(it->second);
        }
        entry.path = it->second.path;
        entry.texture = it->second.texture;
    }
}

void SceneObjectController::createSamplers() {
    sceneObject.samplers.clear();
    const std::shared_ptr<Shader> shader = validShader();
    if (!shader) {
        return;
    }
    const SamplerDesc defaultDesc = workspace.defaultSampler ? workspace.defaultSampler->desc : SamplerDesc{};
    for (size_t i = 0; i < shader->samplerCount(); ++i) {
        sceneObject.samplers.emplace_back(defaultDesc, workspace.defaultSampler, shader->samplerKey(i));
    }
    for (SamplerEntry& entry : sceneObject.samplers) {
        const auto it = sceneObject.rememberedSamplers.find(entry.key.name.hash());
        if (it != sceneObject.rememberedSamplers.end()) {
            entry.desc = it->second.desc;
            entry.sampler = it->second.sampler;
        }
    }
}

void SceneObjectController::update() {
    if (reloadShader) {
        chooseShader();
        reloadShader = false;
    }
    RenderKernel& kernel = *workspace.renderKernel;
    RenderStates& states = sceneObject.renderStates;
    if (rasterDirty) {
        states.rasterState = kernel.createRasterState(states.raster);
        RasterStateDesc wireframe = states.raster;
        wireframe.wireframe = true;
        states.wireframeRasterState = kernel.createRasterState(wireframe);
        rasterDirty = false;
    }
    if (blendDirty) {
        states.blendState = kernel.createBlendState(states.blend);
        blendDirty = false;
    }
    if (depthStencilDirty) {
        states.depthStencilState = kernel.createDepthStencilState(states.depthStencil);
        depthStencilDirty = false;
    }
}

void SceneObjectController::bind(RenderKernel& kernel, Workspace& owner) {
    if (const std::shared_ptr<Shader> shader = validShader()) {
        for (size_t i = 0; i < shader->constantCount(); ++i) {
            const ShaderConstantInfo info = shader->constantInfo(i);
            const NamedShaderConstant* global = owner.sceneGlobals.find(info.key.name.hash());
            if (global != nullptr && global->value.type() == info.type) {
                kernel.setConstant(info.key, global->value);
            }
        }
    }
    for (const ConstantEntry& entry : sceneObject.constants) {
        const ShaderConstant* value = &entry.value;
        const uint64_t hash = entry.key.name.hash();
        if (owner.parameterNames.contains(hash)) {
            for (const ConstantEntry& parameter : owner.scene.parameters) {
                if (parameter.key.name.hash() == hash && parameter.value.type() == entry.value.type()) {
                    value = &parameter.value;
                    break;
                }
            }
        }
        kernel.setConstant(entry.key, *value);
    }
    for (ConstantBufferEntry& buffer : sceneObject.constantBuffers) {
        if (buffer.dirty && buffer.buffer) {
            const std::span<std::byte> mapped = buffer.buffer->map(0);
            if (!mapped.empty()) {
                fillConstantBuffer(mapped, buffer.members);
                buffer.buffer->unmap();
            }
            buffer.dirty = false;
        }
        kernel.setConstantBuffer(buffer.key, buffer.buffer);
    }
}

void SceneObjectController::setTexturePath(const Shader::TextureKey& key, std::wstring path) {
    for (size_t i = 0; i < sceneObject.textures.size(); ++i) {
        if (sceneObject.textures[i].key == key) {
            setTexturePathAt(uint32_t(i), std::move(path));
            return;
        }
    }
}

std::shared_ptr<TextureResource> SceneObjectController::requestTexture(const std::wstring& path) {
    TextureDesc desc;
    desc.file = path;
    desc.name = HashedString(wideToUtf8(path));
    return workspace.resourceManager->getTexture(std::move(desc));
}

void SceneObjectController::setTexturePathAt(uint32_t index, std::wstring path) {
    if (index >= sceneObject.textures.size()) {
        return;
    }
    std::shared_ptr<TextureResource> texture = requestTexture(path);
    if (!texture) {
        return;
    }
    if (constructed) {
        texturesChanged = true;
    }
    TextureEntry& binding = sceneObject.textures[index];
    binding.path = path;
    binding.texture = texture;
    sceneObject.rememberedTextures[binding.key.name.hash()] =
        RememberedTexture{std::move(path), texture, binding.key.name};
    const uint64_t hash = binding.key.name.hash();
    const auto edit =
        std::lower_bound(texturePathEdits.begin(), texturePathEdits.end(), hash,
                         [](const TexturePathEdit& e, uint64_t h) { return e.key.name.hash() < h; });
    if (edit != texturePathEdits.end() && edit->key.name.hash() == hash) {
        edit->text.clear();
    }
}

std::string& SceneObjectController::texturePath(const Shader::TextureKey& key) {
    const uint64_t hash = key.name.hash();
    auto it = std::lower_bound(texturePathEdits.begin(), texturePathEdits.end(), hash,
                               [](const TexturePathEdit& e, uint64_t h) { return e.key.name.hash() < h; });
    if (it == texturePathEdits.end() || it->key.name.hash() != hash) {
        it = texturePathEdits.insert(it, TexturePathEdit{key, {}});
    }
    return it->text;
}

void SceneObjectController::setSamplerDesc(uint32_t index, const SamplerDesc& desc) {
    if (index >= sceneObject.samplers.size() || sceneObject.samplers[index].desc == desc) {
        return;
    }
    std::shared_ptr<Sampler> sampler = workspace.renderKernel->createSampler(desc);
    if (sampler) {
        setSampler(index, std::move(sampler));
    }
}

void SceneObjectController::setSampler(uint32_t index, std::shared_ptr<Sampler> sampler) {
    if (index >= sceneObject.samplers.size() || !sampler || sampler == sceneObject.samplers[index].sampler) {
        return;
    }
    if (constructed) {
        samplersChanged = true;
    }
    SamplerEntry& binding = sceneObject.samplers[index];
    binding.desc = sampler->desc;
    binding.sampler = std::move(sampler);
    sceneObject.rememberedSamplers[binding.key.name.hash()] = binding;
}

void SceneObjectController::setRotation(const glm::vec3& angles) {
    if (constructed) {
        transformChanged = true;
    }
    rotationQuat = glm::quat_cast(glm::eulerAngleYXZ(angles.y, angles.x, angles.z));
    sceneObject.rotation = angles;
}

void SceneObjectController::loadRememberedTexture(RememberedTexture& record) {
    record.texture = record.path.empty() ? workspace.defaultTexture : requestTexture(record.path);
}

void SceneObjectController::restoreRememberedResources() {
    for (auto& [hash, record] : sceneObject.rememberedTextures) {
        if (!record.texture) {
            loadRememberedTexture(record);
        }
    }
    for (auto& [hash, record] : sceneObject.rememberedSamplers) {
        if (!record.sampler) {
            record.sampler = workspace.renderKernel->createSampler(record.desc);
        }
    }
}

bool SceneObjectController::anyChangeFlag() const {
    return constantBuffersChanged || nameChanged || propertiesChanged || renderStatesChanged ||
           samplersChanged || stagesChanged || constantsChanged || texturesChanged || transformChanged;
}

void SceneObjectController::clearChangeFlags() {
    constantBuffersChanged = nameChanged = propertiesChanged = renderStatesChanged = samplersChanged = false;
    stagesChanged = constantsChanged = texturesChanged = transformChanged = false;
}
