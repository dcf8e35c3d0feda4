#pragma once
// The Direct3D 11 shader program: up to five compiled stage objects, each
// stage's reflection, the shader-wide lists that merge them (whose positions
// are the key indices of the Shader interface) and the per-stage constant
// buffers behind the global-scope constants.
//
// Threads: made and compiled on the thread that asks the kernel for it (a
// task worker or the caller); handed to other threads only after compile
// returned. createStageConstantBuffers and everything that binds run on the
// main thread.

#include "zarn/ComPtr.h"
#include "zarn/ShaderBindingZARN.h"
#include "zarn/ShaderReflection.h"

#include "vandril/render/Shader.h"

#include "platform/d3d11/d3d11.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Marks the per-stage index of a stage that does not declare the name.
inline constexpr uint32_t kNoStageIndex = UINT32_MAX;

// One name among the global-scope constants of all stages.
struct MergedConstant {
    HashedString name;
    // Bit (1 << stage) for every stage whose global block holds the name.
    uint8_t stageMask = 0;
    // Position in each stage's global constant list.
    std::array<uint32_t, kShaderStageCount> stageIndex{kNoStageIndex, kNoStageIndex, kNoStageIndex, kNoStageIndex,
                                                        kNoStageIndex};
    // The value set through the kernel; empty until then.
    ShaderConstant value;
};

// One name among the textures, samplers or named constant buffers of all stages.
struct MergedBinding {
    HashedString name;
    uint8_t stageMask = 0;
    std::array<uint32_t, kShaderStageCount> stageIndex{kNoStageIndex, kNoStageIndex, kNoStageIndex, kNoStageIndex,
                                                        kNoStageIndex};
};

// The native stage objects (null when absent) and one reflection record per
// stage; record i always carries stage index i.
struct CompiledStages {
    CompiledStages();

    ComPtr<ID3D11VertexShader> vertex;
    ComPtr<ID3D11HullShader> hull;
    ComPtr<ID3D11DomainShader> domain;
    ComPtr<ID3D11GeometryShader> geometry;
    ComPtr<ID3D11PixelShader> pixel;
    std::array<StageReflection, kShaderStageCount> records;
};

class ShaderZARN final : public Shader {
public:
    explicit ShaderZARN(ShaderDesc shaderDesc) : Shader(std::move(shaderDesc)) {}

    // Compiles the present stages of `sources` (moved from: the caller's texts
    // are emptied). True when no error was counted. On failure the messages
    // and counts say why, the shader is left reset (no stage objects, no
    // reflection) and the stage mask and vertex code of the previous success
    // stay. Uses currentGraphicsContext's device.
    bool compile(ShaderSources sources);

    // Drops stage objects, reflection, merged lists and the compile time.
    void reset();
    // Adds one stage's names to the merged lists (after a compilation, in stage order).
    void mergeStageReflection(const StageReflection& record);
    // Constant buffers of one name share an entry, and so one GPU buffer, only
    // while their layouts agree; a buffer that disagrees gets an entry of its
    // own under the same name, so each stage reads its own members' values.
    void mergeConstantBuffer(const ReflectedConstantBuffer& buffer, int64_t stage, uint32_t position);
    // Makes the GPU buffer of every stage's global block; main thread, at the
    // frame start after the shader was made. A buffer whose creation failed is
    // logged and stays without its native buffer. Returns true.
    bool createStageConstantBuffers();

    void* nativeHandle() const override { return nullptr; }
    void* vertexStage() const override { return stages.vertex.get(); }
    void* hullStage() const override { return stages.hull.get(); }
    void* domainStage() const override { return stages.domain.get(); }
    void* geometryStage() const override { return stages.geometry.get(); }
    void* pixelStage() const override { return stages.pixel.get(); }
    bool isValid() const override;

    size_t constantCount() const override { return constants.size(); }
    ShaderConstantInfo constantInfo(size_t position) const override;
    ConstantKey findConstant(uint64_t nameHash) const override;
    ConstantKey findConstant(std::string_view name) const override;
    size_t constantBufferCount() const override { return constantBuffers.size(); }
    ShaderConstantBufferInfo constantBufferInfo(size_t position) const override;
    ConstantBufferKey findConstantBuffer(uint64_t nameHash) const override;
    ConstantBufferKey findConstantBuffer(std::string_view name) const override;
    size_t textureCount() const override { return textures.size(); }
    ShaderTextureInfo textureInfo(size_t position) const override;
    TextureKey findTexture(uint64_t nameHash) const override;
    TextureKey findTexture(std::string_view name) const override;
    size_t samplerCount() const override { return samplers.size(); }
    SamplerKey samplerKey(size_t position) const override;
    // The texture hash is not read: samplers bind under their own names.
    SamplerKey findSampler(uint64_t samplerNameHash, uint64_t textureNameHash) const override;
    SamplerKey findSampler(std::string_view samplerName) const override;
    uint64_t passThrough(uint64_t value) const override { return value; }

    // The render kernel's steps before a draw (main thread).
    // Stores a copy of the value at the key's position; the not-found key and
    // positions out of range are ignored. Type, count and name are not compared.
    void setConstant(const ConstantKey& key, const ShaderConstant& value);
    // When a value was set since the last upload: rewrites every stage's
    // global block with every constant of that stage, in register layout.
    void uploadGlobalBuffers();
    // Writes one value at `destination`, at most `budget` bytes.
    static void packConstant(const ShaderConstant& value, std::byte* destination, uint32_t budget, bool rowMajor);
    // Set each present stage's slots from the bindings that name its entries
    // (and, for constant buffers, the stage's global block).
    void bindTextures(std::span<const TextureBinding> bindings);
    void bindSamplers(std::span<const SamplerBindingZARN> bindings);
    void bindConstantBuffers(std::span<const ConstantBufferBindingZARN> bindings);
    // The vertex stage's code of the latest success; empty without one.
    std::span<const std::byte> vertexCode() const;
    // The control points of the hull stage's patches.
    uint32_t hullControlPoints() const { return stages.records[size_t(ShaderStage::Hull)].controlPoints; }

    std::vector<MergedConstant> constants;
    std::vector<MergedBinding> textures;
    std::vector<MergedBinding> samplers;
    std::vector<MergedBinding> constantBuffers;
    CompiledStages stages;
    // The vertex stage's code of the latest successful compilation; input
    // layouts are made against it.
    ComPtr<ID3DBlob> vertexBytecode;
    // Set when a constant's value changes, cleared by the upload.
    bool constantsDirty = false;
};

// A new shader holding `desc`, in one allocation with its control block;
// nothing compiled yet.
std::shared_ptr<ShaderZARN> makeShaderZARN(ShaderDesc desc);
