#pragma once
// One object of a playground scene: its shader stages, its bindings and the
// settings remembered for them, its render states, its transform and mesh.

#include "trelvin/workspace/SceneBindings.h"
#include "vandril/render/GpuStates.h"
#include "vandril/render/ShaderDesc.h"
#include "vandril/render/ShaderLoader.h"
#include "vandril/render/StateDescs.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Raster, blend and depth-stencil settings of one object and the state objects
// the controller makes from them. A new object tests depth with "less".
struct RenderStates {
    RenderStates() { depthStencil.depthFunc = CompareFunction::Less; }

    RasterStateDesc raster;
    BlendStateDesc blend;
    DepthStencilStateDesc depthStencil;
    std::shared_ptr<RasterState> rasterState;
    std::shared_ptr<RasterState> wireframeRasterState;
    std::shared_ptr<BlendState> blendState;
    std::shared_ptr<DepthStencilState> depthStencilState;
};

inline constexpr std::array<const char*, kShaderStageCount> kDefaultEntryPoints{"vsmain", "hsmain", "dsmain",
                                                                                "gsmain", "psmain"};
inline constexpr uint8_t kVertexAndPixelStages = 1u << 0 | 1u << 4;

struct SceneObject {
    // -1: the workspace gives the next free id.
    int32_t id = -1;
    std::string name;
    // Per stage (vertex, hull, domain, geometry, pixel).
    std::array<std::filesystem::path, kShaderStageCount> stageFiles{};
    std::array<std::string, kShaderStageCount> entryPoints{kDefaultEntryPoints[0], kDefaultEntryPoints[1],
                                                           kDefaultEntryPoints[2], kDefaultEntryPoints[3],
                                                           kDefaultEntryPoints[4]};
    // Bit i: stage i is in use.
    uint8_t stageMask = kVertexAndPixelStages;
    std::vector<ConstantEntry> constants;
    std::vector<ConstantBufferEntry> constantBuffers;
    std::vector<TextureEntry> textures;
    std::vector<SamplerEntry> samplers;
    RenderStates renderStates;
    // Keyed by the binding's name hash (for buffer members: buffer, then member).
    std::map<uint64_t, RememberedConstant> rememberedConstants;
    std::map<uint64_t, std::map<uint64_t, RememberedConstant>> rememberedBufferConstants;
    // The names of the buffers above, for saving their members while the
    // current program has no such buffer.
    std::map<uint64_t, HashedString> rememberedBufferNames;
    // Stages may declare buffers of one name whose members of one name have
    // other types. The record above belongs to the first declaration (the one
    // the file keeps); edits of a member of another type are kept here, for
    // the bindings rebuilt in this session only. Keyed like the records above.
    std::map<uint64_t, std::map<uint64_t, RememberedConstant>> otherTypedBufferMembers;
    std::map<uint64_t, RememberedTexture> rememberedTextures;
    std::map<uint64_t, SamplerEntry> rememberedSamplers;
    std::shared_ptr<ShaderResource> shader;
    glm::vec3 position{0.0f};
    // Euler angles in radians.
    glm::vec3 rotation{0.0f};
    glm::vec3 scale{1.0f};
    // MeshPrimitive value.
    int32_t meshPrimitive = 0;
    uint32_t instanceCount = 1;
    bool renderEnabled = true;
};
