#pragma once
// What reflection tells about one compiled stage: its global-scope constants
// (the "$Globals" block), its other constant buffers, textures, samplers and
// signatures; and the check that consecutive stages agree on their interface.
// Records own copies of every name: none points into the code or the
// reflection object. Made on the compiling thread.

#include "vandril/render/GpuEnums.h"
#include "vandril/render/HashedString.h"
#include "vandril/render/ShaderConstant.h"

#include "platform/d3d11/d3d11shader.h"
#include "platform/d3d11/d3dcommon.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ConstantBufferZARN;

struct ReflectedConstant {
    HashedString name;
    // Start offset and occupied bytes within its buffer.
    uint32_t offset = 0;
    uint32_t size = 0;
    // The array length, 1 for a variable that is no array.
    uint32_t elementCount = 1;
    ShaderConstantType type = ShaderConstantType::Empty;
    // D3D_SHADER_VARIABLE_CLASS as reflected: a row_major matrix is
    // D3D_SVC_MATRIX_ROWS and takes one register per row.
    uint8_t variableClass = D3D_SVC_SCALAR;
    // Empty when the source gives no initializer.
    ShaderConstant defaultValue;

    bool rowMajor() const { return variableClass == D3D_SVC_MATRIX_ROWS; }
};

struct ReflectedConstantBuffer {
    std::vector<ReflectedConstant> constants;
    HashedString name;
    uint32_t size = 0;
    uint32_t slot = 0;
};

struct ReflectedTexture {
    HashedString name;
    uint32_t slot = 0;
    TextureType type = TextureType::None;
};

struct ReflectedSampler {
    HashedString name;
    uint32_t slot = 0;
};

struct SignatureElement {
    std::string semanticName;
    // HashedString's hash of the semantic name's bytes.
    uint64_t nameHash = 0;
    uint32_t semanticIndex = 0;
};

struct StageReflection {
    std::vector<ReflectedConstant> globalConstants;
    // "$Globals" when the stage has the block, else empty.
    HashedString globalBlockName;
    // 0: the stage has no global block.
    uint32_t globalBlockSize = 0;
    uint32_t globalBlockSlot = 0;
    // The block's GPU buffer; null until ShaderZARN::createStageConstantBuffers.
    std::shared_ptr<ConstantBufferZARN> globalBuffer;
    std::vector<ReflectedConstantBuffer> constantBuffers;
    std::vector<ReflectedTexture> textures;
    std::vector<ReflectedSampler> samplers;
    // User semantics only: system values never take part.
    std::vector<SignatureElement> inputs;
    std::vector<SignatureElement> outputs;
    std::vector<SignatureElement> patchConstants;
    // 0 vertex, 1 hull, 2 domain, 3 geometry, 4 pixel.
    int64_t stageIndex = 0;
    uint32_t controlPoints = 0;
};

// Everything D3DReflect tells about `code`; an empty record when reflection
// or its description fails, and items whose description fails are skipped.
StageReflection reflectStage(ID3DBlob* code);

// The engine type of a reflected variable by its type, rows and columns (the
// class is not consulted); ShaderConstantType::Empty when none fits.
ShaderConstantType shaderConstantTypeFromReflection(const D3D11_SHADER_TYPE_DESC& type);

// A shader-resource view dimension as the engine's TextureType; anything but
// a texture dimension counts as 2D.
TextureType textureTypeFromDimension(D3D_SRV_DIMENSION dimension);

// The stage names the interface messages use: "vertex" ... "pixel".
const char* stageName(int64_t stageIndex);

// The message when `next` does not take what `previous` gives (outputs against
// inputs, and for hull then domain their patch constants), else nothing.
std::optional<std::string> stageInterfaceMismatch(const StageReflection& previous, const StageReflection& next);
