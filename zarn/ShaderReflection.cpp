#include "zarn/ShaderReflection.h"

#include "zarn/ComPtr.h"
#include "zarn/ReflectedValues.h"

#include "platform/d3d11/d3dcompiler.h"

#include <fmt/format.h>

#include <span>
#include <string_view>

namespace {

HashedString nameOf(const char* text) { return text == nullptr ? HashedString() : HashedString(std::string_view(text)); }

// Structures reflect as void; textures, samplers, buffers and other objects
// have types of their own and are no constants.
bool isConstantType(D3D_SHADER_VARIABLE_TYPE type) {
    switch (type) {
    case D3D_SVT_VOID: case D3D_SVT_BOOL: case D3D_SVT_INT: case D3D_SVT_FLOAT: case D3D_SVT_STRING:
    case D3D_SVT_UINT: case D3D_SVT_UINT8: case D3D_SVT_DOUBLE:
    case D3D_SVT_MIN8FLOAT: case D3D_SVT_MIN10FLOAT: case D3D_SVT_MIN16FLOAT:
    case D3D_SVT_MIN12INT: case D3D_SVT_MIN16INT: case D3D_SVT_MIN16UINT:
        return true;
    default:
        return false;
    }
}

void readSignature(ID3D11ShaderReflection* reflection, UINT count,
                   HRESULT (ID3D11ShaderReflection::*describe)(UINT, D3D11_SIGNATURE_PARAMETER_DESC*),
                   std::vector<SignatureElement>& out) {
    for (UINT i = 0; i < count; ++i) {
        D3D11_SIGNATURE_PARAMETER_DESC desc{};
        if (FAILED((reflection->*describe)(i, &desc)) || desc.SystemValueType != D3D_NAME_UNDEFINED) {
            continue;
        }
        const std::string_view name = desc.SemanticName == nullptr ? std::string_view() : desc.SemanticName;
        out.push_back({std::string(name), HashedString(name).hash(), desc.SemanticIndex});
    }
}

std::optional<ReflectedConstant> reflectVariable(ID3D11ShaderReflectionVariable* variable) {
    D3D11_SHADER_VARIABLE_DESC desc{};
    D3D11_SHADER_TYPE_DESC type{};
    ID3D11ShaderReflectionType* reflectedType = variable == nullptr ? nullptr : variable->GetType();
    if (variable == nullptr || FAILED(variable->GetDesc(&desc)) || reflectedType == nullptr
        || FAILED(reflectedType->GetDesc(&type)) || !isConstantType(type.Type)) {
        return std::nullopt;
    }
    ReflectedConstant c;
    c.name = nameOf(desc.Name);
    c.offset = desc.StartOffset;
    c.size = desc.Size;
    c.elementCount = type.Elements == 0 ? 1 : type.Elements;
    c.type = shaderConstantTypeFromReflection(type);
    c.variableClass = uint8_t(type.Class);
    if (desc.DefaultValue != nullptr) {
        const std::span<const std::byte> bytes(static_cast<const std::byte*>(desc.DefaultValue), desc.Size);
        c.defaultValue = shaderConstantFromDefault(c.type, bytes, c.elementCount, c.rowMajor());
    }
    return c;
}

void reflectConstantBuffers(ID3D11ShaderReflection* reflection, UINT count, StageReflection& record) {
    for (UINT i = 0; i < count; ++i) {
        ID3D11ShaderReflectionConstantBuffer* buffer = reflection->GetConstantBufferByIndex(i);
        D3D11_SHADER_BUFFER_DESC desc{};
        if (buffer == nullptr || FAILED(buffer->GetDesc(&desc)) || desc.Type != D3D_CT_CBUFFER) {
            continue;
        }
        ReflectedConstantBuffer entry;
        entry.name = nameOf(desc.Name);
        entry.size = desc.Size;
        for (UINT v = 0; v < desc.Variables; ++v) {
            if (std::optional<ReflectedConstant> c = reflectVariable(buffer->GetVariableByIndex(v))) {
                entry.constants.push_back(std::move(*c));
            }
        }
        if (entry.name.characters() == "$Globals") {
            record.globalConstants = std::move(entry.constants);
            record.globalBlockName = std::move(entry.name);
            record.globalBlockSize = entry.size;
        } else {
            record.constantBuffers.push_back(std::move(entry));
        }
    }
}

void reflectBindings(ID3D11ShaderReflection* reflection, UINT count, StageReflection& record) {
    for (UINT i = 0; i < count; ++i) {
        D3D11_SHADER_INPUT_BIND_DESC desc{};
        if (FAILED(reflection->GetResourceBindingDesc(i, &desc))) {
            continue;
        }
        const std::string_view name = desc.Name == nullptr ? std::string_view() : desc.Name;
        switch (desc.Type) {
        case D3D_SIT_TEXTURE:
            record.textures.push_back({nameOf(desc.Name), desc.BindPoint, textureTypeFromDimension(desc.Dimension)});
            break;
        case D3D_SIT_SAMPLER:
            record.samplers.push_back({nameOf(desc.Name), desc.BindPoint});
            break;
        case D3D_SIT_CBUFFER:
            if (name == "$Globals") {
                record.globalBlockSlot = desc.BindPoint;
                break;
            }
            for (ReflectedConstantBuffer& buffer : record.constantBuffers) {
                if (buffer.name.characters() == name) {
                    buffer.slot = desc.BindPoint;
                    break;
                }
            }
            break;
        default:
            break;
        }
    }
}

bool sameElements(const std::vector<SignatureElement>& a, const std::vector<SignatureElement>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].nameHash != b[i].nameHash || a[i].semanticIndex != b[i].semanticIndex) {
            return false;
        }
    }
    return true;
}

} // namespace

