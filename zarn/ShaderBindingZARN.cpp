// How ShaderZARN takes the kernel's values and bindings before a draw: stored
// constants, the upload of each stage's global block in register layout, and
// the per-stage slot arrays of textures, samplers and constant buffers set on
// the immediate device context. Main thread.

#include "zarn/ShaderZARN.h"

#include "zarn/GraphicsContextZARN.h"
#include "zarn/BuffersZARN.h"
#include "zarn/SamplerZARN.h"
#include "zarn/TextureZARN.h"

#include "vandril/render/ConstantRegisters.h"

#include <algorithm>
#include <array>

namespace {

constexpr size_t kStages = 5;

bool hasStage(uint8_t mask, size_t stage) { return (mask & (1u << stage)) != 0; }

ID3D11DeviceContext* immediateContext() {
    return currentGraphicsContext != nullptr ? currentGraphicsContext->immediateContext.get() : nullptr;
}

// The slot array of one stage and kind: what is placed, and how many slots the
// set call covers (the highest slot used plus one).
template <typename Native, size_t Capacity>
struct StageSlots {
    std::array<Native*, Capacity> slots{};
    UINT count = 0;
    void cover(uint32_t slot) {
        if (slot < Capacity) {
            count = std::max<UINT>(count, slot + 1);
        }
    }
    void place(uint32_t slot, Native* native) {
        if (slot < Capacity) {
            slots[slot] = native;
            cover(slot);
        }
    }
};

// Whether a binding's key names entry `index` of `list` as used by `stage`:
// not the not-found key, in range, the stage uses it and the names agree.
template <typename Key, typename List>
const typename List::value_type* bindingEntry(const Key& key, const List& list, size_t stage) {
    if (key.index < 0 || size_t(key.index) >= list.size()) {
        return nullptr;
    }
    const auto& entry = list[size_t(key.index)];
    if (!hasStage(entry.stageMask, stage) || entry.name.hash() != key.name.hash()) {
        return nullptr;
    }
    return &entry;
}

using SetViews = void (ID3D11DeviceContext::*)(UINT, UINT, ID3D11ShaderResourceView* const*);
using SetSamplers = void (ID3D11DeviceContext::*)(UINT, UINT, ID3D11SamplerState* const*);
using SetBuffers = void (ID3D11DeviceContext::*)(UINT, UINT, ID3D11Buffer* const*);

constexpr SetViews kSetViews[kStages] = {
    &ID3D11DeviceContext::VSSetShaderResources, &ID3D11DeviceContext::HSSetShaderResources,
    &ID3D11DeviceContext::DSSetShaderResources, &ID3D11DeviceContext::GSSetShaderResources,
    &ID3D11DeviceContext::PSSetShaderResources};
constexpr SetSamplers kSetSamplers[kStages] = {
    &ID3D11DeviceContext::VSSetSamplers, &ID3D11DeviceContext::HSSetSamplers, &ID3D11DeviceContext::DSSetSamplers,
    &ID3D11DeviceContext::GSSetSamplers, &ID3D11DeviceContext::PSSetSamplers};
constexpr SetBuffers kSetBuffers[kStages] = {
    &ID3D11DeviceContext::VSSetConstantBuffers, &ID3D11DeviceContext::HSSetConstantBuffers,
    &ID3D11DeviceContext::DSSetConstantBuffers, &ID3D11DeviceContext::GSSetConstantBuffers,
    &ID3D11DeviceContext::PSSetConstantBuffers};

bool holdsObject(const TextureBinding& binding) { return bool(binding.texture); }
bool holdsObject(const SamplerBindingZARN& binding) { return bool(binding.sampler); }
bool holdsObject(const ConstantBufferBindingZARN& binding) { return bool(binding.buffer); }

// Sets one kind of slot on every stage of the shader: the slots its records of
// that kind use (the highest plus one), each filled from the last binding that
// names the record's entry, null otherwise; `addOwn` places slots of the
// shader's own. A stage without records or bindings gets a call of no slots.
template <typename Native, size_t Capacity, typename Binding, typename Setter, typename RecordsOf, typename NativeOf,
          typename AddOwn = void (*)(const StageReflection&, StageSlots<Native, Capacity>&)>
void bindStages(const ShaderZARN& shader, std::span<const Binding> bindings, const std::vector<MergedBinding>& list,
                const Setter (&set)[kStages], RecordsOf recordsOf, NativeOf nativeOf,
                AddOwn addOwn = [](const StageReflection&, StageSlots<Native, Capacity>&) {}) {
    ID3D11DeviceContext* dc = immediateContext();
    for (size_t stage = 0; stage < kStages && dc != nullptr; ++stage) {
        if (!hasStage(shader.stageMask, stage)) {
            continue;
        }
        const StageReflection& record = shader.stages.records[stage];
        const auto& reflected = recordsOf(record);
        StageSlots<Native, Capacity> slots;
        if (!bindings.empty() && !reflected.empty()) {
            for (const auto& item : reflected) {
                slots.cover(item.slot);
            }
            for (const Binding& binding : bindings) {
                const MergedBinding* entry = bindingEntry(binding.key, list, stage);
                if (entry != nullptr && holdsObject(binding)) {
                    const auto& item = reflected[entry->stageIndex[stage]];
                    slots.place(item.slot, nativeOf(binding, item));
                }
            }
        }
        addOwn(record, slots);
        (dc->*set[stage])(0, slots.count, slots.slots.data());
    }
}

} // namespace

