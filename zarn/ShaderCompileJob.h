#pragma once
// One compilation of a shader program: compiles the present stages in order,
// makes each stage's native object, reflects it and checks it against the
// stage before. Works in its own storage; ShaderZARN::compile takes the
// result only when no error was counted. Lives for one call; its thread only.

#include "zarn/CompileMessages.h"
#include "zarn/ComPtr.h"
#include "zarn/ShaderZARN.h"
#include "zarn/StageCompileInput.h"

#include "platform/d3d11/d3dcompiler.h"

#include <array>
#include <cstdint>
#include <vector>

struct StageCompileResult {
    ComPtr<ID3DBlob> code;     // null on failure
    ComPtr<ID3DBlob> messages; // the compiler's text, may be null
    HRESULT result = E_FAIL;
    StageReflection reflection;
};

class ShaderCompileJob {
public:
    // Takes the stage texts out of `sources`; the rest comes from `desc`.
    ShaderCompileJob(ID3D11Device* jobDevice, const ShaderDesc& desc, ShaderSources& sources);

    // Compiles the stages whose bit is set, in order; false when it stopped
    // early (a compiler error, a failed stage object, a vertex input that the
    // vertex layout does not supply or an interface mismatch, each recorded
    // as an error message).
    bool run();
    // The compiler's output for stage `stage`, given the previous compiled
    // stage's code (or null) as secondary data.
    StageCompileResult compileStage(uint32_t stage, const StageCompileInput& input, ID3DBlob* previousCode) const;
    // Makes the native object of `stage` from `code` into `stages`; E_INVALIDARG
    // for a stage index outside 0..4.
    HRESULT createStageObject(ID3D11Device* onDevice, uint32_t stage, ID3DBlob* code, const StageCompileInput& input);

    ID3D11Device* device; // not owned
    uint32_t compileFlags = D3DCOMPILE_DEBUG;
    uint32_t secondaryDataFlags = D3DCOMPILE_SECDATA_MERGE_UAV_SLOTS | D3DCOMPILE_SECDATA_PRESERVE_TEMPLATE_SLOTS
                                  | D3DCOMPILE_SECDATA_REQUIRE_TEMPLATE_MATCH;
    // Bit i for each stage whose source is present.
    uint8_t stageMask = 0;
    std::vector<ShaderDefine> defines;
    // The description's vertex layout: when not empty, the vertex stage must
    // read nothing that it does not supply.
    std::vector<VertexElement> vertexLayout;
    std::array<StageCompileInput, kShaderStageCount> inputs;
    CompileMessageList results;
    CompiledStages stages;
    // The stages that passed.
    uint8_t compiledMask = 0;
    // Whether the compile was ended from outside (E_ABORT: a newer compile
    // replaced it, or the program is ending) rather than refused.
    bool ended = false;
    ComPtr<ID3DBlob> vertexBytecode;
};

// The diagnostics of a stage whose compilation returned `result` < 0: the
// compiler's lines, and when none of them is an error one more error (the
// compiler's text, or "Shader compilation failed (0x...)" without any), so a
// failed compilation always counts as one.
CompileMessageList compileFailureMessages(ID3DBlob* messages, HRESULT result, const StageCompileInput& input);
