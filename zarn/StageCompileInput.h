#pragma once
// What the compile job knows about one stage before compiling it.

#include "vandril/render/HashedString.h"
#include "vandril/render/ShaderDesc.h"

#include <cstdint>
#include <string>
#include <vector>

struct StageCompileInput {
    // The stage's text, moved out of the caller's ShaderSources.
    HashedString source;
    // The description's stage file, entry point and stage defines.
    std::wstring filePath;
    std::string entryPoint;
    std::vector<ShaderDefine> defines;
    // ORed into the job's compile and secondary-data flags; 0 for every stage.
    uint32_t extraCompileFlags = 0;
    uint32_t extraSecondaryDataFlags = 0;
};