void ShaderZARN::setConstant(const ConstantKey& key, const ShaderConstant& value) {
    if (key.index < 0 || size_t(key.index) >= constants.size()) {
        return;
    }
    // Stored by position alone: type, count and name are not compared.
    constants[size_t(key.index)].value = value;
    constantsDirty = true;
}

void ShaderZARN::packConstant(const ShaderConstant& value, std::byte* destination, uint32_t budget, bool rowMajor) {
    packConstantRegisters(value, rowMajor, std::span(destination, budget));
}

void ShaderZARN::uploadGlobalBuffers() {
    if (!constantsDirty) {
        return;
    }
    ID3D11DeviceContext* dc = immediateContext();
    for (size_t stage = 0; stage < kStages && dc != nullptr; ++stage) {
        StageReflection& record = stages.records[stage];
        ID3D11Buffer* buffer = record.globalBuffer ? record.globalBuffer->buffer.get() : nullptr;
        if (record.globalBlockSize == 0 || buffer == nullptr) {
            continue;
        }
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (dc->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) < 0 || mapped.pData == nullptr) {
            continue;
        }
        auto* block = static_cast<std::byte*>(mapped.pData);
        for (const MergedConstant& constant : constants) {
            if (!hasStage(constant.stageMask, stage)) {
                continue;
            }
            const ReflectedConstant& reflected = record.globalConstants[constant.stageIndex[stage]];
            // Never past the block, whatever the reflection says.
            if (reflected.offset >= record.globalBlockSize) {
                continue;
            }
            const uint32_t budget = std::min(reflected.size, record.globalBlockSize - reflected.offset);
            packConstant(constant.value, block + reflected.offset, budget, reflected.rowMajor());
        }
        dc->Unmap(buffer, 0);
    }
    constantsDirty = false;
}

void ShaderZARN::bindTextures(std::span<const TextureBinding> bindings) {
    bindStages<ID3D11ShaderResourceView, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT>(
        *this, bindings, textures, kSetViews, [](const StageReflection& r) -> auto& { return r.textures; },
        [](const TextureBinding& binding, const ReflectedTexture& reflected) {
            const auto& texture = static_cast<const TextureZARN&>(*binding.texture);
            // A texture of another kind than the shader declares is unbound.
            return texture.type == reflected.type ? texture.shaderResourceView.get() : nullptr;
        });
}

void ShaderZARN::bindSamplers(std::span<const SamplerBindingZARN> bindings) {
    bindStages<ID3D11SamplerState, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT>(
        *this, bindings, samplers, kSetSamplers, [](const StageReflection& r) -> auto& { return r.samplers; },
        [](const SamplerBindingZARN& binding, const ReflectedSampler&) {
            return static_cast<ID3D11SamplerState*>(binding.sampler->nativeHandle());
        });
}

void ShaderZARN::bindConstantBuffers(std::span<const ConstantBufferBindingZARN> bindings) {
    bindStages<ID3D11Buffer, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT>(
        *this, bindings, constantBuffers, kSetBuffers,
        [](const StageReflection& r) -> auto& { return r.constantBuffers; },
        [](const ConstantBufferBindingZARN& binding, const ReflectedConstantBuffer&) {
            return static_cast<ID3D11Buffer*>(binding.buffer->nativeHandle());
        },
        // The stage's global block is bound whatever the bindings hold.
        [](const StageReflection& record, auto& slots) {
            if (ID3D11Buffer* global = record.globalBuffer ? record.globalBuffer->buffer.get() : nullptr) {
                slots.place(record.globalBlockSlot, global);
            }
        });
}

std::span<const std::byte> ShaderZARN::vertexCode() const {
    if (!vertexBytecode) {
        return {};
    }
    return {static_cast<const std::byte*>(vertexBytecode->GetBufferPointer()), vertexBytecode->GetBufferSize()};
}
