#include "zarn/ShaderCompileJob.h"

#include "zarn/VertexLayoutZARN.h"

#include "vandril/core/Text.h"

#include <fmt/format.h>

#include <string>

namespace {

// Shader model 5.0 for every stage, whatever the device's feature level.
constexpr const char* kTargets[kShaderStageCount] = {"vs_5_0", "hs_5_0", "ds_5_0", "gs_5_0", "ps_5_0"};

std::string blobText(ID3DBlob* blob) {
    if (blob == nullptr || blob->GetBufferSize() == 0 || blob->GetBufferPointer() == nullptr) {
        return {};
    }
    std::string text(static_cast<const char*>(blob->GetBufferPointer()), blob->GetBufferSize() - 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Runs one creation call and keeps its object, named, in `slot`.
template <class Interface, class Create>
HRESULT keep(Create create, ComPtr<Interface>& slot, const std::string& debugName) {
    Interface* created = nullptr;
    const HRESULT hr = create(&created);
    if (SUCCEEDED(hr)) {
        setDebugObjectName(created, debugName);
        slot.reset(created);
    }
    return hr;
}

} // namespace

ShaderCompileJob::ShaderCompileJob(ID3D11Device* jobDevice, const ShaderDesc& desc, ShaderSources& sources)
    : device(jobDevice), defines(desc.defines), vertexLayout(desc.vertexLayout) {
    for (size_t i = 0; i < kShaderStageCount; ++i) {
        if (ShaderSources::present(sources.stages[i])) {
            stageMask |= uint8_t(1u << i);
        }
        StageCompileInput& input = inputs[i];
        input.source = std::move(sources.stages[i]);
        input.filePath = desc.stageFiles[i];
        input.entryPoint = desc.entryPoints[i];
        input.defines = desc.stageDefines[i];
    }
}

bool ShaderCompileJob::run() {
    // The code of the previous compiled stage: the next stage's secondary data.
    ComPtr<ID3DBlob> code;
    int previous = -1;
    for (uint32_t i = 0; i < kShaderStageCount; ++i) {
        if ((stageMask & (1u << i)) == 0) {
            continue;
        }
        const StageCompileInput& input = inputs[i];
        StageCompileResult result = compileStage(i, input, code.get());
        if (FAILED(result.result) || !result.code) {
            ended = result.result == E_ABORT;
            results = compileFailureMessages(result.messages.get(), FAILED(result.result) ? result.result : E_FAIL, input);
            return false;
        }
        code = std::move(result.code);
        if (i == 0) {
            code->AddRef();
            vertexBytecode.reset(code.get());
        }
        if (HRESULT hr = createStageObject(device, i, code.get(), input); FAILED(hr)) {
            results.addError(input.filePath, fmt::format("Failed to create the {} stage object (0x{:08X})",
                                                         stageName(i), uint32_t(hr)));
            return false;
        }
        StageReflection& record = stages.records[i];
        record = reflectStage(code.get());
        record.stageIndex = i;
        if (i == 0 && !vertexLayout.empty()) {
            // The input layout a draw would make refuses such a stage: it
            // would draw nothing, so it is the program's error.
            if (std::optional<std::string> missing =
                    unsuppliedVertexInput(device, vertexLayout, code.get(), record.inputs)) {
                results.addError(utf8ToWide(stagePathText(input.filePath)), *missing);
                return false;
            }
        }
        if (previous >= 0) {
            if (std::optional<std::string> mismatch = stageInterfaceMismatch(stages.records[previous], record)) {
                // The message names the file in UTF-8 and back, as a path the log can show.
                results.addError(utf8ToWide(stagePathText(input.filePath)), *mismatch);
                return false;
            }
        }
        compiledMask |= uint8_t(1u << i);
        previous = int(i);
    }
    return true;
}

CompileMessageList compileFailureMessages(ID3DBlob* messages, HRESULT result, const StageCompileInput& input) {
    CompileMessageList list = parseCompilerMessages(messages, input);
    if (list.errors == 0) {
        const std::string text = blobText(messages);
        list.addError(input.filePath,
                      text.empty() ? fmt::format("Shader compilation failed (0x{:08X})", uint32_t(result)) : text);
    }
    return list;
}

StageCompileResult ShaderCompileJob::compileStage(uint32_t stage, const StageCompileInput& input,
                                                  ID3DBlob* previousCode) const {
    StageCompileResult result;
    std::vector<D3D_SHADER_MACRO> macros;
    for (const ShaderDefine& d : input.defines) {
        macros.push_back({d.name.c_str(), d.value.c_str()});
    }
    for (const ShaderDefine& d : defines) {
        macros.push_back({d.name.c_str(), d.value.c_str()});
    }
    macros.push_back({nullptr, nullptr});
    const std::string_view text = input.source.characters();
    const std::string sourceName = stagePathText(input.filePath);
    result.result = D3DCompile2(text.data(), text.size(), sourceName.c_str(), macros.data(),
                                D3D_COMPILE_STANDARD_FILE_INCLUDE, input.entryPoint.c_str(), kTargets[stage],
                                compileFlags | input.extraCompileFlags, 0,
                                secondaryDataFlags | input.extraSecondaryDataFlags,
                                previousCode != nullptr ? previousCode->GetBufferPointer() : nullptr,
                                previousCode != nullptr ? previousCode->GetBufferSize() : 0, result.code.put(),
                                result.messages.put());
    return result;
}

HRESULT ShaderCompileJob::createStageObject(ID3D11Device* onDevice, uint32_t stage, ID3DBlob* code,
                                            const StageCompileInput& input) {
    if (stage >= kShaderStageCount || onDevice == nullptr || code == nullptr) {
        return E_INVALIDARG;
    }
    const void* bytes = code->GetBufferPointer();
    const SIZE_T size = code->GetBufferSize();
    const std::string name = stagePathText(input.filePath);
    switch (stage) {
    case 0:
        return keep([&](ID3D11VertexShader** out) { return onDevice->CreateVertexShader(bytes, size, nullptr, out); },
                    stages.vertex, name);
    case 1:
        return keep([&](ID3D11HullShader** out) { return onDevice->CreateHullShader(bytes, size, nullptr, out); },
                    stages.hull, name);
    case 2:
        return keep([&](ID3D11DomainShader** out) { return onDevice->CreateDomainShader(bytes, size, nullptr, out); },
                    stages.domain, name);
    case 3:
        return keep(
            [&](ID3D11GeometryShader** out) { return onDevice->CreateGeometryShader(bytes, size, nullptr, out); },
            stages.geometry, name);
    default:
        return keep([&](ID3D11PixelShader** out) { return onDevice->CreatePixelShader(bytes, size, nullptr, out); },
                    stages.pixel, name);
    }
}