StageReflection reflectStage(ID3DBlob* code) {
    StageReflection record;
    ComPtr<ID3D11ShaderReflection> reflection;
    if (code == nullptr || FAILED(D3DReflect(code->GetBufferPointer(), code->GetBufferSize(),
                                             IID_ID3D11ShaderReflection, reflection.putVoid()))) {
        return record;
    }
    D3D11_SHADER_DESC desc{};
    if (FAILED(reflection->GetDesc(&desc))) {
        return record;
    }
    readSignature(reflection.get(), desc.InputParameters, &ID3D11ShaderReflection::GetInputParameterDesc, record.inputs);
    readSignature(reflection.get(), desc.OutputParameters, &ID3D11ShaderReflection::GetOutputParameterDesc,
                  record.outputs);
    record.controlPoints = desc.cControlPoints;
    readSignature(reflection.get(), desc.PatchConstantParameters,
                  &ID3D11ShaderReflection::GetPatchConstantParameterDesc, record.patchConstants);
    reflectConstantBuffers(reflection.get(), desc.ConstantBuffers, record);
    reflectBindings(reflection.get(), desc.BoundResources, record);
    return record;
}

ShaderConstantType shaderConstantTypeFromReflection(const D3D11_SHADER_TYPE_DESC& type) {
    const UINT rows = type.Rows;
    const UINT columns = type.Columns;
    if (rows < 1 || rows > 4 || columns < 1 || columns > 4) {
        return ShaderConstantType::Empty;
    }
    auto code = [](ShaderConstantType first, UINT offset) { return ShaderConstantType(uint8_t(first) + offset); };
    switch (type.Type) {
    case D3D_SVT_BOOL:
        return rows == 1 ? code(ShaderConstantType::Bool, columns - 1) : ShaderConstantType::Empty;
    case D3D_SVT_INT:
        return rows == 1 ? code(ShaderConstantType::Int, columns - 1) : ShaderConstantType::Empty;
    case D3D_SVT_UINT:
        return rows == 1 ? code(ShaderConstantType::Uint, columns - 1) : ShaderConstantType::Empty;
    case D3D_SVT_FLOAT:
        if (rows == 1) {
            return code(ShaderConstantType::Float, columns - 1);
        }
        // floatRxC: C = 2 gives float2x2 .. float4x2, then three per column count.
        return columns == 1 ? ShaderConstantType::Empty
                            : code(ShaderConstantType::Float2x2, (columns - 2) * 3 + (rows - 2));
    case D3D_SVT_DOUBLE:
        if (rows == 1) {
            return code(ShaderConstantType::Double, columns - 1);
        }
        return columns == 1 ? ShaderConstantType::Empty
                            : code(ShaderConstantType::Double2x2, (columns - 2) * 3 + (rows - 2));
    default:
        return ShaderConstantType::Empty;
    }
}

TextureType textureTypeFromDimension(D3D_SRV_DIMENSION dimension) {
    switch (dimension) {
    case D3D_SRV_DIMENSION_TEXTURE1D: return TextureType::Texture1D;
    case D3D_SRV_DIMENSION_TEXTURE1DARRAY: return TextureType::Texture1DArray;
    case D3D_SRV_DIMENSION_TEXTURE2DARRAY:
    case D3D_SRV_DIMENSION_TEXTURE2DMSARRAY: return TextureType::Texture2DArray;
    case D3D_SRV_DIMENSION_TEXTURECUBE: return TextureType::TextureCube;
    case D3D_SRV_DIMENSION_TEXTURECUBEARRAY: return TextureType::TextureCubeArray;
    case D3D_SRV_DIMENSION_TEXTURE3D: return TextureType::Texture3D;
    default: return TextureType::Texture2D;
    }
}

const char* stageName(int64_t stageIndex) {
    static const char* const names[] = {"vertex", "hull", "domain", "geometry", "pixel"};
    return stageIndex >= 0 && stageIndex < 5 ? names[stageIndex] : "";
}

std::optional<std::string> stageInterfaceMismatch(const StageReflection& previous, const StageReflection& next) {
    if (!sameElements(previous.outputs, next.inputs)) {
        return fmt::format("'{}' output struct does not match '{}' input struct.", stageName(previous.stageIndex),
                           stageName(next.stageIndex));
    }
    if (previous.stageIndex == 1 && next.stageIndex == 2 && !sameElements(previous.patchConstants, next.patchConstants)) {
        return fmt::format("'{}' patch constant struct does not match '{}' patch constant struct.", "hull", "domain");
    }
    return std::nullopt;
}
